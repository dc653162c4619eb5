#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qlx {

// One entry of a KeyValues text, the format of Steam's .vdf and .acf files:
// a key with either a text value or a block of entries.
//
//   "libraryfolders"
//   {
//       "0" { "path" "/home/u/.local/share/Steam" "apps" { "255710" "123" } }
//   }
struct KeyValue {
  std::string key;
  std::string value;               // a text entry's value; empty for a block
  std::vector<KeyValue> children;  // a block's entries, in file order
  bool block = false;

  // The first entry of this block with the key, letters in any case (Steam
  // treats keys so); nullptr when there is none.
  const KeyValue* find(std::string_view key) const;
  // The text value of that entry; empty when there is none or it is a block.
  std::string text(std::string_view key) const;
};

// Reads a KeyValues text into a block holding its top-level entries.
//
// The reading is tolerant, as Steam's own is: keys and values may be quoted
// (with \\, \", \n and \t escapes; a quote left open runs to the end) or
// bare words; "//" starts a comment up to the end of the line; a platform
// condition such as [$WIN32] after an entry is skipped; a block left open
// at the end is closed there and a stray closing brace is ignored; a key
// with no value is dropped. Any bytes give some result in time linear in
// their length. Blocks nested deeper than kKeyValuesMaxDepth are skipped
// whole, so that no input can exhaust the stack.
constexpr int kKeyValuesMaxDepth = 64;
KeyValue parseKeyValues(std::string_view text);

}  // namespace qlx
