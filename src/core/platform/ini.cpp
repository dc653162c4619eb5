/*
 * Turns settings text into one map keyed by section and key, both lower-cased and joined by a
 * newline, so lookups ignore ASCII case. read() loads the file through readFile(), and value() and
 * integer() look keys up in that map.
 */
#include "platform/ini.h"

#include <charconv>

#include "platform/files.h"

namespace qlx {

namespace {

std::string_view trim(std::string_view s) {
  // '\n' is not a blank because lines are split at it first; '\r' is, so that CRLF lines trim
  // cleanly.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string slot(std::string_view section, std::string_view key) {
  // No line holds a '\n', so the joined key is unambiguous: section "Main", key "Size" gives
  // "main\nsize".
  return lower(section) + '\n' + lower(key);
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
  IniFile ini;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);  // a UTF-8 mark left by an editor
  std::string section;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = trim(bytes.substr(0, end));
    // A last line with no newline is used up whole.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A '[' with no ']' is skipped and keeps the current section; text after ']' is dropped.
      if (close != std::string_view::npos) section = std::string(trim(line.substr(1, close - 1)));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    // emplace leaves a slot already filled untouched, so the first of two equal keys wins.
    ini.values_.emplace(slot(section, key), std::string(trim(line.substr(eq + 1))));
  }
  return ini;
}

IniFile IniFile::read(std::string_view path) {
  std::string bytes;
  // A settings file is small; anything larger is no settings file.
  if (!readFile(path, bytes, 1 << 20)) return {};
  return parse(bytes);
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  const auto it = values_.find(slot(section, key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

int IniFile::integer(std::string_view section, std::string_view key, int lowest, int highest,
                     int fallback) const {
  const std::optional<std::string> v = value(section, key);
  if (!v || v->empty()) return fallback;
  int n = 0;
  const char* first = v->data();
  const char* last = first + v->size();
  const auto [end, ec] = std::from_chars(first, last, n);
  // "12x" stops early (end != last), and "99999999999" overflows to result_out_of_range, so both
  // give fallback.
  if (ec != std::errc() || end != last || n < lowest || n > highest) return fallback;
  return n;
}

}  // namespace qlx
