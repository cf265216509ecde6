/*
 * Handles links in text pages. It maps the four reserved anchor colours to link kinds and
 * maintains the link list, a GBK text of records, each holding a start marker, anchor, separator,
 * three-digit target length, target and end marker. makeLinkRecord builds a record, findRecord
 * locates one by its exact start-anchor-separator key, findLinkTarget reads the target through the
 * length field, and storeLink uses them to replace, remove or append records. editorCharacters
 * flattens a document into coloured positions, and getlinkstr reads from them, as GBK, the anchor
 * run of one colour around a caret.
 */
#include "richtext/link_list.h"

#include <cstdio>

#include "richtext/code_page.h"

namespace tavlo {

int linkKindOfColour(const std::optional<Rgb>& colour) {
    if (!colour) return 0;
    if (*colour == kEntryLinkColour) return 1;
    if (*colour == kInternetLinkColour) return 2;
    if (*colour == kFileLinkColour) return 3;
    if (*colour == kNoteLinkColour) return 4;
    return 0;
}

// Any kind outside 1..3, 0 included, gives the annotation colour.
Rgb linkColourOfKind(int kind) {
    switch (kind) {
        case 1:
            return kEntryLinkColour;
        case 2:
            return kInternetLinkColour;
        case 3:
            return kFileLinkColour;
        default:
            return kNoteLinkColour;
    }
}

Rgb authorColour(Rgb chosen) {
    return linkKindOfColour(chosen) ? kAuthorLinkSubstitute : chosen;
}

std::string trimGbk(std::string_view s) {
    auto isBlankAt = [&](size_t i) { return s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'; };
    size_t a = 0;
    for (;;) {
        // At the front each full-width space pair lines up with a character start, since the scan
        // begins there and skips only whole blanks or pairs.
        if (a < s.size() && isBlankAt(a)) {
            ++a;
        } else if (a + 1 < s.size() && s.substr(a, 2) == "\xA1\xA1") {
            a += 2;
        } else {
            break;
        }
    }
    size_t b = s.size();
    for (;;) {
        if (b > a && isBlankAt(b - 1)) {
            --b;
        } else if (b >= a + 2 && s.substr(b - 2, 2) == "\xA1\xA1") {
            // A full-width space only counts when it starts a character.
            size_t i = a;
            while (i < b - 2) i += (static_cast<uint8_t>(s[i]) >= 0x81) ? 2 : 1;
            if (i != b - 2) break;
            b -= 2;
        } else {
            break;
        }
    }
    return std::string(s.substr(a, b - a));
}

std::optional<std::string> makeLinkRecord(std::string_view anchor, std::string_view target) {
    std::string a = trimGbk(anchor);
    std::string t = trimGbk(target);
    // The length field has three digits, so longer targets cannot be stored.
    if (t.size() > kMaxLinkTarget) return std::nullopt;
    char len[4];
    // Zero-padded, so a 7-byte target gives "007"; len holds the three digits and the terminator.
    std::snprintf(len, sizeof len, "%03zu", t.size());
    std::string r;
    r.reserve(a.size() + t.size() + 24);
    r.append(kLinkRecordStart)
        .append(a)
        .append(kLinkSeparator)
        .append(len, 3)
        .append(t)
        .append(kLinkRecordEnd);
    return r;
}

namespace {
// Position of the record of an anchor, npos when none.
size_t findRecord(std::string_view list, std::string_view anchor) {
    // The key includes the separator, so an anchor does not match a record whose anchor merely
    // starts with it.
    std::string key;
    key.append(kLinkRecordStart).append(anchor).append(kLinkSeparator);
    return list.find(key);
}
}  // namespace

std::optional<std::string> findLinkTarget(std::string_view list, std::string_view anchor) {
    size_t pos = findRecord(list, anchor);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += kLinkRecordStart.size() + anchor.size() + kLinkSeparator.size();
    // A cut-off or non-numeric length field, or a length reaching past the list, gives an empty
    // string rather than nullopt.
    if (pos + 3 > list.size()) return std::string();
    size_t n = 0;
    for (int i = 0; i < 3; ++i) {
        char c = list[pos + i];
        if (c < '0' || c > '9') return std::string();
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    pos += 3;
    if (pos + n > list.size()) return std::string();
    return std::string(list.substr(pos, n));
}

std::optional<std::string> storeLink(std::string_view list, std::string_view anchor,
                                     std::string_view target) {
    const std::string a = trimGbk(anchor);
    const std::string t = trimGbk(target);
    if (t.size() > kMaxLinkTarget) return std::nullopt;
    std::string out(list);
    // An anchor that is its own target needs no record, so the list is left unchanged.
    if (a != t) {
        size_t pos = findRecord(out, a);
        if (pos != std::string::npos) {
            // The record ends after the target its length field counts (the
            // target may hold the end marker); a damaged one at the first marker.
            const auto old = findLinkTarget(out, a);
            // old cannot be nullopt, as findLinkTarget searches with the key that just matched;
            // end is where the end marker should begin.
            size_t end = pos + kLinkRecordStart.size() + a.size() + kLinkSeparator.size() + 3 + old->size();
            if (end > out.size() || out.compare(end, kLinkRecordEnd.size(), kLinkRecordEnd) != 0)
                end = out.find(kLinkRecordEnd, pos);
            end = end == std::string::npos ? out.size() : end + kLinkRecordEnd.size();
            out.erase(pos, end - pos);
            // The new record takes the old one's place, keeping the list's order; makeLinkRecord
            // cannot fail here because the length was checked.
            if (!t.empty()) out.insert(pos, *makeLinkRecord(a, t));
        } else if (!t.empty()) {
            out += *makeLinkRecord(a, t);
        }
    }
    // An empty list given anchor and target both "ab" stores no record but becomes "Haslink".
    if (out.empty() && !t.empty()) out = std::string(kHasLinkEditor);
    return out;
}

// Paragraph ends carry no colour, so a run of a set colour never crosses them.
std::vector<ColouredChar> editorCharacters(const RichDocument& doc) {
    std::vector<ColouredChar> out;
    for (const auto& p : doc.paragraphs) {
        for (const auto& in : p.inlines) {
            switch (in.kind) {
                case Inline::Kind::Text: {
                    size_t pos = 0;
                    while (pos < in.text.size())
                        out.push_back({rtf::nextUtf8(in.text, pos), in.format.colour});
                    break;
                }
                case Inline::Kind::Tab:
                    out.push_back({U'\t', in.format.colour});
                    break;
                case Inline::Kind::LineBreak:
                    out.push_back({U'\n', in.format.colour});
                    break;
                case Inline::Kind::Picture:
                    out.push_back({U'\uFFFC', in.format.colour});
                    break;
            }
        }
        if (p.end != ParaEnd::None) out.push_back({U'\n', std::nullopt});
    }
    return out;
}

std::string getlinkstr(const std::vector<ColouredChar>& text, size_t caret,
                       const std::optional<Rgb>& colour) {
    // A caret past the end is clamped to the end.
    if (caret > text.size()) caret = text.size();
    size_t end = caret;
    while (end < text.size() && end - caret < 500 && text[end].colour == colour) ++end;
    size_t start = caret;
    while (start > 0 && caret - start < 1000 && text[start - 1].colour == colour) --start;
    std::string out;
    for (size_t i = start; i < end; ++i) {
        // Output stops at the first line end after start, even when the caret lies beyond it.
        if (text[i].ch == U'\n' || text[i].ch == U'\r') break;
        // Characters without a GBK code come out as '?'.
        rtf::appendGbk(out, text[i].ch);
    }
    return out;
}

}  // namespace tavlo
