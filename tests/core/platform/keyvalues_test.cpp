#include "platform/keyvalues.h"

#include <gtest/gtest.h>

#include <string>

namespace qlx {
namespace {

// The entries of a block as one line: key=value for a text, key{...} for a
// block, so a table can state a whole result.
std::string shape(const KeyValue& block) {
  std::string out;
  for (const KeyValue& e : block.children) {
    if (!out.empty()) out += ' ';
    out += e.key;
    out += e.block ? "{" + shape(e) + "}" : "=" + e.value;
  }
  return out;
}

TEST(KeyValues, ReadsWhatSteamWritesAndForgivesWhatItMightNot) {
  const struct {
    const char* why;
    std::string text;
    std::string shape;
  } cases[] = {
      {"quoted keys and values, tabs between", "\"a\"\t\t\"1\"\n\"b\"\t\"2\"", "a=1 b=2"},
      {"nested blocks", "\"r\"\n{\n\t\"x\"\n\t{\n\t\t\"k\" \"v\"\n\t}\n}\n", "r{x{k=v}}"},
      {"escapes", R"("p" "G:\\Steam\"Lib\"\n\tend")", "p=G:\\Steam\"Lib\"\n\tend"},
      {"an unknown escape keeps its backslash", R"("p" "C:\Steam")", "p=C:\\Steam"},
      {"bare words", "root { key value }", "root{key=value}"},
      {"comments to the end of the line", "// head\n\"a\" \"1\" // tail \"b\" \"2\"\n\"c\" \"3\"",
       "a=1 c=3"},
      {"slashes inside quotes are text", "\"u\" \"http://x//y\"", "u=http://x//y"},
      {"a platform condition is skipped", "\"a\" \"1\" [$WIN32]\n\"b\" [!$X360] { }", "a=1 b{}"},
      {"a missing final brace closes at the end", "\"r\" { \"x\" { \"k\" \"v\"", "r{x{k=v}}"},
      {"a stray closing brace is ignored", "} \"a\" \"1\" } \"b\" \"2\"", "a=1 b=2"},
      {"a key without a value is dropped", "\"r\" { \"lonely\" } \"k\"", "r{}"},
      {"a quote left open runs to the end", "\"a\" \"1\" \"b\" \"open\n{ }", "a=1 b=open\n{ }"},
      {"a byte order mark is skipped", "\xEF\xBB\xBF\"a\" \"1\"", "a=1"},
      {"a block with no key", "{ \"k\" \"v\" }", "{k=v}"},
      {"empty text", "", ""},
      {"bytes that are no KeyValues at all", std::string("\x00\xFF\"\\", 4), "\xFF=\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(parseKeyValues(c.text)), c.shape) << c.why;
}

TEST(KeyValues, KeysAreFoundInAnyCase) {
  const KeyValue kv = parseKeyValues("\"LibraryFolders\" { \"Path\" \"/a\" \"path\" \"/b\" }");
  const KeyValue* list = kv.find("libraryfolders");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->block);
  EXPECT_EQ(list->text("PATH"), "/a");       // the first of equal keys
  EXPECT_EQ(kv.text("libraryfolders"), "");  // a block has no text
  EXPECT_EQ(list->find("nope"), nullptr);
}

// Nesting beyond the limit is skipped whole, and the reading carries on
// after it: no input can make the reader (or the tree's clean-up) recurse
// without bound.
TEST(KeyValues, DeepNestingIsCutAtTheLimit) {
  std::string deep;
  const int levels = 100000;
  for (int i = 0; i < levels; ++i) deep += "\"k\"{";
  deep += "\"leaf\" \"x\"";
  for (int i = 0; i < levels; ++i) deep += "}";
  deep += "\"after\" \"1\"";
  const KeyValue kv = parseKeyValues(deep);
  int depth = 0;
  for (const KeyValue* b = &kv; !b->children.empty() && b->children.front().block;
       b = &b->children.front())
    ++depth;
  EXPECT_EQ(depth, kKeyValuesMaxDepth);
  ASSERT_EQ(kv.children.size(), 2u);
  EXPECT_EQ(kv.children[1].key, "after");
}

}  // namespace
}  // namespace qlx
