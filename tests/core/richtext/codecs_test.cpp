/*
 * Checks the GBK text codecs of the rich-text layer: link records and link lists, reserved link
 * colours, and gathering a link's anchor from coloured characters. It also covers the notes text,
 * tidying of Chinese text, editor position mapping, paragraph and default page formats, inserted
 * pictures, the word-wrap flag and page text export. Inputs are built as GBK with gbk() so that
 * byte counts match what the codecs store, and most checks compare exact output.
 */
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "richtext/link_list.h"
#include "richtext/notes_text.h"
#include "richtext/page_format.h"
#include "richtext/page_text.h"
#include "richtext/rtf_reader.h"
#include "richtext/text_tidy.h"

namespace tavlo {
namespace {

TEST(LinkList, RecordLengthIsThreeDigits) {
    EXPECT_EQ(makeLinkRecord("a", "12345"), "??link!!a!@00512345!!end??");
    const std::string t120(120, 'x');
    EXPECT_EQ(makeLinkRecord(" a ", t120), "??link!!a!@120" + t120 + "!!end??");
    EXPECT_EQ(makeLinkRecord("a", std::string(999, 'x'))->size(), 8 + 1 + 2 + 3 + 999 + 7u);
    EXPECT_FALSE(makeLinkRecord("a", std::string(1000, 'x')));
}

// storeLink puts a new or replacing record at the front and keeps the other records after it. An
// empty target removes the anchor's record. An anchor equal to the trimmed target stores only the
// Haslink mark.
TEST(LinkList, StoreReplacesRemovesAndMarks) {
    const std::string anchor = gbk("第二章");
    // Anchor equal to the target: no record, but the page is marked as having links.
    EXPECT_EQ(storeLink("", anchor, " " + anchor + " "), "Haslink");
    auto list = storeLink("", anchor, "chapter-2");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, "??link!!" + anchor + "!@009chapter-2!!end??");
    list = storeLink(*list + "??link!!b!@001c!!end??", anchor, "x");
    EXPECT_EQ(*list, "??link!!" + anchor + "!@001x!!end????link!!b!@001c!!end??");
    list = storeLink(*list, anchor, "");
    EXPECT_EQ(*list, "??link!!b!@001c!!end??");
    EXPECT_FALSE(storeLink("", "a", std::string(1000, 'x')));

    // A target holding the end marker is replaced and removed whole.
    list = storeLink("", "a", "x!!end??y");
    list = storeLink(*list + "??link!!b!@001c!!end??", "a", "z");
    EXPECT_EQ(*list, "??link!!a!@001z!!end????link!!b!@001c!!end??");
    list = storeLink("??link!!a!@009x!!end??y!!end??", "a", "");
    EXPECT_EQ(*list, "");
    EXPECT_EQ(*storeLink("x??link!!a!@05", "a", ""), "x");  // a damaged record cut short
}

// Lookup also goes by the length digits: 003 yields xyz. A non-digit length (0x1) or a length of
// 50 running past the text yields an empty target, which differs from the nullopt returned for an
// anchor that has no record.
TEST(LinkList, FindTarget) {
    const std::string list = "haslink??link!!a!@003xyz!!end????link!!bad!@0x1q!!end????link!!cut!@050ab";
    EXPECT_EQ(findLinkTarget(list, "a"), "xyz");
    EXPECT_EQ(findLinkTarget(list, "missing"), std::nullopt);
    EXPECT_EQ(findLinkTarget(list, "bad"), "");  // unreadable length
    EXPECT_EQ(findLinkTarget(list, "cut"), "");  // length beyond the text
}

// Only the four exact reserved colours map to kinds 1..4. A near miss or no colour gives 0.
// authorColour turns the kind-4 colour into {0,0,253} and leaves {10,3,253} as it is.
TEST(LinkList, ReservedColours) {
    EXPECT_EQ(linkKindOfColour(Rgb{3, 3, 253}), 1);
    EXPECT_EQ(linkKindOfColour(Rgb{3, 4, 252}), 2);
    EXPECT_EQ(linkKindOfColour(Rgb{3, 5, 250}), 3);
    EXPECT_EQ(linkKindOfColour(Rgb{2, 3, 253}), 4);
    EXPECT_EQ(linkKindOfColour(Rgb{3, 3, 252}), 0);
    EXPECT_EQ(linkKindOfColour(std::nullopt), 0);
    EXPECT_EQ(authorColour(Rgb{2, 3, 253}), (Rgb{0, 0, 253}));
    EXPECT_EQ(authorColour(Rgb{10, 3, 253}), (Rgb{10, 3, 253}));
}

// getlinkstr walks both ways from the caret over characters carrying the link colour. A caret just
// before the run still finds the whole anchor. In the second paragraph, the paragraph end stops
// the walk, so only next is returned.
TEST(LinkList, GetlinkstrTakesTheColourRun) {
    const RichDocument doc = parseRtf(
        "{\\rtf1{\\colortbl ;\\red3\\green3\\blue253;}\\'c7\\'b0\\cf1 \\'b5\\'da\\'b6\\'fe\\'d5\\'c2\\cf0 "
        "tail\\par\\cf1 next\\par}");
    const auto chars = editorCharacters(doc);
    const std::optional<Rgb> link = Rgb{3, 3, 253};
    EXPECT_EQ(getlinkstr(chars, 2, link), gbk("第二章"));
    EXPECT_EQ(getlinkstr(chars, 1, link), gbk("第二章"));  // caret before the run's first character
    EXPECT_EQ(getlinkstr(chars, 10, link), "next");        // the paragraph end stops the run

    // Bounded walk: 500 positions forward, 1000 back.
    std::vector<ColouredChar> longRun(3000, ColouredChar{U'a', link});
    // From position 1500 in a 3000-character run, the limits of 1000 back and 500 forward give
    // 1500 characters, not the whole run.
    EXPECT_EQ(getlinkstr(longRun, 1500, link).size(), 1500u);
}

// Each note is two dots, the title, CRLF, the body, CRLF, four dots and CRLF. Adding a title that
// already exists removes the old entry and appends the new one at the end, which is why other
// comes first afterwards. An empty title or body yields no text.
TEST(NotesText, AddReplaceAndFind) {
    const std::string t = gbk("标题"), body = gbk("第一行\r\n第二行");
    auto notes = addNote("", t, body);
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, ".." + t + "\r\n" + body + "\r\n....\r\n");
    notes = addNote(*notes, "other", "x");
    notes = addNote(*notes, t, "new");
    EXPECT_EQ(*notes, "..other\r\nx\r\n....\r\n.." + t + "\r\nnew\r\n....\r\n");
    EXPECT_EQ(findNote(*notes, t), "new");
    EXPECT_EQ(findNote(*notes, "other"), "x");
    EXPECT_EQ(findNote(*notes, "oth"), std::nullopt);  // a whole title line, not a prefix
    EXPECT_FALSE(addNote(*notes, "", "x"));
    EXPECT_FALSE(addNote(*notes, "t", ""));
}

TEST(TextTidy, Datazl) {
    const std::pair<const char*, const char*> cases[] = {
        // Heading keeps its line break; breaks and indentation inside Chinese paragraphs go.
        {"标题\r\n　　第一段文字\r\n接着写。\r\n第二段", "标题\r\n第一段文字接着写。\r\n第二段"},
        // A break survives after ASCII text and after a sentence end.
        {"中\r\nabc\r\nx：\r\ny", "中\r\nabc\r\nx：\r\ny"},
        // Runs of blank lines collapse after Chinese text.
        {"题\r\n文\r\n\r\n\r\n  字", "题\r\n文字"},
        // Before any Chinese character the ordinary rule applies.
        {"a \r\n  b", "a b"},
    };
    // The cases are written in UTF-8, converted to GBK for datazl and back again, so each
    // expectation reads as the editor text.
    for (const auto& [in, out] : cases) EXPECT_EQ(gbkToUtf8(datazl(gbk(in))), out) << in;
}

// strsinglelen counts characters with CRLF as one, so 中 a CRLF 文 counts 4 although it is 7 GBK
// bytes. Byte 2 (after 中) maps to position 1, and byte 5 (after the CRLF) maps to 3. The loop
// checks that the two mappings invert each other, and a position past the end maps to the string's
// size.
TEST(TextTidy, EditorPositions) {
    const std::string s = gbk("中a\r\n文");
    EXPECT_EQ(strsinglelen(s), 4u);
    EXPECT_EQ(strsinglelen(""), 0u);
    EXPECT_EQ(editorPositionOfOffset(s, 2), 1u);
    EXPECT_EQ(editorPositionOfOffset(s, 5), 3u);
    for (size_t pos = 0; pos <= 4; ++pos)
        EXPECT_EQ(editorPositionOfOffset(s, offsetOfEditorPosition(s, pos)), pos);
    EXPECT_EQ(offsetOfEditorPosition(s, 99), s.size());
}

// The dialog shows the first two values rearranged: {10,-20} becomes {20,-10}, and the reverse
// mapping restores them.
TEST(PageFormat, ParagraphValuesDialogAndRtf) {
    const ParagraphValues v{10, -20, 5, 3, 1, 1};
    const ParagraphDialogFields fields = dialogFieldsOf(v);
    EXPECT_EQ(fields, (ParagraphDialogFields{20, -10, 5, 3, 1, 1}));
    EXPECT_EQ(valuesOfDialogFields(fields), v);

    // Values are in points and become twips at 20 each: 20 gives 400 and 6 gives 120. Spacing 2
    // gives 480 as a line multiple, that is two lines of 240. Alignment is not among the values
    // and stays Centre. The loop checks that paragraphValuesOf inverts applyParagraphValues for
    // several spacing values.
    ParaFormat f;
    f.alignment = Alignment::Centre;
    applyParagraphValues(f, ParagraphValues{20, -20, 0, 6, 3, 2});
    EXPECT_EQ(f.firstIndent, 400);  // the dialog's first-line 20 points
    EXPECT_EQ(f.leftIndent, 0);
    EXPECT_EQ(f.spaceBefore, 120);
    EXPECT_EQ(f.lineSpacing, 480);
    EXPECT_TRUE(f.lineMultiple);
    EXPECT_EQ(f.alignment, Alignment::Centre);
    for (int spacing : {0, 1, 2, 18}) {
        ParagraphValues in{7, 3, 2, 0, 1, spacing};
        ParaFormat p;
        applyParagraphValues(p, in);
        EXPECT_EQ(paragraphValuesOf(p), in) << spacing;
    }
}

// The default block is 396 bytes, and the test pins three places in it. Byte 0 holds the name
// length (4 for the GBK name). Offset 56 holds the colour as a 32-bit value with red in the low
// byte. Byte 60 holds style bits, where italic and strike give 2|8.
TEST(PageFormat, DefaultBlockRoundTripAndDefaults) {
    DefaultPageFormat f;
    f.fontName = gbk("黑体");
    f.fontSize = 14;
    f.colour = Rgb{1, 2, 3};
    f.italic = true;
    f.strike = true;
    f.paragraph = {1, -2, 3, 4, 5, 6};
    const Bytes block = writeDefaultPageFormat(f);
    ASSERT_EQ(block.size(), 396u);
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(readI32(&block[56]), 0x030201);
    EXPECT_EQ(block[60], 2 | 8);
    EXPECT_EQ(readDefaultPageFormat(block), f);

    // An all-zero block or a short block reads as the defaults. A name length beyond its slot or a
    // negative size falls back to the default name and to size 10.
    EXPECT_EQ(readDefaultPageFormat(Bytes(396, 0)), DefaultPageFormat{});
    EXPECT_EQ(readDefaultPageFormat(Bytes(10, 0)), DefaultPageFormat{});
    Bytes hostile = block;
    hostile[0] = 200;            // name length beyond its slot
    writeI32(&hostile[52], -5);  // impossible size
    const DefaultPageFormat read = readDefaultPageFormat(hostile);
    EXPECT_EQ(read.fontName, DefaultPageFormat{}.fontName);
    EXPECT_EQ(read.fontSize, 10);
}

// Each line end closes a paragraph, so the two line ends after 一 leave an empty second paragraph,
// and the final text has ParaEnd::None. Size 12 points becomes 24 half-points, and the default
// name stays 宋体.
TEST(PageFormat, PlainTextPageTakesTheDefaultFormat) {
    DefaultPageFormat f;
    f.fontSize = 12;
    const RichDocument doc = plainTextPage(gbk("一\r\n\r\na\tb\nlast"), f);
    ASSERT_EQ(doc.paragraphs.size(), 4u);
    EXPECT_EQ(doc.plainText(), "一\n\na\tb\nlast");
    EXPECT_EQ(doc.paragraphs[0].inlines[0].format.fontName, "宋体");
    EXPECT_EQ(doc.paragraphs[0].inlines[0].format.sizeHalfPoints, 24);
    EXPECT_EQ(doc.paragraphs[0].format.spaceAfter, 20);
    EXPECT_EQ(doc.paragraphs[3].end, ParaEnd::None);
}

// insertedPictureRtf writes the header and the pixels as hex inside a \dibitmap picture, and
// parsing it back gives one picture holding both.
TEST(PageFormat, InsertedPicture) {
    const Bytes header = {0x28, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                          4,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
    const Bytes pixels = {0xFF, 0x00, 0xAB, 0x00};
    const std::string rtf = insertedPictureRtf(header, pixels);
    EXPECT_EQ(rtf.substr(0, 23), "{\\rtf1 {\\pict\\dibitmap ");
    EXPECT_EQ(rtf.substr(rtf.size() - 11), "FF00AB00 }}");
    const RichDocument doc = parseRtf(rtf);
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    const auto& pic = doc.paragraphs[0].inlines.at(0).picture;
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->pixelWidth, 1);
    EXPECT_EQ(pic->data.size(), header.size() + pixels.size());

    // splitBmpFile drops the 14-byte file header and takes the pixels from the offset stored at
    // byte 10. Here that offset is 54, which is 14 plus the 40 header bytes. An offset past the
    // end is refused.
    Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    bmp.insert(bmp.end(), header.begin(), header.end());
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    Bytes h, p;
    ASSERT_TRUE(splitBmpFile(bmp, h, p));
    EXPECT_EQ(h, header);
    EXPECT_EQ(p, pixels);
    bmp[10] = 200;  // pixel offset past the end
    EXPECT_FALSE(splitBmpFile(bmp, h, p));
}

// Flags 0 mean wrap is on and 10 mean it is off. Turning wrap off and back on restores each value,
// and in these cases turning it off adds 10, so 1 becomes 11.
TEST(PageFormat, WordWrapFlag) {
    EXPECT_TRUE(wordWrapOn(0));
    EXPECT_FALSE(wordWrapOn(10));
    for (int flags : {0, 1, 10, 11}) {
        EXPECT_EQ(
            displayFlagsWithWordWrap(displayFlagsWithWordWrap(flags, !wordWrapOn(flags)), wordWrapOn(flags)),
            flags);
    }
    EXPECT_EQ(displayFlagsWithWordWrap(1, false), 11);
}

// For a plain page, pageTextGbk turns each lone LF or CR into CRLF. For an RTF page, \par becomes
// CRLF. Text that is not RTF passes through unchanged.
TEST(PageText, PlainAndRtfPagesAndExport) {
    EXPECT_EQ(pageTextGbk("a\nb\rc", true), "a\r\nb\r\nc");
    EXPECT_EQ(pageTextGbk("{\\rtf1 x\\par}", false), "x\r\n");
    EXPECT_EQ(pageTextGbk("not rtf", false), "not rtf");
    EXPECT_EQ(pageTextUtf8("{\\rtf1 \\'d6\\'d0\\par y}", false), "中\ny");
    // The exact text, not the GBK text decoded again: a LibreOffice list
    // bullet in a symbol font and a character GBK lacks.
    EXPECT_EQ(pageTextUtf8(
                  "{\\rtf1{\\fonttbl{\\f2\\fcharset2 Symbol;}}{\\f2 \\u8226\\'b7\\tab}x\\u223?\\par}", false),
              "•\txß\n");

    // A 50-byte page name is cut to its first 48 bytes, so the first line together with its CRLF
    // stays within 50 bytes; the page text follows.
    const std::string longName = gbk(std::string(30, 'a') + "中文中文中文中文中文");  // 50 bytes
    const std::string out = exportPageText(longName, "{\\rtf1 x}", false);
    const size_t nl = out.find("\r\n");
    EXPECT_LE(nl + 2, 50u);
    EXPECT_EQ(out.substr(0, nl), longName.substr(0, 48));
    EXPECT_EQ(out.substr(nl), "\r\nx\r\n");
}

}  // namespace
}  // namespace tavlo
