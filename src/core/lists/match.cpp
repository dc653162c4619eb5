#include "lists/match.h"

#include <array>
#include <cstring>

#include "platform/codepage.h"

namespace qlx {

namespace {

// Latin letters to lower case; every other byte stays as it is.
constexpr std::array<unsigned char, 256> makeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[static_cast<size_t>(i)] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  return t;
}
constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

inline unsigned char fold(unsigned char c) { return kFold[c]; }
inline unsigned char byteAt(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// Whether the byte at i starts a two-byte character (a lead byte with a
// byte after it; a lead byte at the very end stands alone).
inline bool twoByteAt(std::string_view s, size_t i) {
  return isGbkLead(byteAt(s, i)) && i + 1 < s.size();
}

// Compares condition c with subject s at p, p being the start of a
// character: single-byte characters ignoring the case of Latin letters, the
// two bytes of a double-byte character exactly.
bool equalAt(std::string_view s, size_t p, std::string_view c) {
  size_t i = p;
  size_t k = 0;
  while (k < c.size()) {
    if (twoByteAt(s, i)) {
      if (s[i] != c[k]) return false;
      if (k + 1 < c.size() && s[i + 1] != c[k + 1]) return false;
      i += 2;
      k += 2;
    } else {
      if (fold(byteAt(s, i)) != fold(byteAt(c, k))) return false;
      ++i;
      ++k;
    }
  }
  return true;
}

// The fuzzy part of matchesCondition. Candidates are found by the first
// byte of the condition (either case when it is a letter) with memchr; a
// candidate is checked byte by byte ignoring case first, and only when that
// passes is it checked to start a character, by walking the characters from
// the last known character start. The walk only moves forward, so a subject
// is walked at most once.
bool containsFolded(std::string_view s, std::string_view c) {
  if (c.empty()) return true;
  if (c.size() > s.size()) return false;
  const size_t lastStart = s.size() - c.size();
  const size_t none = lastStart + 1;
  const unsigned char first = byteAt(c, 0);
  const unsigned char lower = fold(first);
  const bool letter = lower >= 'a' && lower <= 'z';
  const unsigned char upper = static_cast<unsigned char>(letter ? lower - 32 : lower);
  auto next = [&](unsigned char ch, size_t from) -> size_t {
    if (from > lastStart) return none;
    const void* hit = std::memchr(s.data() + from, ch, lastStart + 1 - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : none;
  };
  size_t atLower = next(lower, 0);
  size_t atUpper = letter ? next(upper, 0) : none;
  size_t charStart = 0;  // a known character start at or before the candidates
  for (;;) {
    const size_t p = atLower < atUpper ? atLower : atUpper;
    if (p == none) return false;
    bool roughly = true;
    for (size_t k = 1; k < c.size(); ++k) {
      if (fold(byteAt(s, p + k)) != fold(byteAt(c, k))) {
        roughly = false;
        break;
      }
    }
    if (roughly) {
      while (charStart < p) charStart += twoByteAt(s, charStart) ? 2 : 1;
      if (charStart == p && equalAt(s, p, c)) return true;
    }
    if (atLower == p) atLower = next(lower, p + 1);
    if (atUpper == p) atUpper = letter ? next(upper, p + 1) : none;
  }
}

// A text with the letters of its single-byte characters folded: two texts
// match at a character start exactly when their folded forms do.
void foldText(std::string_view s, std::string& out) {
  out.assign(s.data(), s.size());
  for (size_t i = 0; i < s.size();) {
    if (twoByteAt(s, i)) {
      i += 2;
    } else {
      out[i] = static_cast<char>(fold(byteAt(s, i)));
      ++i;
    }
  }
}

}  // namespace

bool matchesCondition(std::string_view subject, std::string_view condition, bool fuzzy) {
  if (subject == condition) return true;
  if (!fuzzy) return false;
  return containsFolded(subject, condition);
}

AnyConditionMatcher::AnyConditionMatcher(const std::vector<std::string>& conditions, bool fuzzy)
    : fuzzy_(fuzzy) {
  if (!fuzzy_) {
    exact_.insert(conditions.begin(), conditions.end());
    return;
  }
  terminal_.push_back(0);
  std::string folded;
  for (const std::string& c : conditions) {
    foldText(c, folded);
    int node = 0;
    for (char ch : folded) {
      const uint64_t key = (static_cast<uint64_t>(node) << 8) | static_cast<unsigned char>(ch);
      auto [it, added] = edges_.try_emplace(key, static_cast<int>(terminal_.size()));
      if (added) terminal_.push_back(0);
      node = it->second;
    }
    terminal_[static_cast<size_t>(node)] = 1;
  }
}

int AnyConditionMatcher::child(int node, unsigned char byte) const {
  const auto it = edges_.find((static_cast<uint64_t>(node) << 8) | byte);
  return it == edges_.end() ? -1 : it->second;
}

bool AnyConditionMatcher::matches(std::string_view subject) const {
  if (!fuzzy_) return exact_.find(subject) != exact_.end();
  if (terminal_[0]) return true;
  foldText(subject, folded_);
  for (size_t i = 0; i < subject.size(); i += twoByteAt(subject, i) ? 2 : 1) {
    int node = 0;
    for (size_t k = i; k < folded_.size(); ++k) {
      node = child(node, static_cast<unsigned char>(folded_[k]));
      if (node < 0) break;
      if (terminal_[static_cast<size_t>(node)]) return true;
    }
  }
  return false;
}

}  // namespace qlx
