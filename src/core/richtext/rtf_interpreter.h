#pragma once
// The one RTF interpreter. Groups, destinations, hidden text, fonts and their
// code pages, \uN with \ucN skipping, escaped bytes decoded together, special
// characters, tables and pictures are read here and nowhere else, so the page
// the viewer shows and the plain text that search, export and `tdk cat --text`
// use cannot disagree. What differs is the sink the content goes to:
//
// - an RtfSink (the page model) gets text runs with their character format,
//   paragraph ends with their paragraph format, pictures and table rows;
// - a plain-text sink gets text only, through these inline calls:
//     void bytes(std::string_view bytes, int codePage);  // text in a code page
//     void character(char32_t c);
//     void tab();
//     void lineBreak();
//     void paragraphEnd();  // \par, \cell
//   and the work that only formats (resolving fonts and colours, the colour
//   table, picture data, table rows) is compiled out.
//
// The points where pending text bytes are decoded are the same for every
// sink: a double-byte character split by a format change, a picture or a row
// end decodes the same way in both.
//
// Nothing here trusts the input: state depth, tables and picture data are
// bounded, and broken input yields as much text as can be recovered.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "richtext/code_page.h"
#include "richtext/rich_document.h"
#include "richtext/rtf_font_table.h"
#include "richtext/rtf_keywords.h"
#include "richtext/rtf_picture_reader.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_tokenizer.h"

namespace tavlo::rtf {

// Deeper groups share the state of the deepest one that has its own; the
// depth is still counted so that the group structure stays right.
inline constexpr size_t kMaxStateDepth = 1024;
inline constexpr size_t kMaxCells = 256;
inline constexpr size_t kMaxColours = 4096;

template <class Sink>
class Interpreter {
public:
    static constexpr bool kFormatting = std::is_base_of_v<RtfSink, Sink>;

    Interpreter(std::string_view rtf, Sink& sink) : m_tok(rtf), m_sink(sink), m_pictures(rtf.size()) {
        m_stack.reserve(64);
        m_stack.push_back(State{});
    }

    void run() {
        for (;;) {
            const Token t = m_documentClosed ? Token{} : m_tok.next();
            switch (t.type) {
                case TokenType::End:
                    flush();
                    if constexpr (kFormatting) {
                        if (m_hasContent) m_sink.documentEnd(m_lastPara);
                    }
                    return;
                case TokenType::GroupOpen:
                    openGroup();
                    break;
                case TokenType::GroupClose:
                    closeGroup();
                    break;
                case TokenType::Text:
                    text(t.text);
                    break;
                case TokenType::HexByte:
                    if (m_ucSkip > 0) {
                        --m_ucSkip;
                    } else {
                        hexByte(t.byte);
                    }
                    break;
                case TokenType::ControlSymbol:
                    symbol(t.byte);
                    break;
                case TokenType::ControlWord:
                    word(t);
                    break;
                case TokenType::Binary:
                    if (m_ucSkip > 0) {
                        --m_ucSkip;
                    } else if constexpr (kFormatting) {
                        if (top().dest == Dest::Picture) m_pictures.binary(t.text);
                    }
                    break;
            }
        }
    }

private:
    enum class Dest : uint8_t { Text, FontTable, ColourTable, Picture };

    struct CharState {
        int font = -1;
        int fs = 24;
        int cf = 0;
        bool bold = false, italic = false, underline = false, strike = false, hidden = false;
        bool operator==(const CharState&) const = default;
    };

    struct State {
        CharState chr;
        ParaFormat para;
        Dest dest = Dest::Text;
        uint16_t uc = 1;
    };

    State& top() { return m_stack.back(); }
    // Whether the current group is a group of the document with a state of
    // its own (not nested beyond kMaxStateDepth).
    bool ownState() const { return m_depth > 0 && m_stack.size() == static_cast<size_t>(m_depth) + 1; }

    // ---- groups ----

    void openGroup() {
        m_ucSkip = 0;
        m_highSurrogate = 0;
        ++m_depth;
        if (m_stack.size() < kMaxStateDepth) m_stack.push_back(m_stack.back());
        m_groupStart = true;
        m_ignorable = false;
    }

    void closeGroup() {
        m_ucSkip = 0;
        m_highSurrogate = 0;
        m_groupStart = false;
        m_ignorable = false;
        // The document ends with its outermost group, as in rich-edit;
        // whatever follows (a NUL, junk) is not part of it.
        if (m_depth == 0) {
            m_documentClosed = true;
            return;
        }
        if (m_stack.size() > static_cast<size_t>(m_depth)) {
            const Dest dest = top().dest;
            if (dest == Dest::FontTable) m_fonts.finishFont();
            if constexpr (kFormatting) {
                if (dest == Dest::Picture && m_stack[m_stack.size() - 2].dest != Dest::Picture)
                    finishPicture();
            }
            m_stack.pop_back();
        }
        if (--m_depth == 0) m_documentClosed = true;
    }

    // Skips the rest of the current group and closes it.
    void skipGroup() {
        int depth = 1;
        for (;;) {
            const Token t = m_tok.next();
            if (t.type == TokenType::End) return;
            if (t.type == TokenType::GroupOpen) ++depth;
            if (t.type == TokenType::GroupClose && --depth == 0) {
                closeGroup();
                return;
            }
        }
    }

    // ---- content ----

    // Content counts inside the document's group, in text, unless hidden.
    bool textAllowed() { return m_depth > 0 && top().dest == Dest::Text && !top().chr.hidden; }

    // Makes the pending text belong to the current character state, flushing
    // text of another state first.
    void prepareText() {
        if (m_pendingValid && !(m_pendingChr == top().chr)) flush();
        m_pendingChr = top().chr;
        m_pendingValid = true;
    }

    void flushBytes() {
        if (m_bytes.empty()) return;
        if constexpr (kFormatting) {
            appendDecoded(m_text, m_bytesCodePage, m_bytes);
        } else {
            m_sink.bytes(m_bytes, m_bytesCodePage);
        }
        m_bytes.clear();
    }

    void flush() {
        flushBytes();
        if constexpr (kFormatting) {
            if (!m_text.empty()) {
                m_sink.text(m_text, resolve(m_pendingChr));
                m_text.clear();
            }
        }
        m_pendingValid = false;
    }

    void contentEvent() {
        m_highSurrogate = 0;
        if constexpr (kFormatting) {
            m_hasContent = true;
            m_lastPara = top().para;
        }
    }

    void appendBytes(std::string_view s) {
        prepareText();
        const int cp = m_fonts.codePageOf(top().chr.font);
        if (!m_bytes.empty() && cp != m_bytesCodePage) flushBytes();
        m_bytesCodePage = cp;
        m_bytes.append(s);
        contentEvent();
    }

    void emitCharacter(char32_t c) {
        prepareText();
        flushBytes();
        if constexpr (kFormatting) {
            appendUtf8(m_text, c);
        } else {
            m_sink.character(c);
        }
        contentEvent();
    }

    void text(std::string_view s) {
        m_groupStart = false;
        if (m_depth == 0) return;  // bytes after the document's group (a NUL, line ends)
        if (m_ucSkip > 0) {
            const size_t n = std::min<size_t>(m_ucSkip, s.size());
            m_ucSkip -= static_cast<uint16_t>(n);
            s.remove_prefix(n);
        }
        if (s.empty()) return;
        switch (top().dest) {
            case Dest::Text:
                if (!top().chr.hidden) appendBytes(s);
                return;
            case Dest::FontTable:
                m_fonts.nameBytes(s);
                return;
            case Dest::ColourTable:
                if constexpr (kFormatting) {
                    for (char c : s)
                        if (c == ';') finishColour();
                }
                return;
            case Dest::Picture:
                if constexpr (kFormatting) m_pictures.hex(s);
                return;
        }
    }

    // One byte given as a symbol (\\ \{ \}).
    void byte(uint8_t b) {
        m_groupStart = false;
        const char c = static_cast<char>(b);
        if (top().dest == Dest::FontTable) {
            m_fonts.nameBytes(std::string_view(&c, 1));
        } else if (textAllowed()) {
            appendBytes(std::string_view(&c, 1));
        }
    }

    // \'hh: rich-edit escapes every byte of a GBK character, so the escapes
    // that directly follow are taken in the same step.
    void hexByte(uint8_t b) {
        byte(b);
        if (textAllowed()) m_tok.appendHexRun(m_bytes);
    }

    void unicode(int32_t value) {
        char32_t c = static_cast<char32_t>(value < 0 ? int64_t{value} + 65536 : value);
        if (c >= 0xD800 && c <= 0xDBFF) {
            m_highSurrogate = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            // A low surrogate counts only right after its high surrogate.
            if (m_highSurrogate == 0) return;
            c = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (c - 0xDC00);
        }
        m_highSurrogate = 0;
        if (c > 0x10FFFF) c = 0xFFFD;
        if (top().dest == Dest::FontTable) {
            m_fonts.nameCharacter(c);
        } else if (textAllowed()) {
            emitCharacter(c);
        }
    }

    void putChar(char32_t c) {
        if (textAllowed()) emitCharacter(c);
    }

    void special(Inline::Kind kind) {
        if (!textAllowed()) return;
        flush();
        contentEvent();
        if constexpr (kFormatting) {
            const CharFormat f = resolve(top().chr);
            if (kind == Inline::Kind::Tab) {
                m_sink.tab(f);
            } else {
                m_sink.lineBreak(f);
            }
        } else if (kind == Inline::Kind::Tab) {
            m_sink.tab();
        } else {
            m_sink.lineBreak();
        }
    }

    void paragraphEnd(ParaEnd end) {
        if (m_depth == 0 || top().dest != Dest::Text) return;
        flush();
        m_highSurrogate = 0;
        if constexpr (kFormatting) {
            if (end == ParaEnd::Cell && !top().para.inTable) {
                ParaFormat cell = top().para;
                cell.inTable = true;
                m_sink.paragraphEnd(end, cell);
            } else {
                m_sink.paragraphEnd(end, top().para);
            }
            m_hasContent = false;
        } else {
            m_sink.paragraphEnd();
        }
    }

    // ---- control symbols and words ----

    void symbol(uint8_t c) {
        const bool start = m_groupStart;
        m_groupStart = false;
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return;
        }
        switch (c) {
            case '*':
                if (start) m_ignorable = true;
                break;
            case '\\':
            case '{':
            case '}':
                if (top().dest == Dest::Picture) break;
                byte(c);
                break;
            case '~':
                putChar(0xA0);
                break;
            case '_':
                putChar(0x2011);
                break;
            case '\r':
            case '\n':
                paragraphEnd(ParaEnd::Paragraph);
                break;
            default:
                break;
        }
    }

    void word(const Token& t) {
        const bool ignorable = m_ignorable;
        m_groupStart = false;
        m_ignorable = false;
        if (m_ucSkip > 0) {
            --m_ucSkip;
            return;
        }
        const Kw kw = lookupKeyword(t.text);
        State& s = top();
        switch (s.dest) {
            case Dest::Text:
                break;
            case Dest::FontTable:
                return fontWord(kw, t, ignorable);
            case Dest::ColourTable:
                if constexpr (kFormatting) colourWord(kw, t);
                return;
            case Dest::Picture:
                if constexpr (kFormatting) {
                    if (!m_pictures.word(kw, t.param) && (ignorable || kw == Kw::SkipDestination))
                        skipGroup();  // \*\picprop, \*\blipuid
                }
                return;
        }
        const int p = t.param;
        const bool on = !t.hasParam || p != 0;
        CharState& c = s.chr;
        switch (kw) {
            case Kw::Unknown:
                if (ignorable) skipGroup();
                return;
            case Kw::SkipDestination:
            case Kw::Nonshppict:
                skipGroup();
                return;
            case Kw::Fonttbl:
                // A destination needs a group of its own to end with.
                if (!ownState()) return skipGroup();
                s.dest = Dest::FontTable;
                return;
            case Kw::Colortbl:
                if (!kFormatting || !ownState()) return skipGroup();
                s.dest = Dest::ColourTable;
                m_colour = {};
                m_colourHasValue = false;
                return;
            case Kw::Pict:
                // Text on either side of a picture never forms one character.
                flush();
                if (!kFormatting || !ownState()) return skipGroup();
                s.dest = Dest::Picture;
                m_pictures.start();
                return;
            case Kw::Shppict:
                return;
            case Kw::Ansicpg:
                if (p > 0) m_fonts.setAnsiCodePage(p);
                return;
            case Kw::Deff:
                m_fonts.setDefaultFont(p);
                return;
            case Kw::Uc:
                s.uc = static_cast<uint16_t>(std::clamp(p, 0, 16));
                return;
            case Kw::U:
                unicode(p);
                m_ucSkip = s.uc;
                return;
            case Kw::Par:
                paragraphEnd(ParaEnd::Paragraph);
                return;
            case Kw::Cell:
            case Kw::NestCell:
                paragraphEnd(ParaEnd::Cell);
                return;
            case Kw::Row:
            case Kw::NestRow:
                flush();
                if constexpr (kFormatting) m_sink.rowEnd(m_row);
                return;
            case Kw::Line:
                special(Inline::Kind::LineBreak);
                return;
            case Kw::Tab:
                special(Inline::Kind::Tab);
                return;
            case Kw::Emdash:
                putChar(0x2014);
                return;
            case Kw::Endash:
                putChar(0x2013);
                return;
            case Kw::Emspace:
                putChar(0x2003);
                return;
            case Kw::Enspace:
                putChar(0x2002);
                return;
            case Kw::Qmspace:
                putChar(0x2005);
                return;
            case Kw::Bullet:
                putChar(0x2022);
                return;
            case Kw::Lquote:
                putChar(0x2018);
                return;
            case Kw::Rquote:
                putChar(0x2019);
                return;
            case Kw::Ldblquote:
                putChar(0x201C);
                return;
            case Kw::Rdblquote:
                putChar(0x201D);
                return;
            case Kw::Plain:
                c = CharState{};
                c.font = m_fonts.defaultFont();
                return;
            case Kw::F:
                c.font = p;
                return;
            case Kw::Fs:
                c.fs = t.hasParam ? std::clamp(p, 1, 3276) : 24;
                return;
            case Kw::Cf:
                c.cf = std::max(p, 0);
                return;
            case Kw::B:
                c.bold = on;
                return;
            case Kw::I:
                c.italic = on;
                return;
            case Kw::Ul:
                c.underline = on;
                return;
            case Kw::UlNone:
                c.underline = false;
                return;
            case Kw::Strike:
                c.strike = on;
                return;
            case Kw::Hidden:
                c.hidden = on;
                return;
            default:
                if constexpr (kFormatting) formatWord(kw, t);
                return;
        }
    }

    // Paragraph and table formats.
    void formatWord(Kw kw, const Token& t) {
        const int p = t.param;
        const bool on = !t.hasParam || p != 0;
        ParaFormat& para = top().para;
        switch (kw) {
            case Kw::Pard:
                para = ParaFormat{};
                return;
            case Kw::Ql:
                para.alignment = Alignment::Left;
                return;
            case Kw::Qr:
                para.alignment = Alignment::Right;
                return;
            case Kw::Qc:
                para.alignment = Alignment::Centre;
                return;
            case Kw::Qj:
                para.alignment = Alignment::Justify;
                return;
            case Kw::Li:
                para.leftIndent = clampTwips(p);
                return;
            case Kw::Ri:
                para.rightIndent = clampTwips(p);
                return;
            case Kw::Fi:
                para.firstIndent = clampTwips(p);
                return;
            case Kw::Sb:
                para.spaceBefore = clampTwips(p);
                return;
            case Kw::Sa:
                para.spaceAfter = clampTwips(p);
                return;
            case Kw::Sl:
                para.lineSpacing = clampTwips(p);
                if (p == 0) para.lineMultiple = false;
                return;
            case Kw::Slmult:
                para.lineMultiple = on && para.lineSpacing != 0;
                return;
            case Kw::Intbl:
                para.inTable = true;
                return;
            case Kw::Trowd:
                m_row = TableRow{};
                return;
            case Kw::Trgaph:
                m_row.gapHalf = clampTwips(p);
                return;
            case Kw::Trleft:
                m_row.left = clampTwips(p);
                return;
            case Kw::Cellx:
                if (m_row.cellRightEdges.size() < kMaxCells) m_row.cellRightEdges.push_back(clampTwips(p));
                return;
            default:
                return;
        }
    }

    static int clampTwips(int v) { return std::clamp(v, -31680 * 4, 31680 * 4); }

    // ---- font table ----

    void fontWord(Kw kw, const Token& t, bool ignorable) {
        switch (kw) {
            case Kw::F:
                m_fonts.startFont(t.param);
                return;
            case Kw::Fcharset:
                m_fonts.setCharset(t.param);
                return;
            case Kw::Cpg:
                m_fonts.setCodePage(t.param);
                return;
            case Kw::U:
                unicode(t.param);
                m_ucSkip = top().uc;
                return;
            default:
                if (ignorable) skipGroup();  // \*\panose, \*\falt ...
                return;
        }
    }

    // ---- colour table ----

    void colourWord(Kw kw, const Token& t) {
        const auto v = static_cast<uint8_t>(std::clamp(t.param, 0, 255));
        switch (kw) {
            case Kw::Red:
                m_colour.r = v;
                break;
            case Kw::Green:
                m_colour.g = v;
                break;
            case Kw::Blue:
                m_colour.b = v;
                break;
            default:
                return;
        }
        m_colourHasValue = true;
    }

    void finishColour() {
        if (m_colours.size() < kMaxColours) {
            m_colours.push_back(m_colourHasValue ? std::optional<Rgb>(m_colour) : std::nullopt);
        }
        m_colour = {};
        m_colourHasValue = false;
    }

    // ---- pictures ----

    void finishPicture() {
        // A picture only counts where text would: not inside a skipped group.
        const State& parent = m_stack[m_stack.size() - 2];
        if (parent.dest != Dest::Text || parent.chr.hidden || m_pictures.empty()) return;
        flush();
        m_lastPara = parent.para;
        m_hasContent = true;
        m_sink.picture(m_pictures.take(), resolve(parent.chr));
    }

    CharFormat resolve(const CharState& c) {
        CharFormat f;
        if (const FontEntry* font = m_fonts.find(c.font)) {
            f.fontName = font->name;
            f.charset = font->charset;
        }
        f.sizeHalfPoints = c.fs;
        if (c.cf > 0 && static_cast<size_t>(c.cf) < m_colours.size()) f.colour = m_colours[c.cf];
        f.bold = c.bold;
        f.italic = c.italic;
        f.underline = c.underline;
        f.strike = c.strike;
        return f;
    }

    Tokenizer m_tok;
    Sink& m_sink;
    std::vector<State> m_stack;
    int m_depth = 0;
    bool m_documentClosed = false;
    bool m_groupStart = false;
    bool m_ignorable = false;
    uint16_t m_ucSkip = 0;
    char32_t m_highSurrogate = 0;

    FontTable m_fonts;
    std::vector<std::optional<Rgb>> m_colours;
    Rgb m_colour;
    bool m_colourHasValue = false;
    PictureReader m_pictures;
    TableRow m_row;

    // Text bytes not yet decoded, all in one code page.
    std::string m_bytes;
    int m_bytesCodePage = 936;
    // Decoded text of the pending run (formatting sinks).
    std::string m_text;
    CharState m_pendingChr;
    bool m_pendingValid = false;
    bool m_hasContent = false;
    ParaFormat m_lastPara;
};

}  // namespace tavlo::rtf
