#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lists/list_sort.h"
#include "lists/row_keys.h"
#include "platform/collate.h"
#include "support/fakes.h"

namespace qlx {
namespace {

using test::G;
using Rows = std::vector<std::vector<std::string>>;

// Sorting by keys made once per row must give exactly the order that
// comparing the cells pair by pair gives: one stable pass per key from the
// last key to the first, texts by the collator, numbers and dates by their
// values. This is that comparison, on plain rows.
void referenceSort(Rows& rows, const std::vector<SortKey>& keys, int columns) {
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (key->column < 0 || key->column >= columns) continue;
    const auto c = static_cast<size_t>(key->column);
    const KeyType type = key->type;
    auto compare = [&](const std::string& a, const std::string& b) {
      switch (type) {
        case KeyType::Text: return compareText(a, b);
        case KeyType::Date: return compareKeys(dateKey(a), dateKey(b));
        case KeyType::Decimal: return compareKeys(decimalKey(a), decimalKey(b));
        case KeyType::Integer: return compareKeys(integerKey(a), integerKey(b));
      }
      return 0;
    };
    const bool up = key->ascending;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& x, const auto& y) {
      const int r = compare(x[c], y[c]);
      return up ? r < 0 : r > 0;
    });
  }
}

// Texts that collate in every way there is: pinyin, letters in both cases
// and full width, tone marks, "L·" (a contraction), digits, punctuation,
// blanks, bytes that are no GBK character, the zero byte, and the empty
// text; short pieces, so that equal and prefix-equal texts are common.
std::string randomText(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {G("阿"),   G("波"),
                                                  G("陈"),   G("装备"),
                                                  G("汉化"), "a",
                                                  "A",       "b",
                                                  "B",       "L",
                                                  G("·"),    G("ā"),
                                                  G("á"),    G("Ａ"),
                                                  "1",       "10",
                                                  "9",       " ",
                                                  "-",       "(",
                                                  "Mod",     "mod",
                                                  "\x81",    "\x80",
                                                  "\xFF",    std::string(1, '\0'),
                                                  "\x01"};
  std::string t;
  for (int n = static_cast<int>(rng() % 5); n > 0; --n) t += pieces[rng() % pieces.size()];
  return t;
}

std::string randomNumber(std::mt19937& rng) {
  static const std::vector<std::string> numbers = {"10",
                                                   "9",
                                                   "-3",
                                                   " 12.5",
                                                   "12.52",
                                                   "abc",
                                                   "",
                                                   "2551690809",
                                                   "99999999999999999999",
                                                   "+7",
                                                   "0.00005",
                                                   "-0.5",
                                                   "1e5",
                                                   "-0",
                                                   "007",
                                                   "12.5x",
                                                   "-99999999999999999999"};
  return numbers[rng() % numbers.size()];
}

std::string randomDate(std::mt19937& rng) {
  static const std::vector<std::string> dates = {G("2015年3月24日20时5分"),
                                                 G("2015年3月24日20时5分7秒"),
                                                 "2015-03-24 20:05:00",
                                                 "2015/3/24",
                                                 G("2015年3月24日"),
                                                 G("2015年13月1日"),
                                                 "",
                                                 "abc",
                                                 "2016-01-04 09:05:03",
                                                 G("1999年12月31日23时59分59秒")};
  return dates[rng() % dates.size()];
}

// Rows of: record number, two text columns, a number column, a date
// column, and a text column with few different values.
Rows randomRows(int n, std::mt19937& rng) {
  Rows rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({std::to_string(i + 1), randomText(rng), randomText(rng), randomNumber(rng),
                    randomDate(rng), G(rng() % 2 ? "真" : "假")});
  return rows;
}

ListState listOf(const Rows& rows) {
  ListState list(6);
  for (const auto& r : rows) list.appendRow(r);
  return list;
}

Rows rowsOf(const ListState& list) {
  Rows rows;
  for (int r = 0; r < list.rowCount(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < list.columnCount(); ++c) rows.back().emplace_back(list.cell(r, c));
  }
  return rows;
}

// Runs sorts one after another on the same list, so that every sort starts
// from the order the one before left (which decides between equal keys),
// and compares each result with the reference.
TEST(KeySorts, GiveTheOrderOfComparingCellsPairByPair) {
  std::mt19937 rng(20240521);
  Rows model = randomRows(1500, rng);
  ListState list = listOf(model);
  SortState sort;
  const std::vector<std::vector<SortKey>> steps = {
      {{1, true, KeyType::Text}},
      {{1, false, KeyType::Text}},
      {{3, false, KeyType::Integer}},
      {{3, true, KeyType::Decimal}},
      {{4, true, KeyType::Date}},
      {{4, false, KeyType::Date}},
      {{5, true, KeyType::Text}, {2, false, KeyType::Text}, {3, true, KeyType::Decimal}},
      {{2, false, KeyType::Text}, {1, false, KeyType::Text}},
      {{3, true, KeyType::Decimal},
       {3, false, KeyType::Integer},
       {1, true, KeyType::Text},
       {4, false, KeyType::Date}},
      {{99, true, KeyType::Text}, {5, false, KeyType::Text}, {-1, true, KeyType::Text}},
      {{5, true, KeyType::Text},
       {1, true, KeyType::Text},
       {2, true, KeyType::Text},
       {4, true, KeyType::Date},
       {3, false, KeyType::Decimal}},
  };
  int i = 0;
  for (const auto& keys : steps) {
    referenceSort(model, keys, 6);
    sortByKeys(sort, list, keys);
    ASSERT_EQ(rowsOf(list), model) << "step " << i;
    ++i;
  }
}

// Header clicks alternate the direction and use the keys of the click
// before while the texts stay; a changed cell, a new row or removed rows
// make new keys, so the order follows the texts as they are now.
TEST(KeySorts, HeaderClicksKeepTheirKeysUntilTheTextsChange) {
  std::mt19937 rng(7);
  Rows model = randomRows(800, rng);
  ListState list = listOf(model);
  SortState sort;
  bool ascending = false;
  auto click = [&](int column, KeyType type) {
    ascending = !ascending;
    referenceSort(model, {{column, ascending, type}}, 6);
    sortByColumn(sort, list, column, type);
  };

  click(1, KeyType::Text);
  click(1, KeyType::Text);
  click(2, KeyType::Text);
  click(1, KeyType::Text);
  click(3, KeyType::Integer);
  EXPECT_EQ(rowsOf(list), model);
  EXPECT_EQ(sort.keys.made(), 3u);  // 名称-like, the other text, the number

  // One cell changes: the next click sees it.
  list.setCell(10, 1, G("阿阿"));
  model[10][1] = G("阿阿");
  click(1, KeyType::Text);
  EXPECT_EQ(rowsOf(list), model);
  EXPECT_EQ(sort.keys.made(), 4u);

  // A row comes.
  const std::vector<std::string> extra = {"9999", "", "b", "5", "", ""};
  list.appendRow(extra);
  model.push_back(extra);
  click(1, KeyType::Text);
  EXPECT_EQ(rowsOf(list), model);

  // Unmarked rows go.
  for (int r = 0; r < list.rowCount(); r += 3) list.setMarked(r, true);
  list.keepMarkedRows();
  Rows kept;
  for (size_t r = 0; r < model.size(); r += 3) kept.push_back(model[r]);
  model = kept;
  click(1, KeyType::Text);
  EXPECT_EQ(rowsOf(list), model);
  click(2, KeyType::Text);
  EXPECT_EQ(rowsOf(list), model);

  // A copy of the list is a list of its own: its keys are made afresh.
  ListState copy = list;
  const uint64_t before = sort.keys.made();
  sortByColumn(sort, copy, 2, KeyType::Text);
  EXPECT_EQ(sort.keys.made(), before + 1);
  EXPECT_NE(copy.textVersion(), list.textVersion());
}

// Long lists have their collation keys made on two threads; the order is
// the same.
TEST(KeySorts, LongListsSortAsShortOnes) {
  std::mt19937 rng(99);
  Rows model = randomRows(20000, rng);
  ListState list = listOf(model);
  SortState sort;
  referenceSort(model, {{1, true, KeyType::Text}}, 6);
  sortByColumn(sort, list, 1, KeyType::Text);
  ASSERT_EQ(rowsOf(list), model);
  // Long enough that number keys, packed keys and the sort itself are
  // shared out to threads too.
  const std::vector<std::vector<SortKey>> steps = {
      {{3, false, KeyType::Integer}, {4, true, KeyType::Date}, {2, false, KeyType::Text}},
      {{5, true, KeyType::Text}, {3, true, KeyType::Decimal}},
  };
  for (const auto& keys : steps) {
    referenceSort(model, keys, 6);
    sortByKeys(sort, list, keys);
    ASSERT_EQ(rowsOf(list), model);
  }
}

// However many threads make a column's collation keys, every row gets the
// same key bytes and the sort the same order; the work is shared out in
// chunks, so the texts are many more than one chunk per thread, and some
// repeat across chunks.
TEST(KeySorts, KeysAreTheSameOnAnyNumberOfThreads) {
  std::mt19937 rng(41);
  Rows rows;
  for (int i = 0; i < 20000; ++i) {
    const std::string text =
        i % 7 == 0 ? G("装备") : randomText(rng) + std::to_string(rng() % 30000);
    rows.push_back({std::to_string(i + 1), text, "", "", "", ""});
  }
  const ListState list = listOf(rows);
  const ColumnKeys one = columnKeys(list, 1, KeyType::Text, 1);
  ASSERT_EQ(one.rowCount(), rows.size());
  const std::vector<int> order = sortedOrder(one, true);
  for (const unsigned threads : {2u, 3u, 5u, 0u}) {
    const ColumnKeys many = columnKeys(list, 1, KeyType::Text, threads);
    ASSERT_EQ(many.rowCount(), one.rowCount()) << threads << " threads";
    for (size_t r = 0; r < one.rowCount(); ++r)
      ASSERT_EQ(many.row(r), one.row(r)) << "row " << r << ", " << threads << " threads";
    EXPECT_EQ(sortedOrder(many, true), order) << threads << " threads";
  }
  // And that order is the collator's.
  referenceSort(rows, {{1, true, KeyType::Text}}, 6);
  for (size_t i = 0; i < order.size(); ++i)
    ASSERT_EQ(list.cell(order[i], 1), rows[i][1]) << "place " << i;
}

// Text keys come mostly from a table of each character's weights, and texts
// that weigh alike ("Mod", "MOD") are ranked by the collator afterwards.
// Every GBK character alone, every Latin letter before the symbols and
// pinyin letters (which hold the pairs the collator weighs together, as
// "L·"), and case variants still sort exactly as the collator compares
// them, and keys are equal exactly where the collator finds texts equal.
TEST(KeySorts, EveryCharacterAndPairSortAsTheCollatorComparesThem) {
  Rows rows;
  auto add = [&rows](std::string t) {
    rows.push_back({std::to_string(rows.size() + 1), std::move(t), "", "", "", ""});
  };
  for (int c = 0; c < 0x80; ++c) add(std::string(1, static_cast<char>(c)));
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail)
      if (trail != 0x7F) add({static_cast<char>(lead), static_cast<char>(trail)});
  for (const std::string letter : {"A", "L", "M", "a", "l", "n", "u", "z"})
    for (const int lead : {0xA1, 0xA8})
      for (int trail = 0xA1; trail <= 0xFE; ++trail)
        add(letter + std::string{static_cast<char>(lead), static_cast<char>(trail)} + "x");
  for (const char* t : {"Mod", "MOD", "mod", "ＭＯＤ", "L·a", "La", "l·", "Ｌ·", "\x01a", "a\x01"})
    add(G(t));
  const ListState list = listOf(rows);
  const ColumnKeys keys = columnKeys(list, 1, KeyType::Text);
  const std::vector<int> order = sortedOrder(keys, true);
  for (size_t i = 1; i < order.size(); ++i) {
    const auto a = static_cast<size_t>(order[i - 1]), b = static_cast<size_t>(order[i]);
    const int byCollator = compareText(rows[a][1], rows[b][1]);
    ASSERT_LE(byCollator, 0) << ::testing::PrintToString(rows[a][1]) << " "
                             << ::testing::PrintToString(rows[b][1]);
    ASSERT_EQ(byCollator == 0, keys.row(a) == keys.row(b))
        << ::testing::PrintToString(rows[a][1]) << " " << ::testing::PrintToString(rows[b][1]);
  }
}

// More texts than one byte can rank weigh alike: every way of writing ten
// letters in upper and lower case.
TEST(KeySorts, ManyTextsThatWeighAlikeKeepTheCollatorsOrder) {
  Rows rows;
  for (int cases = 0; cases < 1024; ++cases) {
    std::string t = "abcdefghij";
    for (size_t i = 0; i < t.size(); ++i)
      if (cases >> i & 1) t[i] = static_cast<char>(t[i] - 'a' + 'A');
    rows.push_back({std::to_string(cases + 1), t, "", "", "", ""});
  }
  std::shuffle(rows.begin(), rows.end(), std::mt19937(5));
  ListState list = listOf(rows);
  SortState sort;
  for (const bool up : {true, false}) {
    referenceSort(rows, {{1, up, KeyType::Text}}, 6);
    sortByKeys(sort, list, {{1, up, KeyType::Text}});
    ASSERT_EQ(rowsOf(list), rows) << (up ? "ascending" : "descending");
  }
}

// The keys' byte order is the collator's order, for every kind of text.
TEST(CollationKeys, OrderAsTheCollatorComparesAndHoldNoZeroByte) {
  std::mt19937 rng(3);
  std::vector<std::string> texts = {"", std::string(1, '\0'), "\x01", "\x81", "\xFF"};
  for (int i = 0; i < 400; ++i) texts.push_back(randomText(rng));
  CollationKeyMaker maker;
  std::vector<std::string> keys;
  for (const auto& t : texts) {
    std::string key = "k";
    const size_t size = maker.append(t, key);
    EXPECT_EQ(key.substr(0, 1), "k");
    key.erase(0, 1);
    EXPECT_EQ(size, key.size());
    EXPECT_EQ(key.find('\0'), std::string::npos) << ::testing::PrintToString(t);
    EXPECT_EQ(key, collationKey(t));
    keys.push_back(key);
  }
  for (size_t a = 0; a < texts.size(); ++a) {
    for (size_t b = 0; b < texts.size(); ++b) {
      const int byCollator = compareText(texts[a], texts[b]);
      const int byKey = keys[a].compare(keys[b]);
      ASSERT_EQ(byCollator < 0, byKey < 0)
          << ::testing::PrintToString(texts[a]) << " " << ::testing::PrintToString(texts[b]);
      ASSERT_EQ(byCollator > 0, byKey > 0)
          << ::testing::PrintToString(texts[a]) << " " << ::testing::PrintToString(texts[b]);
    }
  }
}

}  // namespace
}  // namespace qlx
