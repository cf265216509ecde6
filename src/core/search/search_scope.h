#pragma once
// Which entries a search looks at: the whole catalogue, the selected entry's
// sub-tree, everything from or up to the selected entry, or the entries the
// previous search found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_tree.h"

namespace tavlo::search {

enum class ScopeKind : uint8_t {
    All,            // every entry
    Subtree,        // "搜索当前目录及其子目录": the selected entry and its descendants
    After,          // "搜索当前目录之后的目录": the selected entry to the last one
    Before,         // "搜索当前目录之前的目录": the first entry to the selected one
    WithinResults,  // "在结果中搜索": the entries of the previous results, in their order
};

struct SearchScope {
    ScopeKind kind = ScopeKind::All;
    size_t selected = 0;  // Subtree, After, Before
};

// The entries to examine, in order. Nothing (no search at all, the previous
// results stay) when the catalogue is empty or when searching within results
// that are empty. A selected index beyond the catalogue is clamped to its
// last entry; previous results that no longer name an entry are left out.
std::optional<std::vector<size_t>> scopeEntries(const CatalogueTree& catalogue, const SearchScope& scope,
                                                const std::vector<size_t>& previousResults = {});

// "all", "subtree:N", "after:N", "before:N", "results"; nothing when the
// text is none of these.
std::optional<SearchScope> parseScope(std::string_view text);

}  // namespace tavlo::search
