#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qlx
