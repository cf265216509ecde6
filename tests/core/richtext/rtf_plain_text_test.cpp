#include "richtext/rtf_plain_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "common/gbk.h"
#include "core/richtext/rtf_fixtures.h"
#include "richtext/rtf_reader.h"

namespace tavlo {
namespace {

using test::readRtfFixture;
using test::textLines;

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". An existing "\r\n" would become "\r\r\n",
// so it is only fed the LF-only expected texts.
std::string crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The rich-edit fixture must match its reference byte for byte, whereas the LibreOffice fixtures
// below are compared through textLines.
TEST(RtfPlainText, RichEditFixtureGivesExactGbkText) {
    EXPECT_EQ(rtfPlainText(readRtfFixture("richedit_sample.rtf")), readRtfFixture("richedit_sample.txt"));
}

TEST(RtfPlainText, LibreOfficeFixturesMatchLibreOfficeTextLineForLine) {
    // LibreOffice writes '?' where GBK has no character; the GBK form keeps
    // a reference there instead, and the UTF-8 form the character itself.
    const std::regex reference("&#[0-9]+;");
    for (const char* name : {"lo_mixed", "lo_table", "lo_plain", "lo_fonts"}) {
        SCOPED_TRACE(name);
        const std::string rtf = readRtfFixture(std::string(name) + ".rtf");
        const std::string expected = readRtfFixture(std::string(name) + ".lo.txt");
        // Stops this fixture if its reference text is empty, so an empty conversion cannot pass
        // against an empty reference.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(textLines(std::regex_replace(rtfPlainText(rtf), reference, "?")), textLines(expected));
    }
    // ï, ö and ß are outside GBK, so the GBK form writes decimal references such as &#239; for
    // U+00EF ï, while the UTF-8 form keeps the characters themselves.
    const std::string mixed = rtfPlainText(readRtfFixture("lo_mixed.rtf"));
    EXPECT_NE(mixed.find("na&#239;ve, Gr&#246;&#223;e."), std::string::npos);
    EXPECT_NE(rtfPlainTextUtf8(readRtfFixture("lo_mixed.rtf")).find("naïve, Größe."), std::string::npos);
}

// The shown page, `tdk cat --text`, export and search read one interpreter:
// the model's text and both plain texts are the same text.
TEST(RtfPlainText, AgreesExactlyWithTheDocumentModel) {
    // Ties all three readers together on every fixture. The UTF-8 text with the default LF must
    // equal the model's text. The GBK text must equal the CR LF UTF-8 text passed through
    // utf8ToPlainTextGbk.
    for (const auto& name : test::rtfFixtureNames()) {
        SCOPED_TRACE(name);
        const std::string rtf = readRtfFixture(name);
        EXPECT_EQ(rtfPlainTextUtf8(rtf), parseRtf(rtf).plainText());
        EXPECT_EQ(rtfPlainText(rtf), utf8ToPlainTextGbk(rtfPlainTextUtf8(rtf, "\r\n")));
    }
}

// One RTF input with its expected texts. gbk stays empty when the GBK form is simply
// gbk(crlf(utf8)), and is set where a bullet, reference or '?' is substituted.
struct Case {
    const char* name;
    std::string rtf;
    std::string utf8;                // LF line ends
    std::optional<std::string> gbk;  // when not simply utf8 in GBK with CR LF
};

TEST(RtfPlainText, ModelAndBothPlainTextsReadTheSameText) {
    // Declares code page 936 and three fonts: f0 with charset 134, f1 Arial with charset 0, and f2
    // Symbol with charset 2. Cases switch with \f1 or \f2 to test per-font byte decoding. The
    // document group is left open, and each case closes it with '}'.
    const std::string head =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 x;}"
        "{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}";
    const Case cases[] = {
        // hidden text
        {"hidden text is not shown", "{\\rtf1 a\\v h\\v0 b}", "ab", {}},
        {"hidden to the end of its group", head + "a{\\v h\\'d6\\'d0\\u20013?\\tab\\bullet}b}", "ab", {}},
        // bullets and symbol fonts
        {"\\bullet", head + "\\bullet x}", "•x", "\xA1\xA4x"},
        {"\\u8226 in a symbol font (a LibreOffice list)",
         head + "{\\listtext\\pard\\plain \\f2 \\u8226\\'b7\\tab}item\\par}", "•\titem\n",
         "\xA1\xA4\titem\r\n"},
        {"symbol font bytes read as Latin", head + "\\f2\\'b7}", "·", {}},
        {"Latin font bytes are code page 1252", head + "\\f1 caf\\'e9}", "café", {}},
        // \uN and \ucN
        {"\\u skips one fallback byte by default", head + "\\u20013?x}", "中x", {}},
        {"\\uc0 skips nothing", head + "\\uc0\\u20013 x}", "中x", {}},
        {"\\uc1 skips one escaped byte", head + "\\uc1\\u20013\\'3fx}", "中x", {}},
        {"\\uc2 skips two escaped bytes", head + "\\uc2\\u20013\\'d6\\'d0x}", "中x", {}},
        {"\\uc2 skips two text bytes", head + "\\uc2\\u20013?xy}", "中y", {}},
        {"a control word counts as one skipped byte", head + "\\u20013\\par x}", "中x", {}},
        {"skipping stops at a group", head + "\\uc2\\u20013{x}y}", "中xy", {}},
        {"\\uc scope ends with its group", head + "{\\uc3 a}\\u20013?b}", "a中b", {}},
        {"negative \\u values", head + "\\u-248?}", "（", {}},
        {"surrogate pair", head + "\\u-10179?\\u-8704?}", "😀", "&#128512;"},
        {"lone surrogates are dropped", head + "a\\u-8704?b\\u-10179?c}", "abc", {}},
        {"characters GBK lacks", head + "Stra\\u223?e\\~a\\_b\\emspace c}", "Straße\u00A0a\u2011b\u2003c",
         "Stra&#223;e a-b c"},
        {"quotes and dashes", head + "\\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash}", "‘’“”—–", {}},
        // bytes of one character
        {"consecutive escapes form one character", head + "\\'d6\\'d0\\'ce\\'c4}", "中文", {}},
        {"escapes split by a line end in the file", head + "\\'d6\r\n\\'d0}", "中", {}},
        {"escapes split by a group", head + "\\'d6{\\'d0}}", "中", {}},
        {"lead byte escaped, trail byte raw", head + "\\'81@}", "丂", {}},
        {"escaped backslash as trail byte", head + "\\'81\\\\}", "乗", {}},
        {"lead byte without its trail byte", head + "a\\'d6\\par b}", "a\uFFFD\nb", "a?\r\nb"},
        {"a format change inside a character", head + "\\'d6\\b\\'d0}", "\uFFFD\uFFFD", "??"},
        {"user-defined characters keep their bytes", head + "\\'aa\\'a1}", "\uE000", "\xAA\xA1"},
        {"no font table: GBK bytes", "{\\rtf1 \\'d6\\'d0}", "中", {}},
        // breaks and tables
        {"paragraph, line, tab, cell", head + "a\\par b\\line c\\tab d\\cell e\\row}", "a\nb\nc\td\ne", {}},
        {"a table row",
         head + "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard c\\par}",
         "a\nb\nc\n",
         {}},
        {"a nested table",
         head + "\\intbl a\\nestcell{\\*\\nesttableprops\\nestrow}b\\cell\\row}",
         "a\nb\n",
         {}},
        {"backslash and line end is a paragraph", head + "a\\\nb}", "a\nb", {}},
        // pictures
        {"pictures give no text", head + "a{\\pict\\pngblip\\picw2 89504e47}b}", "ab", {}},
        {"braces in \\bin picture data", head + "{\\pict\\pngblip\\bin3 }{}}after}", "after", {}},
        {"Word's picture and its fallback",
         head + "{\\*\\shppict{\\pict\\pngblip 00}}{\\nonshppict x}y}",
         "y",
         {}},
        // destinations
        {"ignorable destination", head + "{\\*\\foo hidden{\\x}}shown}", "shown", {}},
        {"nested known destinations",
         head + "{\\info{\\title t}{\\author a}}{\\stylesheet{\\s0 Normal;}}{\\*\\generator g;}a}",
         "a",
         {}},
        {"field result kept, instruction dropped",
         head + "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}",
         "link",
         {}},
        {"list table skipped",
         head + "{\\*\\listtable{\\list{\\listlevel{\\leveltext \\'01\\u8226 ?;}}}}z}",
         "z",
         {}},
        {"font table with nested destinations",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset0{\\*\\panose 0102}Arial;}}{\\colortbl;\\red1;}\\f0 caf\\'e9}",
         "café",
         {}},
        {"control symbols", head + "a\\-b\\{\\}\\\\}", "ab{}\\", {}},
        // broken input
        {"unbalanced group keeps its text", head + "abc{\\b def", "abcdef", {}},
        {"extra closing braces end the document", head + "a}}}b", "a", {}},
        {"text after the document group ignored", head + "x}\r\n\\'d6\\'d0 junk{y}", "x", {}},
        {"a closing brace before the document", "}{\\rtf1 x}", "", {}},
        {"truncated escape at the end", head + "ok\\'d", "ok", {}},
        {"broken escape in the middle", head + "a\\'zzb}", "azzb", {}},
        {"huge numbers clamp", head + "\\fs99999999999999999999 a\\u99999999999?b}", "a\uFFFDb", "a?b"},
    };
    // Each case is checked four ways: the model, UTF-8 with LF, UTF-8 with CR LF, and GBK. For
    // example, "a\nb\nc\td\ne" must come out in GBK as "a\r\nb\r\nc\td\r\ne".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseRtf(c.rtf).plainText(), c.utf8);
        EXPECT_EQ(rtfPlainTextUtf8(c.rtf), c.utf8);
        EXPECT_EQ(rtfPlainTextUtf8(c.rtf, "\r\n"), crlf(c.utf8));
        EXPECT_EQ(rtfPlainText(c.rtf), c.gbk ? *c.gbk : gbk(crlf(c.utf8)));
    }
}

// Characters GBK lacks are substituted: the space variants become ' ', U+2011 becomes '-', and
// U+FFFD becomes '?'. Other missing characters become decimal references, for example ß as &#223;.
// € maps to the single byte 0x80, U+E000 keeps a two-byte code, and CR LF passes through
// unchanged.
TEST(RtfPlainText, GbkFormOfCharactersGbkLacks) {
    const std::pair<const char*, const char*> cases[] = {
        {"中a",
         "\xD6\xD0"
         "a"},
        {"€", "\x80"},
        {"\uE000", "\xAA\xA1"},                // user-defined area
        {"•", "\xA1\xA4"},                     // bullet: the middle dot
        {"\u00A0\u2002\u2003\u202F", "    "},  // no-break and typographic spaces
        {"\u2011", "-"},
        {"ß😀", "&#223;&#128512;"},
        {"\uFFFD", "?"},
        {"a\r\nb", "a\r\nb"},
    };
    // The UTF-8 input is streamed into the failure message, so a failing case names itself.
    for (const auto& [utf8, expected] : cases) EXPECT_EQ(utf8ToPlainTextGbk(utf8), expected) << utf8;
}

TEST(RtfPlainText, EndlessNestingAndHugeInputStayBounded) {
    // Opens 200000 groups and closes only 10. The unclosed groups keep their text, so "x" is the
    // whole output.
    std::string deep = "{\\rtf1 " + std::string(200000, '{') + "x" + std::string(10, '}');
    EXPECT_EQ(rtfPlainText(deep), "x");
    EXPECT_EQ(parseRtf(deep).plainText(), "x");
    // A destination nested beyond the state depth is skipped as a whole.
    std::string deepPicture =
        "{\\rtf1 " + std::string(2000, '{') + "{\\pict 00}a" + std::string(2000, '}') + "b}";
    // The deep groups' "a" and the "b" after them survive; only the picture data "00" is dropped.
    EXPECT_EQ(rtfPlainTextUtf8(deepPicture), "ab");
    EXPECT_EQ(parseRtf(deepPicture).plainText(), "ab");
    // The \bin count is 4294967295, far past the remaining input. The expected empty result shows
    // that everything after the count is taken as data, not text.
    std::string bin = "{\\rtf1 {\\pict\\bin4294967295 abc}}";
    EXPECT_EQ(rtfPlainText(bin), "");
}

TEST(RtfPlainText, Utf8VariantUsesTheRequestedLineEnd) {
    // With no font table, \'d6\'d0 is read as GBK. The default line end is LF, and a requested
    // "\r\n" applies to both \par and \line.
    EXPECT_EQ(rtfPlainTextUtf8("{\\rtf1 \\'d6\\'d0\\par x}"), "中\nx");
    EXPECT_EQ(rtfPlainTextUtf8("{\\rtf1 a\\par b\\line c}", "\r\n"), "a\r\nb\r\nc");
}

}  // namespace
}  // namespace tavlo
