#include "import/text_import.h"

#include <gtest/gtest.h>

#include "richtext/rtf_reader.h"

namespace tavlo {
namespace {

// A text file is read in its own encoding; what GBK holds is stored as GBK
// plain text, anything else as a rich-text page that keeps every character.
TEST(TextImport, StoresGbkPlainTextOrARichTextPageThatKeepsEveryCharacter) {
    struct Case {
        const char* label;
        std::string bytes;
        bool rich;
        std::string text;  // UTF-8 as stored: the GBK page decoded, or the RTF's text
    };
    const Case cases[] = {
        {"GBK keeps its bytes", gbk("第一行\r\n正文"), false, "第一行\r\n正文"},
        {"UTF-8 that GBK holds", "第一行\r\n正文", false, "第一行\r\n正文"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF第一行", false, "第一行"},
        {"UTF-16LE", std::string("\xFF\xFE\x68\x88\x3C\x68", 6), false, "表格"},
        {"an emoji", "表😀\r\n第二行", true, "表😀\n第二行"},
        {"Hangul in UTF-16BE", std::string("\xFE\xFF\xD5\x5C\x00\x0D\x00\x0A", 8), true, "한\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ImportedText t = importTextFile(asBytes(c.bytes));
        EXPECT_EQ(t.richText, c.rich);
        if (c.rich) {
            const std::string rtf = toString(t.page);
            EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;
            EXPECT_EQ(parseRtf(rtf).plainText(), c.text);
        } else {
            EXPECT_EQ(gbkToUtf8(toString(t.page)), c.text);
        }
    }
    // A GBK file is stored byte for byte, whatever it holds.
    const std::string odd = gbk("表") + "\xFF";
    EXPECT_EQ(toString(importTextFile(asBytes(odd)).page), odd);
}

}  // namespace
}  // namespace tavlo
