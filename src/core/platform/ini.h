#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qlx {

// A settings file of "[section]" headers and "key=value" lines. Names are
// matched without regard to ASCII letter case; blanks around names and
// values are dropped; lines starting with ";" or "#" are comments; a line
// that is none of these is skipped. A key before any header belongs to the
// section "". Of a key given twice, the first counts. Bytes are kept as
// they are (the program's texts are GBK).
class IniFile {
 public:
  static IniFile parse(std::string_view bytes);
  // A missing or unreadable file reads as an empty one.
  static IniFile read(std::string_view path);

  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // The value as a whole decimal number from lowest to highest; fallback
  // when it is missing, not such a number, or out of that range.
  int integer(std::string_view section, std::string_view key, int lowest, int highest,
              int fallback) const;

 private:
  std::map<std::string, std::string> values_;  // "section\nkey", both lower-cased
};

}  // namespace qlx
