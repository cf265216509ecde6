#pragma once
// Paragraph values as the author edits them, the document's default page
// formatting (a 396-byte block in the document file), and the inserted
// picture.
//
// Paragraph units: one unit is one point (20 twips); "10 is about one Chinese
// character" at the usual 10-point text. The six values follow the rich-edit
// paragraph attributes the program was built on:
//   leftIndent   where the first line starts, from the left margin
//                (RTF \li + \fi)
//   firstIndent  where the other lines start, relative to the first line
//                (RTF -\fi)
//   rightIndent  from the right margin
//   spaceBefore, spaceAfter
//   lineSpacing  0 = automatic ("最小值"), 1 = single, 2 = double, any other
//                value N >= 3 = at least N points; negative counts as 0
// The paragraph dialog shows "首行缩进" = -firstIndent (the RTF \fi) and
// "左缩进" = leftIndent + firstIndent (the RTF \li).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "richtext/rich_document.h"

namespace tavlo {

struct ParagraphValues {
    int32_t leftIndent = 0;
    int32_t firstIndent = 0;
    int32_t rightIndent = 0;
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    int32_t lineSpacing = 0;
    bool operator==(const ParagraphValues&) const = default;
};

// The settings' defaults for new text: 0, 0, 0, 0, 1, 1.
inline constexpr ParagraphValues kDefaultParagraphValues{0, 0, 0, 0, 1, 1};

ParagraphValues paragraphValuesOf(const ParaFormat& format);
// Sets the six values on a paragraph format, keeping alignment and table state.
void applyParagraphValues(ParaFormat& format, const ParagraphValues& values);

// The paragraph dialog's fields ("首行缩进", "左缩进", "右缩进", "段前", "段后",
// "设置值") and back.
struct ParagraphDialogFields {
    int32_t firstLine = 0, left = 0, right = 0, before = 0, after = 0, lineSpacing = 0;
    bool operator==(const ParagraphDialogFields&) const = default;
};
ParagraphDialogFields dialogFieldsOf(const ParagraphValues& v);
ParagraphValues valuesOfDialogFields(const ParagraphDialogFields& f);

// Default page formatting of a document: font, size, colour, style and the
// six paragraph values, applied to plain-text pages.
struct DefaultPageFormat {
    std::string fontName = "\xCB\xCE\xCC\xE5";  // GBK "宋体"
    int32_t fontSize = 10;                      // points
    Rgb colour{0, 0, 0};
    bool bold = false, italic = false, underline = false, strike = false;
    ParagraphValues paragraph = kDefaultParagraphValues;
    bool operator==(const DefaultPageFormat&) const = default;
};

// Layout of the 396-byte block (little-endian):
//   0   52  font name: length byte, then at most 50 GBK bytes, zero padded
//   52   4  font size in points (1..1638)
//   56   4  colour as a Windows colour value 0x00BBGGRR
//   60   1  style bits: 1 bold, 2 italic, 4 underline, 8 strike
//   61   3  zero
//   64  24  the six paragraph values in the order of ParagraphValues
//   88   4  "TVPF", marks a block written by this layout
//   92 304  zero, reserved
// A block without the mark (all zero in old documents) reads as the defaults.
inline constexpr size_t kDefaultPageFormatSize = 396;
DefaultPageFormat readDefaultPageFormat(ByteView block);
Bytes writeDefaultPageFormat(const DefaultPageFormat& format);

CharFormat charFormatOf(const DefaultPageFormat& format);
ParaFormat paraFormatOf(const DefaultPageFormat& format);

// A plain-text page (stored without formatting) as a document in the default
// format: every CR LF, LF or CR ends a paragraph.
RichDocument plainTextPage(std::string_view gbk, const DefaultPageFormat& format);
// The same from UTF-8 text, which may hold characters GBK cannot.
RichDocument plainTextPageFromUtf8(std::string_view utf8, const DefaultPageFormat& format);
// Gives every paragraph and run the default format (pasting, tidying).
void applyDefaultFormat(RichDocument& doc, const DefaultPageFormat& format);

// The rich text the program inserts for a picture: a device-independent
// bitmap as "{\rtf1 {\pict\dibitmap " + upper-case hex of the header block
// and then the pixel block + " }}".
std::string insertedPictureRtf(ByteView headerBlock, ByteView pixelBlock);
// Splits a .bmp file into its header-and-colour-table block and its pixels;
// false when it is not a usable bitmap file.
bool splitBmpFile(ByteView bmp, Bytes& headerBlock, Bytes& pixelBlock);

// Word wrap of a text page from the entry's displayFlags (10 or more = off),
// and the flag value after the user switches it.
inline bool wordWrapOn(int displayFlags) {
    return displayFlags < 10;
}
int displayFlagsWithWordWrap(int displayFlags, bool on);

}  // namespace tavlo
