#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlx::page {

// A stored workshop page is UTF-8 HTML, one element per line. Everything
// here works on the raw bytes of the whole page held in memory: a line is
// the bytes up to the next line feed, without the line feed and without one
// carriage return directly before it; the last line ends at the end of the
// page. Positions are 1-based byte positions in a line, -1 when nothing was
// found. Markers are compared without regard to ASCII letter case; bytes
// outside ASCII are compared as they are.
//
// The functions are pure: they never allocate, and every piece they return
// points into the page.

// Pages larger than this are not read: no workshop page comes near it.
constexpr int64_t kMaxPageBytes = int64_t{256} << 20;

// A text searched for without regard to ASCII letter case (folded Horspool).
class Marker {
 public:
  explicit Marker(std::string_view text);
  std::string_view text() const { return text_; }
  size_t size() const { return text_.size(); }
  // Offset of the first occurrence at or after from; npos when none.
  size_t findIn(std::string_view hay, size_t from = 0) const;

 private:
  std::string_view text_;
  std::array<uint8_t, 256> skip_{};
};

// The page's markers.
const Marker& sessionMarker();  // var session_id
const Marker& authorMarker();   // <div class="linkAuthor">
const Marker& appIdMarker();    // appid=255710">
const Marker& titleMarker();    // <title>Steam Workshop ::
const Marker& detailMarker();   // <div class="detailBox altFooter">
const Marker& imageMarker();    // <link rel="image_src" href="

// Offset of the first occurrence of needle, ignoring ASCII letter case;
// npos when none (an empty needle is found at from).
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from = 0);

// Position of the first occurrence of the marker in a line, 1-based; -1.
long long position(std::string_view line, const Marker& m);

// Bytes a to b of a line: empty when a < 1, a > L or b < a; ends at byte L
// when b > L.
std::string_view bytes(std::string_view line, long long a, long long b);

// The line that holds the byte at offset pos of the page.
std::string_view lineAt(std::string_view page, size_t pos);
// The line after a line of the page (a view into it); empty when the page
// has no further line.
std::string_view nextLine(std::string_view page, std::string_view line);
// The first line that contains the marker. found is false when no line
// does (an empty page included).
struct Found {
  bool found = false;
  std::string_view line;
  // The piece comes from today's page layout, whose texts carry character
  // references (&amp;, &#39;, ...): decode it before converting it.
  bool references = false;
};
Found firstLineContaining(std::string_view page, const Marker& m);

// Character references decoded: &amp; &lt; &gt; &quot; &apos; &#NNN;
// &#xHH; (UTF-8 out). Anything else, and a reference to no character,
// stays as it is.
std::string decodeReferences(std::string_view text);

// The cuts. Each judges only the page given and returns raw UTF-8 bytes.
// Pages come in two layouts: the classic one, and today's, whose markers
// are looked for only where the classic marker is absent, so a classic page
// gives the same bytes whatever today's rules say.

// The item is live when some line holds "var session_id".
bool isLive(std::string_view page);
// Author: from the first linkAuthor line, the bytes after "appid=255710\">"
// up to the line's last 16 bytes. Without that text in the line the piece
// starts at byte 13. Today's pages: the line after the first
// friendBlockContent of the creators block, indented, ending in "<br>".
Found author(std::string_view page);
// Name: bytes 26 to L-8 of the first title line, wherever the title text
// stands in it. Today's pages: the text of the workshopItemTitle div.
Found name(std::string_view page);
// Description: from the second line after the first detailBox altFooter
// line, the bytes after its first "\">" up to its last 6 bytes. Missing
// lines read as empty.
Found description(std::string_view page);
// The four cuts of getting MOD information, from one pass over the page
// that finds every marker they look for at once: the same results as
// isLive, author, name and description, in a fraction of their time on a
// page that lacks the classic markers (each of them would read it whole).
struct ModInfo {
  bool live = false;
  Found author, name, description;
};
ModInfo modInfo(std::string_view page);
// Whether that pass may use the processor's widest vector instructions
// (AVX2, where it has them; the default) or keeps to those every x86-64
// has. The results are the same either way: tests check both passes on
// any machine.
void useWidestScan(bool widest);

// Preview address: bytes 29 to L-20 of the first line that starts with
// the image_src link text. Today's pages indent that line; the address is
// then the link up to and including the "/" before its "?".
Found previewAddress(std::string_view page);

// The three addresses a preview is fetched from, in order: two sizes, then
// the bare address. Today's image host takes its sizes as a query; the
// classic one as a suffix.
std::array<std::string, 3> previewForms(std::string_view address);

}  // namespace qlx::page
