#include "search/keywords.h"

#include <string.h>

#include <algorithm>

namespace tavlo::search {
namespace {

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool isContinuation(char c) {
    return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string_view trimmedText(std::string_view text) {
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
        c = static_cast<char>(u | (static_cast<uint8_t>(u - 'A') < 26 ? 0x20 : 0));
    }
}

std::vector<std::string> splitKeywords(std::string_view typed) {
    std::vector<std::string> keywords;
    std::string_view rest = typed;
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
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace tavlo::search
