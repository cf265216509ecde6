/*
 * Turns a scope into the list of catalogue indices a search walks, either a filtered copy of the
 * earlier results or a contiguous run of indices, and parses the textual form of a scope. A run is
 * built as the half-open range from first up to end, filled in ascending order by iota.
 */
#include "search/search_scope.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace tavlo::search {

std::optional<std::vector<size_t>> scopeEntries(const CatalogueTree& catalogue, const SearchScope& scope,
                                                const std::vector<size_t>& previousResults) {
    const size_t count = catalogue.size();
    if (count == 0) return std::nullopt;
    if (scope.kind == ScopeKind::WithinResults) {
        if (previousResults.empty()) return std::nullopt;
        std::vector<size_t> entries;
        entries.reserve(previousResults.size());
        // Keeps the earlier order and any duplicates and drops only indices beyond the current
        // catalogue, so a filter that leaves nothing still returns an empty list rather than
        // nothing.
        std::copy_if(previousResults.begin(), previousResults.end(), std::back_inserter(entries),
                     [count](size_t e) { return e < count; });
        return entries;
    }
    // count is at least one here, so count - 1 cannot wrap; with 5 entries and selected 9,
    // selected becomes 4.
    const size_t selected = std::min(scope.selected, count - 1);
    size_t first = 0;
    size_t end = count;
    switch (scope.kind) {
        case ScopeKind::Subtree:
            // The sub-tree only, also for the last child of a parent (the
            // entries after it belong to other branches).
            first = selected;
            end = catalogue.subtreeEnd(selected);
            break;
        case ScopeKind::After:
            first = selected;
            break;
        case ScopeKind::Before:
            // Before includes the selected entry itself: selected 2 gives entries 0, 1 and 2.
            end = selected + 1;
            break;
        case ScopeKind::All:
        case ScopeKind::WithinResults:
            break;
    }
    std::vector<size_t> entries(end - first);
    std::iota(entries.begin(), entries.end(), first);
    return entries;
}

std::optional<SearchScope> parseScope(std::string_view text) {
    if (text == "all") return SearchScope{ScopeKind::All, 0};
    if (text == "results") return SearchScope{ScopeKind::WithinResults, 0};
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(0, colon);
    const std::string_view number = text.substr(colon + 1);
    SearchScope scope;
    if (name == "subtree")
        scope.kind = ScopeKind::Subtree;
    else if (name == "after")
        scope.kind = ScopeKind::After;
    else if (name == "before")
        scope.kind = ScopeKind::Before;
    else
        return std::nullopt;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), scope.selected);
    // The whole text after the colon must be digits that fit a size_t: "after:" and "after:3x"
    // both give nothing.
    if (ec != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
    return scope;
}

}  // namespace tavlo::search
