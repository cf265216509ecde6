#pragma once
// ASCII-only case and space rules for markup (HTML tags, MIME headers): bytes
// of 0x80 and above, parts of GBK or UTF-8 characters, are never changed.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo::ascii {

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

inline std::string lowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// s holds lowerWord at pos, ignoring the case of s's ASCII letters.
inline bool startsWithNoCase(std::string_view s, size_t pos, std::string_view lowerWord) {
    if (pos > s.size() || s.size() - pos < lowerWord.size()) return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (lower(s[pos + i]) != lowerWord[i]) return false;
    return true;
}

inline size_t findNoCase(std::string_view s, std::string_view lowerWord, size_t from) {
    for (size_t i = from; i + lowerWord.size() <= s.size(); ++i)
        if (startsWithNoCase(s, i, lowerWord)) return i;
    return std::string_view::npos;
}

}  // namespace tavlo::ascii
