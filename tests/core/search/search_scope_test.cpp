/*
 * Tests how a search scope turns into entry indices over a CatalogueTree built from depth and name
 * pairs: all, the selected entry's subtree, everything after or before it, and a given result
 * list. Also tests parsing of the command-line scope text.
 */
#include "search/search_scope.h"

#include <gtest/gtest.h>

namespace tavlo::search {
namespace {

using Indices = std::vector<size_t>;

// 0 A
//   1 A1
//     2 A1a
//   3 A2        (last child of A)
//     4 A2a
// 5 B
//   6 B1
CatalogueTree sampleTree() {
    return CatalogueTree({{0, "A"}, {1, "A1"}, {2, "A1a"}, {1, "A2"}, {2, "A2a"}, {0, "B"}, {1, "B1"}});
}

TEST(SearchScope, RangesOfTheSelectedEntry) {
    struct Case {
        const char* name;
        SearchScope scope;
        Indices expected;
    };
    // All ignores the selection. Subtree runs from the selected entry through its descendants
    // only. After and Before include the selected entry. A selection past the end is treated as
    // the last entry, so 99 becomes 6.
    const Case cases[] = {
        {"all", {ScopeKind::All, 3}, {0, 1, 2, 3, 4, 5, 6}},
        {"sub-tree with a next sibling", {ScopeKind::Subtree, 1}, {1, 2}},
        {"sub-tree of a last child stays in its branch", {ScopeKind::Subtree, 3}, {3, 4}},
        {"sub-tree of a last top-level entry", {ScopeKind::Subtree, 5}, {5, 6}},
        {"sub-tree of a leaf", {ScopeKind::Subtree, 2}, {2}},
        {"after", {ScopeKind::After, 4}, {4, 5, 6}},
        {"before", {ScopeKind::Before, 2}, {0, 1, 2}},
        {"selection past the end is the last entry", {ScopeKind::After, 99}, {6}},
    };
    const CatalogueTree tree = sampleTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scopeEntries(tree, c.scope), c.expected);
    }
}

TEST(SearchScope, WithinResultsKeepsTheirOrderAndNeedsResults) {
    const CatalogueTree tree = sampleTree();
    // The given order is kept, and 42 is dropped because the tree has only 7 entries.
    EXPECT_EQ(scopeEntries(tree, {ScopeKind::WithinResults, 0}, {5, 1, 42, 3}), (Indices{5, 1, 3}));
    // No results, or an empty tree, gives no range at all rather than an empty one.
    EXPECT_EQ(scopeEntries(tree, {ScopeKind::WithinResults, 0}, {}), std::nullopt);
    EXPECT_EQ(scopeEntries(CatalogueTree(), {ScopeKind::All, 0}), std::nullopt);
}

TEST(SearchScope, ParsesTheCommandLineForm) {
    struct Case {
        const char* text;
        std::optional<std::pair<ScopeKind, size_t>> expected;
    };
    // The number after the colon must be plain decimal digits with nothing after them. "all" and
    // "results" take no number and give selection 0.
    const Case cases[] = {
        {"all", std::pair{ScopeKind::All, size_t{0}}},
        {"subtree:12", std::pair{ScopeKind::Subtree, size_t{12}}},
        {"after:0", std::pair{ScopeKind::After, size_t{0}}},
        {"before:3", std::pair{ScopeKind::Before, size_t{3}}},
        {"results", std::pair{ScopeKind::WithinResults, size_t{0}}},
        {"subtree:", std::nullopt},
        {"subtree:-1", std::nullopt},
        {"subtree:1x", std::nullopt},
        {"sideways:1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto scope = parseScope(c.text);
        ASSERT_EQ(scope.has_value(), c.expected.has_value());
        if (scope) {
            EXPECT_EQ(scope->kind, c.expected->first);
            EXPECT_EQ(scope->selected, c.expected->second);
        }
    }
}

}  // namespace
}  // namespace tavlo::search
