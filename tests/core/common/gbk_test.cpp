/*
 * Tests the GBK conversion helpers. utf8ToGbk and gbkToUtf8 are lossy: they put '?' or U+FFFD in
 * place of what they cannot convert and never throw. utf8ToGbkChecked instead throws
 * GbkUnrepresentable, which carries the first refused code point and its byte offset in the UTF-8
 * input. utf8ToGbkWithReferences writes hex numeric character references in its place. decodeText
 * picks an encoding from a byte order mark, then UTF-8 validity, then GBK. The name-byte functions
 * accept a name given as either UTF-8 or GBK bytes.
 */
#include "common/gbk.h"

#include <gtest/gtest.h>

namespace tavlo {

// ASCII letters pass through unchanged between the two-byte characters, and converting back gives
// the original UTF-8 exactly.
TEST(Gbk, RoundTripsChineseText) {
    const std::string utf8 = "欢迎使用Tavlo文书";
    std::string g = utf8ToGbk(utf8);
    EXPECT_EQ(g, std::string("\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3Tavlo\xCE\xC4\xCA\xE9"));
    EXPECT_EQ(gbkToUtf8(g), utf8);
}

// A whole unencodable code point becomes a single '?', even though the emoji takes four UTF-8
// bytes, and so does each invalid byte. In the other direction, a lead byte with no usable trail
// becomes U+FFFD (EF BF BD in UTF-8). The newline after it is kept, not swallowed as a trail byte.
TEST(Gbk, UnencodableAndInvalidInputNeverFails) {
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(utf8ToGbk(std::string("a\xFF" "b")), "a?b");
    // A lone lead byte at the end, and a lead byte before an ASCII byte.
    EXPECT_EQ(gbkToUtf8(std::string("ab\xD6")), "ab\xEF\xBF\xBD");
    EXPECT_EQ(gbkToUtf8(std::string("\xD6" "\n")), "\xEF\xBF\xBD" "\n");
}

// gbkCharCount counts a two-byte character once: 2 Chinese characters plus "ab" are 4 characters
// in 6 bytes. gbkTruncate takes a byte limit: 3 bytes would split the second character, so only
// the first (2 bytes) is kept. A limit of 5 keeps both characters and 'a', and a limit past the
// end returns the input whole.
TEST(Gbk, CountsAndTruncatesWithoutSplittingCharacters) {
    std::string g = utf8ToGbk("中文ab");
    EXPECT_EQ(gbkCharCount(g), 4u);
    EXPECT_EQ(gbkTruncate(g, 3), utf8ToGbk("中"));
    EXPECT_EQ(gbkTruncate(g, 5), utf8ToGbk("中文a"));
    EXPECT_EQ(gbkTruncate(g, 100), g);
}

}  // namespace tavlo

namespace tavlo {

// Each character GBK cannot hold is named, never replaced.
TEST(GbkChecked, ConvertsWhatFitsAndNamesTheFirstCharacterThatDoesNot) {
    // A case with codePoint 0 must convert. Otherwise the conversion must throw with that code
    // point at that byte offset. Offsets count UTF-8 bytes: "表" takes 3, so in "表😀" the emoji is
    // at 3, and in "x€y💩" it is at 1 + 3 + 1 = 5.
    struct Case {
        std::string utf8;
        std::string gbk;         // when it converts
        char32_t codePoint = 0;  // when it is refused
        size_t offset = 0;
    };
    const Case cases[] = {
        {"表格 abc", gbk("表格 abc")},
        {"", ""},
        {"·—“”…", gbk("·—“”…")},  // punctuation GBK has
        {"表😀", {}, 0x1F600, 3},
        {"a😀b😁", {}, 0x1F600, 1},
        {"한글", {}, 0xD55C, 0},                 // Hangul syllables are not in GBK
        {"x\u20ACy\U0001F4A9", {}, 0x1F4A9, 5},  // the euro sign fits (0x80), the last does not
        {std::string("a\xFF"
                     "b"),
         {},
         GbkUnrepresentable::kInvalidUtf8,
         1},
        {std::string("\xE8\xA1"), {}, GbkUnrepresentable::kInvalidUtf8, 0},      // cut short
        {std::string("\xED\xA0\x80"), {}, GbkUnrepresentable::kInvalidUtf8, 0},  // a surrogate
        {std::string("\xC0\xAF"), {}, GbkUnrepresentable::kInvalidUtf8, 0},      // overlong '/'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        if (c.codePoint == 0) {
            EXPECT_EQ(utf8ToGbkChecked(c.utf8), c.gbk);
            continue;
        }
        // If nothing is thrown, ADD_FAILURE records the case and the loop goes on to the next one.
        try {
            utf8ToGbkChecked(c.utf8);
            ADD_FAILURE() << "converted";
        } catch (const GbkUnrepresentable& e) {
            EXPECT_EQ(e.codePoint(), c.codePoint);
            EXPECT_EQ(e.offset(), c.offset);
        }
    }
}

// messageFor puts the given label before the character and its U+ code, while what() uses a fixed
// default label instead. For invalid UTF-8 the message gives a 1-based byte position: the 0xFF at
// offset 2 is reported as the third byte.
TEST(GbkChecked, TheMessageNamesTheCharacterAndItsCode) {
    try {
        utf8ToGbkChecked("表😀");
        FAIL();
    } catch (const GbkUnrepresentable& e) {
        EXPECT_EQ(e.character(), "😀");
        EXPECT_EQ(e.messageFor("目录名称"),
                  "目录名称中的字符“😀”(U+1F600)不能用GBK编码保存，请换用其他字符。");
        EXPECT_STREQ(e.what(), "文字中的字符“😀”(U+1F600)不能用GBK编码保存，请换用其他字符。");
    }
    try {
        utf8ToGbkChecked(std::string("ab\xFF"));
        FAIL();
    } catch (const GbkUnrepresentable& e) {
        EXPECT_TRUE(e.invalidUtf8());
        EXPECT_EQ(e.messageFor("文件名"), "文件名含有无法识别的编码（第3个字节）。");
    }
}

// The check for '?' proves that nothing is replaced lossily. References use uppercase hex, as in
// "&#x1F600;", and each Hangul syllable gets its own reference. Reference-like text that is
// already present passes through untouched, and invalid or cut-short UTF-8 becomes "&#xFFFD;".
TEST(GbkReferences, CharactersGbkCannotHoldBecomeNumericReferences) {
    struct Case {
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"<p>表格</p>", gbk("<p>表格</p>")},
        {"<p>表😀</p>", gbk("<p>表") + "&#x1F600;" + "</p>"},
        {"😀😀", "&#x1F600;&#x1F600;"},
        {"한글a", "&#xD55C;&#xAE00;a"},
        {"&#x41; stays", "&#x41; stays"},
        {std::string("a\xFF"
                     "b"),
         "a&#xFFFD;b"},
        {std::string("a\xE8\xA1"), "a&#xFFFD;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::string out = utf8ToGbkWithReferences(c.utf8);
        EXPECT_EQ(out, c.gbk);
        EXPECT_EQ(out.find('?'), std::string::npos);
    }
}

// A byte order mark decides first and is stripped from the result. Without one, input that is
// valid UTF-8 is taken as UTF-8, so plain ASCII and empty input both report Utf8. Anything else is
// read as GBK. In UTF-16, a high surrogate that is not followed by a low surrogate becomes U+FFFD,
// and so does a trailing odd byte. Invalid bytes inside GBK become U+FFFD without losing the valid
// characters before them.
TEST(TextDecoding, ByteOrderMarkThenUtf8ThenGbk) {
    struct Case {
        const char* label;
        std::string bytes;
        TextEncoding encoding;
        std::string utf8;
    };
    const Case cases[] = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF表😀\r\n", TextEncoding::Utf8WithBom, "表😀\r\n"},
        {"UTF-16LE with a surrogate pair",
         std::string("\xFF\xFE\x68\x88\x3D\xD8\x00\xDE\x0D\x00\x0A\x00", 12), TextEncoding::Utf16Le,
         "表😀\r\n"},
        {"UTF-16BE", std::string("\xFE\xFF\x88\x68\x00\x61", 6), TextEncoding::Utf16Be, "表a"},
        {"UTF-16LE with a lone surrogate and an odd byte", std::string("\xFF\xFE\x3D\xD8\x61\x00\x62", 7),
         TextEncoding::Utf16Le,
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"},
        {"UTF-8 without a mark", "表格😀", TextEncoding::Utf8, "表格😀"},
        {"ASCII", "plain\r\n", TextEncoding::Utf8, "plain\r\n"},
        {"empty", "", TextEncoding::Utf8, ""},
        {"GBK", gbk("第一行标题"), TextEncoding::Gbk, "第一行标题"},
        {"GBK that is not valid either", std::string("\xB1\xED\xFF"), TextEncoding::Gbk, "表\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.utf8, c.utf8);
    }
}

// nameBytesToUtf8 accepts valid UTF-8, or else bytes that decode as GBK. nameBytesToGbk also
// refuses a UTF-8 name holding a character GBK lacks. Bytes that are neither encoding make both
// functions throw GbkUnrepresentable. An empty expected string here means "refused", so no case
// can expect an empty name.
TEST(NameBytes, Utf8ElseGbkElseRefused) {
    struct Case {
        std::string bytes;
        std::string utf8;  // empty: refused
        std::string gbk;   // empty: refused
    };
    const Case cases[] = {
        {"表格.txt", "表格.txt", gbk("表格.txt")},
        {gbk("表格.txt"), "表格.txt", gbk("表格.txt")},  // a name written as GBK bytes
        {"plain.txt", "plain.txt", "plain.txt"},
        {"表😀.txt", "表😀.txt", ""},             // UTF-8 that GBK cannot hold
        {std::string("\xFF\xFF.txt"), "", ""},  // neither
    };
    for (const Case& c : cases) {
        // nameBytesShown gives the trace a readable form of raw bytes that may not be valid text.
        SCOPED_TRACE(nameBytesShown(c.bytes));
        if (c.utf8.empty())
            EXPECT_THROW(nameBytesToUtf8(c.bytes), GbkUnrepresentable);
        else
            EXPECT_EQ(nameBytesToUtf8(c.bytes), c.utf8);
        if (c.gbk.empty())
            EXPECT_THROW(nameBytesToGbk(c.bytes), GbkUnrepresentable);
        else
            EXPECT_EQ(nameBytesToGbk(c.bytes), c.gbk);
    }
}

}  // namespace tavlo
