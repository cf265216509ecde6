/*
 * Converts text between Windows code pages, Unicode and UTF-8 for RTF reading and for GBK plain
 * text. GBK (code page 936) has its own tables, built once from iconv and extended with the
 * user-defined areas. They map pair to character and character to code, and keep a bitmap of pairs
 * whose bytes are already their own GBK code. Decoding, encoding and the GBK text copy all read
 * those tables. Other double-byte pages convert through iconv one character at a time, and
 * single-byte pages through a cached 256-entry table per page. appendGbkText joins both
 * directions: bytes of any page are decoded and each character re-encoded, except GBK bytes that
 * can be copied unchanged.
 */
#include "richtext/code_page.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavlo::rtf {
namespace {

// One slot for each trail byte 0x40..0xFE, 191 in all; the 0x7F slot is kept but never filled, so
// pairIndex needs no gap arithmetic.
constexpr int kTrailCount = 0xFF - 0x40;
// 126 lead bytes (0x81..0xFE) times 191 trails gives 24066 decode slots.
constexpr int kPairCount = 126 * kTrailCount;

// Built once by gbkTables and only read afterwards; decode and encode are not exact inverses,
// since several pairs may decode to one character while encode keeps only the first.
struct GbkTables {
    // Indexed by pairIndex(lead, trail).
    std::vector<char16_t> decode;
    // Zero means GBK cannot hold the character; values below 0x100 are single bytes (ASCII or the
    // byte 0x80), others are lead * 256 + trail.
    std::vector<uint16_t> encode;  // indexed by BMP code point
    // Bit lead * 256 + trail is set for pairs that decode to a character
    // whose GBK code is the same pair: their bytes are already the GBK text
    // of that character.
    std::vector<uint64_t> canonical;
    // The character of the single byte 0x80, or 0 when iconv gave none.
    char16_t euro = 0;

    // 65536 bits in 1024 words: code >> 6 picks the word and the low six bits pick the bit, so
    // 0xB0A1 is word 706, bit 33. Every 16-bit code has a bit, so any lead and trail may be
    // passed.
    bool isCanonical(uint8_t lead, uint8_t trail) const {
        const unsigned code = lead << 8 | trail;
        return (canonical[code >> 6] >> (code & 63)) & 1;
    }
};

// Trail bytes are 0x40..0xFE except 0x7F.
bool isGbkTrail(uint8_t b) {
    return b >= 0x40 && b != 0x7F && b != 0xFF;
}

// Callers check isGbkLead and isGbkTrail first; lead 0x82 with trail 0x41 gives 191 + 1 = 192.
size_t pairIndex(uint8_t lead, uint8_t trail) {
    return static_cast<size_t>(lead - 0x81) * kTrailCount + (trail - 0x40);
}

// Converts one short byte sequence with a converter, returning the first code
// point or 0.
char32_t convertOne(iconv_t cd, const char* bytes, size_t n) {
    // Resets the converter's shift state, as one converter is reused for many sequences and each
    // must start fresh.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // n must be at most 4; callers pass one or two bytes.
    char in[4];
    for (size_t i = 0; i < n; ++i) in[i] = bytes[i];
    char out[16];
    char* src = in;
    size_t srcLeft = n;
    char* dst = out;
    size_t dstLeft = sizeof out;
    // A failed conversion, or input left over such as an incomplete pair, counts as no character.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return 0;
    // UTF-32LE gives four bytes per code point; fewer means nothing came out.
    if (dst - out < 4) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(out);
    return static_cast<char32_t>(u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24));
}

// Builds the tables on the first call; the static local is initialised once even with concurrent
// callers, and later calls return the same object.
const GbkTables& gbkTables() {
    static const GbkTables tables = [] {
        GbkTables t;
        t.decode.assign(kPairCount, 0);
        t.encode.assign(0x10000, 0);
        t.canonical.assign(0x10000 / 64, 0);
        // ASCII encodes to itself, so encode answers for it even when iconv cannot be opened.
        for (uint16_t c = 0; c < 0x80; ++c) t.encode[c] = c;
        // When CP936 cannot be opened, only ASCII and the user-defined areas below get filled.
        iconv_t cd = iconv_open("UTF-32LE", "CP936");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            for (int lead = 0x81; lead <= 0xFE; ++lead) {
                for (int trail = 0x40; trail <= 0xFE; ++trail) {
                    if (trail == 0x7F) continue;
                    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                    const char32_t u = convertOne(cd, pair, 2);
                    // Characters beyond the BMP cannot fit the 16-bit tables, so such pairs stay
                    // undefined.
                    if (u == 0 || u > 0xFFFF) continue;
                    t.decode[pairIndex(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail))] =
                        static_cast<char16_t>(u);
                    // Only the first pair in scan order that yields a character becomes its code,
                    // so a character reached from two pairs encodes to the lower one.
                    if (t.encode[u] == 0) t.encode[u] = static_cast<uint16_t>(lead << 8 | trail);
                }
            }
            const char euro = static_cast<char>(0x80);
            // The byte 0x80 is looked up on its own because it is a single byte, not a pair.
            t.euro = static_cast<char16_t>(convertOne(cd, &euro, 1));
            // A pair that already encodes the same character keeps priority over the single byte.
            if (t.euro != 0 && t.encode[t.euro] == 0) t.encode[t.euro] = 0x80;
            iconv_close(cd);
        }
        // The user-defined areas, which iconv leaves undefined, are private-use
        // characters as Windows and GB18030 read them, so that characters an
        // author made survive reading and writing.
        auto userDefined = [&](int lead, int trail, char32_t u) {
            const size_t i = pairIndex(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            // Pairs iconv defined and characters already encodable are left alone, so iconv's
            // mapping wins over the private-use one.
            if (t.decode[i] != 0 || t.encode[u] != 0) return;
            t.decode[i] = static_cast<char16_t>(u);
            t.encode[u] = static_cast<uint16_t>(lead << 8 | trail);
        };
        // 94 trails A1..FE per lead; the six leads AA..AF fill U+E000..U+E233, so the next area
        // starts at 0xE000 + 6 * 94 = 0xE234.
        for (int lead = 0xAA; lead <= 0xAF; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                userDefined(lead, trail, 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1));
        // Seven leads F8..FE take 658 characters and end at U+E4C5, so the third area starts at
        // 0xE4C6.
        for (int lead = 0xF8; lead <= 0xFE; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                userDefined(lead, trail, 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1));
        // 96 trails per lead (0x40..0xA0 without 0x7F); subtracting one past 0x7F closes its gap,
        // so lead A1 with trail 0x80 maps to 0xE4C6 + 63.
        for (int lead = 0xA1; lead <= 0xA7; ++lead)
            for (int trail = 0x40; trail <= 0xA0; ++trail)
                if (trail != 0x7F)
                    userDefined(lead, trail, 0xE4C6 + (lead - 0xA1) * 96 + (trail - 0x40) - (trail > 0x7F));
        // Runs last so the bitmap sees the final decode and encode tables: a pair is canonical
        // only when its character encodes back to that same pair.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const size_t i = pairIndex(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
                // The 0x7F slot is never filled; reading it as 0 keeps those pairs out of the
                // bitmap.
                const char16_t u = trail == 0x7F ? 0 : t.decode[i];
                const unsigned code = lead << 8 | trail;
                if (u != 0 && t.encode[u] == code) t.canonical[code >> 6] |= uint64_t{1} << (code & 63);
            }
        }
        return t;
    }();
    return tables;
}

// Unknown code pages give nullptr; singleByteTable then falls back to CP1252.
const char* iconvName(int codePage) {
    switch (codePage) {
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "CP936";
        case 949:
            return "CP949";
        case 950:
            return "CP950";
        case 1250:
            return "CP1250";
        case 1251:
            return "CP1251";
        case 1252:
            return "CP1252";
        case 1253:
            return "CP1253";
        case 1254:
            return "CP1254";
        case 1255:
            return "CP1255";
        case 1256:
            return "CP1256";
        case 1257:
            return "CP1257";
        case 1258:
            return "CP1258";
        case 437:
            return "CP437";
        case 850:
            return "CP850";
        case 10000:
            return "MACINTOSH";
        default:
            return nullptr;
    }
}

// Single-byte code page tables, built on first use.
const std::array<char16_t, 256>* singleByteTable(int codePage) {
    // The mutex guards the cache; returned pointers stay valid because each table lives in its own
    // unique_ptr and no entry is ever removed.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<std::array<char16_t, 256>>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(codePage);
    if (it != cache.end()) return it->second.get();
    auto table = std::make_unique<std::array<char16_t, 256>>();
    // Bytes iconv cannot convert stay U+FFFD, and so does every high byte when the converter
    // cannot be opened.
    table->fill(0xFFFD);
    const char* name = iconvName(codePage);
    // The table is still cached under the requested code page, so an unknown page builds its
    // CP1252 copy only once.
    if (name == nullptr) name = "CP1252";
    iconv_t cd = iconv_open("UTF-32LE", name);
    for (int b = 0; b < 256; ++b) {
        // The low half is filled as ASCII without asking iconv.
        if (b < 0x80) {
            (*table)[b] = static_cast<char16_t>(b);
            continue;
        }
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        const char c = static_cast<char>(b);
        char32_t u = convertOne(cd, &c, 1);
        // Results outside the BMP do not fit char16_t and stay U+FFFD.
        if (u != 0 && u <= 0xFFFF) (*table)[b] = static_cast<char16_t>(u);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    auto* result = table.get();
    cache.emplace(codePage, std::move(table));
    return result;
}

}  // namespace

// Returns 0 for bytes outside the lead and trail ranges and for valid pairs that neither iconv nor
// the user-defined areas define.
char32_t gbkPairToUnicode(uint8_t lead, uint8_t trail) {
    if (!isGbkLead(lead) || !isGbkTrail(trail)) return 0;
    return gbkTables().decode[pairIndex(lead, trail)];
}

char32_t gbkByteToUnicode(uint8_t b) {
    if (b < 0x80) return b;
    // A single byte from 0x81 up is a lead byte and has no character alone, so it gives 0.
    if (b == 0x80) return gbkTables().euro;
    return 0;
}

// 0 means GBK cannot hold the character, except for c == 0, which also returns 0.
uint16_t unicodeToGbk(char32_t c) {
    if (c < 0x80) return static_cast<uint16_t>(c);
    if (c > 0xFFFF) return 0;
    return gbkTables().encode[c];
}

int codePageOfCharset(int charset, int ansiCodePage) {
    switch (charset) {
        case 0:
            // Charset 0 under a GBK default is read as CP1252 rather than 936: (0, 936) gives
            // 1252, (0, 932) gives 932 and (0, 0) gives 1252.
            return ansiCodePage == 936 ? 1252 : (ansiCodePage ? ansiCodePage : 1252);
        case 1:
            return ansiCodePage ? ansiCodePage : 1252;
        case 2:
            return 1252;  // symbol fonts: bytes stand for glyphs; show them as Latin
        case 77:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        default:
            return ansiCodePage ? ansiCodePage : 1252;
    }
}

// Only the four double-byte pages get a non-zero charset.
int charsetOfCodePage(int codePage) {
    switch (codePage) {
        case 932:
            return 128;
        case 936:
            return 134;
        case 949:
            return 129;
        case 950:
            return 136;
        default:
            return 0;
    }
}

bool isDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// Code page 932 has two lead ranges, 0x81..0x9F and 0xE0..0xFC; the other double-byte pages use
// 0x81..0xFE, and single-byte pages have no lead bytes.
bool isLeadByte(int codePage, uint8_t b) {
    switch (codePage) {
        case 932:
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950:
            return b >= 0x81 && b <= 0xFE;
        default:
            return false;
    }
}

// Surrogates and values past U+10FFFF become U+FFFD, so every branch writes well-formed UTF-8.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // The recursive call takes the three-byte branch and ends there.
        appendUtf8(out, 0xFFFD);
    }
}

// pos must be below s.size(). A sequence cut short returns U+FFFD with pos at the offending byte,
// so that byte is read again as the start of the next character.
char32_t nextUtf8(std::string_view s, size_t& pos) {
    const auto c = static_cast<unsigned char>(s[pos++]);
    if (c < 0x80) return c;
    // The lead's top bits give the count of continuation bytes: 110xxxxx one, 1110xxxx two,
    // 11110xxx three; a stray continuation byte or 0xF8 and above is bad.
    int n = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (n < 0) return 0xFFFD;
    // 0x3F >> n keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuations.
    char32_t v = c & (0x3F >> n);
    for (int i = 0; i < n; ++i) {
        if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) return 0xFFFD;
        v = (v << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
    }
    return v;
}

// Writes '?' for any character without a GBK code; c == 0 writes one zero byte.
void appendGbk(std::string& out, char32_t c) {
    uint16_t g = unicodeToGbk(c);
    if (g == 0 && c != 0) {
        out += '?';
    } else if (g < 0x100) {
        out += static_cast<char>(g);
    } else {
        out += static_cast<char>(g >> 8);
        out += static_cast<char>(g & 0xFF);
    }
}

namespace {

// Moves the ASCII bytes at the start of bytes to out: they are the same
// characters in every code page.
void takeAscii(std::string& out, std::string_view& bytes) {
    // Stops at the first byte 0x80 or above; bytes then starts there and may be empty.
    size_t n = 0;
    while (n < bytes.size() && static_cast<uint8_t>(bytes[n]) < 0x80) ++n;
    out.append(bytes.data(), n);
    bytes.remove_prefix(n);
}

// One character of GBK bytes at p (before end): its code point, or U+FFFD
// for a byte or pair GBK does not define; len is the bytes it takes. A lead
// byte without a trail byte takes one byte, so that what follows it survives.
char32_t decodeGbkUnit(const GbkTables& t, const uint8_t* p, const uint8_t* end, size_t& len) {
    // Defaults to one byte so every path advances; only a lead followed by a valid trail takes
    // two.
    len = 1;
    if (p[0] < 0x80) return p[0];
    if (p[0] == 0x80) return t.euro ? t.euro : 0xFFFD;
    if (isGbkLead(p[0]) && end - p >= 2 && isGbkTrail(p[1])) {
        len = 2;
        const char16_t u = t.decode[pairIndex(p[0], p[1])];
        // A well-formed but undefined pair still takes both bytes, so its trail is not read as a
        // character of its own.
        return u ? u : 0xFFFD;
    }
    return 0xFFFD;
}

// Writes through a raw pointer into space reserved up front, then trims the string to what was
// written.
void appendDecodedGbk(std::string& utf8, std::string_view bytes) {
    const GbkTables& t = gbkTables();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    const size_t old = utf8.size();
    // ASCII gives one byte for one, a pair at most three for two, and a lone high byte three for
    // U+FFFD or the 0x80 character, so three per input byte is enough.
    utf8.resize(old + bytes.size() * 3);  // no byte gives more than three
    auto* w = reinterpret_cast<uint8_t*>(utf8.data() + old);
    while (p < end) {
        if (p[0] < 0x80) {
            *w++ = *p++;
            continue;
        }
        char32_t u = 0;
        // Fast path for defined pairs; undefined pairs and lone high bytes fall to decodeGbkUnit,
        // which chooses U+FFFD or the 0x80 character and the length.
        if (end - p >= 2 && isGbkLead(p[0]) && isGbkTrail(p[1])) u = t.decode[pairIndex(p[0], p[1])];
        if (u != 0) {
            p += 2;
        } else {
            size_t len;
            u = decodeGbkUnit(t, p, end, len);
            p += len;
        }
        // Every GBK character lies in the BMP and outside the surrogates.
        if (u < 0x800) {
            *w++ = static_cast<uint8_t>(0xC0 | (u >> 6));
            *w++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            *w++ = static_cast<uint8_t>(0xE0 | (u >> 12));
            *w++ = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            *w++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    utf8.resize(static_cast<size_t>(reinterpret_cast<char*>(w) - utf8.data()));
}

// Characters GBK lacks that have a plain look-alike in it.
const char* gbkLookAlike(char32_t c) {
    if (c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F)
        return " ";                              // no-break and typographic spaces
    if (c == 0x2010 || c == 0x2011) return "-";  // hyphen, no-break hyphen
    if (c == 0x2022) return "\xA1\xA4";          // bullet: middle dot
    return nullptr;
}

}  // namespace

// Tries the GBK code first, then '?' for U+FFFD, then a look-alike, then a decimal reference:
// U+1F600 has neither code nor look-alike, so it becomes "&#128512;".
void appendGbkText(std::string& gbk, char32_t c) {
    const uint16_t g = unicodeToGbk(c);
    // c == 0 also has encode value 0, so it is written as one zero byte rather than as a
    // reference.
    if (g != 0 || c == 0) {
        if (g >= 0x100) gbk += static_cast<char>(g >> 8);
        gbk += static_cast<char>(g & 0xFF);
    } else if (c == 0xFFFD) {
        gbk += '?';
    } else if (const char* alike = gbkLookAlike(c)) {
        gbk += alike;
    } else {
        gbk += "&#";
        gbk += std::to_string(static_cast<uint32_t>(c));
        gbk += ';';
    }
}

void appendGbkText(std::string& gbk, int codePage, std::string_view bytes) {
    if (codePage != 936) {
        // ASCII is copied first, so text that is all ASCII skips the round trip through UTF-8.
        takeAscii(gbk, bytes);
        if (bytes.empty()) return;
        std::string utf8;
        // Other pages go through UTF-8 and back, one character at a time.
        appendDecoded(utf8, codePage, bytes);
        for (size_t pos = 0; pos < utf8.size();) appendGbkText(gbk, nextUtf8(utf8, pos));
        return;
    }
    const GbkTables& t = gbkTables();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Bytes that are already the GBK text of their characters go out as
        // they are, in one piece.
        const auto* run = p;
        // A run ends at the first pair that is not canonical, at a lone high byte, or at a lead
        // byte that is the last byte.
        while (p < end) {
            if (p[0] < 0x80) {
                ++p;
            } else if (end - p >= 2 && t.isCanonical(p[0], p[1])) {
                p += 2;
            } else {
                break;
            }
        }
        gbk.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (p == end) break;
        size_t len;
        // Re-encodes one character: a pair that is a second spelling of a character comes out as
        // its canonical code, and an undefined one becomes U+FFFD and so '?'.
        appendGbkText(gbk, decodeGbkUnit(t, p, end, len));
        p += len;
    }
}

// GBK has its own decoder; other double-byte pages convert each character through iconv, and
// single-byte pages go through the cached table.
void appendDecoded(std::string& utf8, int codePage, std::string_view bytes) {
    if (codePage == 936) {
        appendDecodedGbk(utf8, bytes);
        return;
    }
    takeAscii(utf8, bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n == 0) return;
    if (isDoubleByteCodePage(codePage)) {
        // A converter is opened on each call; if it cannot be opened, every non-ASCII character
        // becomes U+FFFD.
        iconv_t cd = iconv_open("UTF-32LE", iconvName(codePage));
        for (size_t i = 0; i < n; ++i) {
            if (p[i] < 0x80) {
                utf8 += static_cast<char>(p[i]);
                continue;
            }
            // A lead byte that is the last byte has no trail and is converted alone, which
            // convertOne treats as incomplete, giving U+FFFD.
            size_t len = (isLeadByte(codePage, p[i]) && i + 1 < n) ? 2 : 1;
            char32_t u = cd == reinterpret_cast<iconv_t>(-1)
                             ? 0
                             : convertOne(cd, reinterpret_cast<const char*>(p + i), len);
            appendUtf8(utf8, u ? u : 0xFFFD);
            // Skips the trail byte that was consumed with the lead.
            i += len - 1;
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        return;
    }
    const auto& table = *singleByteTable(codePage);
    for (size_t i = 0; i < n; ++i) appendUtf8(utf8, table[p[i]]);
}

}  // namespace tavlo::rtf
