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

}  // namespace tavlo
