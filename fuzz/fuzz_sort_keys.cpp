// Text sort keys made from arbitrary bytes: each line is a cell of a text
// column. Keys are mostly made from a table of each character's weights,
// with the collator asked only about texts that weigh alike, so every pair
// of cells is compared both ways: by their keys' bytes, and by the collator
// itself. The two must always agree, equal texts included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lists/list_state.h"
#include "lists/row_keys.h"
#include "platform/collate.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (size_t at = 0; at <= input.size() && texts.size() < 48;) {
    const size_t end = std::min(input.find('\n', at), input.size());
    texts.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  qlx::ListState list(2);
  for (const std::string& t : texts) list.appendRow({"", t});
  const qlx::ColumnKeys keys = qlx::columnKeys(list, 1, qlx::KeyType::Text);
  for (size_t a = 0; a < texts.size(); ++a) {
    if (keys.row(a).find('\0') != std::string_view::npos) std::abort();
    for (size_t b = a + 1; b < texts.size(); ++b) {
      if (sign(keys.row(a).compare(keys.row(b))) != sign(qlx::compareText(texts[a], texts[b])))
        std::abort();
    }
  }
  return 0;
}
