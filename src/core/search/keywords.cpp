/*
 * Splits the typed text into keywords, tests texts against them by plain byte search, and gives
 * each text a sorted set of character keys so a caller can rule a text out before searching it.
 * KeywordMatcher is built once per search: it splits, takes the required keys, then lower-cases
 * the keywords. matches and firstHit lower-case the text only when some keyword has an ASCII
 * letter. snippetAround cuts display text around a hit.
 */
#include "search/keywords.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <bit>

#include "common/gbk.h"

namespace tavlo::search {
namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool isContinuation(char c) {
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

// Marks the character keys of UTF-8 text in a bitmap of 65536 bits. Bytes
// that are not UTF-8 are marked as themselves: a key too many only lets a
// page through the test.
void markCharacters(std::string_view s, std::array<uint64_t, 1024>& bits) {
    // Key k sets bit k%64 of word k/64; for example 'a' (97) sets bit 33 of word 1.
    auto mark = [&](uint32_t key) { bits[key >> 6] |= uint64_t{1} << (key & 63); };
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            // Upper-case letters are marked as lower case, so the keys agree with those of
            // lower-cased keywords.
            mark(b >= 'A' && b <= 'Z' ? b + 32u : b);
            ++i;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n) {
            // A three-byte sequence gives a key up to 0xFFFF; for example E4 B8 AD gives
            // 0x4000|0xE00|0x2D = 0x4E2D. It is decoded only when all three bytes lie inside the
            // text.
            mark((b & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu));
            i += 3;
        } else if (b >= 0xC0 && b < 0xE0 && i + 1 < n) {
            mark((b & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
            i += 2;
        } else if (b >= 0xF0 && i + 3 < n) {
            // Every four-byte character shares key 0xFFFF, so such characters can be ruled out
            // only as a group.
            mark(0xFFFF);
            i += 4;
        } else {
            mark(b);
            ++i;
        }
    }
}

// The bits are read in ascending order, so the keys come out sorted and unique, as std::includes
// in the cache needs. The bitmap is left cleared.
std::vector<uint16_t> keysOf(std::array<uint64_t, 1024>& bits) {
    std::vector<uint16_t> keys;
    for (size_t w = 0; w < bits.size(); ++w) {
        for (uint64_t word = bits[w]; word != 0; word &= word - 1)
            keys.push_back(static_cast<uint16_t>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
        bits[w] = 0;
    }
    return keys;
}

}  // namespace

std::vector<uint16_t> characterKeys(std::string_view utf8) {
    std::array<uint64_t, 1024> bits{};
    markCharacters(utf8, bits);
    return keysOf(bits);
}

std::string_view trimmedText(std::string_view text) {
    // Every byte up to 0x20 counts as blank; after the cast, UTF-8 bytes (0x80 and above) are
    // never trimmed.
    auto blank = [](char c) { return static_cast<uint8_t>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upperAscii);
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    asciiLowerInPlace(out);
    return out;
}

void asciiLowerInPlace(std::string& text) {
    // Branch-free so the compiler vectorises it: this runs over whole pages.
    for (char& c : text) {
        const auto u = static_cast<uint8_t>(c);
        // u - 'A' wraps for bytes below 'A', so the compare holds only for 'A' to 'Z'. Or-ing 0x20
        // then lowers the letter: 'Q' (0x51) becomes 0x71, 'q'.
        c = static_cast<char>(u | (static_cast<uint8_t>(u - 'A') < 26 ? 0x20 : 0));
    }
}

std::vector<std::string> splitKeywords(std::string_view typed) {
    std::vector<std::string> keywords;
    std::string_view rest = typed;
    // split runs from 0 to 8, so at most nine '+' are taken. An empty typed text gives no
    // keywords, and a trailing '+' adds no empty keyword.
    for (size_t split = 0; split + 1 < kMaxKeywords; ++split) {
        const size_t plus = rest.find('+');
        if (plus == std::string_view::npos) break;
        keywords.emplace_back(rest.substr(0, plus));
        rest.remove_prefix(plus + 1);
    }
    if (!rest.empty()) keywords.emplace_back(rest);
    return keywords;
}

KeywordMatcher::KeywordMatcher(std::string_view typed, bool ignoreAsciiCase)
    : m_keywords(splitKeywords(typed)), m_ignoreCase(ignoreAsciiCase), m_lowerText(false) {
    // The keys are taken before lower-casing; markCharacters folds ASCII case itself. Typed text
    // that is not UTF-8 leaves m_required empty.
    if (isValidUtf8(typed)) {
        std::string all;
        for (const std::string& k : m_keywords) all += k;
        m_required = characterKeys(all);
    }
    if (!m_ignoreCase) return;
    for (std::string& k : m_keywords) {
        for (char c : k)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) m_lowerText = true;
        asciiLowerInPlace(k);
    }
}

bool KeywordMatcher::matchesPrepared(std::string_view text) const {
    for (const std::string& k : m_keywords)
        if (!containsBytes(text, k)) return false;
    return true;
}

bool KeywordMatcher::matches(std::string_view text, std::string& scratch) const {
    if (!m_lowerText) return matchesPrepared(text);
    scratch.assign(text);
    asciiLowerInPlace(scratch);
    return matchesPrepared(scratch);
}

std::optional<std::pair<size_t, size_t>> KeywordMatcher::firstHit(std::string_view text) const {
    // Only the first non-empty keyword is located, even when another keyword occurs earlier in the
    // text.
    const auto keyword =
        std::find_if(m_keywords.begin(), m_keywords.end(), [](const std::string& k) { return !k.empty(); });
    if (keyword == m_keywords.end()) return std::nullopt;
    size_t pos;
    if (m_lowerText) {
        pos = findBytes(asciiLower(text), *keyword);  // same length: positions carry over
    } else {
        pos = findBytes(text, *keyword);
    }
    if (pos == std::string_view::npos) return std::nullopt;
    return std::make_pair(pos, keyword->size());
}

size_t findBytes(std::string_view haystack, std::string_view needle, size_t from) {
    // A from past the end gives npos; an empty needle is found at from, so findBytes("abc", "", 3)
    // is 3.
    if (from > haystack.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - haystack.data())
               : std::string_view::npos;
}

bool containsBytes(std::string_view haystack, std::string_view needle) {
    return findBytes(haystack, needle) != std::string_view::npos;
}

std::string snippetAround(std::string_view text, size_t pos, size_t length, size_t before, size_t after) {
    pos = std::min(pos, text.size());
    size_t start = pos;
    for (size_t n = 0; n < before && start > 0; ++n) {
        --start;
        while (start > 0 && isContinuation(text[start])) --start;
    }
    size_t end = std::min(pos + length, text.size());
    for (size_t n = 0; n < after && end < text.size(); ++n) {
        ++end;
        while (end < text.size() && isContinuation(text[end])) ++end;
    }
    std::string out;
    out.reserve(end - start);
    for (size_t i = start; i < end; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\v') c = ' ';
        // Leading spaces and any space after another space are dropped, so "a\r\n b" becomes "a
        // b".
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace tavlo::search
