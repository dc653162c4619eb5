#include "platform/codepage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace qlx {
namespace {

// Length of the UTF-8 sequence that starts at s[i] when it is complete and
// well-formed, 0 when it is malformed, -1 when it is cut off by the end.
int utf8SequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int len = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) len = 3;
  else if (c >= 0xF0 && c <= 0xF4) len = 4;
  else return 0;
  for (int k = 1; k < len; ++k) {
    if (i + k >= s.size()) return -1;
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    if (k == 1) {
      if (c == 0xE0 && t < 0xA0) return 0;
      if (c == 0xED && t > 0x9F) return 0;
      if (c == 0xF0 && t < 0x90) return 0;
      if (c == 0xF4 && t > 0x8F) return 0;
    }
  }
  return len;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one chunk; returns false when iconv refused it.
  bool convert(std::string_view in, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    const size_t start = out.size();
    out.resize(start + in.size() * 4 + 8);
    char* dst = out.data() + start;
    size_t dstLeft = out.size() - start;
    const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
    out.resize(out.size() - dstLeft);
    if (r == static_cast<size_t>(-1) || srcLeft != 0) {
      out.resize(start);
      return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

std::mutex& converterMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

namespace {

// The GBK of each character below U+10000, asked of the converter the
// first time the character is met and remembered: converting a page's
// description through iconv costs more than all the cutting.
class GbkOfCharacter {
 public:
  // Appends the GBK of one well-formed UTF-8 sequence of two bytes or
  // more, "?" when GBK has no such character. Called under the lock.
  void append(std::string_view sequence, std::string& out) {
    const char32_t cp = codePoint(sequence);
    if (cp >= 0x10000) {
      if (!conv_.convert(sequence, out)) out.push_back('?');
      return;
    }
    Entry& e = known_[cp];
    if (e.size == 0) {
      std::string gbk;
      if (conv_.convert(sequence, gbk) && !gbk.empty() && gbk.size() <= sizeof e.bytes) {
        e.size = static_cast<uint8_t>(gbk.size());
        for (size_t k = 0; k < gbk.size(); ++k) e.bytes[k] = gbk[k];
      } else {
        e.size = kNone;
      }
    }
    if (e.size == kNone) out.push_back('?');
    else out.append(e.bytes, e.size);
  }

 private:
  static char32_t codePoint(std::string_view u) {
    const auto b = [&](size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(u[k]));
    };
    if (u.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (u.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
  static constexpr uint8_t kNone = 0xFF;  // GBK has no such character
  struct Entry {
    uint8_t size = 0;  // 0: not asked yet
    char bytes[3] = {};
  };
  Converter conv_{"GBK", "UTF-8"};
  Entry known_[0x10000];
};

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::lock_guard lock(converterMutex());
  static GbkOfCharacter characters;
  // The converter is stateless: a text converts as its characters do one by
  // one. ASCII stays as it is.
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
    out.append(utf8.data() + i, j - i);
    i = j;
    if (i >= n) break;
    const int len = utf8SequenceLength(utf8, i);
    if (len > 0) {
      characters.append(utf8.substr(i, static_cast<size_t>(len)), out);
      i += static_cast<size_t>(len);
      continue;
    }
    // A malformed byte, or a sequence cut off by the end of the input.
    out.push_back('?');
    if (len < 0) break;
    ++i;
  }
  return out;
}

namespace {

// UTF-8 of every two-byte sequence that starts with a GBK lead byte, as the
// converter gives it, asked once: converting a page a character at a time
// through iconv costs a call per character.
class GbkTable {
 public:
  GbkTable() {
    Converter conv("UTF-8", "GBK");
    std::string out;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0; trail <= 0xFF; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        out.clear();
        Entry& e =
            entries_[index(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))];
        if (conv.convert(std::string_view(pair, 2), out) && !out.empty() &&
            out.size() <= sizeof e.bytes) {
          e.size = static_cast<unsigned char>(out.size());
          for (size_t k = 0; k < out.size(); ++k) e.bytes[k] = out[k];
          codePoints_[index(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))] =
              decode(out);
        }
      }
    }
  }
  // The UTF-8 of a lead and a following byte; empty when they are not a
  // GBK character.
  std::string_view utf8(unsigned char lead, unsigned char trail) const {
    const Entry& e = entries_[index(lead, trail)];
    return {e.bytes, e.size};
  }
  // The same character as a code point; 0 when they are not a GBK character.
  char32_t codePoint(unsigned char lead, unsigned char trail) const {
    return codePoints_[index(lead, trail)];
  }
  const char32_t* codePoints() const { return codePoints_; }

 private:
  struct Entry {
    char bytes[4] = {};
    unsigned char size = 0;
  };
  static size_t index(unsigned char lead, unsigned char trail) {
    return static_cast<size_t>(lead - 0x81) * 256 + trail;
  }
  // The code point of one well-formed UTF-8 sequence.
  static char32_t decode(std::string_view u) {
    const auto b = [&](size_t k) {
      return static_cast<char32_t>(static_cast<unsigned char>(u[k]));
    };
    switch (u.size()) {
      case 1: return b(0);
      case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
      case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
      default:
        return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
  }
  Entry entries_[126 * 256];
  char32_t codePoints_[126 * 256] = {};
};

const GbkTable& gbkTable() {
  static const GbkTable table;  // its own converter: no lock needed
  return table;
}

}  // namespace

const char32_t* gbkPairCodePoints() { return gbkTable().codePoints(); }

void appendGbkUtf16(std::string_view gbk, std::u16string& out) {
  const GbkTable& table = gbkTable();
  const size_t n = gbk.size();
  // At most one unit per byte, or two for a pair of bytes: room for all of
  // them at once, cut to what was written at the end.
  const size_t start = out.size();
  out.resize(start + n);
  char16_t* to = out.data() + start;
  const auto* from = reinterpret_cast<const unsigned char*>(gbk.data());
  size_t i = 0;
  while (i < n) {
    const unsigned char c = from[i];
    if (c < 0x80) {
      *to++ = c;
      ++i;
      continue;
    }
    // As in gbkToUtf8: a byte that does not start a character is U+FFFD
    // and the next byte is read afresh.
    const char32_t cp = isGbkLead(c) && i + 1 < n ? table.codePoint(c, from[i + 1]) : 0;
    if (cp == 0) {
      *to++ = u'\uFFFD';
      ++i;
    } else if (cp < 0x10000) {
      *to++ = static_cast<char16_t>(cp);
      i += 2;
    } else {
      *to++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      i += 2;
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

size_t writeGbkAsUtf8(std::string_view gbk, char* out) {
  const GbkTable& table = gbkTable();
  const auto* from = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  char* to = out;
  size_t i = 0;
  while (i < n) {
    // ASCII as it is, eight bytes at a time while none has the high bit.
    for (uint64_t w; i + 8 <= n; i += 8, to += 8) {
      std::memcpy(&w, from + i, 8);
      if (w & 0x8080808080808080ULL) break;
      std::memcpy(to, &w, 8);
    }
    while (i < n && from[i] < 0x80) *to++ = static_cast<char>(from[i++]);
    if (i >= n) break;
    const unsigned char c = from[i];
    const std::string_view ch =
        isGbkLead(c) && i + 1 < n ? table.utf8(c, from[i + 1]) : std::string_view();
    if (ch.empty()) {
      // Not a character: U+FFFD, and the next byte is read afresh.
      *to++ = '\xEF';
      *to++ = '\xBF';
      *to++ = '\xBD';
      ++i;
    } else {
      std::memcpy(to, ch.data(), ch.size());
      to += ch.size();
      i += 2;
    }
  }
  return static_cast<size_t>(to - out);
}

std::string gbkToUtf8(std::string_view gbk) {
  // Written into room for the longest result first, so that the text gets
  // only the room it needs.
  constexpr size_t kOnStack = 1024;
  if (gbk.size() <= kOnStack) {
    char room[kOnStack * kUtf8PerGbkByte];
    return std::string(room, writeGbkAsUtf8(gbk, room));
  }
  const std::unique_ptr<char[]> room(new char[gbk.size() * kUtf8PerGbkByte]);
  return std::string(room.get(), writeGbkAsUtf8(gbk, room.get()));
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const int len = utf8SequenceLength(bytes, i);
    if (len <= 0) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

bool fitsGbk(std::string_view utf8) {
  return isValidUtf8(utf8) && gbkToUtf8(utf8ToGbk(utf8)) == utf8;
}

std::string gbkEscaped(std::string_view utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const int len = utf8SequenceLength(utf8, i);
    const size_t n = len > 0 ? static_cast<size_t>(len) : 1;
    const std::string_view ch = utf8.substr(i, n);
    std::string converted;
    if (len > 0) converted = utf8ToGbk(ch);
    if (len > 0 && gbkToUtf8(converted) == ch) {
      out += converted;
    } else {
      for (const char c : ch) {
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    }
    i += n;
  }
  return out;
}

}  // namespace qlx
