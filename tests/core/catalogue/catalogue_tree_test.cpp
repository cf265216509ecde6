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

// Lines are split in blocks of 64 bytes and tabs counted 16 at a time: runs
// of tabs, CRs and line ends on both sides of those steps must read as they
// do byte by byte.
TEST(CatalogueTree, TreeTextLinesAreReadWhereverTheyFallInTheText) {
    const std::string tabs20(20, '\t');
    struct Case {
        const char* what;
        std::string text;
        std::vector<CatalogueNode> nodes;
    };
    const std::vector<Case> cases = {
        {"a line end alone", "\n", {{0, ""}}},
        {"a CR alone", "\r", {{0, ""}}},
        {"tabs alone", "\t\t\r\n", {{0, ""}}},
        {"CR and tab inside a name", "a\rb\t c\r\n", {{0, "a\rb\t c"}}},
        {"only the last CR is dropped", "a\r\r\n", {{0, "a\r"}}},
        {"twenty tabs", "a\n" + tabs20 + "x\r\n", {{0, "a"}, {1, "x"}}},
        {"twenty tabs before a long name",
         "a\n\tb\n" + tabs20 + std::string(40, 'x'),
         {{0, "a"}, {1, "b"}, {2, std::string(40, 'x')}}},
        {"twenty tabs ending the text", "a\n" + tabs20, {{0, "a"}, {1, ""}}},
        {"tabs across a block", std::string(62, 'n') + "\n\t\tb\n", {{0, std::string(62, 'n')}, {1, "b"}}},
        {"line end on a block's last byte",
         std::string(63, 'n') + "\n\tb",
         {{0, std::string(63, 'n')}, {1, "b"}}},
        {"CR and LF on two blocks",
         std::string(63, 'n') + "\r\nb\r\n",
         {{0, std::string(63, 'n')}, {0, "b"}}},
        {"a name longer than a block",
         "\t" + std::string(200, 'n') + "\r\n\tb",
         {{0, std::string(200, 'n')}, {1, "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CatalogueTree::fromTreeText(c.text).nodes(), c.nodes);
    }
    // Many lines of every length and depth, so that line ends meet every
    // position in a block.
    std::string text;
    std::vector<CatalogueNode> expected;
    int previous = -1;
    for (int i = 0; i < 400; ++i) {
        const int tabs = i % 4;
        const std::string name(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
        text += std::string(static_cast<size_t>(tabs), '\t') + name + (i % 3 ? "\r\n" : "\n");
        previous = std::min(tabs, previous + 1);
        expected.push_back({previous, name});
    }
    EXPECT_EQ(CatalogueTree::fromTreeText(text).nodes(), expected);
    EXPECT_EQ(CatalogueTree::fromTreeText(Bytes(text.begin(), text.end()), 10).nodes(), expected);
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
