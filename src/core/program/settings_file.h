#pragma once

#include <string>
#include <string_view>

namespace qlx {

// The settings file ZEZuroz.txt: line 1 the workshop content folder, line 2
// the page address prefix to which an item id is appended.
constexpr const char* kSettingsFile = "ZEZuroz.txt";
// The workshop's own page address prefix.
constexpr const char* kWorkshopPagePrefix =
    "https://steamcommunity.com/sharedfiles/filedetails/?id=";

struct LocationSettings {
  std::string contentFolder;  // line 1
  std::string pagePrefix;     // line 2
};

// Lines end at a line feed with one carriage return before it dropped;
// anything after line 2 is ignored, a missing line is empty.
LocationSettings parseSettings(std::string_view fileBytes);

// The code page the file's bytes are read in. The file is GBK, as the index
// is, but on Linux anyone writing it by hand writes UTF-8: it is read as
// UTF-8 when it starts with a UTF-8 byte order mark, or when its two lines
// are well-formed UTF-8 with bytes beyond ASCII and the first read as UTF-8
// names an existing folder while read as GBK it names none.
enum class SettingsEncoding { Gbk, Utf8 };
SettingsEncoding settingsEncoding(std::string_view fileBytes);

// The file's text in GBK, however it was written: a UTF-8 file without its
// byte order mark and converted, a GBK file unchanged.
std::string settingsTextAsGbk(std::string_view fileBytes);

// The bytes the program writes for the two lines (given in UTF-8): GBK when
// every character has a GBK code, otherwise UTF-8 after a byte order mark,
// so that the file reads back as written either way.
std::string encodeSettingsFile(std::string_view contentFolderUtf8, std::string_view pagePrefixUtf8);

}  // namespace qlx
