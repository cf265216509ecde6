/*
 * Implements the index tab's rules as free functions over plain vectors of GBK names, so the panel
 * can pass both its catalogue names and its listed copy. indexListOrder gives the permutation the
 * list is shown in. prefixSelection and nextDuplicate work on positions in that listed copy.
 * entryOfListed maps a position back to a catalogue index by counting equal names above it, which
 * depends on the sort being stable so that equal names stay in catalogue order.
 */
#include "index_lookup.h"

#include <algorithm>
#include <numeric>

#include "search/keywords.h"
#include "search/pinyin_initials.h"

namespace tavlo::search {

std::vector<size_t> indexListOrder(const std::vector<std::string>& namesGbk) {
    std::vector<std::string> keys;
    keys.reserve(namesGbk.size());
    // The upper-cased keys are built once here, so the comparator does not convert a name again on
    // every comparison.
    for (const std::string& name : namesGbk) keys.push_back(asciiUpper(name));
    std::vector<size_t> order(namesGbk.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // stable_sort keeps equal keys in catalogue order; entryOfListed relies on this to tell
    // duplicates apart.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Bytes compared unsigned, so double-byte characters follow ASCII.
        return std::string_view(keys[a]).compare(keys[b]) < 0;
    });
    return order;
}

namespace {

// True only when text has at least n bytes and its first n bytes equal the key's first n; callers
// keep n within the key's size.
bool samePrefix(std::string_view text, std::string_view key, size_t n) {
    return text.size() >= n && text.compare(0, n, key, 0, n) == 0;
}

}  // namespace

std::optional<size_t> prefixSelection(const std::vector<std::string>& listedGbk, std::string_view keyGbkUpper,
                                      bool pinyin) {
    if (keyGbkUpper.empty()) return std::nullopt;
    std::vector<std::string> upper, initials;
    upper.reserve(listedGbk.size());
    for (const std::string& name : listedGbk) {
        upper.push_back(asciiUpper(name));
        // initials is filled only with pinyin on, so every read of it below is guarded by the same
        // flag.
        if (pinyin) initials.push_back(cConvert(upper.back()));
    }
    // The longest prefix is tried first, and for each length the first item in list order wins:
    // for key "ABC" over items "AB", "ABD", length 3 matches nothing and length 2 returns 0.
    for (size_t n = keyGbkUpper.size(); n >= 1; --n) {
        for (size_t i = 0; i < upper.size(); ++i) {
            if (samePrefix(upper[i], keyGbkUpper, n) || (pinyin && samePrefix(initials[i], keyGbkUpper, n)))
                return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> entryOfListed(const std::vector<std::string>& listedGbk, size_t position,
                                    const std::vector<std::string>& namesGbk) {
    if (position >= listedGbk.size()) return std::nullopt;
    const std::string& name = listedGbk[position];
    // above counts the identical neighbours directly over position: for listed "A","B","B" at
    // position 2 it is 1, and with catalogue names "B","A","B" the loop skips entry 0 and returns
    // 2.
    size_t above = 0;
    while (above < position && listedGbk[position - above - 1] == name) ++above;
    for (size_t entry = 0; entry < namesGbk.size(); ++entry) {
        if (namesGbk[entry] != name) continue;
        if (above == 0) return entry;
        --above;
    }
    // Reached when the catalogue holds fewer entries of that name than the list implies.
    return std::nullopt;
}

std::optional<size_t> nextDuplicate(const std::vector<std::string>& listedGbk, size_t position) {
    if (listedGbk.empty()) return std::nullopt;
    // A position past the end is treated as the last item.
    position = std::min(position, listedGbk.size() - 1);
    // Only the pair (i, i+1) counts, so the current item is never returned for being the second of
    // its own pair: for "A","A","B","B" at position 1 the result is 3, and at position 3 the
    // wrap-around loop gives 1.
    for (size_t i = position; i + 1 < listedGbk.size(); ++i)
        if (listedGbk[i] == listedGbk[i + 1]) return i + 1;
    for (size_t i = 0; i < position; ++i)
        if (listedGbk[i] == listedGbk[i + 1]) return i + 1;
    return std::nullopt;
}

}  // namespace tavlo::search
