#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <vector>

#include "platform/codepage.h"

namespace qlx {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// GBK to UTF-8: every character converted, every byte that is not part of
// one replaced by U+FFFD (never dropped), the byte after a bad lead kept.
TEST(GbkToUtf8, ConvertsCharactersAndReplacesEveryBadByte) {
  const struct {
    std::string gbk, utf8;
  } cases[] = {
      {"", ""},
      {"plain ASCII, \r\n", "plain ASCII, \r\n"},
      {"\xC7\xE0\xE1\xB0\xCF\xBB", "青岚匣"},
      {"\xA1\xA1", "\xE3\x80\x80"},  // the ideographic space
      {"a\x80"
       "b",
       "a" + kR + "b"},
      {"\xFF", kR},
      {"\xC7", kR},  // a lead cut off by the end
      {"\xC7\xE0\xC7", "青" + kR},
      {"\x81\x20x", kR + " x"},  // a lead before a byte no character has
      {"\x81\x7F", kR + "\x7F"},
      {std::string("\0\xC7\xE0", 3), std::string("\0青", 4)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << ::testing::PrintToString(c.gbk);
}

TEST(GbkToUtf8, EveryCharacterComesBackThroughUtf8ToGbk) {
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = gbkToUtf8(gbk);
      if (utf8.rfind(kR, 0) == 0) continue;  // not a character
      ++characters;
      ASSERT_EQ(utf8ToGbk(utf8), gbk) << lead << " " << trail;
    }
  }
  EXPECT_GT(characters, 21000);  // GBK has 21,886 characters
}

std::string utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// What the system's converter makes of one character; "?" when it refuses.
std::string iconvGbk(const std::string& utf8) {
  const iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string out(16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t toLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) return "?";
  out.resize(out.size() - toLeft);
  return out;
}

// Every character converts as the system's converter converts it alone,
// and a text as its characters do one after another, malformed bytes as
// "?" (a sequence cut off by the end as one).
TEST(Utf8ToGbk, EveryCharacterAsTheConverterHasItAndTextsCharacterByCharacter) {
  std::vector<std::string> gbkOf(0x10000);
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string utf8 = utf8Of(cp);
    gbkOf[cp] = iconvGbk(utf8);
    ASSERT_EQ(utf8ToGbk(utf8), gbkOf[cp]) << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(utf8ToGbk(utf8Of(0x1F600)), "?");
  EXPECT_EQ(utf8ToGbk(utf8Of(0x20000)), iconvGbk(utf8Of(0x20000)));

  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string utf8, want;
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
      const unsigned pick = rng() % 4;
      char32_t cp = pick == 0   ? rng() % 0x80
                    : pick == 1 ? 0x4E00 + rng() % 0x5000
                                : rng() % 0x10000;
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'x';
      utf8 += utf8Of(cp);
      want += cp < 0x80 ? std::string(1, static_cast<char>(cp)) : gbkOf[cp];
      if (rng() % 8 == 0) {  // a stray continuation byte
        utf8 += '\x80';
        want += '?';
      }
    }
    ASSERT_EQ(utf8ToGbk(utf8), want) << ::testing::PrintToString(utf8);
    // Cut inside its last character: one "?" for the piece left.
    if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) >= 0x80 && utf8.back() != '\x80' &&
        want.back() != '?') {
      const std::string cut = utf8.substr(0, utf8.size() - 1);
      const std::string got = utf8ToGbk(cut);
      EXPECT_EQ(got.back(), '?') << ::testing::PrintToString(cut);
    }
  }
}

// The UTF-16 of a UTF-8 text (well-formed, as gbkToUtf8 writes it).
std::u16string utf16Of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    i += len;
  }
  return out;
}

// Straight to UTF-16, the same characters as through UTF-8: every byte
// pair, every single byte, and pieces cut and joined around bad bytes.
TEST(GbkToUtf16, SameCharactersAsGbkToUtf8) {
  std::vector<std::string> texts = {"",
                                    "plain",
                                    "\xC7\xE0\xE1\xB0",
                                    "a\x80"
                                    "b",
                                    "\xC7",
                                    "\x81\x20x",
                                    "\x81\x7F",
                                    std::string("\0\xC7\xE0", 3)};
  for (int b = 0; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int trail = 0; trail <= 0xFF; ++trail)
      texts.push_back({static_cast<char>(lead), static_cast<char>(trail), 'x'});
  std::u16string got;
  for (const std::string& t : texts) {
    got = u"<";
    appendGbkUtf16(t, got);
    ASSERT_EQ(got, u"<" + utf16Of(gbkToUtf8(t))) << ::testing::PrintToString(t);
  }
}

}  // namespace
}  // namespace qlx
