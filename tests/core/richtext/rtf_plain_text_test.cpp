#include "richtext/rtf_plain_text.h"

#include <gtest/gtest.h>

#include "common/gbk.h"
#include "core/richtext/rtf_fixtures.h"
#include "richtext/rtf_reader.h"

namespace tavlo {
namespace {

using test::readRtfFixture;
using test::textLines;

TEST(RtfPlainText, RichEditFixtureGivesExactGbkText) {
    EXPECT_EQ(rtfPlainText(readRtfFixture("richedit_sample.rtf")), readRtfFixture("richedit_sample.txt"));
}

TEST(RtfPlainText, LibreOfficeFixturesMatchLibreOfficeTextLineForLine) {
    for (const char* name : {"lo_mixed", "lo_table", "lo_plain", "lo_fonts"}) {
        SCOPED_TRACE(name);
        const std::string rtf = readRtfFixture(std::string(name) + ".rtf");
        const std::string expected = readRtfFixture(std::string(name) + ".lo.txt");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(textLines(rtfPlainText(rtf)), textLines(expected));
    }
}

// The fast extractor and the model must agree, or search and display differ.
TEST(RtfPlainText, AgreesWithTheDocumentModel) {
    for (const auto& name : test::rtfFixtureNames()) {
        SCOPED_TRACE(name);
        const std::string rtf = readRtfFixture(name);
        EXPECT_EQ(textLines(rtfPlainText(rtf)), textLines(utf8ToGbk(parseRtf(rtf).plainText())));
    }
}

struct Case {
    const char* name;
    std::string rtf;
    std::string expectedUtf8;
};

TEST(RtfPlainText, DecodesAndSkipsAsRichEditDoes) {
    const std::string gbkFont =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 x;}"
        "{\\f1\\fswiss\\fcharset0 Arial;}}";
    const Case cases[] = {
        {"consecutive escapes form one character", gbkFont + "\\'d6\\'d0\\'ce\\'c4}", "中文"},
        {"lead byte escaped, trail byte raw", gbkFont + "\\'81@}", "丂"},
        {"escaped backslash as trail byte", gbkFont + "\\'81\\\\}", "乗"},
        {"\\u skips one fallback byte by default", gbkFont + "\\u20013?x}", "中x"},
        {"\\uc2 skips two escaped bytes", gbkFont + "\\uc2\\u20013\\'d6\\'d0x}", "中x"},
        {"\\uc0 skips nothing", gbkFont + "\\uc0\\u20013 x}", "中x"},
        {"negative \\u values", gbkFont + "\\u-248?}", "（"},
        {"surrogate pair outside GBK becomes ?", gbkFont + "\\u-10179?\\u-8704?}", "?"},
        {"\\uc scope ends with its group", gbkFont + "{\\uc3 a}\\u20013?b}", "a中b"},
        {"Latin font bytes are code page 1252", gbkFont + "\\f1 caf\\'e9}", "café"},
        {"ignorable destination skipped", gbkFont + "{\\*\\foo hidden{\\x}}shown}", "shown"},
        {"known destinations skipped", gbkFont + "{\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}a}", "a"},
        {"picture with braces in \\bin data", gbkFont + "{\\pict\\pngblip\\bin3 }{}}after}", "after"},
        {"field result kept, instruction dropped",
         gbkFont + "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
        {"paragraph, line, tab, cell", gbkFont + "a\\par b\\line c\\tab d\\cell e\\row}",
         "a\r\nb\r\nc\td\r\ne"},
        {"control symbols", gbkFont + "a\\~b\\-c\\_d\\{\\}\\\\}", "a bc-d{}\\"},
        {"text after the document group ignored", gbkFont + "x}\r\n\\'d6\\'d0 junk", "x"},
        {"dangling lead byte dropped", gbkFont + "a\\'d6\\par b}", "a\r\nb"},
        {"unbalanced group keeps its text", gbkFont + "abc{\\b def", "abcdef"},
        {"extra closing braces ignored", gbkFont + "a}}}b", "a"},
        {"truncated escapes at the end", gbkFont + "ok\\'d", "ok"},
        {"broken escape in the middle", gbkFont + "a\\'zzb}", "azzb"},
        {"huge numbers clamp", gbkFont + "\\fs99999999999999999999 a\\u99999999999?b}", "a?b"},
        {"no font table: GBK bytes", "{\\rtf1 \\'d6\\'d0}", "中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = utf8ToGbk(c.expectedUtf8);
        EXPECT_EQ(rtfPlainText(c.rtf), expected);
    }
}

TEST(RtfPlainText, EndlessNestingAndHugeInputStayBounded) {
    std::string deep = "{\\rtf1 " + std::string(200000, '{') + "x" + std::string(10, '}');
    EXPECT_EQ(rtfPlainText(deep), "x");
    EXPECT_EQ(parseRtf(deep).plainText(), "x");
    std::string bin = "{\\rtf1 {\\pict\\bin4294967295 abc}}";
    EXPECT_EQ(rtfPlainText(bin), "");
}

TEST(RtfPlainText, Utf8VariantUsesTheRequestedLineEnd) {
    EXPECT_EQ(rtfPlainTextUtf8("{\\rtf1 \\'d6\\'d0\\par x}"), "中\nx");
    EXPECT_EQ(rtfPlainTextUtf8("{\\rtf1 a\\par b}", "\r\n"), "a\r\nb");
}

}  // namespace
}  // namespace tavlo
