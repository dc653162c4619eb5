// Steam's KeyValues files read from arbitrary bytes: the reading ends, keeps
// within its nesting limit, and what it read, written out again with quotes
// and escapes, reads back the same. The library and item lists are cut out
// of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/keyvalues.h"
#include "program/steam_libraries.h"

namespace {

void quote(std::string& out, const std::string& s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
}

void write(std::string& out, const qlx::KeyValue& block) {
  for (const qlx::KeyValue& e : block.children) {
    quote(out, e.key);
    if (e.block) {
      out += "\n{\n";
      write(out, e);
      out += "}\n";
    } else {
      out += ' ';
      quote(out, e.value);
      out += '\n';
    }
  }
}

int depth(const qlx::KeyValue& kv) {
  int d = 0;
  for (const qlx::KeyValue& e : kv.children) {
    if (!e.block && !e.children.empty()) std::abort();
    if (e.block && !e.value.empty()) std::abort();
    if (e.block) d = std::max(d, 1 + depth(e));
  }
  return d;
}

bool same(const qlx::KeyValue& a, const qlx::KeyValue& b) {
  if (a.key != b.key || a.value != b.value || a.block != b.block) return false;
  if (a.children.size() != b.children.size()) return false;
  for (size_t i = 0; i < a.children.size(); ++i)
    if (!same(a.children[i], b.children[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qlx::KeyValue kv = qlx::parseKeyValues(bytes);
  if (!kv.block || depth(kv) > qlx::kKeyValuesMaxDepth) std::abort();
  std::string text;
  write(text, kv);
  if (!same(qlx::parseKeyValues(text), kv)) std::abort();

  for (const std::string& path : qlx::libraryPathsIn(bytes))
    if (path.empty()) std::abort();
  if (qlx::installedItemsIn(bytes) < -1) std::abort();
  return 0;
}
