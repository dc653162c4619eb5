#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qlx {

// The system's locale-aware text order for GBK texts: Chinese characters in
// pinyin order ("阿" < "波" < "陈"), Latin letters alphabetically with lower
// case just before upper case, digits before letters.

// Three-way comparison: negative, zero or positive.
int compareText(std::string_view gbkA, std::string_view gbkB);

// A key whose plain byte order is the order of compareText. Sorting many
// texts computes each key once instead of collating at every comparison.
// A key never holds a zero byte.
std::string collationKey(std::string_view gbkText);

// Makes the keys of many texts one after another into one buffer, without
// an allocation per text. Each maker has a collator of its own, so makers
// on different threads work side by side; one maker is used by one thread
// at a time.
class CollationKeyMaker {
 public:
  CollationKeyMaker();
  ~CollationKeyMaker();
  CollationKeyMaker(const CollationKeyMaker&) = delete;
  CollationKeyMaker& operator=(const CollationKeyMaker&) = delete;

  // Appends the key of a GBK text (as collationKey makes it) to out and
  // returns its length.
  size_t append(std::string_view gbkText, std::string& out);

  // Appends the leading part of a text's key and returns its length: the
  // primary weights of its characters (what tells "a" from "b" but not
  // from "A"), uncompressed and without a zero byte. Two texts whose
  // leading parts differ compare as those parts do byte by byte, a part
  // before every longer one that starts with it; texts with equal leading
  // parts are told apart by their whole keys (append). Most of a text's
  // weights come from a table filled as characters are first met, which
  // is many times faster than the whole key.
  size_t appendLeading(std::string_view gbkText, std::string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qlx
