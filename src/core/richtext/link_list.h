#pragma once
// Links inside text pages: the reserved anchor colours, the link list text
// kept beside a page, and finding the anchor run around a click.
// Link list texts, anchors and targets are GBK bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/rich_document.h"

namespace tavlo {

// Anchor colours by link kind: 1 catalogue entry, 2 Internet address,
// 3 outside file, 4 annotation or entry jump.
inline constexpr Rgb kEntryLinkColour{3, 3, 253};
inline constexpr Rgb kInternetLinkColour{3, 4, 252};
inline constexpr Rgb kFileLinkColour{3, 5, 250};
inline constexpr Rgb kNoteLinkColour{2, 3, 253};
// What an author's colour choice of a reserved colour becomes.
inline constexpr Rgb kAuthorLinkSubstitute{0, 0, 253};

inline constexpr std::string_view kLinkRecordStart = "??link!!";
inline constexpr std::string_view kLinkSeparator = "!@";
inline constexpr std::string_view kLinkRecordEnd = "!!end??";
// Marks a page that has links but no records (editor / page-turn inserts).
inline constexpr std::string_view kHasLinkEditor = "Haslink";
inline constexpr std::string_view kHasLinkInsert = "haslink";
inline constexpr size_t kMaxLinkTarget = 999;

// 1..4 for the four reserved colours, 0 otherwise.
int linkKindOfColour(const std::optional<Rgb>& colour);
Rgb linkColourOfKind(int kind);
// The colour an author may give text: reserved colours become RGB(0,0,253).
Rgb authorColour(Rgb chosen);

// Trims ASCII blanks and the full-width space at both ends of GBK text.
std::string trimGbk(std::string_view gbk);

// One record; nullopt when the target is longer than 999 bytes.
std::optional<std::string> makeLinkRecord(std::string_view anchor, std::string_view target);

// The target stored for an anchor: nullopt when the list holds no record for
// it (the anchor is then its own target); an empty string when the record
// cannot be read.
std::optional<std::string> findLinkTarget(std::string_view linkList, std::string_view anchor);

// Stores a link as the link editor's "确定" does and returns the new list:
// replaces, removes (empty target) or appends the anchor's record when the
// trimmed anchor and target differ; an empty list with a non-empty target
// becomes "Haslink". Fails (nullopt) for a target over 999 bytes.
std::optional<std::string> storeLink(std::string_view linkList, std::string_view anchor,
                                     std::string_view target);

// One editor position of a page with its text colour.
struct ColouredChar {
    char32_t ch = 0;  // '\n' for a paragraph end or line break
    std::optional<Rgb> colour;
};
// Editor positions of a page: one per character, tab, picture (U+FFFC) and
// paragraph end.
std::vector<ColouredChar> editorCharacters(const RichDocument& doc);

// The anchor text around a click (`getlinkstr`): from the caret walk forward
// up to 500 positions and back up to 1000 while the colour stays the given
// one; the run's text cut at its first line break. GBK.
std::string getlinkstr(const std::vector<ColouredChar>& text, size_t caret, const std::optional<Rgb>& colour);

}  // namespace tavlo
