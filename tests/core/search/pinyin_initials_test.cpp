/*
 * Tests pinyin initials for GBK text. GetPYIndexChar maps a lead/trail byte pair to an initial
 * letter by code ranges and gives a space outside them. cConvert replaces each double-byte
 * character with that one byte and keeps single bytes. strsinglelen counts editor positions.
 */
#include "search/pinyin_initials.h"

#include <gtest/gtest.h>

#include "common/gbk.h"
#include "richtext/text_tidy.h"

namespace tavlo::search {
namespace {

TEST(PinyinInitials, CodesAtTheEndsOfEveryRange) {
    struct Case {
        uint16_t code;
        char letter;
    };
    // Each letter's range is checked at its first and last code and just outside. No range gives
    // I, U or V, and codes before or after the table, or single-byte codes, give a space.
    const Case cases[] = {
        {0xB0A0, ' '},
        {0xB0A1, 'A'},
        {0xB0C4, 'A'},
        {0xB0C5, 'B'},
        {0xB2C0, 'B'},
        {0xB2C1, 'C'},
        {0xB4ED, 'C'},
        {0xB4EE, 'D'},
        {0xB6E9, 'D'},
        {0xB6EA, 'E'},
        {0xB7A1, 'E'},
        {0xB7A2, 'F'},
        {0xB8C0, 'F'},
        {0xB8C1, 'G'},
        {0xB9FD, 'G'},
        {0xB9FE, 'H'},
        {0xBBF6, 'H'},
        {0xBBF7, 'J'},
        {0xBFA5, 'J'},
        {0xBFA6, 'K'},
        {0xC0AB, 'K'},
        {0xC0AC, 'L'},
        {0xC2E7, 'L'},
        {0xC2E8, 'M'},
        {0xC4C2, 'M'},
        {0xC4C3, 'N'},
        {0xC5B5, 'N'},
        {0xC5B6, 'O'},
        {0xC5BD, 'O'},
        {0xC5BE, 'P'},
        {0xC6D9, 'P'},
        {0xC6DA, 'Q'},
        {0xC8BA, 'Q'},
        {0xC8BB, 'R'},
        {0xC8F5, 'R'},
        {0xC8F6, 'S'},
        {0xCBF9, 'S'},
        {0xCBFA, 'T'},
        {0xCDD9, 'T'},
        {0xCDDA, 'W'},
        {0xCEF3, 'W'},
        {0xCEF4, 'X'},
        {0xD1B8, 'X'},
        {0xD1B9, 'Y'},
        {0xD4D0, 'Y'},
        {0xD4D1, 'Z'},
        {0xD7F9, 'Z'},
        {0xD7FA, ' '},
        {0xFEFE, ' '},
        {0x8140, ' '},
        {0x0041, ' '},
        // Codes inside a range count even when their trail byte is not a
        // level-1 character's.
        {0xC161, 'L'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        // The high byte of the code is passed as the lead byte and the low byte as the trail byte.
        EXPECT_EQ(GetPYIndexChar(static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code)), c.letter);
    }
}

TEST(PinyinInitials, ConvertReplacesEveryDoubleByteCharacter) {
    struct Case {
        const char* name;
        std::string gbk;
        std::string expected;
    };
    // 《 and 》 lie outside the ranges and become spaces. A lead byte with no trail at the end also
    // becomes one space.
    const Case cases[] = {
        {"two characters", gbk("中国"), "ZG"},
        {"mixed text", gbk("第1章 abc"), "D1Z abc"},
        {"character outside the table", gbk("《中》"), " Z "},
        {"lead byte at the end", gbk("中") + "\xB0", "Z "},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cConvert(c.gbk), c.expected);
        // Two bytes always become one, so the output is never longer than the input.
        EXPECT_LE(cConvert(c.gbk).size(), c.gbk.size());
    }
}

TEST(PinyinInitials, EditorPositionsCountCharactersAndLineEnds) {
    struct Case {
        std::string gbk;
        size_t positions;
    };
    // A double-byte character counts as one position, and so does CR LF. For example, 中, a, CR LF
    // and 国 give 4.
    const Case cases[] = {{"abc", 3}, {gbk("中国"), 2}, {"a\r\nb", 3}, {gbk("中a\r\n国"), 4}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbk);
        EXPECT_EQ(strsinglelen(c.gbk), c.positions);
    }
}

}  // namespace
}  // namespace tavlo::search
