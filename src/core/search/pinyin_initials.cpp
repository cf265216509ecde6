/*
 * Maps a two-byte code to a capital letter by walking a table of consecutive code ranges, and
 * cConvert applies that mapping to every double-byte pair of a string while copying single bytes
 * unchanged.
 */
#include "search/pinyin_initials.h"

#include <array>

namespace tavlo::search {
namespace {

struct InitialRange {
    uint16_t last;  // inclusive; each range starts one past the previous one
    char letter;
};

constexpr uint16_t kFirstCode = 0xB0A1;
constexpr std::array<InitialRange, 23> kRanges{{
    {0xB0C4, 'A'}, {0xB2C0, 'B'}, {0xB4ED, 'C'}, {0xB6E9, 'D'}, {0xB7A1, 'E'}, {0xB8C0, 'F'},
    {0xB9FD, 'G'}, {0xBBF6, 'H'}, {0xBFA5, 'J'}, {0xC0AB, 'K'}, {0xC2E7, 'L'}, {0xC4C2, 'M'},
    {0xC5B5, 'N'}, {0xC5BD, 'O'}, {0xC6D9, 'P'}, {0xC8BA, 'Q'}, {0xC8F5, 'R'}, {0xCBF9, 'S'},
    {0xCDD9, 'T'}, {0xCEF3, 'W'}, {0xD1B8, 'X'}, {0xD4D0, 'Y'}, {0xD7F9, 'Z'},
}};

}  // namespace

char GetPYIndexChar(uint8_t lead, uint8_t trail) {
    // The lead byte is the high half of the code: lead 0xB0 with trail 0xA1 gives 0xB0A1, which
    // the first range (last 0xB0C4) maps to 'A'.
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
    if (code < kFirstCode) return ' ';
    // The ranges ascend, so the first range whose last is not below the code holds it; a code
    // above the final range falls through to a space.
    for (const InitialRange& r : kRanges)
        if (code <= r.last) return r.letter;
    return ' ';
}

std::string cConvert(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<uint8_t>(gbk[i]);
        // A byte below 0x80 stands alone; any higher byte takes the next byte as its trail,
        // whatever that byte is.
        if (b < 0x80) {
            out += gbk[i];
        } else if (i + 1 < gbk.size()) {
            out += GetPYIndexChar(b, static_cast<uint8_t>(gbk[++i]));
        } else {
            out += ' ';
        }
    }
    return out;
}

}  // namespace tavlo::search
