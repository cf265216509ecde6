#pragma once
// GBK (code page 936) is the text encoding of everything stored; UTF-8 is what
// the command line and the Qt layer speak. Conversions go through iconv.

#include <string>
#include <string_view>

namespace tavlo {

// GBK bytes to UTF-8. Bytes that are not valid GBK become U+FFFD, so no input
// can make the conversion fail.
std::string gbkToUtf8(std::string_view gbk);

// UTF-8 to GBK bytes. Characters GBK cannot hold become '?', invalid UTF-8
// sequences too.
std::string utf8ToGbk(std::string_view utf8);

// Number of characters in GBK bytes: a lead byte 0x81..0xFE followed by another
// byte counts as one character.
size_t gbkCharCount(std::string_view gbk);

// Cuts GBK text to at most maxBytes without splitting a double-byte character.
std::string gbkTruncate(std::string_view gbk, size_t maxBytes);

// Literal helper: source files hold UTF-8; stored texts must be GBK.
inline std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

}  // namespace tavlo
