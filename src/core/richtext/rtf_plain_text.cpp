#include "richtext/rtf_plain_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/gbk.h"
#include "richtext/code_page.h"
#include "richtext/rtf_keywords.h"
#include "richtext/rtf_tokenizer.h"

namespace tavlo {
namespace {

using rtf::Kw;
using rtf::Token;
using rtf::TokenType;

// Deeper groups share their parent's state; the depth is still counted so
// that the group structure stays right.
constexpr size_t kMaxStateDepth = 1024;

struct GroupState {
    int codePage = 936;
    uint16_t uc = 1;
    bool skip = false;
    bool fontTable = false;
};

class PlainTextExtractor {
public:
    explicit PlainTextExtractor(std::string_view rtf) : m_tok(rtf) {
        m_out.reserve(rtf.size() / 3 + 16);
        m_stack.reserve(64);
        m_stack.push_back(GroupState{});
    }

    std::string run() {
        for (;;) {
            Token t = m_documentClosed ? Token{} : m_tok.next();
            switch (t.type) {
                case TokenType::End:
                    dropDanglingLead();
                    return std::move(m_out);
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
                    } else if (!top().skip && !top().fontTable) {
                        if (top().codePage == 936) {
                            gbkBytes(t.byte);
                        } else {
                            byte(t.byte);
                        }
                    }
                    break;
                case TokenType::ControlSymbol:
                    symbol(t.byte);
                    break;
                case TokenType::ControlWord:
                    word(t);
                    break;
                case TokenType::Binary:
                    if (m_ucSkip > 0) --m_ucSkip;
                    break;
            }
        }
    }

private:
    GroupState& top() { return m_stack.back(); }

    void openGroup() {
        m_ucSkip = 0;
        ++m_depth;
        if (m_stack.size() < kMaxStateDepth) m_stack.push_back(m_stack.back());
        m_groupStart = true;
    }

    void closeGroup() {
        m_ucSkip = 0;
        m_groupStart = false;
        m_ignorable = false;
        if (m_depth == 0) return;  // unbalanced close: ignore it
        if (m_stack.size() > static_cast<size_t>(m_depth)) {
            // The font table ends here: remember the last font read.
            if (top().fontTable) finishFont();
            m_stack.pop_back();
        }
        --m_depth;
    }

    // Skips the rest of the current group quickly and closes it.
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

    void text(std::string_view s) {
        m_groupStart = false;
        if (m_depth == 0) return;  // bytes after the document's group (a NUL, line ends)
        if (m_ucSkip > 0) {
            size_t n = std::min<size_t>(m_ucSkip, s.size());
            m_ucSkip -= static_cast<uint16_t>(n);
            s.remove_prefix(n);
        }
        if (s.empty() || top().skip) return;
        if (top().fontTable) {
            if (s.find(';') != std::string_view::npos) finishFont();
            return;
        }
        const int cp = top().codePage;
        if (cp == 936) {
            const size_t start = m_out.size();
            m_out.append(s);
            trackLeadBytes(start);
            return;
        }
        for (char c : s) byte(static_cast<uint8_t>(c));
    }

    // GBK bytes need no decoding: an escaped byte and the escapes right after
    // it go to the output in one run.
    void gbkBytes(uint8_t first) {
        const size_t start = m_out.size();
        m_out += static_cast<char>(first);
        m_tok.appendHexRun(m_out);
        trackLeadBytes(start);
    }

    // Walks the GBK bytes appended since start so that a lead byte at the end
    // waits for its trail byte.
    void trackLeadBytes(size_t start) {
        size_t i = start + (m_danglingLead ? 1 : 0);
        m_danglingLead = false;
        const size_t n = m_out.size();
        const auto* p = reinterpret_cast<const uint8_t*>(m_out.data());
        while (i < n) {
            if (p[i] >= 0x81 && p[i] != 0xFF) {
                if (i + 1 == n) m_danglingLead = true;
                i += 2;
            } else {
                ++i;
            }
        }
    }

    // One text byte in the current font's code page.
    void byte(uint8_t b) {
        const int cp = top().codePage;
        if (cp == 936) {
            m_out += static_cast<char>(b);
            m_danglingLead = m_danglingLead ? false : (b >= 0x81 && b <= 0xFE);
            return;
        }
        if (b < 0x80 && m_pendingLead == 0) {
            m_out += static_cast<char>(b);
            return;
        }
        std::string utf8;
        if (m_pendingLead != 0) {
            const char pair[2] = {static_cast<char>(m_pendingLead), static_cast<char>(b)};
            m_pendingLead = 0;
            rtf::appendDecoded(utf8, cp, std::string_view(pair, 2));
        } else if (rtf::isLeadByte(cp, b)) {
            m_pendingLead = b;
            return;
        } else {
            const char c = static_cast<char>(b);
            rtf::appendDecoded(utf8, cp, std::string_view(&c, 1));
        }
        size_t pos = 0;
        while (pos < utf8.size()) rtf::appendGbk(m_out, rtf::nextUtf8(utf8, pos));
    }

    void unicode(int32_t value) {
        char32_t c = static_cast<char32_t>(value < 0 ? value + 65536 : value);
        if (c >= 0xD800 && c <= 0xDBFF) {
            m_highSurrogate = c;
            return;
        }
        if (c >= 0xDC00 && c <= 0xDFFF && m_highSurrogate != 0) {
            c = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (c - 0xDC00);
        }
        m_highSurrogate = 0;
        dropDanglingLead();
        rtf::appendGbk(m_out, c);
    }

    void dropDanglingLead() {
        if (m_danglingLead) {
            m_out.pop_back();
            m_danglingLead = false;
        }
        m_pendingLead = 0;
    }

    void put(std::string_view s) {
        if (top().skip || top().fontTable) return;
        dropDanglingLead();
        m_out.append(s);
    }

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
                if (!top().skip && !top().fontTable) byte(c);
                break;
            case '~':
                put(" ");
                break;
            case '_':
                put("-");
                break;
            case '\r':
            case '\n':
                put("\r\n");
                break;
            default:
                break;
        }
    }

    void finishFont() {
        if (m_fontIndex >= 0) {
            auto it = std::find_if(m_fonts.begin(), m_fonts.end(),
                                   [&](const auto& f) { return f.first == m_fontIndex; });
            int cp = m_fontCodePage ? m_fontCodePage : rtf::codePageOfCharset(m_fontCharset, m_ansiCodePage);
            if (it != m_fonts.end()) {
                it->second = cp;
            } else if (m_fonts.size() < 4096) {
                m_fonts.emplace_back(m_fontIndex, cp);
            }
        }
        m_fontIndex = -1;
        m_fontCharset = 1;
        m_fontCodePage = 0;
    }

    int fontCodePage(int index) const {
        for (const auto& f : m_fonts)
            if (f.first == index) return f.second;
        return m_ansiCodePage;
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
        if (top().skip) return;
        if (top().fontTable) {
            switch (kw) {
                case Kw::F:
                    finishFont();
                    m_fontIndex = t.param;
                    break;
                case Kw::Fcharset:
                    m_fontCharset = t.param;
                    break;
                case Kw::Cpg:
                    m_fontCodePage = t.param;
                    break;
                default:
                    break;
            }
            return;
        }
        switch (kw) {
            case Kw::Unknown:
                if (ignorable) skipGroup();
                return;
            case Kw::SkipDestination:
            case Kw::Colortbl:
            case Kw::Pict:
            case Kw::Nonshppict:
                skipGroup();
                return;
            case Kw::Fonttbl:
                top().fontTable = true;
                m_fontIndex = -1;
                return;
            case Kw::Shppict:
                return;
            case Kw::Ansicpg:
                if (t.param > 0) m_ansiCodePage = t.param;
                m_stack.front().codePage = fontCodePage(m_defaultFont);
                top().codePage = fontCodePage(m_defaultFont);
                return;
            case Kw::Deff:
                m_defaultFont = t.param;
                return;
            case Kw::Plain:
                top().codePage = fontCodePage(m_defaultFont);
                return;
            case Kw::F:
                top().codePage = fontCodePage(t.param);
                return;
            case Kw::Uc:
                top().uc = static_cast<uint16_t>(std::clamp(t.param, 0, 16));
                return;
            case Kw::U:
                if (!top().fontTable) unicode(t.param);
                m_ucSkip = top().uc;
                return;
            case Kw::Par:
            case Kw::Line:
            case Kw::Cell:
            case Kw::NestCell:
                put("\r\n");
                return;
            case Kw::Tab:
                put("\t");
                return;
            case Kw::Emdash:
                put("\xA1\xAA");
                return;
            case Kw::Endash:
                put("-");
                return;
            case Kw::Emspace:
            case Kw::Enspace:
            case Kw::Qmspace:
                put(" ");
                return;
            case Kw::Bullet:
                put("\xA1\xA4");
                return;
            case Kw::Lquote:
                put("\xA1\xAE");
                return;
            case Kw::Rquote:
                put("\xA1\xAF");
                return;
            case Kw::Ldblquote:
                put("\xA1\xB0");
                return;
            case Kw::Rdblquote:
                put("\xA1\xB1");
                return;
            default:
                return;
        }
    }

    rtf::Tokenizer m_tok;
    std::string m_out;
    std::vector<GroupState> m_stack;
    std::vector<std::pair<int, int>> m_fonts;  // font index -> code page
    int m_depth = 0;
    bool m_documentClosed = false;
    int m_ansiCodePage = 936;
    int m_defaultFont = 0;
    int m_fontIndex = -1;
    int m_fontCharset = 1;
    int m_fontCodePage = 0;
    uint16_t m_ucSkip = 0;
    uint8_t m_pendingLead = 0;
    char32_t m_highSurrogate = 0;
    bool m_groupStart = false;
    bool m_ignorable = false;
    bool m_danglingLead = false;
};

}  // namespace

std::string rtfPlainText(std::string_view rtf) {
    return PlainTextExtractor(rtf).run();
}

std::string rtfPlainTextUtf8(std::string_view rtf, std::string_view lineEnd) {
    std::string gbkText = rtfPlainText(rtf);
    std::string utf8 = gbkToUtf8(gbkText);
    if (lineEnd == "\r\n") return utf8;
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            out.append(lineEnd);
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

}  // namespace tavlo
