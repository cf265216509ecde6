#include "catalogue/catalogue_tree.h"

#include <gtest/gtest.h>

namespace tavlo {

TEST(CatalogueTree, ReadsAndWritesTreeText) {
    const std::string text = "A\r\n\tA1\r\n\t\tA1a\r\n\tA2\r\nB\r\n";
    auto tree = CatalogueTree::fromTreeText(text);
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree.depth(2), 2);
    EXPECT_EQ(tree.name(2), "A1a");
    EXPECT_EQ(tree.toTreeText(), text);
    EXPECT_EQ(tree.subtreeEnd(0), 4u);
    EXPECT_EQ(tree.descendantCount(1), 1u);
    EXPECT_EQ(tree.parent(3), std::optional<size_t>(0));
    EXPECT_EQ(tree.parent(4), std::nullopt);
    EXPECT_EQ(tree.children(std::nullopt), (std::vector<size_t>{0, 4}));
    EXPECT_EQ(tree.children(0), (std::vector<size_t>{1, 3}));
    EXPECT_EQ(tree.subtreeText(1), "A1\r\n\tA1a\r\n");
}

TEST(CatalogueTree, ClampsImpossibleDepthsAndKeepsEveryLine) {
    auto tree = CatalogueTree::fromTreeText("\t\tdeep\n\t\t\t\tdeeper\n\nlast");
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree.depth(0), 0);
    EXPECT_EQ(tree.depth(1), 1);
    EXPECT_EQ(tree.name(2), "");
    EXPECT_EQ(tree.name(3), "last");
    EXPECT_TRUE(CatalogueTree::fromTreeText("").empty());
}

// Names read from a loaded text and names written later must stay put: a
// view taken before renames, inserts and moves still reads the same bytes, and
// a copy changed afterwards leaves the original's names alone (and the other
// way round), since both may keep writing names.
TEST(CatalogueTree, NamesStayValidThroughChangesAndCopiesAreIndependent) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::string(i % 3 == 0 ? "" : "\t") + "name" + std::to_string(i) + "\r\n";
    auto tree = CatalogueTree::fromTreeText(Bytes(text.begin(), text.end()), 300);
    ASSERT_EQ(tree.size(), 300u);
    const std::string_view loaded = tree.name(7);
    tree.setName(8, "renamed");
    const std::string_view written = tree.name(8);
    for (int i = 0; i < 500; ++i) tree.setName(1, std::string(40, static_cast<char>('a' + i % 26)));
    tree.insertNodes(0, {{0, "first"}, {1, std::string(5000, 'x')}});
    tree.moveNodes(0, 2, 30, 0);
    EXPECT_EQ(loaded, "name7");
    EXPECT_EQ(written, "renamed");

    CatalogueTree copy = tree;
    copy.setName(0, "copy's own");
    tree.setName(0, "original's own");
    EXPECT_EQ(copy.name(0), "copy's own");
    EXPECT_EQ(tree.name(0), "original's own");
    CatalogueTree assigned;
    assigned = copy;
    assigned.setName(1, "assigned");
    copy.setName(1, "copy again");
    EXPECT_EQ(assigned.name(1), "assigned");
    EXPECT_EQ(copy.name(1), "copy again");
    EXPECT_EQ(assigned.name(0), "copy's own");

    // The shape operations keep names with their nodes.
    auto small = CatalogueTree::fromTreeText("A\r\n\tA1\r\nB\r\nC\r\n");
    small.permute(0, {2, 3, 0, 1});
    EXPECT_EQ(small.toTreeText(), "B\r\nC\r\nA\r\n\tA1\r\n");
    small.eraseNodes(0, 1);
    EXPECT_EQ(small.nodes(), (std::vector<CatalogueNode>{{0, "C"}, {0, "A"}, {1, "A1"}}));
    EXPECT_EQ(small, CatalogueTree(small.nodes()));
}

}  // namespace tavlo
