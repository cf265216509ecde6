#pragma once
// The rich document model of a text page. Text is held as UTF-8 so that every
// character an RTF file can name survives; the RTF writer turns it back into
// GBK bytes (and \uN for what GBK cannot hold). Lengths are twips (1/1440 in)
// unless a name says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace tavlo {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct CharFormat {
    std::string fontName;       // UTF-8; empty = the document default
    int charset = 134;          // RTF \fcharset of the font
    int sizeHalfPoints = 24;    // \fs
    std::optional<Rgb> colour;  // nullopt = automatic (colour table entry 0)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const CharFormat&) const = default;
};

enum class Alignment : uint8_t { Left, Right, Centre, Justify };

struct ParaFormat {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;  // relative to leftIndent, negative for a hanging indent
    int spaceBefore = 0;
    int spaceAfter = 0;
    // \sl: 0 = automatic; with lineMultiple it is 240ths of a line, otherwise
    // twips (negative = exactly, positive = at least).
    int lineSpacing = 0;
    bool lineMultiple = false;
    bool inTable = false;
    bool operator==(const ParaFormat&) const = default;
};

enum class PictureFormat : uint8_t { Dib, Wbitmap, Png, Jpeg, Emf, Wmf, Other };

struct Picture {
    PictureFormat format = PictureFormat::Dib;
    Bytes data;                // the picture's bytes as stored in the RTF
    int formatParam = 0;       // \dibitmapN, \wbitmapN, \wmetafileN mapping mode
    int picW = 0, picH = 0;    // \picw \pich (pixels for bitmaps, 0.01 mm for metafiles)
    int goalW = 0, goalH = 0;  // \picwgoal \pichgoal (twips)
    int scaleX = 100, scaleY = 100;
    int bitsPixel = 0, planes = 0, widthBytes = 0;  // \wbitmap details
    // Decoded size in pixels (from the picture's own header), 0 when unknown.
    int pixelWidth = 0, pixelHeight = 0;
    bool operator==(const Picture&) const = default;
};

struct Inline {
    enum class Kind : uint8_t { Text, Tab, LineBreak, Picture };
    Kind kind = Kind::Text;
    std::string text;  // UTF-8, Kind::Text only
    CharFormat format;
    std::optional<Picture> picture;
    bool operator==(const Inline&) const = default;
};

// How a paragraph ends: \par, \cell (a table cell), or not at all (the last
// paragraph of a page that does not end with a mark).
enum class ParaEnd : uint8_t { Paragraph, Cell, None };

struct TableRow {
    std::vector<int> cellRightEdges;  // \cellx
    int gapHalf = 0;                  // \trgaph
    int left = 0;                     // \trleft
    bool operator==(const TableRow&) const = default;
};

struct Paragraph {
    ParaFormat format;
    std::vector<Inline> inlines;
    ParaEnd end = ParaEnd::Paragraph;
    // Set on the paragraph holding the last cell of a table row (\row).
    std::optional<TableRow> rowEnd;
    bool operator==(const Paragraph&) const = default;
};

struct RichDocument {
    std::vector<Paragraph> paragraphs;
    bool operator==(const RichDocument&) const = default;

    // Appends text with a format, merging with the previous text inline when
    // the formats match.
    void appendText(std::string_view utf8, const CharFormat& format);
    // Plain text as UTF-8 with \n line ends; for a page read from RTF the
    // same text rtfPlainTextUtf8 gives.
    std::string plainText() const;
};

}  // namespace tavlo
