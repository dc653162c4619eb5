#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

}  // namespace qlx
