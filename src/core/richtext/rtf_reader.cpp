#include "richtext/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "richtext/code_page.h"
#include "richtext/rtf_keywords.h"
#include "richtext/rtf_tokenizer.h"

namespace tavlo {
namespace {

using rtf::Kw;
using rtf::Token;
using rtf::TokenType;

constexpr size_t kMaxStateDepth = 1024;
constexpr size_t kMaxCells = 256;
constexpr size_t kMaxTableEntries = 4096;
// Windows allows 31; longer names in a file are junk kept short.
constexpr size_t kMaxFontNameChars = 64;

enum class Dest : uint8_t { Text, Skip, FontTable, ColourTable, Picture };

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

struct FontEntry {
    int index = 0;
    int charset = 1;
    int codePage = 0;  // \cpg, 0 = from the charset
    std::string nameBytes;
    std::string name;  // UTF-8
};

int clampTwips(int v) {
    return std::clamp(v, -31680 * 4, 31680 * 4);
}

class Reader {
public:
    Reader(std::string_view rtf, RtfSink& sink) : m_tok(rtf), m_sink(sink), m_inputSize(rtf.size()) {
        m_stack.reserve(64);
        m_stack.push_back(State{});
    }

    void run() {
        for (;;) {
            Token t = m_documentClosed ? Token{} : m_tok.next();
            switch (t.type) {
                case TokenType::End:
                    flush();
                    if (m_hasContent) m_sink.documentEnd(m_lastPara);
                    return;
                case TokenType::GroupOpen:
                    openGroup();
                    break;
                case TokenType::GroupClose:
                    closeGroup();
                    // The document ends with its outermost group, as in rich-edit;
                    // whatever follows (a NUL, junk) is not part of it.
                    if (m_depth == 0) m_documentClosed = true;
                    break;
                case TokenType::Text:
                    text(t.text);
                    break;
                case TokenType::HexByte:
                    if (m_ucSkip > 0) {
                        --m_ucSkip;
                    } else {
                        byte(t.byte);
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
                    } else if (top().dest == Dest::Picture) {
                        m_pict.data.insert(m_pict.data.end(), t.text.begin(), t.text.end());
                    }
                    break;
            }
        }
    }

private:
    State& top() { return m_stack.back(); }

    void openGroup() {
        m_ucSkip = 0;
        ++m_depth;
        if (m_stack.size() < kMaxStateDepth) m_stack.push_back(m_stack.back());
        m_groupStart = true;
        m_ignorable = false;
    }

    void closeGroup() {
        m_ucSkip = 0;
        m_groupStart = false;
        m_ignorable = false;
        if (m_depth == 0) return;
        if (m_stack.size() > static_cast<size_t>(m_depth)) {
            const Dest dest = top().dest;
            const Dest parent = m_stack[m_stack.size() - 2].dest;
            if (dest == Dest::FontTable) finishFont();
            if (dest == Dest::Picture && parent != Dest::Picture) finishPicture();
            m_stack.pop_back();
        }
        --m_depth;
    }

    void skipGroup() {
        int depth = 1;
        for (;;) {
            Token t = m_tok.next();
            if (t.type == TokenType::End) return;
            if (t.type == TokenType::GroupOpen) ++depth;
            if (t.type == TokenType::GroupClose && --depth == 0) {
                closeGroup();
                return;
            }
        }
    }

    // ---- content ----

    bool textAllowed() { return top().dest == Dest::Text && !top().chr.hidden; }

    // Makes the pending text belong to the current format, flushing text of
    // another format first.
    void prepareText() {
        if (m_pendingValid && !(m_pendingChr == top().chr)) flush();
        m_pendingChr = top().chr;
        m_pendingValid = true;
    }

    void flushBytes() {
        if (m_bytes.empty()) return;
        rtf::appendDecoded(m_text, m_bytesCodePage, m_bytes);
        m_bytes.clear();
    }

    void flush() {
        flushBytes();
        if (!m_text.empty()) {
            m_sink.text(m_text, resolve(m_pendingChr));
            m_text.clear();
        }
        m_pendingValid = false;
    }

    void contentEvent() {
        m_hasContent = true;
        m_lastPara = top().para;
    }

    void appendBytes(std::string_view s) {
        prepareText();
        const int cp = codePageOf(top().chr.font);
        if (!m_bytes.empty() && cp != m_bytesCodePage) flushBytes();
        m_bytesCodePage = cp;
        m_bytes.append(s);
        contentEvent();
    }

    void text(std::string_view s) {
        m_groupStart = false;
        if (m_depth == 0) return;  // bytes after the document's group (a NUL, line ends)
        if (m_ucSkip > 0) {
            size_t n = std::min<size_t>(m_ucSkip, s.size());
            m_ucSkip -= static_cast<uint16_t>(n);
            s.remove_prefix(n);
        }
        if (s.empty()) return;
        switch (top().dest) {
            case Dest::Text:
                if (!top().chr.hidden) appendBytes(s);
                return;
            case Dest::FontTable:
                fontText(s);
                return;
            case Dest::ColourTable:
                for (char c : s)
                    if (c == ';') finishColour();
                return;
            case Dest::Picture:
                pictureHex(s);
                return;
            case Dest::Skip:
                return;
        }
    }

    void byte(uint8_t b) {
        m_groupStart = false;
        const char c = static_cast<char>(b);
        if (top().dest == Dest::FontTable) {
            fontText(std::string_view(&c, 1));
        } else if (textAllowed()) {
            appendBytes(std::string_view(&c, 1));
        }
    }

    void unicode(int32_t value) {
        char32_t c = static_cast<char32_t>(value < 0 ? value + 65536 : value);
        if (c >= 0xD800 && c <= 0xDBFF) {
            m_highSurrogate = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) {
            if (m_highSurrogate == 0) return;
            c = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (c - 0xDC00);
        }
        m_highSurrogate = 0;
        if (top().dest == Dest::FontTable) {
            if (m_fontOpen && m_font.name.size() < 1024) {
                flushFontBytes();
                rtf::appendUtf8(m_font.name, c);
            }
            return;
        }
        if (!textAllowed()) return;
        prepareText();
        flushBytes();
        rtf::appendUtf8(m_text, c);
        contentEvent();
    }

    void special(Inline::Kind kind) {
        if (!textAllowed()) return;
        flush();
        contentEvent();
        CharFormat f = resolve(top().chr);
        if (kind == Inline::Kind::Tab) {
            m_sink.tab(f);
        } else {
            m_sink.lineBreak(f);
        }
    }

    void putChar(char32_t c) {
        if (!textAllowed()) return;
        prepareText();
        flushBytes();
        rtf::appendUtf8(m_text, c);
        contentEvent();
    }

    void paragraphEnd(ParaEnd end) {
        if (top().dest != Dest::Text) return;
        flush();
        if (end == ParaEnd::Cell && !top().para.inTable) {
            ParaFormat cell = top().para;
            cell.inTable = true;
            m_sink.paragraphEnd(end, cell);
        } else {
            m_sink.paragraphEnd(end, top().para);
        }
        m_hasContent = false;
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
        const Kw kw = rtf::lookupKeyword(t.text);
        State& s = top();
        if (s.dest == Dest::Skip) return;
        if (s.dest == Dest::FontTable) return fontWord(kw, t, ignorable);
        if (s.dest == Dest::ColourTable) return colourWord(kw, t);
        if (s.dest == Dest::Picture) return pictureWord(kw, t, ignorable);
        const int p = t.param;
        const bool on = !t.hasParam || p != 0;
        CharState& c = s.chr;
        ParaFormat& para = s.para;
        switch (kw) {
            case Kw::Unknown:
                if (ignorable) skipGroup();
                return;
            case Kw::SkipDestination:
            case Kw::Nonshppict:
                skipGroup();
                return;
            case Kw::Fonttbl:
                s.dest = Dest::FontTable;
                m_font = FontEntry{};
                m_fontOpen = false;
                return;
            case Kw::Colortbl:
                s.dest = Dest::ColourTable;
                m_colour = {};
                m_colourHasValue = false;
                return;
            case Kw::Pict:
                s.dest = Dest::Picture;
                m_pict = Picture{};
                m_pict.format = PictureFormat::Other;
                m_hexHigh = -1;
                return;
            case Kw::Shppict:
                return;
            case Kw::Ansicpg:
                if (p > 0) m_ansiCodePage = p;
                return;
            case Kw::Deff:
                m_defaultFont = p;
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
                m_sink.rowEnd(m_row);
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
                c.font = m_defaultFont;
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

    // ---- font table ----

    void fontWord(Kw kw, const Token& t, bool ignorable) {
        switch (kw) {
            case Kw::F:
                if (m_fontOpen) finishFont();
                m_font = FontEntry{};
                m_font.index = t.param;
                m_fontOpen = true;
                return;
            case Kw::Fcharset:
                m_font.charset = t.param;
                return;
            case Kw::Cpg:
                m_font.codePage = t.param;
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

    void fontText(std::string_view s) {
        if (!m_fontOpen) return;
        for (char c : s) {
            if (c == ';') {
                finishFont();
                return;
            }
            if (m_font.nameBytes.size() < 256) m_font.nameBytes += c;
        }
    }

    void flushFontBytes() {
        const int cp =
            m_font.codePage ? m_font.codePage : rtf::codePageOfCharset(m_font.charset, m_ansiCodePage);
        rtf::appendDecoded(m_font.name, cp, m_font.nameBytes);
        m_font.nameBytes.clear();
    }

    void finishFont() {
        if (!m_fontOpen) return;
        m_fontOpen = false;
        flushFontBytes();
        std::string name = std::move(m_font.name);
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        // One limit in characters, however the name was spelt (bytes or \u),
        // so that a name read back from written RTF is the same name.
        size_t pos = 0;
        for (size_t chars = 0; pos < name.size() && chars < kMaxFontNameChars; ++chars)
            rtf::nextUtf8(name, pos);
        name.resize(pos);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        m_font.name = std::move(name);
        auto it = std::find_if(m_fonts.begin(), m_fonts.end(),
                               [&](const FontEntry& f) { return f.index == m_font.index; });
        if (it != m_fonts.end()) {
            *it = m_font;
        } else if (m_fonts.size() < kMaxTableEntries) {
            m_fonts.push_back(m_font);
        }
    }

    const FontEntry* fontOf(int index) const {
        for (const auto& f : m_fonts)
            if (f.index == index) return &f;
        return nullptr;
    }

    int codePageOf(int fontIndex) {
        if (fontIndex == m_cachedFont) return m_cachedCodePage;
        const FontEntry* f = fontOf(fontIndex);
        if (f == nullptr) f = fontOf(m_defaultFont);
        int cp = f == nullptr
                     ? m_ansiCodePage
                     : (f->codePage ? f->codePage : rtf::codePageOfCharset(f->charset, m_ansiCodePage));
        m_cachedFont = fontIndex;
        m_cachedCodePage = cp;
        return cp;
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
        if (m_colours.size() < kMaxTableEntries) {
            m_colours.push_back(m_colourHasValue ? std::optional<Rgb>(m_colour) : std::nullopt);
        }
        m_colour = {};
        m_colourHasValue = false;
    }

    // ---- pictures ----

    void pictureWord(Kw kw, const Token& t, bool ignorable) {
        const int p = t.param;
        switch (kw) {
            case Kw::Pngblip:
                setPictureFormat(PictureFormat::Png, 0);
                return;
            case Kw::Jpegblip:
                setPictureFormat(PictureFormat::Jpeg, 0);
                return;
            case Kw::Emfblip:
                setPictureFormat(PictureFormat::Emf, 0);
                return;
            case Kw::Wmetafile:
                setPictureFormat(PictureFormat::Wmf, p);
                return;
            case Kw::Dibitmap:
                setPictureFormat(PictureFormat::Dib, p);
                return;
            case Kw::Wbitmap:
                setPictureFormat(PictureFormat::Wbitmap, p);
                return;
            case Kw::OtherPictureFormat:
                setPictureFormat(PictureFormat::Other, 0);
                return;
            case Kw::Picw:
                m_pict.picW = p;
                return;
            case Kw::Pich:
                m_pict.picH = p;
                return;
            case Kw::Picwgoal:
                m_pict.goalW = p;
                return;
            case Kw::Pichgoal:
                m_pict.goalH = p;
                return;
            case Kw::Picscalex:
                m_pict.scaleX = p;
                return;
            case Kw::Picscaley:
                m_pict.scaleY = p;
                return;
            case Kw::WbmBitsPixel:
                m_pict.bitsPixel = p;
                return;
            case Kw::WbmPlanes:
                m_pict.planes = p;
                return;
            case Kw::WbmWidthBytes:
                m_pict.widthBytes = p;
                return;
            default:
                if (ignorable || kw == Kw::SkipDestination) skipGroup();  // \*\picprop, \*\blipuid
                return;
        }
    }

    void setPictureFormat(PictureFormat format, int param) {
        m_pict.format = format;
        m_pict.formatParam = param;
    }

    void pictureHex(std::string_view s) {
        static constexpr auto table = [] {
            std::array<int8_t, 256> a{};
            for (auto& v : a) v = -1;
            for (int i = 0; i < 10; ++i) a['0' + i] = static_cast<int8_t>(i);
            for (int i = 0; i < 6; ++i) a['a' + i] = a['A' + i] = static_cast<int8_t>(10 + i);
            return a;
        }();
        // The hex text can never give more bytes than half its length.
        if (m_pict.data.size() + s.size() / 2 + 1 > m_inputSize) return;
        for (char ch : s) {
            int v = table[static_cast<uint8_t>(ch)];
            if (v < 0) continue;
            if (m_hexHigh < 0) {
                m_hexHigh = v;
            } else {
                m_pict.data.push_back(static_cast<uint8_t>(m_hexHigh * 16 + v));
                m_hexHigh = -1;
            }
        }
    }

    void finishPicture() {
        // A picture only counts where text would: not inside a skipped group.
        const Dest parent = m_stack[m_stack.size() - 2].dest;
        if (parent != Dest::Text || m_stack[m_stack.size() - 2].chr.hidden) return;
        if (m_pict.data.empty()) return;
        flush();
        readPictureSize(m_pict);
        m_lastPara = m_stack[m_stack.size() - 2].para;
        m_hasContent = true;
        m_sink.picture(std::move(m_pict), resolve(m_stack[m_stack.size() - 2].chr));
        m_pict = Picture{};
    }

    CharFormat resolve(const CharState& c) {
        CharFormat f;
        const FontEntry* font = fontOf(c.font);
        if (font == nullptr) font = fontOf(m_defaultFont);
        if (font != nullptr) {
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

    rtf::Tokenizer m_tok;
    RtfSink& m_sink;
    size_t m_inputSize;
    std::vector<State> m_stack;
    int m_depth = 0;
    bool m_documentClosed = false;
    bool m_groupStart = false;
    bool m_ignorable = false;
    uint16_t m_ucSkip = 0;
    char32_t m_highSurrogate = 0;
    int m_ansiCodePage = 936;
    int m_defaultFont = 0;

    std::vector<FontEntry> m_fonts;
    FontEntry m_font;
    bool m_fontOpen = false;
    int m_cachedFont = -2;
    int m_cachedCodePage = 936;

    std::vector<std::optional<Rgb>> m_colours;
    Rgb m_colour;
    bool m_colourHasValue = false;

    Picture m_pict;
    int m_hexHigh = -1;

    TableRow m_row;

    std::string m_bytes;
    int m_bytesCodePage = 936;
    std::string m_text;
    CharState m_pendingChr;
    bool m_pendingValid = false;
    bool m_hasContent = false;
    ParaFormat m_lastPara;
};

}  // namespace

void readRtf(std::string_view rtf, RtfSink& sink) {
    Reader(rtf, sink).run();
}

}  // namespace tavlo
