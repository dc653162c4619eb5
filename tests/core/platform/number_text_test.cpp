/*
 * Checks that leadingInteger parses the start of a string with C-runtime rules.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

#include "platform/number_text.h"

namespace qlx {
namespace {

TEST(NumberText, LeadingIntegerReadsLikeTheCRuntime) {
  const std::pair<std::string, long long> cases[] = {
      {"12", 12}, {"  7x", 7}, {"-3", -3},   {"+4", 4},
      {"abc", 0}, {"", 0},     {"0012", 12}, {"99999999999999999999999", LLONG_MAX},
  };
  // No digits gives 0, parsing stops at the first non-digit, and overflow clamps to LLONG_MAX.
  for (const auto& [in, out] : cases) EXPECT_EQ(leadingInteger(in), out) << in;
}

}  // namespace
}  // namespace qlx
