#pragma once
// Splits RTF bytes into tokens. Header-only so that the plain-text extractor,
// which runs over every page in a full-text search, inlines it.
//
// Nothing here trusts the input: numbers are clamped to int32, control words
// are cut at 32 letters, \bin never reads past the end, and a truncated escape
// at the end is dropped.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::rtf {

enum class TokenType : uint8_t {
    End,
    GroupOpen,
    GroupClose,
    Text,           // a run of literal bytes (no CR/LF, no \ { })
    HexByte,        // \'xx
    ControlWord,    // \name with optional parameter
    ControlSymbol,  // \ followed by one non-letter (\\ \{ \} \~ \* \- \_ \| \: ...)
    Binary,         // the data of \binN
};

struct Token {
    TokenType type = TokenType::End;
    bool hasParam = false;
    uint8_t byte = 0;  // HexByte value; ControlSymbol character
    int32_t param = 0;
    std::string_view text;  // Text run; ControlWord name; Binary data
};

inline constexpr size_t kMaxControlWord = 32;

class Tokenizer {
public:
    explicit Tokenizer(std::string_view input)
        : m_p(reinterpret_cast<const unsigned char*>(input.data())), m_end(m_p + input.size()) {}

    size_t remaining() const { return static_cast<size_t>(m_end - m_p); }

    // Appends the bytes of the \'hh escapes that directly follow and consumes
    // them. Rich-edit pages escape every GBK byte, so this is where plain-text
    // extraction spends its time.
    void appendHexRun(std::string& out) {
        constexpr size_t kChunk = 64;  // bytes made room for at a time
        const unsigned char* p = m_p;
        const unsigned char* const end = m_end;
        for (;;) {
            const size_t old = out.size();
            out.resize(old + kChunk);
            char* w = out.data() + old;
            char* const chunkEnd = w + kChunk;
            while (w < chunkEnd && end - p >= 4 && p[0] == '\\' && p[1] == '\'') {
                const unsigned v = kHexHigh[p[2]] | kHex[p[3]];
                if (v > 0xFF) break;  // not two hex digits
                *w++ = static_cast<char>(v);
                p += 4;
            }
            const bool full = w == chunkEnd;
            out.resize(static_cast<size_t>(w - out.data()));
            if (!full) break;
        }
        m_p = p;
    }

    Token next() {
        Token t;
        for (;;) {
            if (m_p >= m_end) return t;
            const unsigned char c = *m_p;
            if (c == '\r' || c == '\n') {
                ++m_p;
                continue;
            }
            if (c == '{') {
                ++m_p;
                t.type = TokenType::GroupOpen;
                return t;
            }
            if (c == '}') {
                ++m_p;
                t.type = TokenType::GroupClose;
                return t;
            }
            if (c != '\\') {
                const unsigned char* s = m_p;
                while (m_p < m_end && !isSpecial(*m_p)) ++m_p;
                t.type = TokenType::Text;
                t.text = view(s, m_p);
                return t;
            }
            return escape();
        }
    }

private:
    static bool isSpecial(unsigned char c) {
        return c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n';
    }
    // Digit values, 0x100 for a byte that is no hex digit; kHexHigh holds
    // them shifted to the high half of a byte.
    static constexpr auto kHex = [] {
        std::array<uint16_t, 256> a{};
        for (auto& v : a) v = 0x100;
        for (int i = 0; i < 10; ++i) a['0' + i] = static_cast<uint16_t>(i);
        for (int i = 0; i < 6; ++i) a['a' + i] = a['A' + i] = static_cast<uint16_t>(10 + i);
        return a;
    }();
    static constexpr auto kHexHigh = [] {
        std::array<uint16_t, 256> a{};
        for (int i = 0; i < 256; ++i) a[i] = kHex[i] > 0xFF ? 0x100 : static_cast<uint16_t>(kHex[i] << 4);
        return a;
    }();
    static int hexValue(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    static bool isLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
    static std::string_view view(const unsigned char* a, const unsigned char* b) {
        return {reinterpret_cast<const char*>(a), static_cast<size_t>(b - a)};
    }

    Token escape() {
        Token t;
        ++m_p;                       // the backslash
        if (m_p >= m_end) return t;  // a lone backslash at the end
        const unsigned char c = *m_p;
        if (c == '\'') {
            ++m_p;
            // A broken escape becomes the no-op symbol \' and reading goes on.
            t.type = TokenType::ControlSymbol;
            t.byte = '\'';
            int hi = m_p < m_end ? hexValue(*m_p) : -1;
            if (hi < 0) return t;
            ++m_p;
            int lo = m_p < m_end ? hexValue(*m_p) : -1;
            if (lo < 0) return t;
            ++m_p;
            t.type = TokenType::HexByte;
            t.byte = static_cast<uint8_t>(hi * 16 + lo);
            return t;
        }
        if (!isLetter(c)) {
            ++m_p;
            t.type = TokenType::ControlSymbol;
            t.byte = c;
            return t;
        }
        const unsigned char* s = m_p;
        while (m_p < m_end && isLetter(*m_p)) ++m_p;
        const unsigned char* nameEnd = m_p;
        if (static_cast<size_t>(nameEnd - s) > kMaxControlWord) nameEnd = s + kMaxControlWord;
        t.type = TokenType::ControlWord;
        t.text = view(s, nameEnd);
        bool negative = false;
        if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && m_p[1] >= '0' && m_p[1] <= '9') {
            negative = true;
            ++m_p;
        }
        if (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            int64_t v = 0;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                if (v < (int64_t{1} << 32)) v = v * 10 + (*m_p - '0');
                ++m_p;
            }
            if (negative) v = -v;
            if (v > INT32_MAX) v = INT32_MAX;
            if (v < INT32_MIN) v = INT32_MIN;
            t.hasParam = true;
            t.param = static_cast<int32_t>(v);
        }
        if (m_p < m_end && *m_p == ' ') ++m_p;
        if (t.text.size() == 3 && t.text[0] == 'b' && t.text[1] == 'i' && t.text[2] == 'n') {
            size_t n = t.param > 0 ? static_cast<size_t>(t.param) : 0;
            if (n > remaining()) n = remaining();
            t.type = TokenType::Binary;
            t.text = view(m_p, m_p + n);
            m_p += n;
        }
        return t;
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
};

}  // namespace tavlo::rtf
