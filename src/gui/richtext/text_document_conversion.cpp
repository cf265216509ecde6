/*
 * Converts between the rich document model and a QTextDocument in both directions. Loading goes
 * through RichDocumentLoader: append turns each run of table-row paragraphs into a QTextTable and
 * every other paragraph into a block, and marks the empty blocks Qt keeps around tables as filler.
 * setPageEnd records on the root frame how the last paragraph ends. Reading back, ModelBuilder
 * turns each block into a paragraph, while richDocumentFromQt and appendTable skip the filler
 * blocks and rebuild rows from the stored row data. Values Qt cannot hold are kept under the
 * private properties below, so they come back exactly when the editor left them alone.
 */
#include "text_document_conversion.h"

#include <QAtomicInt>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariantList>
#include <limits>

#include "font_fallback.h"
#include "picture_image.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

namespace tavlo {
namespace {

// Format properties of ours, clear of Qt's and of other parts of the program.
enum Property : int {
    // The later members count up from this value by one each.
    kCharset = QTextFormat::UserProperty + 0x5200,  // char: RTF \fcharset
    kLineSpacing,                                   // block: QVariantList{lineSpacing, lineMultiple} as read
    kInTable,                                       // block: \intbl
    kCellEnd,                                       // block: ends with \cell outside any row
    kFiller,                                        // block: the empty block Qt keeps before or after a table
    // With the bytes and parameters stored, pictureOf can rebuild the picture as read, including a
    // metafile the editor only shows as a grey box.
    kPictureData,                                   // image: QByteArray
    kPictureParams,                                 // image: QVariantList of the RTF picture parameters
    kRows,     // table: QVariantList per row {cells, gapHalf, left, cellx...}
    kLastEnd,  // root frame: how the last paragraph ends (ParaEnd), -1 = empty page
};

// At 96 dpi, 1440 twips per inch divided by 96 pixels per inch gives 15, so a 300-twip length
// becomes 20 px.
constexpr double kTwipsPerPixel = 15.0;

// Builds the string from the byte count, so no terminator is needed and embedded NUL bytes stay.
QString qtString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// ---- character formats ----

QTextCharFormat qtCharFormat(const CharFormat& c) {
    // Every attribute is set explicitly, so an inserted fragment never takes bold, italic or size
    // from the text around it; the charset rides along for charFormatOf.
    QTextCharFormat f;
    // The charset goes to fontFamiliesFor together with the name; an empty name leaves the family
    // unset.
    if (!c.fontName.empty()) f.setFontFamilies(fontFamiliesFor(qtString(c.fontName), c.charset));
    // Half-points to points: 24 becomes 12 pt.
    f.setFontPointSize(c.sizeHalfPoints / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    // Without a colour the foreground stays unset, which charFormatOf reads back as no colour.
    if (c.colour) f.setForeground(QColor(c.colour->r, c.colour->g, c.colour->b));
    f.setProperty(kCharset, c.charset);
    return f;
}

// Only what the format sets explicitly is read, so a format without a size keeps CharFormat's
// default size.
CharFormat charFormatOf(const QTextCharFormat& f) {
    CharFormat c;
    // The first of the family list is the font name; the single FontFamily property is the
    // fallback.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) {
        c.fontName = families.first().toStdString();
    } else if (f.hasProperty(QTextFormat::FontFamily)) {
        c.fontName = f.stringProperty(QTextFormat::FontFamily).toStdString();
    }
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0) {
        // Points to half-points, clamped to 1..3276: 10.5 pt gives 21.
        c.sizeHalfPoints = std::clamp(qRound(f.fontPointSize() * 2), 1, 3276);
    }
    // DemiBold and every heavier weight count as bold.
    c.bold = f.fontWeight() >= QFont::DemiBold;
    c.italic = f.fontItalic();
    c.underline = f.fontUnderline();
    c.strike = f.fontStrikeOut();
    // A NoBrush foreground counts as no colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        const QColor col = f.foreground().color();
        c.colour = Rgb{uint8_t(col.red()), uint8_t(col.green()), uint8_t(col.blue())};
    }
    // A stored charset is used as is, whatever font name the format holds now.
    if (f.hasProperty(kCharset)) {
        c.charset = f.intProperty(kCharset);
    } else if (!c.fontName.empty()) {
        // A font the user picked: Chinese names are GBK fonts, others Western.
        const bool ascii = std::all_of(c.fontName.begin(), c.fontName.end(),
                                       [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        // Any byte of 0x80 or above in the UTF-8 name picks 134, otherwise 0.
        c.charset = ascii ? 0 : 134;
    }
    return c;
}

// ---- paragraph formats ----

QTextBlockFormat qtBlockFormat(const ParaFormat& p) {
    // Alignment maps one to one, and lengths divide by 15: a 720-twip indent becomes a 48 px
    // margin.
    QTextBlockFormat f;
    switch (p.alignment) {
        case Alignment::Left:
            f.setAlignment(Qt::AlignLeft);
            break;
        case Alignment::Right:
            f.setAlignment(Qt::AlignRight);
            break;
        case Alignment::Centre:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case Alignment::Justify:
            f.setAlignment(Qt::AlignJustify);
            break;
    }
    f.setLeftMargin(p.leftIndent / kTwipsPerPixel);
    f.setRightMargin(p.rightIndent / kTwipsPerPixel);
    f.setTextIndent(p.firstIndent / kTwipsPerPixel);
    f.setTopMargin(p.spaceBefore / kTwipsPerPixel);
    f.setBottomMargin(p.spaceAfter / kTwipsPerPixel);
    // Zero spacing sets nothing and stores no kLineSpacing, so Qt's single spacing applies.
    if (p.lineSpacing != 0) {
        if (p.lineMultiple) {
            // Multiple spacing is in 240ths of a line: 360 gives 150 percent. The sign is dropped
            // here, so -360 also gives 150 percent.
            f.setLineHeight(std::abs(p.lineSpacing) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        } else if (p.lineSpacing > 0) {
            // Positive spacing is an at-least height and negative spacing an exact one: -300 gives
            // a fixed 20 px.
            f.setLineHeight(p.lineSpacing / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
        } else {
            f.setLineHeight(-p.lineSpacing / kTwipsPerPixel, QTextBlockFormat::FixedHeight);
        }
        f.setProperty(kLineSpacing, QVariantList{p.lineSpacing, p.lineMultiple});
    }
    // The property is set only when true, so ordinary blocks carry no extra property.
    if (p.inTable) f.setProperty(kInTable, true);
    return f;
}

// Rounds to the nearest twip; pixels made from twips / 15 give back the same integer twips.
int twipsOf(double pixels) {
    return qRound(pixels * kTwipsPerPixel);
}

ParaFormat paraFormatOf(const QTextBlockFormat& f) {
    ParaFormat p;
    // Only the horizontal bits are read; Left stays when none of right, centre or justify is set.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) {
        p.alignment = Alignment::Right;
    } else if (a & Qt::AlignHCenter) {
        p.alignment = Alignment::Centre;
    } else if (a & Qt::AlignJustify) {
        p.alignment = Alignment::Justify;
    }
    p.leftIndent = twipsOf(f.leftMargin());
    p.rightIndent = twipsOf(f.rightMargin());
    p.firstIndent = twipsOf(f.textIndent());
    p.spaceBefore = twipsOf(f.topMargin());
    p.spaceAfter = twipsOf(f.bottomMargin());
    // Single spacing, Qt's default type, leaves lineSpacing at zero.
    switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // The inverse of the proportional case: 150 percent gives 360.
            p.lineSpacing = qRound(f.lineHeight() * 240.0 / 100.0);
            p.lineMultiple = true;
            break;
        case QTextBlockFormat::MinimumHeight:
            p.lineSpacing = twipsOf(f.lineHeight());
            break;
        case QTextBlockFormat::FixedHeight:
            p.lineSpacing = -twipsOf(f.lineHeight());
            break;
        default:
            break;
    }
    // The value as read, unless the editor changed the spacing since.
    const QVariantList raw = f.property(kLineSpacing).toList();
    // The stored value is used only if converting it again gives the same height type and height,
    // so spacing the editor changed wins. This also brings back a negative multiple such as -360,
    // which qtBlockFormat wrote as 150 percent.
    if (raw.size() == 2) {
        ParaFormat stored;
        stored.lineSpacing = raw[0].toInt();
        stored.lineMultiple = raw[1].toBool();
        const QTextBlockFormat again = qtBlockFormat(stored);
        if (again.lineHeightType() == f.lineHeightType() &&
            qFuzzyCompare(again.lineHeight(), f.lineHeight())) {
            p.lineSpacing = stored.lineSpacing;
            p.lineMultiple = stored.lineMultiple;
        }
    }
    p.inTable = f.boolProperty(kInTable);
    return p;
}

// ---- pictures ----

QAtomicInt g_pictureCounter;

// Each picture gets its own resource name from a process-wide atomic counter, so two pictures do
// not share one image. The editor shows the decoded image, while the original bytes and all
// parameters travel as properties so pictureOf can write the picture back unchanged.
void insertPicture(QTextCursor& cursor, const Picture& p, const CharFormat& format) {
    const QImage image = imageOfPicture(p);
    const QUrl name(QStringLiteral("tavlo-picture:%1").arg(g_pictureCounter.fetchAndAddRelaxed(1)));
    cursor.document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat f;
    // Merging the character format keeps font and charset on the picture's object character, where
    // charFormatOf reads them back.
    f.merge(qtCharFormat(format));
    f.setName(name.toString());
    // The width and height are pixels at 96 dpi, taken from displaySizeOf.
    const QSizeF size = displaySizeOf(p, image);
    f.setWidth(size.width());
    f.setHeight(size.height());
    f.setProperty(kPictureData, QByteArray(reinterpret_cast<const char*>(p.data.data()),
                                           static_cast<qsizetype>(p.data.size())));
    // Eleven values in a fixed order; pictureOf reads them back by position and accepts only a
    // list of exactly this length.
    f.setProperty(kPictureParams, QVariantList{int(p.format), p.formatParam, p.picW, p.picH, p.goalW, p.goalH,
                                               p.scaleX, p.scaleY, p.bitsPixel, p.planes, p.widthBytes});
    cursor.insertImage(f);
}

std::optional<Picture> pictureOf(const QTextImageFormat& f, const QTextDocument* doc) {
    const QVariantList v = f.property(kPictureParams).toList();
    if (v.size() == 11) {
        Picture p;
        // Clamped so any stored number maps to a declared PictureFormat.
        p.format = static_cast<PictureFormat>(std::clamp(v[0].toInt(), 0, int(PictureFormat::Other)));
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
    // A picture put in by the editor: stored as a bitmap rich-edit loads.
    const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
    QImage image = resource.value<QImage>();
    if (image.isNull()) image = QImage(f.name());
    if (image.isNull()) return std::nullopt;
    // The shown width and height become the display size of the new bitmap picture.
    return dibPictureOf(image, QSizeF(f.width(), f.height()));
}

// ---- model to document ----

void insertInlines(QTextCursor& cursor, const Paragraph& para) {
    // Each inline goes in with its own character format. Tabs and line breaks become a tab and
    // U+2028, which paragraphOf splits out again; a picture inline without a picture inserts
    // nothing.
    for (const Inline& in : para.inlines) {
        switch (in.kind) {
            case Inline::Kind::Text:
                cursor.insertText(qtString(in.text), qtCharFormat(in.format));
                break;
            case Inline::Kind::Tab:
                cursor.insertText(QStringLiteral("\t"), qtCharFormat(in.format));
                break;
            case Inline::Kind::LineBreak:
                cursor.insertText(QString(QChar::LineSeparator), qtCharFormat(in.format));
                break;
            case Inline::Kind::Picture:
                if (in.picture) insertPicture(cursor, *in.picture, in.format);
                break;
        }
    }
}

// A table row of the model: paragraphs first..last, the last one carrying
// the row end, split into cells.
struct RowSpan {
    // Both indices are inclusive, and each cell is an inclusive paragraph range.
    size_t first = 0, last = 0;
    std::vector<std::pair<size_t, size_t>> cells;  // paragraph ranges
};

// The row starting at paragraph i, if paragraphs i.. form one: paragraphs
// inside cells end with \par and are in the table; the row ends with the
// \cell that took the \row.
std::optional<RowSpan> rowAt(const std::vector<Paragraph>& ps, size_t i) {
    // A Cell paragraph closes a cell, and one that also has rowEnd closes the row. Any other
    // paragraph that is not an in-table \par, or reaching the end without a rowEnd, means no row
    // starts at i. Example: an in-table \par, then a Cell, then a Cell with rowEnd give cells [i,
    // i+1] and [i+2, i+2].
    RowSpan row;
    row.first = i;
    size_t cellStart = i;
    for (size_t j = i; j < ps.size(); ++j) {
        const Paragraph& p = ps[j];
        if (p.end == ParaEnd::Cell) {
            row.cells.emplace_back(cellStart, j);
            cellStart = j + 1;
            if (p.rowEnd) {
                row.last = j;
                return row;
            }
        } else if (!(p.end == ParaEnd::Paragraph && p.format.inTable)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Layout: cell count, gapHalf, left, then each \cellx edge. appendTable reads this order back and
// needs at least three entries; last must carry a rowEnd, as rowAt ensures.
QVariantList rowData(const Paragraph& last, size_t cells) {
    QVariantList v{int(cells), last.rowEnd->gapHalf, last.rowEnd->left};
    for (int x : last.rowEnd->cellRightEdges) v << x;
    return v;
}

// The column count is that of the widest row; shorter rows leave their trailing cells empty, and
// appendTable skips those through the stored cell count.
void insertTable(QTextCursor& cursor, const std::vector<Paragraph>& ps, const std::vector<RowSpan>& rows) {
    size_t columns = 1;
    for (const auto& r : rows) columns = std::max(columns, r.cells.size());
    QTextTableFormat tf;
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderCollapse(true);
    QVariantList rowList;
    for (const auto& r : rows) rowList << QVariant(rowData(ps[r.last], r.cells.size()));
    tf.setProperty(kRows, rowList);
    // Column widths from the first row's \cellx edges.
    const TableRow& first = *ps[rows.front().last].rowEnd;
    if (first.cellRightEdges.size() == columns) {
        QList<QTextLength> widths;
        int left = first.left;
        for (int edge : first.cellRightEdges) {
            widths << QTextLength(QTextLength::FixedLength, std::max(8.0, (edge - left) / kTwipsPerPixel));
            left = edge;
        }
        tf.setColumnWidthConstraints(widths);
    }
    // Each new cell holds one empty block: a cell's first paragraph takes over that block's
    // format, and each later one adds a block.
    QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), static_cast<int>(columns), tf);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].cells.size(); ++c) {
            QTextCursor cc = table->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
            const auto [from, to] = rows[r].cells[c];
            for (size_t k = from; k <= to; ++k) {
                if (k == from) {
                    cc.setBlockFormat(qtBlockFormat(ps[k].format));
                } else {
                    cc.insertBlock(qtBlockFormat(ps[k].format));
                }
                insertInlines(cc, ps[k]);
            }
        }
    }
    // Moves past the table into the block Qt keeps after it, which append then marks as filler.
    cursor.movePosition(QTextCursor::End);
}

// ---- document to model ----

class ModelBuilder {
public:
    // The document is kept only to look up pictures the editor put in as resources.
    explicit ModelBuilder(const QTextDocument* doc) : m_doc(doc) {}

    // Within each fragment, tabs, line separators and the object characters of an image format
    // split the text into separate inlines; the text between them goes through appendText with the
    // fragment's format.
    Paragraph paragraphOf(const QTextBlock& block) {
        Paragraph para;
        para.format = paraFormatOf(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat cf = frag.charFormat();
            const CharFormat format = charFormatOf(cf);
            // Only the object characters of an image format are the picture:
            // text typed or set right after a picture takes its format too.
            const std::optional<Picture> picture =
                cf.isImageFormat() ? pictureOf(cf.toImageFormat(), m_doc) : std::nullopt;
            const QString text = frag.text();
            qsizetype start = 0;
            // flush emits the text from start up to end, if any; start then moves past each
            // special character.
            auto flush = [&](qsizetype end) {
                if (end > start) appendText(para, text.mid(start, end - start).toStdString(), format);
            };
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar ch = text[i];
                const bool object = ch == QChar::ObjectReplacementCharacter && cf.isImageFormat();
                if (!object && ch != QLatin1Char('\t') && ch != QChar::LineSeparator) continue;
                flush(i);
                start = i + 1;
                // An object character whose picture cannot be rebuilt is dropped, neither as text
                // nor as a picture.
                if (object && !picture) continue;
                Inline in;
                in.kind = object                    ? Inline::Kind::Picture
                          : ch == QLatin1Char('\t') ? Inline::Kind::Tab
                                                    : Inline::Kind::LineBreak;
                in.format = format;
                if (object) in.picture = picture;
                para.inlines.push_back(std::move(in));
            }
            flush(text.size());
        }
        return para;
    }

private:
    // Joins text to the previous inline when that one is text with an equal format, so a run split
    // into fragments, or split around a dropped object, comes back as one inline.
    static void appendText(Paragraph& para, std::string utf8, const CharFormat& format) {
        auto& ins = para.inlines;
        if (!ins.empty() && ins.back().kind == Inline::Kind::Text && ins.back().format == format) {
            ins.back().text += utf8;
            return;
        }
        Inline in;
        in.text = std::move(utf8);
        in.format = format;
        ins.push_back(std::move(in));
    }

    const QTextDocument* m_doc;
};

// Each row becomes the paragraphs of its cells: each is in the table and ends with \par, except a
// cell's last, which ends with \cell. The row's last paragraph then carries the TableRow. A row
// without stored data uses all columns and a default TableRow.
void appendTable(RichDocument& rich, ModelBuilder& builder, QTextTable* table) {
    const QVariantList rowList = table->format().property(kRows).toList();
    for (int r = 0; r < table->rows(); ++r) {
        const QVariantList data = r < rowList.size() ? rowList[r].toList() : QVariantList{};
        int cells = table->columns();
        TableRow row;
        if (data.size() >= 3) {
            // The stored count is clamped to 1..columns, so a table the editor narrowed still
            // gives valid cell indices.
            cells = std::clamp(data[0].toInt(), 1, table->columns());
            row.gapHalf = data[1].toInt();
            row.left = data[2].toInt();
            for (qsizetype k = 3; k < data.size(); ++k) row.cellRightEdges.push_back(data[k].toInt());
        }
        for (int c = 0; c < cells; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A spanned cell reports its top-left position, so only that position adds paragraphs.
            if (cell.row() != r || cell.column() != c) continue;  // merged away by the editor
            const size_t before = rich.paragraphs.size();
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                const QTextBlock block = it.currentBlock();
                if (!block.isValid()) continue;  // a nested frame: its blocks come through the iterator
                Paragraph p = builder.paragraphOf(block);
                p.format.inTable = true;
                p.end = ParaEnd::Paragraph;
                rich.paragraphs.push_back(std::move(p));
            }
            // An empty cell still needs one paragraph to carry its \cell.
            if (rich.paragraphs.size() == before) {
                Paragraph empty;
                empty.format.inTable = true;
                rich.paragraphs.push_back(std::move(empty));
            }
            rich.paragraphs.back().end = ParaEnd::Cell;
        }
        // rowEnd goes on the last \cell paragraph, which is what rowAt looks for when the model is
        // loaded again.
        rich.paragraphs.back().rowEnd = row;
    }
}

}  // namespace

// Remembers whether undo was on, so finish or the destructor can restore it; after clear, the
// cursor starts in the document's one empty block.
RichDocumentLoader::RichDocumentLoader(QTextDocument* doc) : m_doc(doc), m_undo(doc->isUndoRedoEnabled()) {
    doc->setUndoRedoEnabled(false);  // loading is not an edit, and undo records cost time
    doc->clear();
    m_cursor = QTextCursor(doc);
}

// m_doc is a QPointer, so a document deleted in the meantime is not touched.
RichDocumentLoader::~RichDocumentLoader() {
    // Left unfinished (another page came): the document edits as before.
    if (m_doc && !m_finished) m_doc->setUndoRedoEnabled(m_undo);
}

// Everything goes in within one edit block. The character budget is checked before each paragraph
// or table, so the last one taken may overshoot it.
size_t RichDocumentLoader::append(const RichDocument& rich, size_t from, size_t to, size_t characters) {
    const auto& ps = rich.paragraphs;
    to = std::min(to, ps.size());
    size_t taken = 0;
    size_t i = from;
    m_cursor.beginEditBlock();
    while (i < to && taken < characters) {
        // A run of consecutive rows becomes one table, even where it reaches past `to`.
        if (auto row = rowAt(ps, i)) {
            std::vector<RowSpan> rows{*row};
            size_t next = row->last + 1;
            while (next < ps.size()) {
                auto more = rowAt(ps, next);
                if (!more) break;
                rows.push_back(*more);
                next = more->last + 1;
            }
            // The document's first block stays empty before the table and is marked filler, so
            // richDocumentFromQt drops it.
            if (m_firstBlock) {
                // Qt keeps a block before a table at the start of a document.
                QTextBlockFormat filler;
                filler.setProperty(kFiller, true);
                m_cursor.setBlockFormat(filler);
            }
            insertTable(m_cursor, ps, rows);
            // The block after the table is marked filler; the next paragraph reuses it through
            // m_afterTable instead of adding a block.
            QTextBlockFormat filler;
            filler.setProperty(kFiller, true);
            m_cursor.setBlockFormat(filler);
            m_firstBlock = false;
            m_afterTable = true;
            for (size_t k = i; k < next; ++k)
                for (const Inline& in : ps[k].inlines) taken += in.text.size() + 1;
            i = next;
            continue;
        }
        QTextBlockFormat bf = qtBlockFormat(ps[i].format);
        if (ps[i].end == ParaEnd::Cell) bf.setProperty(kCellEnd, true);
        // The first paragraph, and the one right after a table, fill an existing empty block;
        // every other paragraph adds a block, so no stray empty paragraph appears.
        if (m_firstBlock || m_afterTable) {
            m_cursor.setBlockFormat(bf);
        } else {
            m_cursor.insertBlock(bf);
        }
        insertInlines(m_cursor, ps[i]);
        // Counts each inline's text bytes plus one, then one more for the paragraph end: a
        // paragraph with one inline "ab" counts 4.
        for (const Inline& in : ps[i].inlines) taken += in.text.size() + 1;
        ++taken;
        m_firstBlock = false;
        m_afterTable = false;
        ++i;
    }
    m_cursor.endEditBlock();
    // Loaded content does not count as a modification.
    m_doc->setModified(false);
    // The next call starts here; it reaches `to`, or more after a table, once the range is done.
    return i;
}

void RichDocumentLoader::setPageEnd(const RichDocument& rich) {
    const auto& ps = rich.paragraphs;
    // -1 for a page with no paragraphs, otherwise the last paragraph's ParaEnd as an int.
    const int end = ps.empty() ? -1 : int(ps.back().end);
    QTextFrameFormat root = m_doc->rootFrame()->frameFormat();
    // A new frame format lays the whole document out again: only when it changes.
    if (root.hasProperty(kLastEnd) && root.intProperty(kLastEnd) == end) return;
    root.setProperty(kLastEnd, end);
    m_doc->rootFrame()->setFrameFormat(root);
}

// m_finished stops the destructor from restoring undo a second time.
void RichDocumentLoader::finish(const RichDocument& rich) {
    setPageEnd(rich);
    m_doc->setUndoRedoEnabled(m_undo);
    m_doc->setModified(false);
    m_finished = true;
}

void loadRichDocument(QTextDocument* doc, const RichDocument& rich) {
    RichDocumentLoader loader(doc);
    // Set while the document is empty: set last, it lays the page out again.
    loader.setPageEnd(rich);
    // With no character limit, the whole model goes in one call.
    loader.append(rich, 0, rich.paragraphs.size(), std::numeric_limits<size_t>::max());
    loader.finish(rich);
}

// Top-level blocks and tables are collected first, so each block can look at its neighbours when
// deciding whether it is a filler.
RichDocument richDocumentFromQt(const QTextDocument* doc) {
    RichDocument rich;
    ModelBuilder builder(doc);
    const QTextFrame* root = doc->rootFrame();
    // A document without the mark counts as ending with \par.
    const int lastEnd = root->frameFormat().hasProperty(kLastEnd) ? root->frameFormat().intProperty(kLastEnd)
                                                                  : int(ParaEnd::Paragraph);
    // Walk the top level: blocks and tables.
    struct Item {
        QTextBlock block;
        QTextTable* table = nullptr;
    };
    std::vector<Item> items;
    for (auto it = root->begin(); !it.atEnd(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            items.push_back({QTextBlock(), table});
        } else if (it.currentBlock().isValid()) {
            items.push_back({it.currentBlock(), nullptr});
        }
    }
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].table) {
            appendTable(rich, builder, items[k].table);
            continue;
        }
        const QTextBlock& block = items[k].block;
        // A filler is dropped only while empty, and only as the first item before a table or the
        // last item after one; a filler the user typed into stays a paragraph.
        const bool emptyFiller = block.length() <= 1 && block.blockFormat().boolProperty(kFiller);
        const bool nextIsTable = k + 1 < items.size() && items[k + 1].table;
        const bool prevIsTable = k > 0 && items[k - 1].table;
        if (emptyFiller && ((k == 0 && nextIsTable) || (k + 1 == items.size() && prevIsTable))) continue;
        // A page stored as empty (-1) that still holds only an empty last block gives no
        // paragraphs rather than one empty paragraph.
        if (k + 1 == items.size() && lastEnd == -1 && block.length() <= 1 && rich.paragraphs.empty())
            continue;
        Paragraph p = builder.paragraphOf(block);
        p.end = block.blockFormat().boolProperty(kCellEnd) ? ParaEnd::Cell : ParaEnd::Paragraph;
        // Only the last paragraph can end without a mark, as recorded by setPageEnd.
        if (k + 1 == items.size() && (lastEnd == int(ParaEnd::None))) p.end = ParaEnd::None;
        rich.paragraphs.push_back(std::move(p));
    }
    return rich;
}

void loadRtf(QTextDocument* doc, std::string_view rtf) {
    // The whole RTF is parsed first and then loaded in one pass.
    loadRichDocument(doc, parseRtf(rtf));
}

// New blocks take each paragraph's format, while the first paragraph keeps the cursor block's
// format. Tables are not rebuilt: their paragraphs go in as plain blocks.
void insertRichDocument(QTextCursor& cursor, const RichDocument& rich) {
    cursor.beginEditBlock();
    bool first = true;
    for (const Paragraph& para : rich.paragraphs) {
        if (!first) cursor.insertBlock(qtBlockFormat(para.format));
        insertInlines(cursor, para);
        first = false;
    }
    // When the model ends with a picture, the cursor gets the plain character format, so typed
    // text does not take the image format.
    if (!rich.paragraphs.empty() && !rich.paragraphs.back().inlines.empty()) {
        const Inline& last = rich.paragraphs.back().inlines.back();
        if (last.kind == Inline::Kind::Picture) cursor.setCharFormat(qtCharFormat(last.format));
    }
    cursor.endEditBlock();
}

ParaFormat paraFormatOfBlock(const QTextBlockFormat& format) {
    return paraFormatOf(format);
}

void setParaFormat(QTextCursor& cursor, const ParaFormat& format) {
    const QTextBlockFormat old = cursor.blockFormat();
    QTextBlockFormat f = qtBlockFormat(format);
    // kCellEnd and kFiller are copied only if the old format has them; kInTable follows the new
    // values.
    for (int property : {int(kCellEnd), int(kFiller)}) {
        if (old.hasProperty(property)) f.setProperty(property, old.property(property));
    }
    cursor.setBlockFormat(f);
}

std::string rtfOf(const QTextDocument* doc) {
    // The RTF goes through the model, so it holds what richDocumentFromQt reads, including stored
    // picture bytes and row data.
    return writeRtf(richDocumentFromQt(doc));
}

}  // namespace tavlo
