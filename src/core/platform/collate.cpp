#include "platform/collate.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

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

icu::UnicodeString unicode(std::string_view gbkText) {
  const std::string utf8 = gbkToUtf8(gbkText);
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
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

std::string collationKey(std::string_view gbkText) {
  icu::Collator* c = collator();
  if (!c) return std::string(gbkText);
  const icu::UnicodeString u = unicode(gbkText);
  std::string key(static_cast<size_t>(u.length()) * 4 + 16, '\0');
  int32_t n =
      c->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (n > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(n));
    n = c->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
  }
  // The key ends with a zero byte that adds nothing to the order.
  key.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return key;
}

}  // namespace qlx
