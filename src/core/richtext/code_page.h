#pragma once
// Character set helpers for RTF: GBK tables built once from iconv, code pages
// of RTF font charsets, and small UTF-8 helpers.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::rtf {

// Unicode of a GBK double-byte character, 0 when the pair is not GBK. The
// user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0) are the private-use
// characters U+E000-U+E765, as Windows and GB18030 read them.
char32_t gbkPairToUnicode(uint8_t lead, uint8_t trail);
// Unicode of a single GBK byte (ASCII, 0x80 = euro sign), 0 when none.
char32_t gbkByteToUnicode(uint8_t b);
// GBK code of a character: one byte (< 0x100) or lead * 256 + trail; 0 when
// GBK cannot hold it.
uint16_t unicodeToGbk(char32_t c);

inline bool isGbkLead(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

// The Windows code page of an RTF \fcharset value, or ansiCodePage when the
// charset means "the document's own" (0 ANSI with a CJK default, 1 default).
int codePageOfCharset(int charset, int ansiCodePage);
// The \fcharset value a font needs for a code page (936 -> 134).
int charsetOfCodePage(int codePage);
// True for the double-byte code pages (932, 936, 949, 950) and whether b
// starts a two-byte character there.
bool isDoubleByteCodePage(int codePage);
bool isLeadByte(int codePage, uint8_t b);
// Decodes bytes of a code page to UTF-8. Bytes the code page does not define
// become U+FFFD; in GBK a lead byte without a trail byte is one such byte.
void appendDecoded(std::string& utf8, int codePage, std::string_view bytes);

// Plain text as GBK bytes (what search and text export work on). A character
// GBK holds is its GBK bytes; U+FFFD, which stands for bytes that were not
// text, is '?'; a no-break or typographic space is a space, a no-break hyphen
// '-', and a bullet the middle dot; any other character GBK cannot hold is
// kept as the decimal character reference "&#N;", so nothing turns into '?'.
void appendGbkText(std::string& gbk, char32_t c);
// The same for the bytes of a code page: equal to decoding them and passing
// each character to appendGbkText, but GBK bytes are copied where they are
// already that text.
void appendGbkText(std::string& gbk, int codePage, std::string_view bytes);

void appendUtf8(std::string& out, char32_t c);
// Next character of UTF-8 text at pos (advanced); bad bytes give U+FFFD.
char32_t nextUtf8(std::string_view s, size_t& pos);
// GBK bytes of one character, or '?' when GBK cannot hold it (link names).
void appendGbk(std::string& out, char32_t c);

}  // namespace tavlo::rtf
