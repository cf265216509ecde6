/*
 * Converts between the rich document model (paragraphs of text, tab, line-break and picture
 * inlines with char and paragraph formats) and a QTextDocument. Going in, each paragraph becomes a
 * block, and each inline becomes text, a tab, a line separator or an image resource with an image
 * format. Going out, richDocumentOf walks blocks and fragments and splits each fragment's text
 * back into those inlines. Paragraph twips, picture bytes and picture parameters ride in user
 * properties of the Qt formats and are read back when present; Qt's own margins and sizes are only
 * derived from them for display. Image resource names come from one counter shared by the whole
 * file.
 */
#include "text_document_convert.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextFragment>
#include <QUrl>
#include <QVariantList>
#include <cstring>

#include "richtext/rtf_reader.h"

namespace tavlo {

namespace {

// Raw RTF values kept beside Qt's rendering of them, so a round trip gives
// the stored numbers back exactly.
constexpr int kParaRaw = QTextFormat::UserProperty + 1;     // QVariantList of the ParaFormat ints
// The stored picture bytes; pictureOf reads them back only when kPictureParams is also present.
constexpr int kPictureData = QTextFormat::UserProperty + 2;  // QByteArray
constexpr int kPictureParams = QTextFormat::UserProperty + 3;  // QVariantList
// The RTF charset number, put back by fromQtCharFormat only when the format carries it.
constexpr int kCharset = QTextFormat::UserProperty + 4;

QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before shifting so it
// cannot shift into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// A device-independent bitmap as a .bmp file, which QImage reads.
QImage imageOfDib(const Bytes& dib) {
    // At least 40 bytes are required whatever the header size, so the reads at offsets 14 to 35
    // below stay inside the data.
    if (dib.size() < 40) return {};
    const uint32_t headerSize = le32(dib.data());
    if (headerSize < 12 || headerSize > dib.size()) return {};
    uint32_t colours = 0;
    int bits = 24;
    uint32_t compression = 0;
    // Only a header of 40 bytes or more has bit count, compression and colour count at these
    // offsets; smaller headers keep 24 bits and no palette.
    if (headerSize >= 40) {
        bits = dib[14] | (dib[15] << 8);
        compression = le32(dib.data() + 16);
        colours = le32(dib.data() + 32);
    }
    // Zero colours with 8 or fewer bits means a full palette of 2^bits entries.
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    // The pixels follow the 14-byte file header, the info header, the palette and, for compression
    // 3 with a 40-byte header, three 4-byte masks. For example, 8 bits with a 40-byte header and
    // no colour count gives 14 + 40 + 256*4 = 1078.
    uint64_t offset = 14 + headerSize + uint64_t(colours) * 4 + (compression == 3 && headerSize == 40 ? 12 : 0);
    // A pixel offset past the end of the built file gives no image.
    if (offset > 14 + dib.size()) return {};
    QByteArray file("BM", 2);
    const uint32_t total = static_cast<uint32_t>(14 + dib.size());
    char word[4];
    std::memcpy(word, &total, 4);  // little-endian host
    file.append(word, 4);
    // The two reserved 16-bit words are zero.
    file.append(QByteArray(4, '\0'));
    const uint32_t off = static_cast<uint32_t>(offset);
    std::memcpy(word, &off, 4);
    file.append(word, 4);
    file.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
    return QImage::fromData(file, "BMP");
}

QImage imageOfPicture(const Picture& p) {
    QImage image;
    // PNG and JPEG go through QImage::fromData, which detects the format. Every other format
    // leaves the image null.
    if (p.format == PictureFormat::Dib)
        image = imageOfDib(p.data);
    else if (p.format == PictureFormat::Png || p.format == PictureFormat::Jpeg)
        image = QImage::fromData(reinterpret_cast<const uchar*>(p.data.data()), static_cast<int>(p.data.size()));
    if (image.isNull()) {
        // Metafiles and unknown formats: a frame of the picture's size.
        const int w = p.goalW > 0 ? p.goalW / 15 : (p.picW > 0 ? p.picW : 64);
        const int h = p.goalH > 0 ? p.goalH / 15 : (p.picH > 0 ? p.picH : 48);
        // Each side is clamped to 8..2000 pixels.
        image = QImage(qBound(8, w, 2000), qBound(8, h, 2000), QImage::Format_RGB32);
        image.fill(Qt::lightGray);
    }
    return image;
}

// Shared by all documents, so each inserted picture gets a resource name not used before in this
// run.
int pictureCounter = 0;

void insertPicture(QTextCursor& cursor, const Picture& p, const CharFormat& format) {
    QTextDocument* doc = cursor.document();
    const QImage image = imageOfPicture(p);
    const QString name = QStringLiteral("tvpict:%1").arg(++pictureCounter);
    // The decoded image is what the editor draws; the image format below refers to it by this
    // name.
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.merge(toQtCharFormat(format));
    f.setName(name);
    // Display size: the goal size in twips at 96 dpi, scaled; else pixels.
    const double w = p.goalW > 0 ? p.goalW / 15.0 * p.scaleX / 100.0 : image.width();
    const double h = p.goalH > 0 ? p.goalH / 15.0 * p.scaleY / 100.0 : image.height();
    f.setWidth(w);
    f.setHeight(h);
    // The stored bytes and all eleven parameters go with the format, so pictureOf can rebuild the
    // Picture without re-encoding the image.
    f.setProperty(kPictureData, QByteArray(reinterpret_cast<const char*>(p.data.data()),
                                           static_cast<qsizetype>(p.data.size())));
    f.setProperty(kPictureParams,
                  QVariantList{int(p.format), p.formatParam, p.picW, p.picH, p.goalW, p.goalH, p.scaleX, p.scaleY,
                               p.bitsPixel, p.planes, p.widthBytes});
    cursor.insertImage(f);
    // What is typed next is text again.
    cursor.setCharFormat(toQtCharFormat(format));
}

std::optional<Picture> pictureOf(const QTextImageFormat& f) {
    const QVariantList v = f.property(kPictureParams).toList();
    // Images without exactly the eleven parameters, such as ones not made by insertPicture, give
    // no Picture.
    if (v.size() != 11) return std::nullopt;
    Picture p;
    p.format = static_cast<PictureFormat>(v[0].toInt());
    p.formatParam = v[1].toInt();
    p.picW = v[2].toInt();
    p.picH = v[3].toInt();
    p.goalW = v[4].toInt();
    p.goalH = v[5].toInt();
    p.scaleX = v[6].toInt();
    p.scaleY = v[7].toInt();
    p.bitsPixel = v[8].toInt();
    p.planes = v[9].toInt();
    p.widthBytes = v[10].toInt();
    const QByteArray data = f.property(kPictureData).toByteArray();
    p.data.assign(data.begin(), data.end());
    readPictureSize(p);
    return p;
}

void insertParagraphContent(QTextCursor& cursor, const Paragraph& para) {
    for (const Inline& in : para.inlines) {
        switch (in.kind) {
        case Inline::Kind::Text:
            cursor.insertText(utf8(in.text), toQtCharFormat(in.format));
            break;
        case Inline::Kind::Tab:
            cursor.insertText(QStringLiteral("\t"), toQtCharFormat(in.format));
            break;
        case Inline::Kind::LineBreak:
            // A line break becomes U+2028, which stays inside the Qt block; richDocumentOf turns
            // it back into a LineBreak inline.
            cursor.insertText(QString(QChar::LineSeparator), toQtCharFormat(in.format));
            break;
        case Inline::Kind::Picture:
            // A picture inline with no picture adds nothing.
            if (in.picture) insertPicture(cursor, *in.picture, in.format);
            break;
        }
    }
}

}  // namespace

QTextCharFormat toQtCharFormat(const CharFormat& c) {
    QTextCharFormat f;
    // An empty font name leaves the family unset, so the document's default font applies.
    if (!c.fontName.empty()) f.setFontFamilies(QStringList{utf8(c.fontName)});
    // Half-points to points: 21 gives 10.5 pt.
    f.setFontPointSize(c.sizeHalfPoints / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    if (c.colour) f.setForeground(QColor(c.colour->r, c.colour->g, c.colour->b));
    // The charset is kept only so it can be written back; Qt itself does not read this property.
    f.setProperty(kCharset, c.charset);
    return f;
}

CharFormat fromQtCharFormat(const QTextCharFormat& f, const QFont& defaultFont) {
    CharFormat c;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) c.fontName = families.first().toStdString();
    // A fragment without its own size takes the document's default font size. A non-positive size,
    // such as the -1 of a pixel-sized font, becomes 24 half-points.
    const double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : defaultFont.pointSizeF();
    c.sizeHalfPoints = pt > 0 ? qRound(pt * 2) : 24;
    // Any weight from DemiBold up counts as bold, because the model only knows bold or not bold.
    c.bold = f.fontWeight() >= QFont::DemiBold;
    c.italic = f.fontItalic();
    c.underline = f.fontUnderline();
    c.strike = f.fontStrikeOut();
    // Colour is set only when the fragment carries a foreground brush of its own, so default text
    // gets no colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        const QColor col = f.foreground().color();
        c.colour = Rgb{uint8_t(col.red()), uint8_t(col.green()), uint8_t(col.blue())};
    }
    if (f.hasProperty(kCharset)) c.charset = f.intProperty(kCharset);
    return c;
}

QTextBlockFormat toQtBlockFormat(const ParaFormat& p) {
    QTextBlockFormat f;
    switch (p.alignment) {
    case Alignment::Left: f.setAlignment(Qt::AlignLeft); break;
    case Alignment::Right: f.setAlignment(Qt::AlignRight); break;
    case Alignment::Centre: f.setAlignment(Qt::AlignHCenter); break;
    case Alignment::Justify: f.setAlignment(Qt::AlignJustify); break;
    }
    // Twips to points; the editor lays out one point per pixel unit.
    f.setLeftMargin(p.leftIndent / 20.0);
    f.setRightMargin(p.rightIndent / 20.0);
    // For example, a firstIndent of 420 twips becomes 21.
    f.setTextIndent(p.firstIndent / 20.0);
    f.setTopMargin(p.spaceBefore / 20.0);
    f.setBottomMargin(p.spaceAfter / 20.0);
    // Zero sets no line height. With lineMultiple the value is in 240ths of a line, so 360 gives
    // 150 percent. Otherwise a positive value is a minimum height and a negative one a fixed
    // height, both in twips: -400 gives a fixed 20.
    if (p.lineSpacing != 0) {
        if (p.lineMultiple)
            f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0)
            f.setLineHeight(p.lineSpacing / 20.0, QTextBlockFormat::MinimumHeight);
        else
            f.setLineHeight(-p.lineSpacing / 20.0, QTextBlockFormat::FixedHeight);
    }
    // The raw twips go along so fromQtBlockFormat returns them unchanged instead of values rounded
    // through points.
    f.setProperty(kParaRaw, QVariantList{p.leftIndent, p.rightIndent, p.firstIndent, p.spaceBefore, p.spaceAfter,
                                         p.lineSpacing, p.lineMultiple});
    return f;
}

ParaFormat fromQtBlockFormat(const QTextBlockFormat& f) {
    ParaFormat p;
    // Right, centre and justify are tested in that order; anything else keeps ParaFormat's default
    // alignment.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight)
        p.alignment = Alignment::Right;
    else if (a & Qt::AlignHCenter)
        p.alignment = Alignment::Centre;
    else if (a & Qt::AlignJustify)
        p.alignment = Alignment::Justify;
    const QVariantList raw = f.property(kParaRaw).toList();
    // When the raw list is present it is used in place of the Qt margins, and it also restores the
    // line spacing.
    if (raw.size() == 7) {
        p.leftIndent = raw[0].toInt();
        p.rightIndent = raw[1].toInt();
        p.firstIndent = raw[2].toInt();
        p.spaceBefore = raw[3].toInt();
        p.spaceAfter = raw[4].toInt();
        p.lineSpacing = raw[5].toInt();
        p.lineMultiple = raw[6].toBool();
        return p;
    }
    // Without the raw list the margins come back from points, so 21 pt gives 420 twips, and line
    // spacing stays at its default.
    p.leftIndent = qRound(f.leftMargin() * 20);
    p.rightIndent = qRound(f.rightMargin() * 20);
    p.firstIndent = qRound(f.textIndent() * 20);
    p.spaceBefore = qRound(f.topMargin() * 20);
    p.spaceAfter = qRound(f.bottomMargin() * 20);
    return p;
}

void insertRichDocument(QTextCursor& cursor, const RichDocument& rich) {
    // One edit block makes the whole insertion a single undo step.
    cursor.beginEditBlock();
    bool first = true;
    for (const Paragraph& para : rich.paragraphs) {
        // The first paragraph's own format is not applied; its text takes the format of the block
        // the cursor is in.
        if (!first) cursor.insertBlock(toQtBlockFormat(para.format));
        insertParagraphContent(cursor, para);
        first = false;
    }
    cursor.endEditBlock();
}

void fillTextDocument(QTextDocument* doc, const RichDocument& rich) {
    // clear() leaves one empty block, which takes the first paragraph's format and content; an
    // empty model leaves just that block. The undo history is cleared at the end, so loading the
    // page cannot be undone.
    doc->clear();
    QTextCursor cursor(doc);
    bool first = true;
    for (const Paragraph& para : rich.paragraphs) {
        if (first)
            cursor.setBlockFormat(toQtBlockFormat(para.format));
        else
            cursor.insertBlock(toQtBlockFormat(para.format));
        insertParagraphContent(cursor, para);
        first = false;
    }
    // A page whose last paragraph ends with a mark has nothing after it;
    // the editor's last block stands for that end.
    doc->clearUndoRedoStacks();
}

RichDocument richDocumentOf(const QTextDocument* doc) {
    RichDocument rich;
    const QFont defaultFont = doc->defaultFont();
    // Every block, the last one included, becomes one paragraph, so a document of n blocks gives n
    // paragraphs.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        Paragraph para;
        para.format = fromQtBlockFormat(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat cf = frag.charFormat();
            // There is one format per fragment, and every inline built from this fragment shares
            // it.
            const CharFormat format = fromQtCharFormat(cf, defaultFont);
            // Only the object character of an image format is the picture;
            // text typed after a picture may carry its format too.
            const std::optional<Picture> picture =
                cf.isImageFormat() ? pictureOf(cf.toImageFormat()) : std::nullopt;
            QString run;
            auto flush = [&] {
                if (run.isEmpty()) return;
                Inline in;
                in.kind = Inline::Kind::Text;
                // toStdString gives UTF-8, matching utf8() on the way in.
                in.text = run.toStdString();
                in.format = format;
                para.inlines.push_back(std::move(in));
                run.clear();
            };
            // For example, a fragment "ab\tc" gives Text "ab", Tab, Text "c".
            for (QChar ch : frag.text()) {
                if (ch == QChar::ObjectReplacementCharacter) {
                    flush();
                    // An object character whose format carries no picture parameters is dropped,
                    // and the text around it is kept.
                    if (!picture) continue;
                    Inline in;
                    in.kind = Inline::Kind::Picture;
                    in.format = format;
                    in.picture = picture;
                    para.inlines.push_back(std::move(in));
                } else if (ch == QLatin1Char('\t') || ch == QChar::LineSeparator) {
                    flush();
                    Inline in;
                    in.kind = ch == QLatin1Char('\t') ? Inline::Kind::Tab : Inline::Kind::LineBreak;
                    in.format = format;
                    para.inlines.push_back(std::move(in));
                } else {
                    run += ch;
                }
            }
            // Emits the text after the last tab, line separator or object character.
            flush();
        }
        rich.paragraphs.push_back(std::move(para));
    }
    return rich;
}

}  // namespace tavlo
