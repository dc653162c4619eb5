#pragma once

#include <string>
#include <string_view>

namespace qlx {

// Conversions between UTF-8 and the GBK code page. Texts inside the program
// are GBK byte strings; workshop pages and the window toolkit speak UTF-8.
//
// Both directions are total: a character the target cannot hold becomes "?",
// an invalid byte becomes "?" (GBK target) or U+FFFD (UTF-8 target), and a
// sequence cut off at the end of the input becomes one such replacement.
std::string utf8ToGbk(std::string_view utf8);
std::string gbkToUtf8(std::string_view gbk);

// A UTF-8 text shown as GBK where it cannot be converted both ways: every
// character that survives the round trip as itself, every other byte as
// "\x" and two hex digits ("\xFF123" for the bytes FF 31 32 33).
std::string gbkEscaped(std::string_view utf8);

// gbkToUtf8 into a buffer with room for kUtf8PerGbkByte bytes per byte of
// the text; returns how many it wrote.
constexpr size_t kUtf8PerGbkByte = 3;
size_t writeGbkAsUtf8(std::string_view gbk, char* out);

// The UTF-16 of a GBK text, appended: the characters gbkToUtf8 gives, with
// no UTF-8 in between (collation works on UTF-16).
void appendGbkUtf16(std::string_view gbk, std::u16string& out);

// A program text written in UTF-8 in the source, as GBK bytes.
inline std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or cut-off sequences).
bool isValidUtf8(std::string_view bytes);
// Whether a UTF-8 text is well-formed and every character of it has a GBK
// code, so that it survives the trip to GBK and back unchanged.
bool fitsGbk(std::string_view utf8);

// True when the byte starts a double-byte GBK character.
inline bool isGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The code points of the double-byte GBK characters, by
// (lead - 0x81) * 256 + trail; 0 where the two bytes are no character.
// appendGbkUtf16 reads them so: a byte that does not start a character is
// U+FFFD and the next byte is read afresh.
const char32_t* gbkPairCodePoints();

}  // namespace qlx
