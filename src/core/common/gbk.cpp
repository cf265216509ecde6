/*
 * Converts between GBK, UTF-8 and UTF-16 with iconv, and adds its own strict UTF-8 decoder to
 * judge validity and to name the character a failed conversion stopped at. Every conversion runs
 * through Converter::run, which feeds iconv in 4096-byte output chunks. At each unconvertible spot
 * it calls a callback that either appends a replacement and says how far to skip, or throws.
 * Converters are thread_local statics, so iconv shift state is never shared between threads.
 * decodeText and the nameBytes functions pick an encoding by trying strict UTF-8 first and falling
 * back to GBK.
 */
#include "common/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace tavlo {
namespace {

// One converter per encoding pair and thread: iconv_t carries shift state.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts; at each input sequence it cannot convert (or a truncated one
    // at the end), onBad(position, bytes left, out) appends a replacement
    // to out and returns how many input bytes to skip (at least 1), or throws.
    template <typename OnBad>
    std::string run(std::string_view in, OnBad onBad) {
        // Resets shift state that an earlier call may have left behind by ending on an error or a
        // throw from its callback.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            // E2BIG only means the buffer filled, so the loop flushes it and continues. Any other
            // error, such as an illegal or truncated sequence, goes to onBad. The skip is clamped
            // to 1..srcLeft so the loop always advances and never steps past the input.
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                const size_t skip = std::min(std::max<size_t>(onBad(src, srcLeft, out), 1), srcLeft);
                src += skip;
                srcLeft -= skip;
            }
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        // A final call with null input flushes any pending shift sequence into the buffer.
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
        return out;
    }

private:
    iconv_t m_cd;
};

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at p and its length, or
// nothing when the bytes there are not one.
std::optional<char32_t> decodeUtf8At(const char* p, size_t left, size_t& length) {
    const auto b = [p](size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char c = b(0);
    length = 1;
    if (c < 0x80) return c;
    size_t n = 0;
    // lo and hi bound only the second byte; narrowing them for E0, ED, F0 and F4 rejects overlong
    // forms, surrogates and values above U+10FFFF. Lead bytes C0, C1 and F5..FF are refused
    // outright. Example: E0 80 80 fails because 0x80 < 0xA0.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return std::nullopt;
    }
    // left < n catches a sequence cut off by the end of input before any byte past the end is
    // read; length stays 1 on every failure.
    if (left < n || b(1) < lo || b(1) > hi) return std::nullopt;
    for (size_t i = 1; i < n; ++i) {
        if (!isContinuation(b(i))) return std::nullopt;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    length = n;
    return cp;
}

// Bytes to skip over an invalid UTF-8 sequence: the lead byte and the
// continuation bytes that follow it.
size_t invalidUtf8Length(const char* p, size_t left) {
    size_t n = 1;
    while (n < left && n < 4 && isContinuation(static_cast<unsigned char>(p[n]))) ++n;
    return n;
}

std::string encodeUtf8(char32_t cp) {
    std::string out;
    appendUtf8(out, cp);
    return out;
}

std::string codePointLabel(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

std::string unrepresentableMessage(std::string_view subject, char32_t cp, size_t offset) {
    std::string text(subject);
    if (cp == GbkUnrepresentable::kInvalidUtf8)
        return text + "含有无法识别的编码（第" + std::to_string(offset + 1) + "个字节）。";
    return text + "中的字符“" + encodeUtf8(cp) + "”(" + codePointLabel(cp) +
           ")不能用GBK编码保存，请换用其他字符。";
}

Converter& utf8ToGbkConverter() {
    // Shared by utf8ToGbkChecked and utf8ToGbkReplacing on the same thread; run resets it at the
    // start, so a throw in one call does not disturb the next.
    thread_local Converter conv("GBK", "UTF-8");
    return conv;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

GbkUnrepresentable::GbkUnrepresentable(char32_t codePoint, size_t offset)
    : TavloError(unrepresentableMessage("文字", codePoint, offset)),
      m_codePoint(codePoint),
      m_offset(offset) {}

GbkUnrepresentable::GbkUnrepresentable(size_t offset) : GbkUnrepresentable(kInvalidUtf8, offset) {}

std::string GbkUnrepresentable::messageFor(std::string_view subject) const {
    return unrepresentableMessage(subject, m_codePoint, m_offset);
}

std::string GbkUnrepresentable::character() const {
    return invalidUtf8() ? std::string() : encodeUtf8(m_codePoint);
}

std::string gbkToUtf8(std::string_view gbk) {
    thread_local Converter conv("UTF-8", "GBK");
    // A lead byte with a bad trail byte: drop the lead byte only, so the
    // trail byte (often ASCII) survives.
    return conv.run(gbk, [](const char*, size_t, std::string& out) {
        out += kReplacementUtf8;
        return size_t{1};
    });
}

std::string utf8ToGbkChecked(std::string_view utf8) {
    // Validated first, so every sequence iconv refuses is a whole character.
    for (size_t i = 0, length = 0; i < utf8.size(); i += length)
        if (!decodeUtf8At(utf8.data() + i, utf8.size() - i, length)) throw GbkUnrepresentable(i);
    return utf8ToGbkConverter().run(utf8, [&](const char* p, size_t left, std::string&) -> size_t {
        size_t length = 1;
        const auto cp = decodeUtf8At(p, left, length);
        // run converts straight from in.data(), so p lies inside the caller's buffer and the
        // difference is the byte offset within utf8.
        const auto offset = static_cast<size_t>(p - utf8.data());
        if (!cp) throw GbkUnrepresentable(offset);
        throw GbkUnrepresentable(*cp, offset);
    });
}

std::string utf8ToGbkReplacing(std::string_view utf8, const std::function<std::string(char32_t)>& replace) {
    return utf8ToGbkConverter().run(utf8, [&](const char* p, size_t left, std::string& out) {
        size_t length = 1;
        const auto cp = decodeUtf8At(p, left, length);
        out += replace(cp ? *cp : 0xFFFD);
        // A valid but unrepresentable character is skipped whole; an invalid sequence is skipped
        // as its lead byte plus up to three continuation bytes, with one replacement.
        return cp ? length : invalidUtf8Length(p, left);
    });
}

std::string utf8ToGbk(std::string_view utf8) {
    // Each character GBK lacks becomes a single '?', so a four-byte emoji shrinks to one byte.
    return utf8ToGbkReplacing(utf8, [](char32_t) { return std::string("?"); });
}

std::string utf8ToGbkWithReferences(std::string_view utf8) {
    return utf8ToGbkReplacing(utf8, [](char32_t cp) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(cp));
        return std::string(buf);
    });
}

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0, length = 0; i < bytes.size(); i += length)
        if (!decodeUtf8At(bytes.data() + i, bytes.size() - i, length)) return false;
    return true;
}

bool isValidGbk(std::string_view bytes) {
    thread_local Converter conv("UTF-8", "GBK");
    bool valid = true;
    // The converted output is thrown away; only whether the callback ever ran matters.
    conv.run(bytes, [&](const char*, size_t, std::string&) {
        valid = false;
        return size_t{1};
    });
    return valid;
}

DecodedText decodeText(std::string_view bytes) {
    // After the mark the rest is copied sequence by sequence with the strict decoder, and each
    // invalid run becomes one U+FFFD.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        std::string text;
        for (size_t i = 3, length = 0; i < bytes.size(); i += length) {
            if (decodeUtf8At(bytes.data() + i, bytes.size() - i, length)) {
                text.append(bytes.substr(i, length));
            } else {
                text += kReplacementUtf8;
                length = invalidUtf8Length(bytes.data() + i, bytes.size() - i);
            }
        }
        return {TextEncoding::Utf8WithBom, std::move(text)};
    }
    const bool le = bytes.substr(0, 2) == "\xFF\xFE";
    if (le || bytes.substr(0, 2) == "\xFE\xFF") {
        thread_local Converter fromLe("UTF-8", "UTF-16LE");
        thread_local Converter fromBe("UTF-8", "UTF-16BE");
        // An unpaired surrogate or an odd last byte: one replacement per unit.
        std::string text =
            (le ? fromLe : fromBe).run(bytes.substr(2), [](const char*, size_t left, std::string& out) {
                out += kReplacementUtf8;
                return std::min<size_t>(2, left);
            });
        return {le ? TextEncoding::Utf16Le : TextEncoding::Utf16Be, std::move(text)};
    }
    // Without a mark, pure ASCII is also valid UTF-8 and comes back unchanged, tagged Utf8.
    if (isValidUtf8(bytes)) return {TextEncoding::Utf8, std::string(bytes)};
    return {TextEncoding::Gbk, gbkToUtf8(bytes)};
}

namespace {

// Neither UTF-8 nor GBK: refused at the first byte that is not UTF-8.
[[noreturn]] void refuseName(std::string_view bytes) {
    // The scan stops at the first sequence the strict decoder refuses, so i is that sequence's
    // offset.
    size_t i = 0;
    for (size_t length = 0; i < bytes.size(); i += length)
        if (!decodeUtf8At(bytes.data() + i, bytes.size() - i, length)) break;
    throw GbkUnrepresentable(i);
}

}  // namespace

std::string nameBytesToUtf8(std::string_view bytes) {
    // UTF-8 is tried first, so bytes valid in both encodings, ASCII names among them, are read as
    // UTF-8.
    if (isValidUtf8(bytes)) return std::string(bytes);
    if (!isValidGbk(bytes)) refuseName(bytes);
    return gbkToUtf8(bytes);
}

std::string nameBytesShown(std::string_view bytes) {
    // Unlike nameBytesToUtf8 there is no GBK check; gbkToUtf8 replaces what it cannot read, so
    // this never throws.
    return isValidUtf8(bytes) ? std::string(bytes) : gbkToUtf8(bytes);
}

std::string nameBytesToGbk(std::string_view bytes) {
    // UTF-8 input can still fail here when a character has no GBK form; GBK input is returned as
    // given.
    if (isValidUtf8(bytes)) return utf8ToGbkChecked(bytes);
    if (!isValidGbk(bytes)) refuseName(bytes);
    return std::string(bytes);
}

size_t gbkCharCount(std::string_view gbk) {
    size_t count = 0;
    for (size_t i = 0; i < gbk.size(); ++i, ++count) {
        auto c = static_cast<unsigned char>(gbk[i]);
        // A lead byte in the last position has no trail and counts alone: 41 B0 A1 81 counts 3.
        if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ++i;
    }
    return count;
}

std::string gbkTruncate(std::string_view gbk, size_t maxBytes) {
    size_t i = 0;
    while (i < gbk.size()) {
        auto c = static_cast<unsigned char>(gbk[i]);
        // Example: with maxBytes 3, "A" followed by two double-byte characters keeps "A" and the
        // first character (3 bytes), because the second would reach 5.
        size_t w = (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
        if (i + w > maxBytes) break;
        i += w;
    }
    return std::string(gbk.substr(0, i));
}

}  // namespace tavlo
