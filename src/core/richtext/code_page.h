#pragma once
// Character set helpers for RTF: GBK tables built once from iconv, code pages
// of RTF font charsets, and small UTF-8 helpers.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::rtf {

// Unicode of a GBK double-byte character, 0 when the pair is not GBK.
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
// Decodes bytes of a code page to UTF-8; unknown bytes become U+FFFD.
void appendDecoded(std::string& utf8, int codePage, std::string_view bytes);

void appendUtf8(std::string& out, char32_t c);
// Next character of UTF-8 text at pos (advanced); bad bytes give U+FFFD.
char32_t nextUtf8(std::string_view s, size_t& pos);
// GBK bytes of one character, or '?' when GBK cannot hold it.
void appendGbk(std::string& out, char32_t c);

}  // namespace tavlo::rtf
