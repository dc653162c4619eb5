/*
 * Tests `matchesCondition`: an exact match always counts; with `fuzzy` set, the condition may also
 * match a substring that begins at a character start, letters compared without case and both bytes
 * of a double-byte character compared exactly. A table of hand-picked cases comes first, then a
 * simple reference version checked on many random texts, and finally `AnyConditionMatcher`, which
 * must match exactly when at least one of its conditions does.
 */
#include <gtest/gtest.h>

#include <random>

#include "lists/match.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;

// The cases with 0x81 show that a byte in the letter range after a lead byte is a trail byte: it
// neither folds nor starts a match.
TEST(MatchesCondition, ExactFirstThenFoldedSubstringAtCharacterStarts) {
  const struct {
    std::string subject, condition;
    bool fuzzy, expected;
  } cases[] = {
      {"abc", "abc", false, true},
      {"ABC", "abc", false, false},
      {"ABC", "abc", true, true},
      {"xAbCx", "abc", true, true},
      {"Bobby", "Bob", false, false},
      {"Bobby", "bob", true, true},
      {"ab", "abc", true, false},
      {"A<br>B", "BR", true, true},
      // Only letters fold: [ and { differ by the same bit as A and a.
      {"[x]", "{x}", true, false},
      {G("中文名称"), G("名称"), true, true},
      {G("中文名称"), G("名称"), false, false},
      {G("中文名称"), G("文名"), true, true},
      // "中文" is D6 D0 CE C4: D0 CE starts on the second byte of 中.
      {G("中文"), "\xD0\xCE", true, false},
      // A trail byte in the letter range (81 41) followed by "bc".
      {"\x81"
       "Abc",
       "abc", true, false},
      {"\x81"
       "Abc",
       "Abc", true, false},
      {"\x81"
       "Abc"
       "abc",
       "ABC", true, true},
      {"x\x81"
       "A"
       "Abc",
       "abc", true, true},
      // The bytes of a double-byte character compare exactly.
      {"\x81"
       "a",
       "\x81"
       "A",
       true, false},
      {"\x81"
       "A",
       "\x81"
       "A",
       true, true},
      // A lead byte at the very end stands alone.
      {"ab\xD6", "B\xD6", true, true},
      {"", "a", true, false},
      {"", "", false, true},
      {"abc", "", false, false},
      {"abc", "", true, true},
  };
  // The message prints the bytes raw, which helps in the double-byte cases.
  for (const auto& c : cases)
    EXPECT_EQ(matchesCondition(c.subject, c.condition, c.fuzzy), c.expected)
        << "subject [" << c.subject << "] condition [" << c.condition << "] fuzzy " << c.fuzzy;
}

// The plain reading of the rule: try every character start, compare
// single-byte characters ignoring letter case and double-byte ones exactly.
bool referenceMatch(const std::string& s, const std::string& c, bool fuzzy) {
  // Equal texts match even when not fuzzy, so "" matches "".
  if (s == c) return true;
  if (!fuzzy) return false;
  // Only A–Z fold, so '[' (0x5B) and '{' (0x7B) stay different even though they are 32 apart.
  auto lower = [](unsigned char b) { return b >= 'A' && b <= 'Z' ? b + 32 : b; };
  // A lead byte starts a pair only when another byte follows; at the very end it counts as a
  // single character.
  auto two = [&](size_t i) {
    return isGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
  };
  // Starts step over whole pairs, so a match never begins on a trail byte. `p` can reach
  // `s.size()`, where an empty condition still matches.
  for (size_t p = 0; p <= s.size(); p += (p < s.size() && two(p)) ? 2 : 1) {
    // Later starts leave even fewer bytes, so the search can stop here.
    if (s.size() - p < c.size()) return false;
    bool same = true;
    // Set after a lead byte in the subject, so the next byte is compared exactly even if it lies
    // in A–Z.
    bool second = false;
    for (size_t k = 0; k < c.size() && same; ++k) {
      const size_t i = p + k;
      if (second) {
        same = s[i] == c[k];
        second = false;
      } else if (two(i)) {
        same = s[i] == c[k];
        second = true;
      } else {
        same = lower(static_cast<unsigned char>(s[i])) == lower(static_cast<unsigned char>(c[k]));
      }
    }
    if (same) return true;
  }
  return false;
}

std::string randomText(std::mt19937& rng, size_t maxLen) {
  // Upper and lower letters, `[` and `{`, and high bytes, so pairs, trail bytes in the letter
  // range and lone lead bytes all occur.
  static const char alphabet[] = {'a', 'A',    'b',    'B',    '[',    '{',
                                  'x', '\x81', '\x41', '\x61', '\xD6', '\xD0'};
  std::uniform_int_distribution<size_t> len(0, maxLen), pick(0, sizeof alphabet - 1);
  // The length can be 0, so empty subjects and conditions are tested too.
  std::string t(len(rng), ' ');
  for (char& ch : t) ch = alphabet[pick(rng)];
  return t;
}

TEST(MatchesCondition, AgreesWithThePlainReadingOnRandomTexts) {
  std::mt19937 rng(7);
  // `ASSERT_EQ` stops at the first disagreement, so one failing text is reported and not
  // thousands.
  for (int i = 0; i < 20000; ++i) {
    const std::string s = randomText(rng, 12);
    std::string c = randomText(rng, 4);
    for (bool fuzzy : {false, true})
      ASSERT_EQ(matchesCondition(s, c, fuzzy), referenceMatch(s, c, fuzzy))
          << testing::PrintToString(s) << " " << testing::PrintToString(c) << " " << fuzzy;
  }
}

TEST(AnyConditionMatcher, HoldsExactlyWhenOneConditionMatches) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> conditions;
    // Rounds cycle through 1 to 6 conditions.
    const int count = 1 + round % 6;
    for (int k = 0; k < count; ++k) {
      std::string c = randomText(rng, 4);
      // No condition is left empty, since an empty fuzzy condition would match every text.
      if (c.empty()) c = "a";
      conditions.push_back(c);
    }
    for (bool fuzzy : {false, true}) {
      const AnyConditionMatcher any(conditions, fuzzy);
      for (int i = 0; i < 40; ++i) {
        const std::string s = randomText(rng, 10);
        bool expected = false;
        // What the matcher must give: at least one condition matches on its own.
        for (const auto& c : conditions) expected = expected || matchesCondition(s, c, fuzzy);
        ASSERT_EQ(any.matches(s), expected)
            << testing::PrintToString(s) << " fuzzy " << fuzzy << " first condition "
            << testing::PrintToString(conditions[0]);
      }
    }
  }
}

}  // namespace
}  // namespace qlx
