/*
 * Builds sample records that depend only on their number k and firstCode, so the same k always
 * gives the same record, and appends them to an index. fillSampleIndex continues after the records
 * already present: on an index holding m records, it adds records m + 1 through n.
 */
#include "sample_index.h"

#include "index/index_store.h"
#include "platform/codepage.h"

namespace qlx {

IndexRecord sampleRecord(int k, long long firstCode) {
  static const char* const kWords[] = {"青岚", "山河", "机械", "工坊", "扩展", "城市",    "道路",
                                       "电力", "水利", "公园", "车站", "港口", "Traffic", "Manager",
                                       "Road", "Mod",  "Pack", "Tree", "Bus",  "Rail"};
  constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
  IndexRecord r;
  r.seq = k;
  r.code = std::to_string(firstCode + k);
  std::string name;
  // Picks words at stride 3, starting from word 7k, until the UTF-8 text is at least 36 bytes; the
  // length is checked before the text is converted to GBK.
  for (int i = 0; name.size() < 36; ++i) name += kWords[(k * 7 + i * 3) % kWordCount];
  r.name = utf8ToGbk(name + " v" + std::to_string(k % 10));
  r.author = utf8ToGbk(std::string("作者") + std::to_string(k % 997));
  r.imageUrl = "https://steamuserimages-a.akamaihd.net/ugc/" +
               std::to_string(900000000000LL + k * 37LL) + "/" +
               std::string(40, static_cast<char>('A' + k % 26)) + "/";
  r.gone = k % 53 == 0;
  std::string desc;
  for (int i = 0; desc.size() < 1500; ++i) {
    desc += utf8ToGbk(kWords[(k + i) % kWordCount]);
    desc += (i % 9 == 8) ? "<br>" : " text ";
  }
  r.desc = splitDescription(desc);
  r.mainType = k % 5 == 0 ? "Map" : "Mod";
  r.tags = {"Building", k % 2 ? "Road" : "", k % 3 ? "Vehicle" : ""};
  // Days stop at 28 so that every month is valid. For k = 14, this gives 2018-03-15 14:14:14,
  // because the seconds are nonzero only when k is a multiple of 7.
  r.updated = DateTime{2014 + k % 10, 1 + k % 12, 1 + k % 28, k % 24, k % 60, k % 7 ? 0 : k % 60};
  return r;
}

bool fillSampleIndex(const std::string& path, int n, long long firstCode) {
  IndexStore store;
  if (!store.open(path)) return false;
  for (int k = store.recordCount() + 1; k <= n; ++k)
    store.addFullRecord(sampleRecord(k, firstCode));
  store.close();
  // Success is judged only by the store's error after closing; individual adds are not checked.
  return store.error().empty();
}

}  // namespace qlx
