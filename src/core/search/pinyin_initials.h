#pragma once
// Pinyin initials of GBK characters, for searching names by the first letters
// of their pinyin ("zg" finds "中国"), and the editor's character positions
// of GBK text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::search {

// The pinyin initial ('A' to 'Z', never 'I', 'U' or 'V') of the double-byte
// character lead, trail; a space for a code outside the table of the GB2312
// level-1 characters (B0A1 to D7F9).
char GetPYIndexChar(uint8_t lead, uint8_t trail);

// The text with every double-byte character (a byte of 0x80 or above and the
// byte after it) replaced by its pinyin initial; single bytes are kept. A lead
// byte at the very end stands alone and gives a space.
std::string cConvert(std::string_view gbk);

}  // namespace tavlo::search
