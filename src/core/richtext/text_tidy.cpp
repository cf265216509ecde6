/*
 * Works on GBK bytes with one token rule: a byte of 0x80 or more takes the next byte with it, and
 * so does CR, so a double-byte character or a CR LF pair is one unit. datazl copies tokens,
 * dropping blanks according to the token before them; the position functions convert between byte
 * offsets and counts of these units.
 */
#include "richtext/text_tidy.h"

#include <algorithm>

namespace tavlo {
namespace {

// Length of the token at i: a byte >= 0x80 with the next byte, CR with the
// next byte, any other byte alone.
size_t tokenLength(std::string_view s, size_t i) {
    const auto b = static_cast<uint8_t>(s[i]);
    // At the last byte a lead byte or CR stands alone, so a truncated character never reads past
    // the end.
    if ((b >= 0x80 || b == '\r') && i + 1 < s.size()) return 2;
    return 1;
}

bool isSentenceEnd(std::string_view t) {
    return t == "\xA1\xA3" || t == "\xA3\xBF" || t == "!" || t == "\xA3\xBB" || t == "\xA3\xBA";
}

}  // namespace

std::string datazl(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Set after a double-byte or blank token: the next blank is then skipped.
    bool drop = false;
    bool seenDouble = false;
    bool heading = true;
    for (size_t i = 0; i < s.size();) {
        const size_t n = tokenLength(s, i);
        const std::string_view t = s.substr(i, n);
        i += n;
        const bool isDouble = static_cast<uint8_t>(t[0]) >= 0x80;
        const bool isCrLf = t == "\r\n";
        const bool isBlank = isCrLf || t == " " || t == "\xA1\xA1";
        // Only the first CR LF after some double-byte character counts as the heading break; it is
        // kept even when drop is set.
        const bool headingBreak = heading && seenDouble && isCrLf;
        if (headingBreak) heading = false;
        if (drop && isBlank && !headingBreak) continue;
        out.append(t);
        drop = isDouble || isBlank;
        // A sentence end lets the following blank through.
        if (isSentenceEnd(t)) drop = false;
        if (isDouble) seenDouble = true;
    }
    return out;
}

size_t strsinglelen(std::string_view s) {
    size_t k = 0;
    for (char c : s) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x80 || b == '\r' || b == '\n') ++k;
    }
    // Each two-byte unit adds two to k and saves one position, e.g. bytes B0 A1 B0 A1 0D 0A give k
    // = 6 and 6 - 3 = 3.
    return s.size() - k / 2;
}

size_t editorPositionOfOffset(std::string_view s, size_t byteOffset) {
    // Offsets past the end are clamped to the text size.
    return strsinglelen(s.substr(0, std::min(byteOffset, s.size())));
}

size_t offsetOfEditorPosition(std::string_view s, size_t position) {
    size_t i = 0;
    // Stops after position units or at the end, so a position too large gives s.size().
    for (size_t p = 0; p < position && i < s.size(); ++p) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b >= 0x80 && i + 1 < s.size()) {
            i += 2;
        } else if (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

}  // namespace tavlo
