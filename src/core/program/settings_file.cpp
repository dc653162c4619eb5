#include "program/settings_file.h"

#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/files.h"

namespace qlx {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool beyondAscii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The two lines that count; whatever follows them is never read.
std::string_view firstTwoLines(std::string_view bytes) {
  const size_t first = bytes.find('\n');
  if (first == std::string_view::npos) return bytes;
  const size_t second = bytes.find('\n', first + 1);
  return second == std::string_view::npos ? bytes : bytes.substr(0, second + 1);
}

// Whether a path in the system's own form names an existing folder.
bool namesFolder(const std::string& systemPath) {
  std::error_code ec;
  return !systemPath.empty() && std::filesystem::is_directory(systemPath, ec);
}

}  // namespace

LocationSettings parseSettings(std::string_view bytes) {
  LocationSettings s;
  std::string* lines[] = {&s.contentFolder, &s.pagePrefix};
  size_t pos = 0;
  for (std::string* line : lines) {
    if (pos >= bytes.size()) break;
    size_t end = bytes.find('\n', pos);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    else if (end > pos && bytes[end - 1] == '\r') --end;
    *line = std::string(bytes.substr(pos, end - pos));
    pos = next;
  }
  return s;
}

SettingsEncoding settingsEncoding(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) return SettingsEncoding::Utf8;
  const std::string_view lines = firstTwoLines(bytes);
  if (!beyondAscii(lines) || !isValidUtf8(lines)) return SettingsEncoding::Gbk;
  // Well-formed UTF-8 can be GBK too: the folder the first line names
  // decides, and GBK, the file's own code page, wins a tie.
  const std::string folder = parseSettings(lines).contentFolder;
  if (namesFolder(nativePath(folder).string())) return SettingsEncoding::Gbk;
  return namesFolder(folder) ? SettingsEncoding::Utf8 : SettingsEncoding::Gbk;
}

std::string settingsTextAsGbk(std::string_view bytes) {
  if (settingsEncoding(bytes) == SettingsEncoding::Gbk) return std::string(bytes);
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  return utf8ToGbk(bytes);
}

std::string encodeSettingsFile(std::string_view contentFolderUtf8,
                               std::string_view pagePrefixUtf8) {
  std::string text(contentFolderUtf8);
  text += '\n';
  text += pagePrefixUtf8;
  text += '\n';
  if (fitsGbk(text)) return utf8ToGbk(text);
  return std::string(kUtf8Bom) + text;
}

}  // namespace qlx
