#pragma once
// Keywords of a search and the test of a text against them. All text here is
// UTF-8: comparing characters, not GBK bytes, so a keyword never matches
// across a character boundary and characters GBK cannot hold are found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::search {

inline constexpr size_t kMaxKeywords = 10;

// Without the bytes up to and including ' ' (controls, spaces) at both ends.
std::string_view trimmedText(std::string_view text);

// ASCII letters only; every other byte is kept.
std::string asciiUpper(std::string_view text);
std::string asciiLower(std::string_view text);
void asciiLowerInPlace(std::string& text);

// Splits the typed text at "+": at most nine times the text before the first
// "+" is taken as a keyword; what remains, when not empty, is the last one,
// further "+" included. So "a+b+...+k" (eleven letters) gives a to i and
// "j+k". A keyword may be empty ("a++b"); it is found in every text.
std::vector<std::string> splitKeywords(std::string_view typed);

// The character keys of a text: each character once, sorted; ASCII letters
// in lower case, every character beyond U+FFFF as the one key 0xFFFF. A text
// holds a keyword only if it holds every key of the keyword.
std::vector<uint16_t> characterKeys(std::string_view utf8);

// Finds every keyword of the typed text in a text.
class KeywordMatcher {
public:
    // ignoreAsciiCase: keywords and text compared with ASCII letters in lower
    // case; otherwise byte for byte.
    KeywordMatcher(std::string_view typed, bool ignoreAsciiCase);

    const std::vector<std::string>& keywords() const { return m_keywords; }

    // True when every keyword occurs in text. scratch is a buffer the caller
    // keeps between calls (the lower-cased text when it is needed).
    bool matches(std::string_view text, std::string& scratch) const;
    // A text whose ASCII letters are already in lower case (or any text when
    // the matcher compares byte for byte).
    bool matchesPrepared(std::string_view text) const;
    // The character keys every matching text has (empty when the keywords
    // are not UTF-8: nothing can then be ruled out by characters).
    const std::vector<uint16_t>& requiredCharacters() const { return m_required; }
    // Whether matches() has to lower-case the text first.
    bool needsLowerCase() const { return m_lowerText; }

    // Where the first non-empty keyword occurs first, and its length; nothing
    // when every keyword is empty or it does not occur.
    std::optional<std::pair<size_t, size_t>> firstHit(std::string_view text) const;

private:
    std::vector<std::string> m_keywords;  // lower-cased when ignoring case
    bool m_ignoreCase;
    bool m_lowerText;  // some keyword has an ASCII letter
    std::vector<uint16_t> m_required;
};

// Whether needle occurs in haystack (an empty needle always does).
bool containsBytes(std::string_view haystack, std::string_view needle);
size_t findBytes(std::string_view haystack, std::string_view needle, size_t from = 0);

// A short piece of UTF-8 text around [pos, pos + length): up to `before`
// characters before it and `after` characters after it, line ends and tabs
// turned into spaces, runs of spaces made one.
std::string snippetAround(std::string_view text, size_t pos, size_t length, size_t before = 16,
                          size_t after = 32);

}  // namespace tavlo::search
