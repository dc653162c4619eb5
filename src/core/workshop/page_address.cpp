#include "workshop/page_address.h"

#include "platform/codepage.h"

namespace qlx {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool startsEscape(std::string_view s, size_t i) {
  return s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]);
}

void appendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Escapes every byte that keep refuses; an escape already in the text is
// kept when keepEscapes is set, otherwise its "%" is escaped too.
template <typename Keep>
std::string encode(std::string_view s, Keep keep, bool keepEscapes) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((keepEscapes && startsEscape(s, i)) || (c != '%' && keep(c))) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace

std::string requestAddress(std::string_view address) {
  return encode(
      address,
      [](unsigned char c) {
        if (c <= 0x20 || c >= 0x7F) return false;
        switch (c) {
          case '"':
          case '<':
          case '>':
          case '\\':
          case '^':
          case '`':
          case '{':
          case '|':
          case '}': return false;
          default: return true;
        }
      },
      true);
}

std::string pageAddress(std::string_view prefix, std::string_view code) {
  std::string address = requestAddress(gbkToUtf8(prefix));
  // A folder name is a name, never an address: a "%41" in it is sent as the
  // three characters it is.
  address += encode(gbkToUtf8(code), isUnreserved, false);
  return address;
}

}  // namespace qlx
