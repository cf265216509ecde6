#include "richtext/rtf_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "richtext/code_page.h"

namespace tavlo {
namespace {

// Upper-case digits serve only hexUpper; escapes and picture data use the lower-case table.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

// One byte as \'xx with lower-case digits, e.g. 0xB0 gives \'b0.
void appendEscapedByte(std::string& out, uint8_t b) {
    out += "\\'";
    out += kHexLower[b >> 4];
    out += kHexLower[b & 15];
}

// Control word directly followed by its decimal value, minus sign included, e.g. ("fi", -360)
// gives \fi-360; no delimiter is added, so callers end a run of words with a space themselves.
void appendNumber(std::string& out, const char* word, long long v) {
    out += '\\';
    out += word;
    out += std::to_string(v);
}

// Text of the model as RTF: ASCII as is, GBK characters as \'xx pairs, the
// rest as \uN with a '?' fallback. In a font of another code page GBK bytes
// would be misread, so there every non-ASCII character is written as \uN.
void appendText(std::string& out, std::string_view utf8, bool gbkFont = true) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto c0 = static_cast<unsigned char>(utf8[pos]);
        if (c0 < 0x80) {
            ++pos;
            // Backslash and braces are RTF syntax, so they go out as control symbols.
            if (c0 == '\\' || c0 == '{' || c0 == '}') {
                out += '\\';
                out += static_cast<char>(c0);
            } else if (c0 < 0x20 || c0 == 0x7F) {
                appendEscapedByte(out, c0);
            } else {
                out += static_cast<char>(c0);
            }
            continue;
        }
        // nextUtf8 decodes the multibyte sequence and moves pos past it.
        char32_t c = rtf::nextUtf8(utf8, pos);
        // g is the GBK code, 0 when GBK has none or the font is not a GBK font; 0x100 or more
        // means two bytes.
        uint16_t g = gbkFont ? rtf::unicodeToGbk(c) : 0;
        if (g >= 0x100) {
            // High byte first, e.g. g = 0xB0A1 gives \'b0\'a1.
            appendEscapedByte(out, static_cast<uint8_t>(g >> 8));
            appendEscapedByte(out, static_cast<uint8_t>(g & 0xFF));
        } else if (g != 0) {
            appendEscapedByte(out, static_cast<uint8_t>(g));
        } else if (c > 0xFFFF) {
            char32_t v = c - 0x10000;
            appendNumber(out, "u", static_cast<int16_t>(0xD800 + (v >> 10)));
            out += '?';
            appendNumber(out, "u", static_cast<int16_t>(0xDC00 + (v & 0x3FF)));
            out += '?';
        } else {
            appendNumber(out, "u", static_cast<int16_t>(c));
            out += '?';
        }
    }
}

// Holds the document by reference for a single run; run moves its output out, so each Writer
// serves one call.
class Writer {
public:
    explicit Writer(const RichDocument& doc) : m_doc(doc) {}

    std::string run() {
        // Tables come first because the header lists them and the body refers to fonts and colours
        // by their index.
        collectTables();
        std::string& out = m_out;
        out.reserve(4096);
        out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f";
            out += std::to_string(i);
            out += "\\fnil\\fcharset";
            out += std::to_string(m_fonts[i].second);
            out += ' ';
            // Font names are escaped like text, with GBK bytes only when codePageOfCharset gives
            // 936 for the font's charset.
            appendText(out, m_fonts[i].first, rtf::codePageOfCharset(m_fonts[i].second, 936) == 936);
            out += ";}";
        }
        out += "}\r\n";
        if (!m_colours.empty()) {
            // The leading empty entry makes the first real colour index 1, which colourIndex
            // relies on.
            out += "{\\colortbl ;";
            for (const Rgb& c : m_colours) {
                appendNumber(out, "red", c.r);
                appendNumber(out, "green", c.g);
                appendNumber(out, "blue", c.b);
                out += ';';
            }
            out += "}\r\n";
        }
        out += "\\viewkind4\\uc1";
        const auto& paras = m_doc.paragraphs;
        // True at the start, after a paragraph outside a table and after the paragraph that ends a
        // row.
        bool rowStart = true;
        for (size_t i = 0; i < paras.size(); ++i) {
            const Paragraph& p = paras[i];
            // Trace for cells A, B (ends the row), C: A gets a row definition and clears rowStart,
            // B writes none and sets it again, C gets the next row's definition.
            if (p.format.inTable && rowStart) writeRowDefinition(i);
            rowStart = !p.format.inTable || p.rowEnd.has_value();
            // Written for the first paragraph and whenever the format differs from the last one
            // written.
            if (!m_paraWritten || !(p.format == m_para)) writeParaFormat(p.format);
            for (const Inline& in : p.inlines) writeInline(in);
            switch (p.end) {
                case ParaEnd::Paragraph:
                    out += "\\par\r\n";
                    break;
                case ParaEnd::Cell:
                    out += "\\cell ";
                    break;
                // No mark: the paragraph stays open up to the closing brace.
                case ParaEnd::None:
                    break;
            }
            // \row follows the cell whose paragraph carries the row.
            if (p.end == ParaEnd::Cell && p.rowEnd) out += "\\row\r\n";
        }
        out += "}\r\n";
        return std::move(m_out);
    }

private:
    // Collects each distinct (font name, charset) pair and each distinct colour in order of first
    // use; a repeated value keeps its first index.
    void collectTables() {
        auto addFont = [&](const CharFormat& f) {
            std::pair<std::string, int> key(f.fontName, f.charset);
            if (std::find(m_fonts.begin(), m_fonts.end(), key) == m_fonts.end()) m_fonts.push_back(key);
        };
        for (const auto& p : m_doc.paragraphs) {
            for (const auto& in : p.inlines) {
                addFont(in.format);
                if (in.format.colour &&
                    std::find(m_colours.begin(), m_colours.end(), *in.format.colour) == m_colours.end()) {
                    m_colours.push_back(*in.format.colour);
                }
            }
        }
        // A document with no inlines still gets one font entry, so the \f0 named by \deff0 exists.
        if (m_fonts.empty()) m_fonts.emplace_back("\xE5\xAE\x8B\xE4\xBD\x93", 134);  // 宋体
    }

    // Linear search over the font table by name and charset, falling back to 0, the default font.
    int fontIndex(const CharFormat& f) const {
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i].first == f.fontName && m_fonts[i].second == f.charset) return static_cast<int>(i);
        return 0;
    }

    // 1-based because of the empty first table entry; every inline colour was collected, so the
    // find succeeds, e.g. the first colour collected gives 1.
    int colourIndex(const Rgb& c) const {
        auto it = std::find(m_colours.begin(), m_colours.end(), c);
        return static_cast<int>(it - m_colours.begin()) + 1;
    }

    // Scans forward through the table paragraphs to the first one carrying rowEnd and writes that
    // row's \trowd with gap, left edge and one \cellx per right cell edge; if the table paragraphs
    // run out without a rowEnd, nothing is written.
    void writeRowDefinition(size_t from) {
        const auto& paras = m_doc.paragraphs;
        for (size_t j = from; j < paras.size() && paras[j].format.inTable; ++j) {
            if (!paras[j].rowEnd) continue;
            const TableRow& row = *paras[j].rowEnd;
            m_out += "\\trowd";
            appendNumber(m_out, "trgaph", row.gapHalf);
            appendNumber(m_out, "trleft", row.left);
            for (int x : row.cellRightEdges) appendNumber(m_out, "cellx", x);
            m_out += "\r\n";
            return;
        }
    }

    void writeParaFormat(const ParaFormat& f) {
        // \pard resets every paragraph property, so only non-default ones follow: left alignment
        // and zero values write nothing.
        m_out += "\\pard";
        if (f.inTable) m_out += "\\intbl";
        switch (f.alignment) {
            case Alignment::Left:
                break;
            case Alignment::Right:
                m_out += "\\qr";
                break;
            case Alignment::Centre:
                m_out += "\\qc";
                break;
            case Alignment::Justify:
                m_out += "\\qj";
                break;
        }
        if (f.firstIndent) appendNumber(m_out, "fi", f.firstIndent);
        if (f.leftIndent) appendNumber(m_out, "li", f.leftIndent);
        if (f.rightIndent) appendNumber(m_out, "ri", f.rightIndent);
        if (f.spaceBefore) appendNumber(m_out, "sb", f.spaceBefore);
        if (f.spaceAfter) appendNumber(m_out, "sa", f.spaceAfter);
        if (f.lineSpacing) {
            // \slmult is 1 for a multiple of single spacing (lineMultiple), else 0.
            appendNumber(m_out, "sl", f.lineSpacing);
            appendNumber(m_out, "slmult", f.lineMultiple ? 1 : 0);
        }
        // The space ends the last control word, so following text is not read as part of it.
        m_out += ' ';
        m_para = f;
        m_paraWritten = true;
        m_charWritten = false;  // keep the run format explicit after each \pard
    }

    void writeCharFormat(const CharFormat& f) {
        // Skipped when the same format was the last one written since the last \pard; otherwise
        // \plain resets all character properties and the whole format is written again, font and
        // size always.
        if (m_charWritten && f == m_char) return;
        m_out += "\\plain";
        appendNumber(m_out, "f", fontIndex(f));
        appendNumber(m_out, "fs", f.sizeHalfPoints);
        if (f.colour) appendNumber(m_out, "cf", colourIndex(*f.colour));
        if (f.bold) m_out += "\\b";
        if (f.italic) m_out += "\\i";
        if (f.underline) m_out += "\\ul";
        if (f.strike) m_out += "\\strike";
        m_out += ' ';
        m_char = f;
        m_charWritten = true;
    }

    void writeInline(const Inline& in) {
        // Format before content; text uses GBK escapes only when the run's charset maps to code
        // page 936.
        writeCharFormat(in.format);
        switch (in.kind) {
            case Inline::Kind::Text:
                appendText(m_out, in.text, rtf::codePageOfCharset(in.format.charset, 936) == 936);
                break;
            case Inline::Kind::Tab:
                m_out += "\\tab ";
                break;
            case Inline::Kind::LineBreak:
                m_out += "\\line ";
                break;
            case Inline::Kind::Picture:
                // A Picture inline without a picture writes only its format.
                if (in.picture) writePicture(*in.picture);
                break;
        }
    }

    // A \pict group: a format word, the four sizes, bitmap fields only when non-zero and scales
    // only when not 100, then the data as lower-case hex.
    void writePicture(const Picture& p) {
        m_out += "{\\pict";
        switch (p.format) {
            case PictureFormat::Dib:
                appendNumber(m_out, "dibitmap", p.formatParam);
                break;
            case PictureFormat::Wbitmap:
                appendNumber(m_out, "wbitmap", p.formatParam);
                break;
            case PictureFormat::Png:
                m_out += "\\pngblip";
                break;
            case PictureFormat::Jpeg:
                m_out += "\\jpegblip";
                break;
            case PictureFormat::Emf:
                m_out += "\\emfblip";
                break;
            case PictureFormat::Wmf:
                appendNumber(m_out, "wmetafile", p.formatParam);
                break;
            // Other writes no format word, only the sizes and data.
            case PictureFormat::Other:
                break;
        }
        appendNumber(m_out, "picw", p.picW);
        appendNumber(m_out, "pich", p.picH);
        appendNumber(m_out, "picwgoal", p.goalW);
        appendNumber(m_out, "pichgoal", p.goalH);
        if (p.bitsPixel) appendNumber(m_out, "wbmbitspixel", p.bitsPixel);
        if (p.planes) appendNumber(m_out, "wbmplanes", p.planes);
        if (p.widthBytes) appendNumber(m_out, "wbmwidthbytes", p.widthBytes);
        if (p.scaleX != 100) appendNumber(m_out, "picscalex", p.scaleX);
        if (p.scaleY != 100) appendNumber(m_out, "picscaley", p.scaleY);
        m_out += "\r\n";
        // Two digits per byte and a CR LF after every 64th byte, e.g. 130 bytes give two lines of
        // 128 digits and a third of 4.
        for (size_t i = 0; i < p.data.size(); ++i) {
            m_out += kHexLower[p.data[i] >> 4];
            m_out += kHexLower[p.data[i] & 15];
            if (i % 64 == 63) m_out += "\r\n";
        }
        m_out += "}";
    }

    const RichDocument& m_doc;
    std::string m_out;
    std::vector<std::pair<std::string, int>> m_fonts;
    std::vector<Rgb> m_colours;
    ParaFormat m_para;
    bool m_paraWritten = false;
    CharFormat m_char;
    bool m_charWritten = false;
};

}  // namespace

// A fresh Writer per call, since run moves its output out.
std::string writeRtf(const RichDocument& doc) {
    return Writer(doc).run();
}

// Two upper-case digits per byte with no separators, e.g. bytes 0x0A 0xFF give 0AFF.
std::string hexUpper(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

}  // namespace tavlo
