#include "lists/match.h"

#include <array>
#include <cstring>

#include "platform/codepage.h"
#include "platform/number_text.h"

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

void scrollRowNearTop(const std::function<void(int)>& makeVisible, int rowCount, int row, int l) {
  auto visible = [&](long long r) {
    if (r >= 0 && r < rowCount) makeVisible(static_cast<int>(r));
  };
  if (static_cast<long long>(rowCount) - row >= l) visible(static_cast<long long>(row) + l);
  else visible(static_cast<long long>(rowCount) - 1);
  visible(row);
}

void scrollRowNearTop(MainPort& port, int rowCount, int row, int l) {
  scrollRowNearTop([&port](int r) { port.ensureRowVisible(r); }, rowCount, row, l);
}

bool searchConditionAccepts(const MainState& state, char typed) {
  static const std::string kSeqItem = gbk("序号");
  return !(typed == '-' && state.searchItem == kSeqItem);
}

void runMainSearch(MainContext& ctx, bool enterPath) {
  static const std::string kSeqItem = gbk("序号");
  static const std::string kCodeItem = gbk("编码");
  static const std::string kNameItem = gbk("名称");
  static const std::string kAuthorItem = gbk("作者");
  static const std::string kGoneItem = gbk("是否失效");
  static const std::string kInfoItem = gbk("MOD信息");
  static const std::string kTrue = gbk("真");
  static const std::string kFalse = gbk("假");
  static const std::string kFound = gbk("\r\n\r\n已查找到MOD个数：");
  static const std::string kNumbers = gbk("\r\n序号是：");
  static const std::string kGoneHelp =
      gbk("请输入[真]或[假]。\r\n[真]代表已失效，[假]代表未失效。");
  constexpr int kNearTop = 23;

  MainState& s = ctx.state;
  const std::string condition = s.searchCondition;
  if (condition.empty()) return;
  ListState& list = s.list;
  list.clearHighlights();
  const int rows = list.rowCount();
  const std::string& item = s.searchItem;

  // The list gets the focus while the rows are scanned; giving it once after
  // the scan leaves the same focus as giving it at every row would.
  auto finish = [&] {
    if (enterPath) {
      ctx.port.focus(Control::List);
      ctx.port.focus(Control::SearchCondition);
      ctx.port.selectAllText(Control::SearchCondition);
    }
  };

  if (item == kSeqItem) {
    // Row numbers are compared exactly, whatever 模糊查找 says.
    for (int r = 0; r < rows; ++r) {
      if (list.cell(r, 0) == condition) {
        list.setHighlighted(r, true);
        scrollRowNearTop(ctx.port, rows, r, kNearTop);
      }
    }
    if (rows > 0) ctx.port.focus(Control::List);
    s.appendLog(kFound + num(list.highlightedCount()));
    finish();
    return;
  }

  int column = -1;
  bool description = false;
  if (item == kCodeItem) {
    column = 1;
  } else if (item == kNameItem) {
    column = 2;
  } else if (item == kAuthorItem) {
    column = 3;
  } else if (item == kGoneItem) {
    if (condition != kTrue && condition != kFalse) {
      ctx.port.inform(kGoneHelp);
      s.searchCondition.clear();
      ctx.port.focus(Control::SearchCondition);
      return;
    }
    column = 5;
  } else if (item == kInfoItem) {
    description = true;
  } else {
    return;
  }

  // The MOD information box keeps showing the MOD shown before: the search
  // only highlights rows.
  const bool fuzzy = s.fuzzy;
  std::vector<std::string> hits;
  std::string joined;
  for (int r = 0; r < rows; ++r) {
    bool hit;
    if (description) {
      joined.clear();
      for (int c = 6; c <= 13; ++c) joined += list.cell(r, c);
      hit = matchesCondition(joined, condition, fuzzy);
    } else {
      hit = matchesCondition(list.cell(r, column), condition, fuzzy);
    }
    if (hit) {
      list.setHighlighted(r, true);
      hits.push_back(list.cell(r, 0));
      scrollRowNearTop(ctx.port, rows, r, kNearTop);
    }
  }
  // With fuzzy on the focus moves at every row, with it off at every row
  // equal to the condition, which are then exactly the hits.
  if (fuzzy ? rows > 0 : !hits.empty()) ctx.port.focus(Control::List);
  s.appendLog(kFound + num(list.highlightedCount()) + kNumbers + joinRowNumbers(hits));
  finish();
}

}  // namespace qlx
