#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qlx {

// Numbers as the program's texts show them (GBK, like every other text).

// A count as plain decimal.
std::string num(long long n);

// Reads the leading integer of a text as the C runtime does: optional
// spaces and sign, then digits; 0 when there are none. Saturates.
long long leadingInteger(std::string_view text);

// The row numbers (column 0 texts) joined with "，".
std::string joinRowNumbers(const std::vector<std::string>& numbers);

}  // namespace qlx
