#pragma once
// Text on its way to a GBK entry name when it may hold characters GBK cannot
// hold. Each such character stands as a mark while the name is cut from the
// text (the naming rules keep only a first line, up to 80 bytes, up to a
// sentence mark), so that only a character that ends up inside the name
// refuses it; a name is never stored with a '?' in its place.

#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

class UnrepresentableMarks {
public:
    // The UTF-8 text as GBK, with a mark for every character GBK cannot
    // hold. A mark is a lead byte and the trail byte 0x7F, which no GBK
    // character has, so it is one double-byte unit to the naming rules and
    // never stands for a real character.
    std::string toGbk(std::string_view utf8);
    // GbkUnrepresentable for the first mark in the name.
    void check(std::string_view gbkName) const;

private:
    std::vector<char32_t> m_characters;  // mark i: lead byte 0x81 + i
};

}  // namespace tavlo
