#include "platform/collate.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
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

// The primary weights of single UTF-16 units, for texts whose characters
// each weigh the same wherever they stand. The collator changes a
// character's weights only where it starts a contraction ("L·") or follows
// a prefix that changes it; both show as strings of two or more
// characters, whose first two characters stand next to each other in any
// text they match. A text where such a pair meets (or a contraction's
// first character meets a combining mark, which a contraction may reach
// across) takes the collator's own walk.
class LeadingWeights {
  static_assert(std::endian::native == std::endian::little, "entries are written byte by byte");

 public:
  // An entry of a unit: 0 while unknown; else its low byte holds the number
  // of weight bytes plus one (bits 0-3), kStarter and kFollower, and the
  // bytes above it the weight bytes, the first lowest; kAlone (the whole
  // low byte) for a unit that is never weighed alone.
  static constexpr uint64_t kSizeBits = 0x0F, kStarter = 0x10, kFollower = 0x20, kAlone = 0xFF;
  static constexpr size_t kMostBytes = 7;

  // Null when the collator's settings make weights depend on more than
  // the single character (numbers read as numbers, variable characters
  // shifted, normalization, reordered scripts).
  static const LeadingWeights* get() {
    static const std::unique_ptr<LeadingWeights> made = make();
    return made.get();
  }

  uint64_t known(char16_t u) const { return units_[u].load(std::memory_order_relaxed); }
  void remember(char16_t u, uint64_t entry) const {
    units_[u].store(entry, std::memory_order_relaxed);
  }
  // The entry flags of a unit that is not weighed yet.
  uint64_t flags(char16_t u) const {
    uint64_t f = 0;
    if (std::binary_search(starters_.begin(), starters_.end(), u)) f |= kStarter;
    if (std::binary_search(followers_.begin(), followers_.end(), u) || u_getCombiningClass(u) != 0)
      f |= kFollower;
    return f;
  }
  // Whether a starter followed by a follower may be weighed together.
  bool meet(char16_t first, char16_t second) const {
    return u_getCombiningClass(second) != 0 ||
           std::binary_search(pairs_.begin(), pairs_.end(),
                              static_cast<uint32_t>(first) << 16 | second);
  }

 private:
  static std::unique_ptr<LeadingWeights> make() {
    const std::unique_ptr<icu::Collator> c = makeCollator();
    if (!c) return nullptr;
    if (!dynamic_cast<icu::RuleBasedCollator*>(c.get())) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    int32_t codes[1];
    if (c->getReorderCodes(codes, 1, status) != 0 ||
        c->getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
        c->getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF ||
        c->getAttribute(UCOL_NORMALIZATION_MODE, status) != UCOL_OFF || U_FAILURE(status))
      return nullptr;
    icu::UnicodeSet strings;
    ucol_getContractionsAndExpansions(c->toUCollator(), strings.toUSet(), nullptr, true, &status);
    if (U_FAILURE(status)) return nullptr;
    auto w = std::unique_ptr<LeadingWeights>(new LeadingWeights);
    icu::UnicodeSetIterator it(strings);
    while (it.next()) {
      if (!it.isString() || it.getString().length() < 2) continue;
      const char16_t first = it.getString()[0], second = it.getString()[1];
      w->starters_.push_back(first);
      w->followers_.push_back(second);
      w->pairs_.push_back(static_cast<uint32_t>(first) << 16 | second);
    }
    for (auto* v : {&w->starters_, &w->followers_}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    std::sort(w->pairs_.begin(), w->pairs_.end());
    return w;
  }
  LeadingWeights() : units_(std::make_unique<std::atomic<uint64_t>[]>(0x10000)) {}

  std::unique_ptr<std::atomic<uint64_t>[]> units_;
  std::vector<char16_t> starters_, followers_;
  std::vector<uint32_t> pairs_;
};

// The bytes of a primary weight, without its trailing zeros.
void appendPrimary(uint32_t p, std::string& out) {
  for (int shift = 24; shift >= 0 && (p << (24 - shift)) != 0; shift -= 8)
    out.push_back(static_cast<char>(p >> shift));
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
  // Leading parts need the collator's walk over a text's weights.
  bool walks = dynamic_cast<icu::RuleBasedCollator*>(collator.get()) != nullptr;
  std::u16string utf16;
  std::vector<uint8_t> key = std::vector<uint8_t>(1024);
  std::vector<char> leading;
  std::unique_ptr<icu::CollationElementIterator> elements;
  std::string weights;

  // The primary weights of the collator's walk over some units, appended.
  void walk(const char16_t* units, size_t length, std::string& out);
  // A unit's table entry, made and remembered.
  uint64_t weigh(const LeadingWeights& table, char16_t u);
};

void CollationKeyMaker::Impl::walk(const char16_t* units, size_t length, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  if (!elements) {
    auto* rules = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
    elements.reset(rules->createCollationElementIterator(icu::UnicodeString()));
  }
  elements->setText(icu::UnicodeString(false, units, static_cast<int32_t>(length)), status);
  // Each weight comes in one or two old-style halves: the upper half of the
  // primary in the first, the lower half in a continuation marked 0xC0.
  uint32_t primary = 0;
  for (int32_t half = elements->next(status);
       half != icu::CollationElementIterator::NULLORDER && U_SUCCESS(status);
       half = elements->next(status)) {
    const auto h = static_cast<uint32_t>(half);
    if ((h & 0xC0) == 0xC0) {
      primary |= h >> 16;
      continue;
    }
    if (primary != 0) appendPrimary(primary, out);
    primary = h & 0xFFFF0000;
  }
  if (primary != 0) appendPrimary(primary, out);
}

uint64_t CollationKeyMaker::Impl::weigh(const LeadingWeights& table, char16_t u) {
  uint64_t entry = LeadingWeights::kAlone;
  if (!(u >= 0xD800 && u <= 0xDFFF)) {
    weights.clear();
    walk(&u, 1, weights);
    if (weights.size() <= LeadingWeights::kMostBytes) {
      uint64_t bytes = 0;
      std::memcpy(&bytes, weights.data(), weights.size());
      entry = bytes << 8 | table.flags(u) | (weights.size() + 1);
    }
  }
  table.remember(u, entry);
  return entry;
}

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

size_t CollationKeyMaker::appendLeading(std::string_view gbkText, std::string& out) {
  Impl& m = *impl_;
  const LeadingWeights* table = m.collator ? LeadingWeights::get() : nullptr;
  // Without the table the whole key is its own leading part.
  if (!table || !m.walks) return append(gbkText, out);
  // The GBK bytes are read as appendGbkUtf16 reads them, a UTF-16 unit at a
  // time; each unit writes eight bytes and moves on by as many as it has.
  const size_t room = gbkText.size() * LeadingWeights::kMostBytes + 8;
  if (m.leading.size() < room) m.leading.resize(std::max(room, m.leading.size() * 2));
  const char32_t* const pairs = gbkPairCodePoints();
  const auto* from = reinterpret_cast<const unsigned char*>(gbkText.data());
  const size_t n = gbkText.size();
  char* to = m.leading.data();
  bool afterStarter = false;
  char16_t before = 0;
  for (size_t i = 0; i < n;) {
    const unsigned char c = from[i];
    char16_t u = c;
    if (c < 0x80) {
      ++i;
    } else {
      const char32_t cp =
          isGbkLead(c) && i + 1 < n ? pairs[static_cast<size_t>(c - 0x81) * 256 + from[i + 1]] : 0;
      if (cp == 0) {
        u = u'\uFFFD';
        ++i;
      } else if (cp < 0x10000) {
        u = static_cast<char16_t>(cp);
        i += 2;
      } else {
        u = 0xD800;  // a surrogate pair, never weighed alone
      }
    }
    uint64_t entry = table->known(u);
    if (entry == 0) entry = m.weigh(*table, u);
    if (entry == LeadingWeights::kAlone ||
        (afterStarter && (entry & LeadingWeights::kFollower) != 0 && table->meet(before, u))) {
      m.utf16.clear();
      appendGbkUtf16(gbkText, m.utf16);
      const size_t start = out.size();
      m.walk(m.utf16.data(), m.utf16.size(), out);
      return out.size() - start;
    }
    const uint64_t bytes = entry >> 8;
    std::memcpy(to, &bytes, 8);
    to += (entry & LeadingWeights::kSizeBits) - 1;
    afterStarter = (entry & LeadingWeights::kStarter) != 0;
    before = u;
  }
  const auto size = static_cast<size_t>(to - m.leading.data());
  out.append(m.leading.data(), size);
  return size;
}

std::string collationKey(std::string_view gbkText) {
  thread_local CollationKeyMaker maker;
  std::string key;
  maker.append(gbkText, key);
  return key;
}

}  // namespace qlx
