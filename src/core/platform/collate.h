#pragma once

#include <string>
#include <string_view>

namespace qlx {

// The system's locale-aware text order for GBK texts: Chinese characters in
// pinyin order ("阿" < "波" < "陈"), Latin letters alphabetically with lower
// case just before upper case, digits before letters.

// Three-way comparison: negative, zero or positive.
int compareText(std::string_view gbkA, std::string_view gbkB);

// A key whose plain byte order is the order of compareText. Sorting many
// texts computes each key once instead of collating at every comparison.
std::string collationKey(std::string_view gbkText);

}  // namespace qlx
