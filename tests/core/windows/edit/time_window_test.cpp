/*
 * Tests the hour window that decides which stored files an edit operation handles, the rule that
 * keeps the upper box above the lower one, and the hour boxes' character filter. The plain
 * overload takes an optional file time, now and two bounds; the other reads the EditState boxes
 * and the file's time through edit.now. The cases pin down the truncation to whole hours and the
 * handling of bounds, future files, missing files and text that is not a number.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/fakes.h"
#include "windows/edit/edit_state.h"

namespace qlx {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

TEST(TimeWindow, WholeHoursBothBoundsInside) {
  // Far from the clock's zero, so subtracting ages of thousands of hours stays meaningful.
  const TimePoint now = TimePoint{} + hours(1000000);
  struct Case {
    const char* what;
    std::chrono::system_clock::duration age;
    long long lo, hi;
    bool want;
  } cases[] = {
      {"0/0 is any age", hours(5000), 0, 0, true},
      {"0/0 takes a file from the future too", -hours(3), 0, 0, true},
      {"0 to 24: brand new", minutes(0), 0, 24, true},
      {"0 to 24: 24 h 59 min counts as 24", hours(24) + minutes(59), 0, 24, true},
      {"0 to 24: 25 h", hours(25), 0, 24, false},
      {"24 to 48: 23 h 59 min is outside", hours(23) + minutes(59), 24, 48, false},
      {"24 to 48: 24 h 0 min is inside", hours(24), 24, 48, true},
      {"24 to 48: 48 h 30 min is inside", hours(48) + minutes(30), 24, 48, true},
      {"24 to 48: 49 h", hours(49), 24, 48, false},
      {"5 and nothing above: never", hours(5), 5, 0, false},
      {"min above max: never", hours(7), 8, 6, false},
      {"future file: -2 h 30 min truncates to -2", -(hours(2) + minutes(30)), -2, 0, true},
      {"future file outside a positive window", -hours(1), 0, 24, false},
  };
  // Age is cut to whole hours toward zero and both bounds are inclusive; 0/0 takes every age. For
  // example, 48 h 30 min reads as 48, inside "24".."48"; 23 h 59 min reads as 23, outside.
  for (const Case& c : cases)
    EXPECT_EQ(inTimeWindow(now - c.age, now, c.lo, c.hi), c.want) << c.what;
  // A missing file passes only when both bounds are 0.
  EXPECT_TRUE(inTimeWindow(std::nullopt, now, 0, 0)) << "a missing file with any age";
  EXPECT_FALSE(inTimeWindow(std::nullopt, now, 0, 24)) << "a missing file with a window";
}

TEST(TimeWindow, ReadsTheBoxesAndTheFileTimeThroughTheClock) {
  test::EditFixture fx;
  fx.dir.write("page.txt", "x");
  const std::string path = fx.dir.file("page.txt");
  const TimePoint written = *lastWriteTime(path);
  fx.edit.now = [&] { return written + hours(30); };
  // Empty boxes act as 0/0. The leading digits of "12abc" read as 12, so 30 lies inside 12..30;
  // "abc12" reads as 0, and 30 lies outside 0..29.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"", "", true},        {"24", "48", true},     {"31", "48", false},
      {"12abc", "30", true}, {"abc12", "29", false},
  };
  for (const auto& [lo, hi, want] : cases) {
    fx.editState.minHours = lo;
    fx.editState.maxHours = hi;
    EXPECT_EQ(inTimeWindow(fx.edit, path), want) << lo << " / " << hi;
  }
}

TEST(TimeWindow, LeavingTheUpperBoxKeepsTheWindowOneHourWide) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"5", "", "6"}, {"5", "10", "10"}, {"5", "5", "6"},  {"5", "6", "6"},      {"", "3", "3"},
      {"0", "", ""},  {"5x", "2", "6"},  {"x5", "2", "2"}, {"12", "4abc", "13"},
  };
  // When the lower box reads above 0 and the upper is empty or not above it, the upper becomes
  // lower + 1; for example, "5" with "5" gives "6". A lower value of 0 or one without leading
  // digits leaves the upper box as it is; the lower box never changes.
  for (const auto& [lo, hi, want] : cases) {
    EditState s;
    s.minHours = lo;
    s.maxHours = hi;
    keepTimeGap(s);
    EXPECT_EQ(s.maxHours, want) << lo << " / " << hi;
    EXPECT_EQ(s.minHours, lo);
  }
}

// Letters, spaces, "+" and CJK characters are all accepted; only the minus sign is refused.
TEST(TimeWindow, HourBoxesRefuseOnlyTheMinus) {
  EXPECT_FALSE(timeBoxAccepts(U'-'));
  for (char32_t c : {U'1', U'a', U' ', U'+', U'时'}) EXPECT_TRUE(timeBoxAccepts(c));
}

}  // namespace
}  // namespace qlx
