/*
 * Tests the two paths an RTF page takes through the editor: loadRtf or loadRichDocument fill a
 * QTextDocument, and richDocumentFromQt and rtfOf read it back as the RichDocument model or as
 * RTF. Results are checked against parseRtf and writeRtf run directly on the same input. Other
 * tests check the values Qt shows (fonts, indents in pixels, link colours, tables) and how
 * pictures decode and stay within size bounds. They also check that edits made in a QTextEdit
 * survive saving and reloading unchanged, and that fontFamiliesFor builds its fallback lists.
 */
#include "text_document_conversion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextTable>

#include "core/richtext/rtf_fixtures.h"
#include "font_fallback.h"
#include "picture_image.h"
#include "richtext/link_list.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace tavlo {
namespace {

using test::readRtfFixture;

// Every fixture survives RTF -> model -> QTextDocument -> model -> RTF.
TEST(TextDocumentConversion, FixturesSurviveTheEditorDocument) {
    // parseRtf gives the reference model; the editor path must match its plain text, its paragraph
    // count and each paragraph, and rtfOf must write exactly what writeRtf writes from the model.
    for (const auto& name : test::rtfFixtureNames()) {
        SCOPED_TRACE(name);
        const std::string rtf = readRtfFixture(name);
        const RichDocument model = parseRtf(rtf);
        QTextDocument doc;
        loadRtf(&doc, rtf);
        const RichDocument back = richDocumentFromQt(&doc);
        EXPECT_EQ(back.plainText(), model.plainText());
        // ASSERT stops the case before the loop could index past the end of back's paragraphs.
        ASSERT_EQ(back.paragraphs.size(), model.paragraphs.size());
        for (size_t i = 0; i < model.paragraphs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(back.paragraphs[i], model.paragraphs[i]);
        }
        EXPECT_EQ(rtfOf(&doc), writeRtf(model));
    }
}

TEST(TextDocumentConversion, ShowsFormattingAsQtValues) {
    QTextDocument doc;
    loadRtf(&doc, readRtfFixture("richedit_sample.rtf"));
    const QTextBlock title = doc.begin();
    EXPECT_EQ(title.text(), QStringLiteral("文书样例"));
    // The mask keeps only the horizontal alignment bits, so vertical flags do not affect the
    // comparison.
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat tf = title.begin().fragment().charFormat();
    // The RTF font name comes first, and a local fallback font is added after it.
    EXPECT_EQ(tf.fontFamilies().toStringList().value(0), QStringLiteral("黑体"));
    EXPECT_TRUE(tf.fontFamilies().toStringList().contains(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_DOUBLE_EQ(tf.fontPointSize(), 18.0);

    const QTextBlockFormat body = title.next().blockFormat();
    EXPECT_DOUBLE_EQ(body.textIndent(), 28.0);  // 420 twips at 96 dpi
    // 200 twips divided by 15 twips per pixel (1440 per inch over 96 dpi), about 13.33 px,
    // compared exactly as the same division.
    EXPECT_DOUBLE_EQ(body.leftMargin(), 200 / 15.0);
    EXPECT_EQ(body.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_DOUBLE_EQ(body.lineHeight(), 150.0);

    // Link anchors keep their exact reserved colours.
    const QString all = doc.toPlainText();
    QTextCursor c(&doc);
    // The position just after the first character of 第二章, so charFormat(), which gives the
    // character before the cursor, reads the format inside the link anchor.
    c.setPosition(int(all.indexOf(QStringLiteral("第二章"))) + 1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(3, 3, 253));

    int tables = 0;
    // Only top-level frames of the root frame are visited, so nested tables would not be counted.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) {
            ++tables;
            EXPECT_EQ(t->rows(), 2);
            EXPECT_EQ(t->columns(), 2);
            // Row 1, column 0 is the first cell of the second row.
            EXPECT_EQ(t->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("张三"));
        }
    EXPECT_EQ(tables, 1);
}

TEST(TextDocumentConversion, PicturesAreShownAndKeptAsStored) {
    QTextDocument doc;
    loadRtf(&doc, readRtfFixture("richedit_sample.rtf"));
    QImage dib;
    // If the fixture held several images, dib would keep the last one.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                dib = doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
                EXPECT_DOUBLE_EQ(f.width(), 20.0);  // \picwgoal300
            }
    ASSERT_FALSE(dib.isNull());
    EXPECT_EQ(dib.size(), QSize(2, 2));
    // Rows are stored bottom-up: the first stored row is the lower one.
    EXPECT_EQ(QColor(dib.pixel(0, 1)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(dib.pixel(1, 1)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(dib.pixel(0, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(dib.pixel(1, 0)), QColor(255, 255, 255));

    // JPEG and PNG decode; metafiles show as a box of their size.
    const RichDocument pics = parseRtf(readRtfFixture("pictures.rtf"));
    std::vector<Picture> found;
    for (const auto& p : pics.paragraphs)
        for (const auto& in : p.inlines)
            if (in.picture) found.push_back(*in.picture);
    // The fixture holds four pictures; found[0] and found[3] are checked by pixel size, and
    // found[1] only for being non-null.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(imageOfPicture(found[0]).size(), QSize(5, 4));
    EXPECT_EQ(imageOfPicture(found[3]).size(), QSize(4, 3));
    EXPECT_FALSE(imageOfPicture(found[1]).isNull());
}

TEST(TextDocumentConversion, EditorInsertsAndParagraphValuesKeepTheStoredModel) {
    // A picture inserted mid-text, then text typed with the picture's format
    // still on the cursor: only the object character is a picture.
    QTextDocument doc;
    loadRtf(&doc, "{\\rtf1\\ansi ab\\par}");
    QTextCursor cursor(&doc);
    // Position 1 lies between a and b.
    cursor.setPosition(1);
    const RichDocument pictures = parseRtf(readRtfFixture("richedit_sample.rtf"));
    RichDocument one;
    for (const auto& p : pictures.paragraphs)
        for (const auto& in : p.inlines)
            if (in.picture && one.paragraphs.empty()) one.paragraphs.push_back(Paragraph{{}, {in}});
    ASSERT_EQ(one.paragraphs.size(), 1u);
    insertRichDocument(cursor, one);
    EXPECT_FALSE(cursor.charFormat().isImageFormat());  // typing goes on as text
    cursor.insertText(QStringLiteral("x"));
    QTextCharFormat pictureFormat;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) pictureFormat = it.fragment().charFormat();
    ASSERT_TRUE(pictureFormat.isImageFormat());
    // y carries the image format but is plain text, so the conversion must read it as text,
    // because only the object character is a picture.
    cursor.insertText(QStringLiteral("y"), pictureFormat);  // as setPlainText does after a picture
    const RichDocument back = richDocumentFromQt(&doc);
    ASSERT_EQ(back.paragraphs.size(), 1u);
    int pictureCount = 0;
    std::string text;
    for (const Inline& in : back.paragraphs[0].inlines) {
        if (in.kind == Inline::Kind::Picture) ++pictureCount;
        if (in.kind == Inline::Kind::Text) text += in.text;
    }
    EXPECT_EQ(pictureCount, 1);
    // a before the picture, x and y after it, then the original b.
    EXPECT_EQ(text, "axyb");

    // Paragraph values set by the editor: twips survive, and a paragraph
    // ending with a cell mark keeps that ending.
    QTextDocument cell;
    // A paragraph that ends in \cell without any \row.
    loadRtf(&cell, "{\\rtf1\\ansi \\intbl one\\cell}");
    QTextCursor c(&cell);
    ParaFormat p = paraFormatOfBlock(c.blockFormat());
    // 283 twips is about 18.87 px, not a whole pixel, so an equal read-back shows that twips are
    // kept exactly and not rounded through pixels.
    p.leftIndent = 283;
    p.firstIndent = -141;
    p.spaceAfter = 7;
    // With lineMultiple, 360 is one and a half lines of 240 twips.
    p.lineSpacing = 360;
    p.lineMultiple = true;
    setParaFormat(c, p);
    EXPECT_EQ(paraFormatOfBlock(c.blockFormat()), p);
    const RichDocument stored = parseRtf(rtfOf(&cell));
    ASSERT_FALSE(stored.paragraphs.empty());
    EXPECT_EQ(stored.paragraphs[0].end, ParaEnd::Cell);
    EXPECT_EQ(stored.paragraphs[0].format.leftIndent, 283);
    EXPECT_EQ(stored.paragraphs[0].format.firstIndent, -141);
    EXPECT_EQ(stored.paragraphs[0].format.lineSpacing, 360);
}

TEST(TextDocumentConversion, AnEditInTheEditorIsSavedAndReadBackIdentically) {
    QTextEdit edit;
    loadRtf(edit.document(), readRtfFixture("richedit_sample.rtf"));
    QTextCursor c(edit.document());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    QTextCharFormat link;
    // Not the fixture's anchor colour (3, 3, 253); the saved inline is expected to carry
    // kNoteLinkColour.
    link.setForeground(QColor(2, 3, 253));
    link.setFontUnderline(true);
    link.setFontFamilies(QStringList{QStringLiteral("宋体")});
    link.setFontPointSize(12);
    c.insertText(QStringLiteral("新增的链接"), link);
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral(" 粗体 ☃"), plain);
    // Indent the title and put an image the editor made into the page.
    QTextCursor top(edit.document());
    QTextBlockFormat bf = top.blockFormat();
    // 40 px is expected to be saved as 600 twips, 40 times 15.
    bf.setLeftMargin(40);
    top.setBlockFormat(bf);
    // Double line spacing on the body paragraph, text typed into a table cell.
    QTextCursor body(top.block().next());
    QTextBlockFormat bodyFormat = body.blockFormat();
    // 200 percent proportional is expected as lineSpacing 480 with lineMultiple, twice 240.
    bodyFormat.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
    body.setBlockFormat(bodyFormat);
    for (auto it = edit.document()->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
            t->cellAt(1, 1).lastCursorPosition().insertText("岁");
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    // The image exists only as a document resource; saving must store it as a 3 by 2 DIB picture.
    edit.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted.png")), img);
    c.insertImage(QStringLiteral("pasted.png"));
    edit.setTextCursor(c);
    // Inserted at the cursor after the image, so it continues the last paragraph.
    edit.insertPlainText(QStringLiteral("末尾"));

    const std::string saved = rtfOf(edit.document());
    const RichDocument model = parseRtf(saved);
    EXPECT_EQ(model.paragraphs.front().format.leftIndent, 600);
    EXPECT_EQ(model.paragraphs[1].format.lineSpacing, 480);
    EXPECT_TRUE(model.paragraphs[1].format.lineMultiple);
    EXPECT_EQ(model.paragraphs[1].format.firstIndent, 420);  // untouched values stay exact
    int cellsWithAge = 0;
    for (const auto& p : model.paragraphs)
        if (p.end == ParaEnd::Cell && !p.inlines.empty() && p.inlines[0].text == "25岁") {
            ++cellsWithAge;
            ASSERT_TRUE(p.rowEnd);
            // Right edges, in twips, of the two cells in the row that ends with this cell.
            EXPECT_EQ(p.rowEnd->cellRightEdges, (std::vector<int>{2000, 4000}));
        }
    EXPECT_EQ(cellsWithAge, 1);
    const Paragraph& last = model.paragraphs.back();
    ASSERT_GE(last.inlines.size(), 3u);
    EXPECT_EQ(last.inlines[0].text, "新增的链接");
    EXPECT_EQ(last.inlines[0].format.colour, kNoteLinkColour);
    EXPECT_EQ(last.inlines[0].format.fontName, "宋体");
    EXPECT_EQ(last.inlines[0].format.charset, 134);
    EXPECT_TRUE(last.inlines[1].format.bold);
    bool picture = false;
    for (const auto& in : last.inlines)
        if (in.kind == Inline::Kind::Picture) {
            picture = true;
            EXPECT_EQ(in.picture->format, PictureFormat::Dib);
            EXPECT_EQ(in.picture->pixelWidth, 3);
            EXPECT_EQ(in.picture->pixelHeight, 2);
        }
    EXPECT_TRUE(picture);
    EXPECT_NE(QString::fromStdString(model.plainText()).indexOf(QStringLiteral("粗体 ☃")), -1);

    // Read back into a fresh editor: the same page, the same RTF.
    QTextEdit again;
    loadRtf(again.document(), saved);
    // Reloading the saved RTF must give an equal model, byte-identical RTF and the same plain text
    // as the edited editor.
    EXPECT_EQ(richDocumentFromQt(again.document()), model);
    EXPECT_EQ(rtfOf(again.document()), saved);
    EXPECT_EQ(again.toPlainText(), edit.toPlainText());
}

// Covers pages with and without a final mark, empty pages, a stray cell and tables. Loading the
// model into a QTextDocument and reading it back must return it unchanged, including the kind of
// ending of each paragraph.
TEST(TextDocumentConversion, PageEndsAndEmptyPagesSurvive) {
    const char* pages[] = {
        "{\\rtf1 abc}",                                   // no final mark
        "{\\rtf1 abc\\par}",                              // final mark
        "{\\rtf1 abc\\par\\par}",                         // an empty last paragraph
        "{\\rtf1 }",                                      // nothing at all
        "{\\rtf1 a\\cell b}",                             // a cell outside any row
        "{\\rtf1\\trowd\\cellx100\\intbl x\\cell\\row}",  // a table only
        "{\\rtf1\\trowd\\cellx100\\cellx900\\intbl x\\par y\\cell\\cell\\row\\pard z\\par}",
    };
    for (const char* rtf : pages) {
        SCOPED_TRACE(rtf);
        const RichDocument model = parseRtf(rtf);
        QTextDocument doc;
        loadRichDocument(&doc, model);
        EXPECT_EQ(richDocumentFromQt(&doc), model);
    }
}

// Forged and broken pictures and other hostile pages load without a crash and
// with bounded images; whatever the model holds comes back out.
TEST(TextDocumentConversion, HostilePagesLoadSafely) {
    Picture huge;
    huge.format = PictureFormat::Wbitmap;
    // Claims 65535 by 65535 pixels at 24 bits, but only 16 data bytes follow.
    huge.picW = huge.picH = 65535;
    huge.bitsPixel = 24;
    huge.planes = 1;
    huge.widthBytes = 9999;
    huge.data = Bytes(16, 0xFF);
    Picture dib;  // a header claiming 1e6 x 1e6 pixels
    dib.data = {0x28, 0, 0, 0, 0x40, 0x42, 0x0F, 0, 0x40, 0x42, 0x0F, 0, 1, 0, 24, 0};
    dib.data.resize(40);
    Picture emf;
    emf.format = PictureFormat::Emf;
    // A metafile whose stated size is two billion on each side.
    emf.picW = emf.picH = 2000000000;
    // Each picture must still give a non-null image no larger than 4000 px on either side.
    for (const Picture& p : {huge, dib, emf}) {
        const QImage image = imageOfPicture(p);
        EXPECT_FALSE(image.isNull());
        EXPECT_LE(image.width(), 4000);
        EXPECT_LE(image.height(), 4000);
    }

    // The fuzz folder sits beside the test data folder; every file in its RTF corpus and
    // regression folders is loaded.
    const test::fs::path root = test::testDataDir().parent_path() / "fuzz";
    for (const char* folder : {"corpus/rtf", "regressions/rtf"})
        for (const auto& entry : test::fs::directory_iterator(root / folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            std::ifstream in(entry.path(), std::ios::binary);
            // Reads the whole file as raw bytes.
            const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            QTextDocument doc;
            loadRtf(&doc, rtf);
            // The editor path must give the same plain text as parsing directly.
            EXPECT_EQ(richDocumentFromQt(&doc).plainText(), parseRtf(rtf).plainText());
        }
}

// For each font name and charset, the list must start with the name unchanged and also contain the
// expected local font.
TEST(FontFallback, WindowsNamesKeepTheirNameAndGainLocalFonts) {
    struct Case {
        const char* name;
        int charset;
        const char* fallback;
    } cases[] = {
        {"宋体", 134, "Noto Serif CJK SC"},    {"楷体_GB2312", 134, "AR PL UKai CN"},
        {"黑体", 134, "Noto Sans CJK SC"},     {"SimSun", 134, "Noto Serif CJK SC"},
        {"Arial", 0, "Liberation Sans"},       {"Times New Roman", 0, "Liberation Serif"},
        {"方正舒体", 134, "Noto Sans CJK SC"}, {"Some Font", 0, "Noto Sans CJK SC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList families = fontFamiliesFor(QString::fromUtf8(c.name), c.charset);
        EXPECT_EQ(families.value(0), QString::fromUtf8(c.name));
        EXPECT_TRUE(families.contains(QString::fromUtf8(c.fallback)));
    }
    // An empty name still yields a non-empty list of families.
    EXPECT_FALSE(fontFamiliesFor(QString(), 134).isEmpty());
}

}  // namespace
}  // namespace tavlo
