/*
 * Tests the helpers that turn text into catalogue entry names. shapeEntryName cuts a candidate at
 * a line break, at a sentence mark or at 80 bytes, and never keeps half of a GBK double-byte
 * character. firstNonBlankLine picks the title line. proposeEntryName chooses between editor text,
 * an import file name, the first line of an imported text file and a web page body.
 * normaliseEntryName trims a typed name. Whatever comes out blank falls back to the fixed name
 * gbk("未命名").
 */
#include "catalogue/entry_naming.h"

#include <gtest/gtest.h>

#include "common/gbk.h"

namespace tavlo {
namespace {

// The 80-byte limit counts bytes, not characters. Example: with 79 'x' plus a two-byte character,
// that character would take bytes 80 and 81, so all of it is dropped. With 78 'x', the character
// fills bytes 79 and 80 and stays, and the 'y' after it falls past the limit.
TEST(EntryNaming, ShapeCutsAtBreaksMarksAndEightyBytesOnCharacterBoundaries) {
    const std::string zhong = gbk("中");
    struct Case {
        std::string input;
        std::string name;
    };
    const Case cases[] = {
        {"  Chapter one  \r\nbody", "Chapter one"},
        {"Intro. More", "Intro"},
        {"Why? Because", "Why"},
        {"a;b", "a"},
        {"Stop!", "Stop"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {std::string(79, 'x') + zhong, std::string(79, 'x')},  // 80th byte is a lead byte
        {std::string(78, 'x') + zhong + "y", std::string(78, 'x') + zhong},
        {gbk("第一章。正文"), gbk("第一章")},
        {gbk("问题？"), gbk("问题")},
        // Trail bytes below 0x80 and sentence-mark-like trail bytes are part of their character.
        {"\x81\x40\x81\x40", "\x81\x40\x81\x40"},
        {std::string(79, 'x') + "\x81\x40", std::string(79, 'x')},
        {"abc\xd6", "abc"},  // a lead byte without its trail
        {"   ", gbk("未命名")},
        {". rest", gbk("未命名")},
    };
    // The input is streamed into the failure message, so a mismatch shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(shapeEntryName(c.input), c.name) << c.input;
    // With false as the second argument the '.' marks do not end the name, while "Intro. More"
    // above is cut at its '.'.
    EXPECT_EQ(shapeEntryName("readme.v2.txt", false), "readme.v2.txt");
}

// CR alone, LF alone and CRLF all end a line. The chosen line keeps its own leading and trailing
// blanks, so trimming is left to the shaping and normalising steps. Text with only blank lines
// gives an empty string.
TEST(EntryNaming, FirstNonBlankLineAcceptsEveryLineEnd) {
    EXPECT_EQ(firstNonBlankLine("\r\n  \r\n\tTitle \r\nbody"), "\tTitle ");
    EXPECT_EQ(firstNonBlankLine("\r\rTitle\rbody"), "Title");  // rich-edit text ends lines with CR
    EXPECT_EQ(firstNonBlankLine("\n \n"), "");
    EXPECT_EQ(firstNonBlankLine("only"), "only");
}

// Precedence traced by the cases: a blank new entry or a web surface ignores the editor text; an
// import file name beats the editor text and keeps its extension. The title-from-first-line
// setting applies only to .txt names, in any letter case, and shapes that line, so "Real title. x"
// becomes "Real title". A web page body is used only while the import name is still the fallback
// name and the current page is an htm page.
TEST(EntryNaming, ProposedNameBySurfaceSettingAndImport) {
    struct Case {
        const char* what;
        NewEntryNaming naming;
        std::string name;
    };
    // The leading blank line shows that editor text goes through firstNonBlankLine before it is
    // shaped.
    const std::string text = "\r\n  First line here\r\nsecond";
    const Case cases[] = {
        {"editor text", {.editorText = text}, "First line here"},
        {"blank new entry", {.blankNewEntry = true, .editorText = text}, gbk("未命名")},
        {"web surface", {.webSurface = true, .editorText = text}, gbk("未命名")},
        {"empty editor", {}, gbk("未命名")},
        {"import keeps the extension",
         {.editorText = text, .importFileName = "notes.v1.TXT"},
         "notes.v1.TXT"},
        {"txt title from first line",
         {.importFileName = "notes.TXT",
          .titleFromFirstLine = true,
          .importFileText = "\r\n \r\nReal title. x"},
         "Real title"},
        {"title setting ignores other kinds",
         {.importFileName = "a.rtf", .titleFromFirstLine = true, .importFileText = "T"},
         "a.rtf"},
        {"blank txt with title setting",
         {.importFileName = "a.txt", .titleFromFirstLine = true, .importFileText = "\r\n  \r\n"},
         gbk("未命名")},
        {"web page body when still unnamed",
         {.webSurface = true,
          .importFileName = gbk("未命名"),
          .currentPageIsHtm = true,
          .webBodyText = "\r\nBody"},
         "Body"},
    };
    // The case label is streamed into the failure message.
    for (const auto& c : cases) EXPECT_EQ(proposeEntryName(c.naming), c.name) << c.what;
}

TEST(EntryNaming, NormaliseTrimsReplacesLineBreaksAndNamesBlanks) {
    EXPECT_EQ(normaliseEntryName("  name \t"), "name");
    EXPECT_EQ(normaliseEntryName("   "), gbk("未命名"));
    EXPECT_EQ(normaliseEntryName(""), gbk("未命名"));
    // CR and LF each become one space, so a CRLF leaves two spaces between the words.
    EXPECT_EQ(normaliseEntryName("a\r\nb"), "a  b");
    EXPECT_EQ(normaliseEntryName(gbk("　全角")), gbk("　全角"));  // a full-width space is text
}

}  // namespace
}  // namespace tavlo
