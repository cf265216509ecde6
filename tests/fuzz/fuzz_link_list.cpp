// The link list kept beside a text page, and the anchor run around a click.
//
// Invariants:
// - nothing crashes; every result is bounded by its input (a looked-up
//   target by the list and 999 bytes, a stored list by the old list plus one
//   record, an anchor by the walk limits);
// - a record reads back: the target found for an anchor in its own record is
//   the trimmed target;
// - on a list made of well-formed records (anchors free of the marker
//   characters, targets free of the record start), storing a link gives
//   exactly the list with that anchor's record replaced, removed or
//   appended, and every other record untouched.
// First input byte: bit 0 picks the raw list or the well-formed list mode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "richtext/code_page.h"
#include "richtext/link_list.h"

using namespace tavlo;
using tavlo::fuzz::Input;

namespace {

constexpr size_t kRecordOverhead = kLinkRecordStart.size() + kLinkSeparator.size() + 3 + kLinkRecordEnd.size();

bool hasMarkerCharacter(std::string_view anchor) {
    return anchor.find_first_of("?!@") != std::string_view::npos;
}

void checkRecordReadsBack(std::string_view anchor, std::string_view target) {
    const auto record = makeLinkRecord(anchor, target);
    const std::string t = trimGbk(target);
    if (!record) {
        FUZZ_CHECK(t.size() > kMaxLinkTarget);
        return;
    }
    FUZZ_CHECK(record->size() == trimGbk(anchor).size() + t.size() + kRecordOverhead);
    const auto found = findLinkTarget(*record, trimGbk(anchor));
    FUZZ_CHECK(found && *found == t);
}

void rawList(Input& in) {
    const std::string anchor = in.shortString();
    const std::string target = in.bytes(in.u16() % 1100);
    const std::string list = in.rest();

    if (const auto found = findLinkTarget(list, anchor)) FUZZ_CHECK(found->size() <= std::min(list.size(), kMaxLinkTarget));
    checkRecordReadsBack(anchor, target);
    const auto stored = storeLink(list, anchor, target);
    if (!stored) {
        FUZZ_CHECK(trimGbk(target).size() > kMaxLinkTarget);
        return;
    }
    FUZZ_CHECK(stored->size() <= std::max(list.size(), kHasLinkEditor.size()) + anchor.size() + target.size() +
                                     kRecordOverhead);
}

// Anchor and target of one well-formed record (trimmed, as storing keeps them).
struct Record {
    std::string anchor;
    std::string target;
};

std::string listOf(const std::vector<Record>& records) {
    std::string list;
    for (const auto& r : records)
        if (const auto record = makeLinkRecord(r.anchor, r.target)) list += *record;
    return list;
}

void wellFormedList(Input& in) {
    std::vector<Record> records;
    const size_t count = in.byte() % 8;
    for (size_t i = 0; i < count; ++i) {
        Record r{trimGbk(in.shortString()), trimGbk(in.bytes(in.byte() * 4u))};
        if (hasMarkerCharacter(r.anchor) || r.target.empty() || r.target.size() > kMaxLinkTarget || r.anchor == r.target ||
            r.target.find(kLinkRecordStart) != std::string::npos ||
            std::any_of(records.begin(), records.end(), [&](const Record& o) { return o.anchor == r.anchor; }))
            continue;
        // A record the list cannot hold (a target over the limit) is not made.
        if (!makeLinkRecord(r.anchor, r.target)) continue;
        records.push_back(std::move(r));
    }
    const std::string list = listOf(records);
    for (const auto& r : records) {
        const auto found = findLinkTarget(list, r.anchor);
        FUZZ_CHECK(found && *found == r.target);
    }

    const std::string anchor = in.shortString();
    const std::string target = in.bytes(in.byte() * 4u);
    const std::string a = trimGbk(anchor);
    const std::string t = trimGbk(target);
    if (hasMarkerCharacter(a) || t.find(kLinkRecordStart) != std::string::npos) return;
    if (t.size() > kMaxLinkTarget) {
        FUZZ_CHECK(!storeLink(list, anchor, target));
        return;
    }

    std::vector<Record> expected = records;
    if (a != t) {
        auto it = std::find_if(expected.begin(), expected.end(), [&](const Record& r) { return r.anchor == a; });
        if (it != expected.end() && t.empty())
            expected.erase(it);
        else if (it != expected.end())
            it->target = t;
        else if (!t.empty())
            expected.push_back({a, t});
    }
    std::string want = listOf(expected);
    if (want.empty() && !t.empty()) want = std::string(kHasLinkEditor);

    const auto stored = storeLink(list, anchor, target);
    if (!stored) {
        // Only a target the list cannot hold is refused.
        FUZZ_CHECK(t.size() > kMaxLinkTarget);
        return;
    }
    FUZZ_CHECK(*stored == want);
}

// The anchor walk over arbitrary coloured characters.
void anchorRun(Input& in) {
    static const std::optional<Rgb> kColours[] = {std::nullopt, kEntryLinkColour, kInternetLinkColour,
                                                  kFileLinkColour, kNoteLinkColour, Rgb{1, 2, 3}};
    const size_t caret = in.u16();
    const auto colour = kColours[in.byte() % std::size(kColours)];
    std::vector<ColouredChar> text;
    while (in.remaining() >= 2 && text.size() < 4000) {
        const uint8_t c = in.byte();
        const uint8_t kind = in.byte();
        // Mostly ASCII and CJK, now and then a line break or anything at all.
        char32_t ch = c;
        if (kind & 0x40) ch = 0x4E00 + c * 37u;
        if ((kind & 0xC0) == 0xC0) ch = c % 3 == 0 ? U'\n' : static_cast<char32_t>(c) << 9;
        text.push_back({ch, kColours[kind % std::size(kColours)]});
    }
    const std::string anchor = getlinkstr(text, caret, colour);
    // At most 1500 positions of at most four bytes each, and never a line break.
    FUZZ_CHECK(anchor.size() <= 1500 * 4);
    FUZZ_CHECK(anchor.find('\n') == std::string::npos);
    FUZZ_CHECK(linkKindOfColour(colour) == 0 || linkColourOfKind(linkKindOfColour(colour)) == *colour);
    if (colour) FUZZ_CHECK(linkKindOfColour(authorColour(*colour)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    switch (in.byte() % 3) {
        case 0:
            rawList(in);
            break;
        case 1:
            wellFormedList(in);
            break;
        default:
            anchorRun(in);
            break;
    }
    return 0;
}
