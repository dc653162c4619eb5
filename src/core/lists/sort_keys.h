#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qlx {

// How the cells of a column compare when a list is sorted by it.
enum class KeyType {
  Text = 1,     // the system's text order (pinyin for Chinese)
  Date = 2,     // dates as the lists show them, "2015年3月24日20时5分"
  Integer = 3,  // the leading number, its fraction cut off
  Decimal = 4,  // the leading number to four decimal places
};

// A key type from its number; anything outside 1..4 is text.
KeyType keyTypeFromNumber(int n);

// The leading number of a text (blanks, sign, digits, fraction), cut to a
// whole number toward zero: "12.7" gives 12, "-3" gives -3, "abc" gives 0.
// Numbers too big for the key saturate.
int64_t integerKey(std::string_view text);

// The leading number times 10000, taken from its decimal digits without
// rounding through floating point: "1.25" gives 12500, "-0.5" gives -5000.
// Digits past the fourth decimal place are cut off.
int64_t decimalKey(std::string_view text);

// A date as the lists show it (year 年 month 月 day 日, then optionally hour
// 时, minute 分 and second 秒; "-" or "/" between year, month and day and
// ":" between hour, minute and second are read as well) as a number that
// orders like the date. A text that is empty or not a date gives
// kEarliestDate, before every date.
int64_t dateKey(std::string_view gbkText);
constexpr int64_t kEarliestDate = INT64_MIN;

// Three-way comparison of two numeric keys, never by their difference.
inline int compareKeys(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace qlx
