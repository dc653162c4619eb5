/*
 * Finds one value in an INI-style settings text. iniValue walks the bytes line by line, tracks
 * whether the current line lies in the wanted section, and returns the first matching key's value.
 * settingsIniValue reads the settings file from the run folder, capped at kMaxIniBytes, and passes
 * its bytes to iniValue. An empty string means no match, a failed read, or an empty value.
 */
#include "app/settings_ini.h"

#include "platform/files.h"

namespace qlx {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Compares names case-blind for ASCII letters only, so "Paths" equals "PATHS"; other bytes must
// match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// Files big enough to be no settings file are not read.
constexpr int64_t kMaxIniBytes = int64_t{1} << 20;

}  // namespace

std::string iniValue(const std::string& fileBytes, std::string_view section, std::string_view key) {
  std::string_view rest(fileBytes);
  // A UTF-8 byte order mark an editor put there is no part of the first line.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  bool inSection = false;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    // The last line may lack '\n'; npos then empties rest and ends the loop after this line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without ']' turns the section off. "[Paths]" gives close 6 and substr(1, 5),
      // which is "Paths". A later header with the same name turns it on again.
      inSection = close != std::string_view::npos && sameName(trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The first match wins, so a duplicate key further down is never seen.
    if (sameName(trim(line.substr(0, eq)), key)) return std::string(trim(line.substr(eq + 1)));
  }
  return {};
}

std::string settingsIniValue(const std::string& runDir, std::string_view section, std::string_view key) {
  std::string bytes;
  if (!readFile(joinPath(runDir, kSettingsIniName), bytes, kMaxIniBytes)) return {};
  return iniValue(bytes, section, key);
}

}  // namespace qlx
