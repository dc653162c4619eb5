#include "workshop/page.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace qlx::page {
namespace {

constexpr std::array<uint8_t, 256> makeFoldTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}
constexpr std::array<uint8_t, 256> kFold = makeFoldTable();

inline uint8_t fold(char c) { return kFold[static_cast<unsigned char>(c)]; }

constexpr size_t npos = std::string_view::npos;

}  // namespace

Marker::Marker(std::string_view text) : text_(text) {
  const size_t m = text_.size();
  const auto capped = [](size_t s) { return static_cast<uint8_t>(std::min<size_t>(s, 255)); };
  skip_.fill(capped(m));
  // Horspool shifts, for both letter cases of every byte but the last.
  for (size_t i = 0; i + 1 < m; ++i) {
    const uint8_t c = fold(text_[i]);
    skip_[c] = capped(m - 1 - i);
    if (c >= 'a' && c <= 'z') skip_[static_cast<uint8_t>(c - 32)] = capped(m - 1 - i);
  }
}

size_t Marker::findIn(std::string_view hay, size_t from) const {
  const size_t n = hay.size(), m = text_.size();
  if (from > n) return npos;
  if (m == 0) return from;
  if (n - from < m) return npos;
  const uint8_t last = fold(text_[m - 1]);
  const char* h = hay.data();
  const char* t = text_.data();
  for (size_t i = from + m - 1; i < n;) {
    const auto c = static_cast<unsigned char>(h[i]);
    if (kFold[c] == last) {
      const size_t start = i - (m - 1);
      size_t j = 0;
      while (j + 1 < m && fold(h[start + j]) == fold(t[j])) ++j;
      if (j + 1 == m) return start;
    }
    i += skip_[c];
  }
  return npos;
}

const Marker& sessionMarker() {
  static const Marker m("var session_id");
  return m;
}
const Marker& authorMarker() {
  static const Marker m("<div class=\"linkAuthor\">");
  return m;
}
const Marker& appIdMarker() {
  static const Marker m("appid=255710\">");
  return m;
}
const Marker& titleMarker() {
  static const Marker m("<title>Steam Workshop :: ");
  return m;
}
const Marker& detailMarker() {
  static const Marker m("<div class=\"detailBox altFooter\">");
  return m;
}
const Marker& imageMarker() {
  static const Marker m("<link rel=\"image_src\" href=\"");
  return m;
}

namespace {
const Marker& quoteCloseMarker() {
  static const Marker m("\">");
  return m;
}
}  // namespace

size_t findNoCase(std::string_view hay, std::string_view needle, size_t from) {
  return Marker(needle).findIn(hay, from);
}

long long position(std::string_view line, const Marker& m) {
  const size_t pos = m.findIn(line);
  return pos == npos ? -1 : static_cast<long long>(pos) + 1;
}

std::string_view bytes(std::string_view line, long long a, long long b) {
  const auto len = static_cast<long long>(line.size());
  if (a < 1 || a > len || b < a) return line.substr(0, 0);
  if (b > len) b = len;
  return line.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a + 1));
}

std::string_view lineAt(std::string_view page, size_t pos) {
  if (pos >= page.size()) return page.substr(page.size(), 0);
  size_t begin = pos == 0 ? npos : page.rfind('\n', pos - 1);
  begin = begin == npos ? 0 : begin + 1;
  size_t end = page.find('\n', pos);
  if (end == npos) {
    end = page.size();  // the last line, ended by the end of the page
  } else if (end > begin && page[end - 1] == '\r') {
    --end;
  }
  return page.substr(begin, end - begin);
}

std::string_view nextLine(std::string_view page, std::string_view line) {
  const size_t n = page.size();
  size_t e = static_cast<size_t>(line.data() + line.size() - page.data());
  if (e < n && page[e] == '\r' && e + 1 < n && page[e + 1] == '\n') ++e;
  if (e >= n || page[e] != '\n' || e + 1 >= n) return page.substr(n, 0);
  return lineAt(page, e + 1);
}

Found firstLineContaining(std::string_view page, const Marker& m) {
  // Markers hold no line feed, so the line of the first occurrence in the
  // page is the first line that contains the marker.
  const size_t pos = m.findIn(page);
  if (pos == npos) return {};
  return {true, lineAt(page, pos)};
}

bool isLive(std::string_view page) { return sessionMarker().findIn(page) != npos; }

namespace {

const Marker& itemTitleMarker() {
  static const Marker m("<div class=\"workshopItemTitle\">");
  return m;
}
const Marker& creatorsMarker() {
  static const Marker m("<div class=\"creatorsBlock\">");
  return m;
}
const Marker& friendContentMarker() {
  static const Marker m("<div class=\"friendBlockContent\">");
  return m;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return s.substr(i);
}

// Today's author: the creator's name on the line after the first
// friendBlockContent that follows the creators block (content: where that
// friendBlockContent starts).
Found currentAuthorAt(std::string_view page, size_t content) {
  if (content == npos) return {};
  const std::string_view line = trimLeft(nextLine(page, lineAt(page, content)));
  if (line.size() < 4 || findNoCase(line.substr(line.size() - 4), "<br>") != 0) return {};
  return {true, line.substr(0, line.size() - 4), true};
}

// The first friendBlockContent at or after the first creators block.
size_t currentAuthorContent(std::string_view page) {
  const size_t block = creatorsMarker().findIn(page);
  if (block == npos) return npos;
  return friendContentMarker().findIn(page, block);
}

// Today's name: the text of the workshopItemTitle div, on its line.
Found currentNameAt(std::string_view page, size_t at) {
  if (at == npos) return {};
  const std::string_view line = lineAt(page, at);
  const size_t start =
      at + itemTitleMarker().size() - static_cast<size_t>(line.data() - page.data());
  const size_t end = findNoCase(line, "</div>", start);
  if (end == npos) return {};
  return {true, line.substr(start, end - start), true};
}

void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string decodeReferences(std::string_view t) {
  static const std::pair<std::string_view, char> kNamed[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '&') {
      out += t[i++];
      continue;
    }
    const std::string_view rest = t.substr(i + 1);
    bool done = false;
    for (const auto& [name, c] : kNamed) {
      if (rest.starts_with(name)) {
        out += c;
        i += 1 + name.size();
        done = true;
        break;
      }
    }
    if (!done && rest.starts_with("#")) {
      const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      size_t j = hex ? 2 : 1;
      unsigned long cp = 0;
      const size_t digits = j;
      for (; j < rest.size() && j < digits + 8; ++j) {
        const char c = rest[j];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
      }
      // A character: not a surrogate, not past the last code point, not NUL.
      if (j > digits && j < rest.size() && rest[j] == ';' && cp > 0 && cp <= 0x10FFFF &&
          !(cp >= 0xD800 && cp <= 0xDFFF)) {
        appendUtf8(out, cp);
        i += 1 + j + 1;
        done = true;
      }
    }
    if (!done) out += t[i++];
  }
  return out;
}

namespace {

// The cuts from where their markers stand (npos: not in the page).
Found classicAuthorAt(std::string_view page, size_t at) {
  if (at == npos) return {};
  Found f{true, lineAt(page, at)};
  const auto len = static_cast<long long>(f.line.size());
  const long long p = position(f.line, appIdMarker());
  f.line = bytes(f.line, p + 14, len - 16);
  return f;
}

Found classicNameAt(std::string_view page, size_t at) {
  if (at == npos) return {};
  Found f{true, lineAt(page, at)};
  f.line = bytes(f.line, 26, static_cast<long long>(f.line.size()) - 8);
  return f;
}

Found descriptionAt(std::string_view page, size_t at) {
  if (at == npos) return {};
  Found f{true, lineAt(page, at)};
  const std::string_view text = nextLine(page, nextLine(page, f.line));
  const long long q = position(text, quoteCloseMarker());
  f.line = bytes(text, q + 2, static_cast<long long>(text.size()) - 6);
  return f;
}

}  // namespace

Found author(std::string_view page) {
  const size_t at = authorMarker().findIn(page);
  if (at != npos) return classicAuthorAt(page, at);
  return currentAuthorAt(page, currentAuthorContent(page));
}

Found name(std::string_view page) {
  const size_t at = titleMarker().findIn(page);
  if (at != npos) return classicNameAt(page, at);
  return currentNameAt(page, itemTitleMarker().findIn(page));
}

Found description(std::string_view page) {
  return descriptionAt(page, detailMarker().findIn(page));
}

namespace {

// The markers of getting MOD information and where each first stands.
// Every one but the session marker starts with "<"; those of the divs go
// on with `div class="` and are told apart by the next byte.
struct InfoMarkers {
  size_t session = npos, linkAuthor = npos, title = npos, detail = npos;
  size_t itemTitle = npos, creators = npos;
  size_t friendContent = npos;  // the first one at or after creators
  bool classicComplete() const {
    return session != npos && linkAuthor != npos && title != npos && detail != npos;
  }
};

bool markerAt(std::string_view page, size_t i, const Marker& m) {
  const std::string_view t = m.text();
  if (page.size() - i < t.size()) return false;
  for (size_t k = 0; k < t.size(); ++k)
    if (fold(page[i + k]) != fold(t[k])) return false;
  return true;
}

// Takes note of the markers that start at byte i, as far as they are
// still wanted.
inline void noteMarkersAt(std::string_view page, size_t i, InfoMarkers& m) {
  const uint8_t c = fold(page[i]);
  if (c == 'v') {
    if (m.session == npos && markerAt(page, i, sessionMarker())) m.session = i;
    return;
  }
  if (c != '<' || page.size() - i < 13) return;
  const uint8_t kind = fold(page[i + 12]);
  if (fold(page[i + 1]) == 't') {
    if (m.title == npos && markerAt(page, i, titleMarker())) m.title = i;
  } else if (page[i + 11] == '"') {
    if (kind == 'l') {
      if (m.linkAuthor == npos && markerAt(page, i, authorMarker())) m.linkAuthor = i;
    } else if (kind == 'd') {
      if (m.detail == npos && markerAt(page, i, detailMarker())) m.detail = i;
    } else if (kind == 'w') {
      if (m.itemTitle == npos && markerAt(page, i, itemTitleMarker())) m.itemTitle = i;
    } else if (kind == 'c') {
      if (m.creators == npos && markerAt(page, i, creatorsMarker())) m.creators = i;
    } else if (kind == 'f') {
      if (m.creators != npos && m.friendContent == npos && markerAt(page, i, friendContentMarker()))
        m.friendContent = i;
    }
  }
}

// The bytes that can start a marker, told by two bytes 11 apart: "<" with
// `"` 11 bytes on (a div with a class) or "m" (the title's "Steam"), or "v"
// with "_" 11 bytes on (the session's "session_id"). Letters in either case.
// Only those are compared with the markers.
inline bool mayStartMarker(unsigned char c, unsigned char c11) {
  return (c == '<' && (c11 == '"' || (c11 | 0x20) == 'm')) || ((c | 0x20) == 'v' && c11 == '_');
}

// The pass from byte i on, a byte at a time; ends early as findInfoMarkers.
void findInfoMarkersFrom(std::string_view page, size_t i, InfoMarkers& m) {
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  for (const size_t n = page.size(); i + 11 < n && !m.classicComplete(); ++i)
    if (mayStartMarker(p[i], p[i + 11])) noteMarkersAt(page, i, m);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QLX_PAGE_AVX2 1
// The same 32 bytes at a time, where the processor has AVX2.
__attribute__((target("avx2"))) InfoMarkers findInfoMarkersAvx2(std::string_view page) {
  InfoMarkers m;
  const size_t n = page.size();
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  const __m256i lt = _mm256_set1_epi8('<'), quote = _mm256_set1_epi8('"'),
                em = _mm256_set1_epi8('m'), v = _mm256_set1_epi8('v'),
                under = _mm256_set1_epi8('_'), lower = _mm256_set1_epi8(0x20);
  size_t i = 0;
  for (; i + 32 + 11 <= n; i += 32) {
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 11));
    const __m256i open =
        _mm256_and_si256(_mm256_cmpeq_epi8(b0, lt),
                         _mm256_or_si256(_mm256_cmpeq_epi8(b11, quote),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(b11, lower), em)));
    const __m256i var = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(b0, lower), v),
                                         _mm256_cmpeq_epi8(b11, under));
    auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(open, var)));
    if (bits == 0) continue;
    do {
      noteMarkersAt(page, i + static_cast<size_t>(__builtin_ctz(bits)), m);
      bits &= bits - 1;
    } while (bits != 0);
    if (m.classicComplete()) return m;
  }
  findInfoMarkersFrom(page, i, m);
  return m;
}
#endif

// One pass over the page, 16 bytes at a time (32 with AVX2), for the few
// that can start a marker (mayStartMarker). The pass ends early once every
// classic marker was found, since today's are then not consulted.
std::atomic<bool> widestScan{true};

InfoMarkers findInfoMarkers(std::string_view page) {
#if defined(QLX_PAGE_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && widestScan.load(std::memory_order_relaxed)) return findInfoMarkersAvx2(page);
#endif
  InfoMarkers m;
  size_t i = 0;
#if defined(__SSE2__)
  const size_t n = page.size();
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  const __m128i lt = _mm_set1_epi8('<'), quote = _mm_set1_epi8('"'), em = _mm_set1_epi8('m'),
                v = _mm_set1_epi8('v'), under = _mm_set1_epi8('_'), lower = _mm_set1_epi8(0x20);
  auto at = [&](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
  for (; i + 16 + 11 <= n; i += 16) {
    const __m128i b0 = at(i), b11 = at(i + 11);
    const __m128i open = _mm_and_si128(
        _mm_cmpeq_epi8(b0, lt),
        _mm_or_si128(_mm_cmpeq_epi8(b11, quote), _mm_cmpeq_epi8(_mm_or_si128(b11, lower), em)));
    const __m128i var =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(b0, lower), v), _mm_cmpeq_epi8(b11, under));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(open, var)));
    if (bits == 0) continue;
    do {
      noteMarkersAt(page, i + static_cast<size_t>(__builtin_ctz(bits)), m);
      bits &= bits - 1;
    } while (bits != 0);
    if (m.classicComplete()) return m;
  }
#endif
  findInfoMarkersFrom(page, i, m);
  return m;
}

}  // namespace

void useWidestScan(bool widest) { widestScan = widest; }

ModInfo modInfo(std::string_view page) {
  const InfoMarkers m = findInfoMarkers(page);
  ModInfo info;
  info.live = m.session != npos;
  info.author = m.linkAuthor != npos ? classicAuthorAt(page, m.linkAuthor)
                                     : currentAuthorAt(page, m.friendContent);
  info.name = m.title != npos ? classicNameAt(page, m.title) : currentNameAt(page, m.itemTitle);
  info.description = descriptionAt(page, m.detail);
  return info;
}

Found previewAddress(std::string_view page) {
  const Marker& m = imageMarker();
  for (size_t pos = m.findIn(page); pos != npos; pos = m.findIn(page, pos + 1)) {
    if (pos != 0 && page[pos - 1] != '\n') continue;  // only at the start of a line
    const std::string_view line = lineAt(page, pos);
    return {true, bytes(line, 29, static_cast<long long>(line.size()) - 20)};
  }
  // Today's pages: the line is indented, and the address ends at the "/"
  // before the query (or at the closing quote when there is none).
  for (size_t pos = m.findIn(page); pos != npos; pos = m.findIn(page, pos + 1)) {
    const std::string_view line = lineAt(page, pos);
    const size_t start = pos - static_cast<size_t>(line.data() - page.data());
    if (!trimLeft(line.substr(0, start)).empty()) continue;
    const std::string_view link = line.substr(start + m.size());
    const size_t quote = link.find('"');
    if (quote == npos) return {};
    const size_t query = link.substr(0, quote).find('?');
    if (query == npos) return {true, link.substr(0, quote)};
    const size_t slash = link.substr(0, query).rfind('/');
    if (slash == npos) return {};
    return {true, link.substr(0, slash + 1)};
  }
  return {};
}

std::array<std::string, 3> previewForms(std::string_view address) {
  const std::string a(address);
  // Today's image host (and the local workshop's stand-in for it, a name
  // under .localhost) sizes pictures by a query.
  auto host = [&] {
    const size_t scheme = a.find("://");
    if (scheme == std::string::npos) return std::string();
    const size_t end = a.find_first_of(":/?", scheme + 3);
    std::string h =
        a.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
    for (char& c : h)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return h;
  }();
  if (host == "images.steamusercontent.com" || host.ends_with(".localhost")) {
    return {a + "?imw=637&imh=358&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=true",
            a + "?imw=512&ima=fit&impolicy=Letterbox&imcolor=%23000000&letterbox=false", a};
  }
  return {a + "637x358.resizedimage", a + "512x0.resizedimage", a};
}

}  // namespace qlx::page
