/*
 * Turns numbers into the program's text and back: plain decimal output, C-style reading of a
 * leading integer that saturates instead of overflowing, and rows joined with a full-width comma.
 */
#include "platform/number_text.h"

#include <climits>

#include "platform/codepage.h"

namespace qlx {

std::string num(long long n) { return std::to_string(n); }

long long leadingInteger(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' ||
                          t[i] == '\v' || t[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    // The check runs before multiplying, so v * 10 + digit cannot overflow. Past it the result is
    // LLONG_MAX, or -LLONG_MAX after a minus sign.
    if (v > (LLONG_MAX - 9) / 10) {
      v = LLONG_MAX;
      break;
    }
    v = v * 10 + (t[i] - '0');
  }
  return negative ? -v : v;
}

std::string joinRowNumbers(const std::vector<std::string>& numbers) {
  // Converted to GBK once, on first use.
  static const std::string kComma = gbk("，");
  std::string out;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += kComma;
    out += numbers[i];
  }
  return out;
}

}  // namespace qlx
