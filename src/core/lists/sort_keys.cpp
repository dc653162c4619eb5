/*
 * Turns cell texts into numeric sort keys. integerKey and decimalKey share fixedPoint, which reads
 * a leading signed number as a whole count of 10^-places units. dateKey reads a year-month-day
 * date with an optional time into one number whose decimal digits hold each field in turn, so
 * numeric order is date order.
 */
#include "lists/sort_keys.h"

#include "platform/codepage.h"

namespace qlx {

namespace {

constexpr int64_t kMaxKey = INT64_MAX;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number of a text in fixed point with `places` decimal places.
int64_t fixedPoint(std::string_view t, int places) {
  size_t i = 0;
  while (i < t.size() && isBlank(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Magnitudes are gathered as unsigned and saturate at the key's limit.
  const uint64_t limit = static_cast<uint64_t>(kMaxKey);
  uint64_t v = 0;
  bool saturated = false;
  auto push = [&](int digit) {
    if (saturated) return;
    // v * 10 + digit must stay within limit; once it would not, v is pinned at INT64_MAX and later
    // digits are ignored, so the negation below cannot overflow.
    if (v > (limit - static_cast<uint64_t>(digit)) / 10) {
      v = limit;
      saturated = true;
      return;
    }
    v = v * 10 + static_cast<uint64_t>(digit);
  };
  for (; i < t.size() && isDigit(t[i]); ++i) push(t[i] - '0');
  // Fraction digits past `places` are skipped and zeros pad the rest: with places 4, "1.25" pushes
  // 1, 2, 5, 0, 0 for 12500; with places 0 the fraction is never read.
  int taken = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    for (; i < t.size() && isDigit(t[i]) && taken < places; ++i, ++taken) push(t[i] - '0');
  }
  for (; taken < places; ++taken) push(0);
  const int64_t magnitude = static_cast<int64_t>(v);
  return negative ? -magnitude : magnitude;
}

// Reads an unsigned number at t[i]; false when there is no digit.
bool readNumber(std::string_view t, size_t& i, int& out) {
  if (i >= t.size() || !isDigit(t[i])) return false;
  long long v = 0;
  // Digits after v reaches 100000 are still consumed but not added, so out stays below 1000000 and
  // fits an int.
  for (; i < t.size() && isDigit(t[i]); ++i)
    if (v < 100000) v = v * 10 + (t[i] - '0');
  out = static_cast<int>(v);
  return true;
}

// Reads one of the given separators at t[i].
bool readMark(std::string_view t, size_t& i, std::initializer_list<std::string_view> marks) {
  for (std::string_view m : marks) {
    if (t.substr(i, m.size()) == m) {
      i += m.size();
      return true;
    }
  }
  return false;
}

}  // namespace

KeyType keyTypeFromNumber(int n) {
  return n >= 1 && n <= 4 ? static_cast<KeyType>(n) : KeyType::Text;
}

int64_t integerKey(std::string_view text) { return fixedPoint(text, 0); }

int64_t decimalKey(std::string_view text) { return fixedPoint(text, 4); }

int64_t dateKey(std::string_view t) {
  static const std::string kYear = gbk("年"), kMonth = gbk("月"), kDay = gbk("日"),
                           kHour = gbk("时"), kMinute = gbk("分"), kSecond = gbk("秒");
  size_t i = 0;
  while (i < t.size() && isBlank(t[i])) ++i;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readNumber(t, i, year) || !readMark(t, i, {kYear, "-", "/"})) return kEarliestDate;
  if (!readNumber(t, i, month) || !readMark(t, i, {kMonth, "-", "/"})) return kEarliestDate;
  if (!readNumber(t, i, day)) return kEarliestDate;
  // A 日 after the day selects the 时/分/秒 form for the time; otherwise the colon form is read.
  const bool chinese = readMark(t, i, {kDay});
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return kEarliestDate;
  // The time of day: each part is optional after the one before it.
  while (i < t.size() && isBlank(t[i])) ++i;
  int value = 0;
  // A time part that does not read leaves itself and every later part at zero, while the date
  // still counts.
  if (readNumber(t, i, value)) {
    if (chinese ? readMark(t, i, {kHour}) : readMark(t, i, {":"})) {
      hour = value;
      if (readNumber(t, i, value)) {
        if (chinese ? readMark(t, i, {kMinute}) : true) {
          minute = value;
          if ((chinese || readMark(t, i, {":"})) && readNumber(t, i, value) &&
              (!chinese || readMark(t, i, {kSecond})))
            second = value;
        }
      }
    }
  }
  // Two decimal digits per field below the year: 2015-03-24 20:05 gives 20150324200500.
  return ((((static_cast<int64_t>(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) *
             100 +
         second;
}

}  // namespace qlx
