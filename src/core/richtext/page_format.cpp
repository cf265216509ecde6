/*
 * Converts paragraph formatting between the document's twips and the point-based values the author
 * edits, and between those values and the paragraph dialog's fields. It also reads and writes the
 * 396-byte default page format block, and turns that format into the character and paragraph
 * formats that plainTextPageFromUtf8 and applyDefaultFormat put on every paragraph and run. The
 * rest prepares an inserted bitmap as RTF and toggles the word-wrap flag.
 */
#include "richtext/page_format.h"

#include <algorithm>
#include <cstring>

#include "common/gbk.h"
#include "richtext/code_page.h"
#include "richtext/rtf_writer.h"

namespace tavlo {
namespace {
constexpr int kTwipsPerUnit = 20;
// 31680 / 20 * 4 = 6336 units, so a clamped value times kTwipsPerUnit stays within ±126720 twips.
constexpr int kMaxUnits = 31680 / kTwipsPerUnit * 4;
// Takes int64_t so that a sum of two int32 values, or the negation of one, is clamped before it
// can overflow.
int32_t clampUnits(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxUnits, kMaxUnits));
}
// Rounds half away from zero on both sides: 30 / 20 gives 2 and -30 / 20 gives -2, where plain
// division would give 1 and -1.
int roundDiv(int v, int d) {
    return v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d);
}
}  // namespace

ParagraphValues paragraphValuesOf(const ParaFormat& f) {
    ParagraphValues v;
    // The unit value is where the first line starts, which is \li + \fi: leftIndent 400 and
    // firstIndent -200 twips give 10, and firstIndent gives 10.
    v.leftIndent = roundDiv(f.leftIndent + f.firstIndent, kTwipsPerUnit);
    v.firstIndent = roundDiv(-f.firstIndent, kTwipsPerUnit);
    v.rightIndent = roundDiv(f.rightIndent, kTwipsPerUnit);
    v.spaceBefore = roundDiv(f.spaceBefore, kTwipsPerUnit);
    v.spaceAfter = roundDiv(f.spaceAfter, kTwipsPerUnit);
    if (f.lineSpacing == 0) {
        v.lineSpacing = 0;
    } else if (f.lineMultiple && f.lineSpacing == 240) {
        v.lineSpacing = 1;
    } else if (f.lineMultiple && f.lineSpacing == 480) {
        v.lineSpacing = 2;
    } else if (f.lineMultiple) {
        // Other multiples have no unit of their own: nearest whole lines.
        v.lineSpacing = std::max(1, roundDiv(f.lineSpacing, 240));
    } else {
        // Exact and at-least spacings both lose their sign, and the floor of 3 keeps a small
        // spacing from reading back as single or double: -40 twips gives 2, then 3.
        v.lineSpacing = std::max(3, roundDiv(std::abs(f.lineSpacing), kTwipsPerUnit));
    }
    return v;
}

// The inverse of paragraphValuesOf, with every value clamped to ±6336 units first: leftIndent 10
// and firstIndent 10 give firstIndent -200 and leftIndent 400 twips.
void applyParagraphValues(ParaFormat& f, const ParagraphValues& v) {
    f.firstIndent = clampUnits(-int64_t{v.firstIndent}) * kTwipsPerUnit;
    f.leftIndent = clampUnits(int64_t{v.leftIndent} + v.firstIndent) * kTwipsPerUnit;
    f.rightIndent = clampUnits(v.rightIndent) * kTwipsPerUnit;
    f.spaceBefore = clampUnits(v.spaceBefore) * kTwipsPerUnit;
    f.spaceAfter = clampUnits(v.spaceAfter) * kTwipsPerUnit;
    if (v.lineSpacing <= 0) {
        f.lineSpacing = 0;
        f.lineMultiple = false;
    } else if (v.lineSpacing <= 2) {
        f.lineSpacing = 240 * v.lineSpacing;
        f.lineMultiple = true;
    } else {
        // Written as a positive value, so an exact spacing read by paragraphValuesOf comes back as
        // an at-least spacing.
        f.lineSpacing = clampUnits(v.lineSpacing) * kTwipsPerUnit;
        f.lineMultiple = false;
    }
}

// Example: values leftIndent 10 and firstIndent 10 give the fields firstLine -10 and left 20, the
// \fi and \li in units.
ParagraphDialogFields dialogFieldsOf(const ParagraphValues& v) {
    return {-v.firstIndent, v.leftIndent + v.firstIndent, v.rightIndent, v.spaceBefore, v.spaceAfter,
            v.lineSpacing};
}

// Undoes dialogFieldsOf: firstLine -10 and left 20 give firstIndent 10 and leftIndent 10.
ParagraphValues valuesOfDialogFields(const ParagraphDialogFields& f) {
    ParagraphValues v;
    v.firstIndent = -f.firstLine;
    v.leftIndent = f.firstLine + f.left;
    v.rightIndent = f.right;
    v.spaceBefore = f.before;
    v.spaceAfter = f.after;
    v.lineSpacing = f.lineSpacing;
    return v;
}

DefaultPageFormat readDefaultPageFormat(ByteView b) {
    DefaultPageFormat f;
    // The size check comes first because the mark and every field read below lie inside the first
    // 92 bytes; a block without the mark keeps all the defaults.
    if (b.size() < kDefaultPageFormatSize || std::memcmp(&b[88], "TVPF", 4) != 0) return f;
    const size_t len = b[0];
    // A length byte of 0 or over 50 keeps the default font name.
    if (len >= 1 && len <= 50) f.fontName = gbkTruncate(asChars(b.subspan(1, len)), 50);
    const int32_t size = readI32(&b[52]);
    // A size outside 1..1638 keeps 10 points.
    if (size >= 1 && size <= 1638) f.fontSize = size;
    const uint32_t c = readU32(&b[56]);
    // The low byte is red: 0x00FF0000 reads as blue.
    f.colour = Rgb{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
    const uint8_t style = b[60];
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.strike = style & 8;
    int32_t* values[] = {&f.paragraph.leftIndent,  &f.paragraph.firstIndent, &f.paragraph.rightIndent,
                         &f.paragraph.spaceBefore, &f.paragraph.spaceAfter,  &f.paragraph.lineSpacing};
    // Each value is clamped on reading so later multiplication by kTwipsPerUnit cannot overflow.
    for (int i = 0; i < 6; ++i) *values[i] = clampUnits(readI32(&b[64 + 4 * i]));
    return f;
}

Bytes writeDefaultPageFormat(const DefaultPageFormat& f) {
    Bytes b(kDefaultPageFormatSize, 0);
    // The name is cut to 50 bytes so that it fits after the length byte, before the size at offset
    // 52.
    const std::string name = gbkTruncate(f.fontName, 50);
    b[0] = static_cast<uint8_t>(name.size());
    std::memcpy(&b[1], name.data(), name.size());
    writeI32(&b[52], std::clamp(f.fontSize, 1, 1638));
    writeI32(&b[56], static_cast<int32_t>(f.colour.r | (f.colour.g << 8) | (f.colour.b << 16)));
    b[60] = static_cast<uint8_t>((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) |
                                 (f.strike ? 8 : 0));
    const int32_t values[] = {f.paragraph.leftIndent,  f.paragraph.firstIndent, f.paragraph.rightIndent,
                              f.paragraph.spaceBefore, f.paragraph.spaceAfter,  f.paragraph.lineSpacing};
    // The paragraph values are written unclamped; readDefaultPageFormat clamps them.
    for (int i = 0; i < 6; ++i) writeI32(&b[64 + 4 * i], values[i]);
    // Without this mark readDefaultPageFormat ignores the whole block.
    std::memcpy(&b[88], "TVPF", 4);
    return b;
}

CharFormat charFormatOf(const DefaultPageFormat& f) {
    CharFormat c;
    // The block holds GBK, while CharFormat holds UTF-8.
    c.fontName = gbkToUtf8(f.fontName);
    c.charset = 134;
    // Points to half points: 10 points gives 20.
    c.sizeHalfPoints = std::clamp(f.fontSize, 1, 1638) * 2;
    // Black stays nullopt, the automatic colour.
    if (f.colour != Rgb{0, 0, 0}) c.colour = f.colour;
    c.bold = f.bold;
    c.italic = f.italic;
    c.underline = f.underline;
    c.strike = f.strike;
    return c;
}

// Only the six values are set; alignment and table state keep the ParaFormat defaults.
ParaFormat paraFormatOf(const DefaultPageFormat& f) {
    ParaFormat p;
    applyParagraphValues(p, f.paragraph);
    return p;
}

RichDocument plainTextPage(std::string_view gbk, const DefaultPageFormat& format) {
    return plainTextPageFromUtf8(gbkToUtf8(gbk), format);
}

// Example: "a\r\nb" gives "a" ended by Paragraph and "b" ended by None; "a\n" gives only "a", and
// "" gives no paragraphs at all.
RichDocument plainTextPageFromUtf8(std::string_view utf8, const DefaultPageFormat& format) {
    RichDocument doc;
    const CharFormat chr = charFormatOf(format);
    const ParaFormat para = paraFormatOf(format);
    size_t pos = 0;
    // Uses <= so that the text after the last line break, which may be empty, is still visited.
    while (pos <= utf8.size()) {
        size_t nl = utf8.find_first_of("\r\n", pos);
        Paragraph p;
        p.format = para;
        std::string_view line(utf8.data() + pos, (nl == std::string::npos ? utf8.size() : nl) - pos);
        // Tabs stay tabs.
        size_t a = 0;
        // "x\ty" gives Text x, Tab, Text y, and "\t\t" gives two Tabs, because empty parts are
        // skipped.
        while (a <= line.size()) {
            size_t t = line.find('\t', a);
            std::string_view part = line.substr(a, (t == std::string_view::npos ? line.size() : t) - a);
            if (!part.empty()) {
                Inline in;
                in.text = std::string(part);
                in.format = chr;
                p.inlines.push_back(std::move(in));
            }
            if (t == std::string_view::npos) break;
            Inline tab;
            tab.kind = Inline::Kind::Tab;
            tab.format = chr;
            p.inlines.push_back(std::move(tab));
            a = t + 1;
        }
        if (nl == std::string::npos) {
            p.end = ParaEnd::None;
            // A trailing empty line is dropped, so text ending with a line break ends with a
            // Paragraph end.
            if (!p.inlines.empty()) doc.paragraphs.push_back(std::move(p));
            break;
        }
        p.end = ParaEnd::Paragraph;
        doc.paragraphs.push_back(std::move(p));
        // CR LF counts as one break, and a lone CR or LF as one each: "a\r\r\nb" gives "a", an
        // empty paragraph and "b".
        pos = nl + ((utf8[nl] == '\r' && nl + 1 < utf8.size() && utf8[nl + 1] == '\n') ? 2 : 1);
    }
    return doc;
}

// Replaces the format of every paragraph and every inline, pictures included; only inTable is
// kept, so table cells remain cells.
void applyDefaultFormat(RichDocument& doc, const DefaultPageFormat& format) {
    const CharFormat chr = charFormatOf(format);
    const ParaFormat para = paraFormatOf(format);
    for (auto& p : doc.paragraphs) {
        const bool inTable = p.format.inTable;
        p.format = para;
        p.format.inTable = inTable;
        for (auto& in : p.inlines) in.format = chr;
    }
}

std::string insertedPictureRtf(ByteView headerBlock, ByteView pixelBlock) {
    std::string out = "{\\rtf1 {\\pict\\dibitmap ";
    // The header block is followed straight by the pixel block, with no separator between them.
    out += hexUpper(headerBlock);
    out += hexUpper(pixelBlock);
    out += " }}";
    return out;
}

bool splitBmpFile(ByteView bmp, Bytes& headerBlock, Bytes& pixelBlock) {
    // Needs the 14-byte file header and at least a 12-byte info header; the pixel offset, at bytes
    // 10 to 13, must lie inside the file so both ranges below are valid.
    if (bmp.size() < 14 + 12 || bmp[0] != 'B' || bmp[1] != 'M') return false;
    const uint32_t offBits = readU32(&bmp[10]);
    if (offBits < 14 + 12 || offBits > bmp.size()) return false;
    // The file header is dropped: with offBits 54 the header block is bytes 14..53, 40 bytes.
    headerBlock.assign(bmp.begin() + 14, bmp.begin() + offBits);
    pixelBlock.assign(bmp.begin() + offBits, bmp.end());
    return true;
}

// Off is stored as the flags plus 10: 3 becomes 13 when wrap is switched off, and back to 3 when
// it is switched on; a value already in the asked state is returned unchanged.
int displayFlagsWithWordWrap(int displayFlags, bool on) {
    if (!on && displayFlags < 10) return displayFlags + 10;
    if (on && displayFlags > 9) return displayFlags - 10;
    return displayFlags;
}

}  // namespace tavlo
