/*
 * Checks the RTF reader and writer against the shared fixtures and against small inline documents.
 * parseRtf builds a RichDocument of paragraphs holding inlines with character formats, and
 * writeRtf must write it so that a second parse gives an equal document. Further tests pin what
 * the reader keeps from rich-edit files (fonts, indents, link colours, tables, pictures) and what
 * the writer emits for GBK, user-defined and non-Chinese text.
 */
#include <gtest/gtest.h>

#include "common/gbk.h"
#include "core/richtext/rtf_fixtures.h"
#include "richtext/link_list.h"
#include "richtext/picture_decode.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace tavlo {
namespace {

using test::readRtfFixture;

// The parse-write-parse documents must be equal, and writing the second copy must give the same
// bytes, so the writer's output is stable after one pass.
TEST(RtfModel, RoundTripIsLosslessOnEveryFixture) {
    for (const auto& name : test::rtfFixtureNames()) {
        SCOPED_TRACE(name);
        const RichDocument first = parseRtf(readRtfFixture(name));
        ASSERT_FALSE(first.paragraphs.empty());
        const std::string written = writeRtf(first);
        const RichDocument second = parseRtf(written);
        EXPECT_EQ(first, second);
        EXPECT_EQ(writeRtf(second), written);
    }
}

// Returns the first text inline containing the UTF-8 snippet, or nullptr, so tests can read the
// format of that run.
const Inline* findText(const RichDocument& doc, const std::string& utf8) {
    for (const auto& p : doc.paragraphs)
        for (const auto& in : p.inlines)
            if (in.kind == Inline::Kind::Text && in.text.find(utf8) != std::string::npos) return &in;
    return nullptr;
}

TEST(RtfModel, ReadsRichEditFormatting) {
    const RichDocument doc = parseRtf(readRtfFixture("richedit_sample.rtf"));
    // The line break stays inside its paragraph: 12 text lines, 11 paragraphs.
    ASSERT_EQ(doc.paragraphs.size(), 11u);

    const Paragraph& title = doc.paragraphs[0];
    EXPECT_EQ(title.format.alignment, Alignment::Centre);
    ASSERT_EQ(title.inlines.size(), 1u);
    EXPECT_EQ(title.inlines[0].text, "文书样例");
    EXPECT_EQ(title.inlines[0].format.fontName, "黑体");
    EXPECT_EQ(title.inlines[0].format.charset, 134);
    EXPECT_EQ(title.inlines[0].format.sizeHalfPoints, 36);

    // Indents and spacing stay in twips as read; 360 with lineMultiple means one and a half lines
    // of 240.
    const ParaFormat& body = doc.paragraphs[1].format;
    EXPECT_EQ(body.firstIndent, 420);
    EXPECT_EQ(body.leftIndent, 200);
    EXPECT_EQ(body.rightIndent, 100);
    EXPECT_EQ(body.spaceBefore, 120);
    EXPECT_EQ(body.spaceAfter, 60);
    EXPECT_EQ(body.lineSpacing, 360);
    EXPECT_TRUE(body.lineMultiple);

    const Inline* bold = findText(doc, "粗体");
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->format.bold);
    EXPECT_FALSE(bold->format.italic);
    EXPECT_TRUE(findText(doc, "斜体")->format.italic);
    EXPECT_TRUE(findText(doc, "下划线")->format.underline);
    EXPECT_TRUE(findText(doc, "删除线")->format.strike);
    // The full stop is read as its own run without strike.
    EXPECT_FALSE(findText(doc, "。")->format.strike);

    const Inline* red = findText(doc, "Red Arial");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->format.fontName, "Arial");
    EXPECT_EQ(red->format.charset, 0);
    EXPECT_EQ(red->format.colour, (Rgb{255, 0, 0}));
    EXPECT_EQ(findText(doc, "楷体字")->format.fontName, "楷体_GB2312");
    EXPECT_EQ(findText(doc, "楷体字")->format.sizeHalfPoints, 24);

    // The four link colours are kept exactly, each on its own anchor.
    const std::pair<const char*, int> anchors[] = {
        {"第二章", 1}, {"www.example.com", 2}, {"说明文件", 3}, {"注释词", 4}};
    // Each anchor must be one inline whose text is the anchor alone, underlined, with a colour
    // that gives the expected link kind.
    for (const auto& [text, kind] : anchors) {
        const Inline* in = findText(doc, text);
        ASSERT_TRUE(in) << text;
        EXPECT_EQ(linkKindOfColour(in->format.colour), kind) << text;
        EXPECT_TRUE(in->format.underline);
        EXPECT_EQ(in->text, text);
    }
    // A raw trail byte, \u with its fallback and \uc2 skipping two escapes.
    EXPECT_EQ(findText(doc, "混合丂")->format.colour, (Rgb{0, 128, 0}));
    EXPECT_NE(doc.plainText().find("混合丂€ 日end\ttab\n换行后\n"), std::string::npos);
}

// Counts run over all paragraphs: one tab, one line break and the last picture inline. That
// picture is a 2x2 DIB whose data holds a 40-byte header and 16 bytes of pixels.
TEST(RtfModel, ReadsPicturesTablesAndBreaks) {
    const RichDocument doc = parseRtf(readRtfFixture("richedit_sample.rtf"));
    const Picture* dib = nullptr;
    int tabs = 0, lineBreaks = 0;
    for (const auto& p : doc.paragraphs)
        for (const auto& in : p.inlines) {
            if (in.kind == Inline::Kind::Picture) dib = &*in.picture;
            tabs += in.kind == Inline::Kind::Tab;
            lineBreaks += in.kind == Inline::Kind::LineBreak;
        }
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(lineBreaks, 1);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->format, PictureFormat::Dib);
    EXPECT_EQ(dib->pixelWidth, 2);
    EXPECT_EQ(dib->pixelHeight, 2);
    EXPECT_EQ(dib->goalW, 300);
    EXPECT_EQ(dib->data.size(), 40u + 16u);

    // Table cells end with ParaEnd::Cell and are marked inTable. Each row end carries the cells'
    // right edges and the row's left offset, and the paragraph after the table is not in the
    // table.
    int cells = 0, rows = 0;
    for (const auto& p : doc.paragraphs) {
        if (p.end == ParaEnd::Cell) {
            ++cells;
            EXPECT_TRUE(p.format.inTable);
        }
        if (p.rowEnd) {
            ++rows;
            EXPECT_EQ(p.rowEnd->cellRightEdges, (std::vector<int>{2000, 4000}));
            EXPECT_EQ(p.rowEnd->left, -108);
        }
    }
    EXPECT_EQ(cells, 4);
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(doc.paragraphs.back().format.inTable);
}

// Each picture keeps its format. The JPEG decodes to 5x4 RGB and the EMF bytes stay exactly as
// given. The WMF keeps formatParam 8, and the PNG given as \bin data still gets its size.
TEST(RtfModel, PictureFormatsDecodeOrStayOpaque) {
    const RichDocument doc = parseRtf(readRtfFixture("pictures.rtf"));
    std::vector<Picture> pictures;
    for (const auto& p : doc.paragraphs)
        for (const auto& in : p.inlines)
            if (in.kind == Inline::Kind::Picture) pictures.push_back(*in.picture);
    ASSERT_EQ(pictures.size(), 4u);  // the \nonshppict copy is not a picture of its own
    EXPECT_EQ(pictures[0].format, PictureFormat::Jpeg);
    EXPECT_EQ(pictures[0].pixelWidth, 5);
    EXPECT_EQ(pictures[0].pixelHeight, 4);
    RgbImage jpeg;
    ASSERT_TRUE(decodeJpeg(pictures[0].data, jpeg));
    EXPECT_EQ(jpeg.width, 5);
    EXPECT_EQ(jpeg.height, 4);
    EXPECT_EQ(jpeg.rgb.size(), 5u * 4u * 3u);
    EXPECT_EQ(pictures[1].format, PictureFormat::Emf);
    EXPECT_EQ(pictures[1].data, (Bytes{1, 0, 0, 0, 0x64, 0, 0, 0, 0xaa, 0xbb, 0xcc, 0xdd}));
    EXPECT_EQ(pictures[2].format, PictureFormat::Wmf);
    EXPECT_EQ(pictures[2].formatParam, 8);
    EXPECT_EQ(pictures[3].format, PictureFormat::Png);  // given as \bin data
    EXPECT_EQ(pictures[3].pixelWidth, 4);
    EXPECT_EQ(pictures[3].pixelHeight, 3);
    EXPECT_EQ(doc.plainText(), "ABCDE\n");
}

// Broken or cut picture data must give pixelWidth 0 and fail to decode into an empty image. The
// text x after the picture must survive.
TEST(RtfModel, BogusPicturesGiveNoSizeAndNoCrash) {
    const char* inputs[] = {
        "{\\rtf1 {\\pict\\jpegblip ffd8ffe000}x}",         // truncated JPEG
        "{\\rtf1 {\\pict\\pngblip 89504e47}x}",            // truncated PNG
        "{\\rtf1 {\\pict\\dibitmap0 28000000ffffff7f}x}",  // header cut short
        "{\\rtf1 {\\pict\\dibitmap0 zz9}x}",               // odd and non-hex digits
    };
    for (const char* rtf : inputs) {
        SCOPED_TRACE(rtf);
        const RichDocument doc = parseRtf(rtf);
        EXPECT_EQ(doc.plainText(), "x");
        for (const auto& in : doc.paragraphs[0].inlines) {
            if (!in.picture) continue;
            EXPECT_EQ(in.picture->pixelWidth, 0);
            RgbImage image;
            EXPECT_FALSE(decodeJpeg(in.picture->data, image));
            EXPECT_TRUE(image.rgb.empty());
        }
    }
}

TEST(RtfWriter, WritesWhatRichEditLoads) {
    RichDocument doc;
    CharFormat f;
    f.fontName = "宋体";
    f.colour = kNoteLinkColour;
    doc.appendText("中文{x}\\ €😀", f);
    doc.paragraphs.back().end = ParaEnd::Paragraph;
    const std::string rtf = writeRtf(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936\\deff0", 0), 0u);
    EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\colortbl ;\\red2\\green3\\blue253;}"), std::string::npos);
    EXPECT_NE(rtf.find("\\'d6\\'d0\\'ce\\'c4\\{x\\}\\\\ \\'80\\u-10179?\\u-8704?\\par"), std::string::npos);
    for (unsigned char c : rtf) EXPECT_LT(c, 0x80);
    EXPECT_EQ(parseRtf(rtf), doc);
}

// User-defined GBK byte pairs read as private-use characters and are written back as the same byte
// escapes, so they round-trip.
TEST(RtfWriter, UserDefinedGbkCharactersKeepTheirBytes) {
    const RichDocument doc = parseRtf("{\\rtf1\\ansi\\ansicpg936 \\'aa\\'a1\\'fe\\'fe\\'a1\\'40}");
    EXPECT_EQ(doc.plainText(), "\uE000\uE4C5\uE4C6");
    const std::string rtf = writeRtf(doc);
    EXPECT_NE(rtf.find("\\'aa\\'a1\\'fe\\'fe\\'a1\\'40"), std::string::npos);
    EXPECT_EQ(parseRtf(rtf), doc);
}

TEST(RtfWriter, NonChineseFontsGetUnicodeEscapes) {
    // GBK bytes in a Latin font would be read back as Latin letters.
    RichDocument doc;
    CharFormat f;
    f.fontName = "Arial";
    f.charset = 0;
    doc.appendText("é中", f);
    doc.paragraphs.back().end = ParaEnd::None;
    const std::string rtf = writeRtf(doc);
    EXPECT_NE(rtf.find("\\u233?\\u20013?"), std::string::npos);
    EXPECT_EQ(parseRtf(rtf), doc);
}

}  // namespace
}  // namespace tavlo
