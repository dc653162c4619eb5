#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "windows/common/main_state.h"

namespace qlx {

// Byte-exact equality first; with fuzzy, an ASCII-case-insensitive substring
// search over GBK text that never starts a match on the second byte of a
// double-byte character. Only single-byte letters are folded: the bytes of a
// double-byte character always compare exactly. The empty condition occurs
// in every text, so with fuzzy it matches any subject.
bool matchesCondition(std::string_view subject, std::string_view condition, bool fuzzy);

// Tests a subject against several conditions at once: true exactly when
// matchesCondition(subject, c, fuzzy) holds for at least one condition c.
// The cost per subject does not grow with the number of conditions, so the
// authors of thousands of marked rows can be looked for in every row.
class AnyConditionMatcher {
 public:
  AnyConditionMatcher(const std::vector<std::string>& conditions, bool fuzzy);
  bool matches(std::string_view subject) const;

 private:
  int child(int node, unsigned char byte) const;

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  bool fuzzy_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> exact_;
  // Fuzzy: a trie of the folded conditions; node 0 is the root.
  std::unordered_map<uint64_t, int> edges_;
  std::vector<char> terminal_;
  mutable std::string folded_;  // scratch for the folded subject
};

// Scrolls so that row ends near the top of a list of rowCount rows: row + l
// is made visible first (the last row when fewer than l rows follow), then
// row. Indices outside the list are not passed on.
void scrollRowNearTop(const std::function<void(int)>& makeVisible, int rowCount, int row, int l);
void scrollRowNearTop(MainPort& port, int rowCount, int row, int l);

// Enter in 编辑框_查找条件 (enterPath) or a click on 按钮_文本输入查找.
void runMainSearch(MainContext& ctx, bool enterPath);

// Whether a typed character may go into 编辑框_查找条件 under the current item.
bool searchConditionAccepts(const MainState& state, char typed);

}  // namespace qlx
