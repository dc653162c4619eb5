#include "platform/collate.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <mutex>
#include <vector>

#include "platform/codepage.h"

namespace qlx {
namespace {

// The Chinese collator: pinyin order, with scripts in their common order as
// the system's comparison has them (digits and Latin letters before Chinese
// characters). Null when ICU cannot make one.
std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale chinese("zh");
  std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(chinese, status));
  if (U_FAILURE(status) || !made) return nullptr;
  const int32_t none = UCOL_REORDER_CODE_NONE;
  made->setReorderCodes(&none, 1, status);
  if (U_FAILURE(status)) return nullptr;
  return made;
}

// One collator per thread: an ICU collator is not safe to share while it
// is used.
icu::Collator* collator() {
  thread_local const std::unique_ptr<icu::Collator> c = makeCollator();
  // The analyzer does not follow the thread_local's one-time initialisation
  // and takes the pointer for one already freed.
  return c.get();  // NOLINT(clang-analyzer-cplusplus.NewDelete)
}

// A collator of its own for a key maker: a copy of one made once, which is
// cheaper than making one from the locale's rules.
std::unique_ptr<icu::Collator> cloneCollator() {
  static std::mutex m;
  static const std::unique_ptr<icu::Collator> original = makeCollator();
  const std::lock_guard lock(m);
  return original ? std::unique_ptr<icu::Collator>(original->clone()) : nullptr;
}

icu::UnicodeString unicode(std::string_view gbkText) {
  const std::string utf8 = gbkToUtf8(gbkText);
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// Without a collator the key is the text's bytes, in their own order, with
// the bytes 0 and 1 written as two bytes so that no zero byte remains:
// 0 as 1 1 and 1 as 1 2, both still below every other byte.
size_t appendPlainKey(std::string_view text, std::string& out) {
  const size_t start = out.size();
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 1) {
      out.push_back('\x01');
      out.push_back(static_cast<char>(b + 1));
    } else {
      out.push_back(c);
    }
  }
  return out.size() - start;
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
  icu::Collator* c = collator();
  if (!c) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c->compare(unicode(a), unicode(b), status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

struct CollationKeyMaker::Impl {
  std::unique_ptr<icu::Collator> collator = cloneCollator();
  std::u16string utf16;
  std::vector<uint8_t> key = std::vector<uint8_t>(1024);
};

CollationKeyMaker::CollationKeyMaker() : impl_(std::make_unique<Impl>()) {}
CollationKeyMaker::~CollationKeyMaker() = default;

size_t CollationKeyMaker::append(std::string_view gbkText, std::string& out) {
  Impl& m = *impl_;
  if (!m.collator) return appendPlainKey(gbkText, out);
  m.utf16.clear();
  appendGbkUtf16(gbkText, m.utf16);
  const auto length = static_cast<int32_t>(m.utf16.size());
  int32_t n = m.collator->getSortKey(m.utf16.data(), length, m.key.data(),
                                     static_cast<int32_t>(m.key.size()));
  if (n > static_cast<int32_t>(m.key.size())) {
    // Too long for the room: made again in the room it asked for.
    m.key.resize(static_cast<size_t>(n));
    n = m.collator->getSortKey(m.utf16.data(), length, m.key.data(), n);
  }
  // The key ends with a zero byte that adds nothing to the order.
  const size_t size = n > 0 ? static_cast<size_t>(n - 1) : 0;
  out.append(reinterpret_cast<const char*>(m.key.data()), size);
  return size;
}

std::string collationKey(std::string_view gbkText) {
  thread_local CollationKeyMaker maker;
  std::string key;
  maker.append(gbkText, key);
  return key;
}

}  // namespace qlx
