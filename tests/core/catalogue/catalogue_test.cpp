/*
 * Tests the Catalogue primitives, which keep a tree of named nodes in pre-order with a depth for
 * each node, in step with a parallel vector of records. Adding, deleting, moving, sorting, copying
 * and merging are each checked through the fixture's shape string and marker alignment. Any
 * operation that moves nodes without their records therefore fails. Further tests cover the image
 * chosen by treeinitb1, the entry limit and its error text, bookmark flags, and the block
 * primitives that must reject any change leaving a malformed tree.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "common/gbk.h"

namespace tavlo {
namespace {

using test::MarkedCatalogue;

// A has children A1 (which has A1a) and A2, followed by the top-level entry B.
constexpr const char* kBase = "A|.A1|..A1a|.A2|B";

TEST(Catalogue, AddPlacesTheNewEntryAndOpensAGapInTheRecords) {
    struct Case {
        std::optional<size_t> selected;
        AddMode mode;
        size_t index;
        const char* shape;
    };
    // Sibling goes after the selected node's whole subtree at the same depth, Child becomes the
    // last child, and Before takes the selected index. For example, Sibling of A (0) lands at 5
    // after A2, and Child of the leaf A1a (2) lands at 3 with depth 3.
    const Case cases[] = {
        {1, AddMode::Sibling, 4, "A|.A1|..A1a|.A2|.N|B"}, {1, AddMode::Child, 3, "A|.A1|..A1a|..N|.A2|B"},
        {3, AddMode::Before, 3, "A|.A1|..A1a|.N|.A2|B"},  {0, AddMode::Sibling, 5, "A|.A1|..A1a|.A2|B|N"},
        {0, AddMode::Before, 0, "N|A|.A1|..A1a|.A2|B"},   {4, AddMode::Child, 5, "A|.A1|..A1a|.A2|B|.N"},
        {2, AddMode::Child, 3, "A|.A1|..A1a|...N|.A2|B"},
    };
    for (const auto& c : cases) {
        MarkedCatalogue m(kBase);
        // The record previously at the insertion index, or an empty record past the end, must end
        // up one place later, which shows that a gap was opened.
        const CatalogueEntry displaced = c.index < m.cat.size() ? m.cat.entry(c.index) : CatalogueEntry{};
        EXPECT_EQ(m.cat.myaddml(c.selected, c.mode, "N", m.record("N")), c.index);
        EXPECT_EQ(m.shape(), c.shape);
        EXPECT_TRUE(m.aligned());
        if (c.index + 1 < m.cat.size()) EXPECT_EQ(m.cat.entry(c.index + 1), displaced);
    }
    for (AddMode mode : {AddMode::Sibling, AddMode::Child, AddMode::Before}) {
        MarkedCatalogue m("");
        // With nothing selected, the first add goes to index 0 in every mode. The second add goes
        // before it (0) or after it (1).
        EXPECT_EQ(m.cat.myaddml(std::nullopt, mode, "N", m.record("N")), 0u);
        EXPECT_EQ(m.cat.myaddml(0, mode, "M", m.record("M")), mode == AddMode::Before ? 0u : 1u);
        EXPECT_TRUE(m.aligned());
    }
}

TEST(Catalogue, NewRecordIsClearedWithStorageIconAndWrapFlag) {
    // defaultIcon 4 gives iconIndex 6 and defaultIcon 0 gives 2, both two above the setting.
    // wordWrapOff true gives displayFlags 10, and false gives 0.
    CatalogueEntry e = newEntryRecord({.defaultIcon = 4, .wordWrapOff = true, .webSurface = false});
    CatalogueEntry expected;
    expected.storage = 1;
    expected.iconIndex = 6;
    expected.displayFlags = 10;
    EXPECT_EQ(e, expected);
    // webSurface sets the page kind to WebWithFolder.
    e = newEntryRecord({.defaultIcon = 0, .wordWrapOff = false, .webSurface = true});
    EXPECT_EQ(e.iconIndex, 2);
    EXPECT_EQ(e.displayFlags, 0);
    EXPECT_EQ(e.pageKind, static_cast<uint8_t>(PageKind::WebWithFolder));
}

TEST(Catalogue, AcceptsTheLastAllowedEntryAndRefusesTheNext) {
    // The catalogue starts one below the maximum, so exactly one more add fits: a child of entry 0
    // lands at 1.
    std::vector<CatalogueNode> nodes(Catalogue::kMaxEntries - 1, CatalogueNode{0, "x"});
    Catalogue cat(CatalogueTree(nodes), std::vector<CatalogueEntry>(nodes.size()));
    EXPECT_EQ(cat.myaddml(0, AddMode::Child, "last", {}), 1u);
    EXPECT_EQ(cat.size(), Catalogue::kMaxEntries);
    try {
        // The add beyond kMaxEntries must throw with the limit message and leave both the tree and
        // the record vector at the maximum size.
        cat.myaddml(0, AddMode::Sibling, "over", {});
        FAIL() << "the add beyond the maximum was accepted";
    } catch (const CatalogueLimitError& e) {
        EXPECT_STREQ(e.what(), "已达到最大目录数，10002\n另新建一文件吧!");
    }
    EXPECT_EQ(cat.size(), Catalogue::kMaxEntries);
    EXPECT_EQ(cat.entries().size(), Catalogue::kMaxEntries);
}

TEST(Catalogue, DeleteRemovesTheSubtreeAndShiftsLaterRecords) {
    MarkedCatalogue m("X|A|.A1|..A1a|.A2|B|C");
    const CatalogueEntry b = m.cat.entry(5);
    // Deleting A takes A1, A1a and A2 with it, so four nodes come back in removed.nodes.
    auto removed = m.cat.deleteml(1);
    EXPECT_EQ(removed.nodes.size(), 4u);
    EXPECT_EQ(m.shape(), "X|B|C");
    // B's record moves from index 5 to index 1, having shifted down by the four removed places.
    EXPECT_EQ(m.cat.entry(1), b);  // down by 4 places
    EXPECT_TRUE(m.aligned());
}

TEST(Catalogue, CurrentAfterDeleteIsTheNextSiblingElseThePrecedingNode) {
    struct Case {
        const char* shape;
        size_t index;
        std::optional<size_t> current;
    };
    const Case cases[] = {
        {"A|.A1|.A2|B", 1, 1},        // next sibling moves up into the place
        {"A|.A1|..A1a|.A2|B", 3, 2},  // last child: the node before it
        {"A|.A1|B", 1, 0},            // only child: its parent
        {"A|.A1|B", 2, 1},            // last top-level entry
        {"A", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        MarkedCatalogue m(c.shape);
        // The depth is read before the delete because afterwards a different node sits at that
        // index. currentAfterDelete works from the removed index and depth.
        const int depth = m.cat.tree().depth(c.index);
        m.cat.deleteml(c.index);
        EXPECT_EQ(m.cat.currentAfterDelete(c.index, depth), c.current) << c.shape << " - " << c.index;
    }
}

TEST(Catalogue, IconRuleFollowsChosenIconThenChildrenThenPageKind) {
    struct Case {
        uint8_t icon;
        PageKind kind;
        bool withChild;
        int image;
    };
    // A chosen icon such as 5 or 12 is returned as it stands. In these cases, icons 0, 1, 2 and 13
    // fall through to the children image 1 or else to a page-kind image, for example Word 14,
    // Excel 13 and Pdf 16.
    const Case cases[] = {
        {5, PageKind::Word, true, 5},           {12, PageKind::RichText, false, 12},
        {2, PageKind::Word, true, 1},           {13, PageKind::Word, false, 14},
        {0, PageKind::Word, false, 14},         {0, PageKind::Excel, false, 13},
        {0, PageKind::Pdf, false, 16},          {0, PageKind::Chm, false, 17},
        {0, PageKind::Program, false, 18},      {0, PageKind::PowerPoint, false, 15},
        {0, PageKind::Jpeg, false, 19},         {0, PageKind::Gif, false, 20},
        {0, PageKind::Bitmap, false, 21},       {0, PageKind::Tiff, false, 2},
        {1, PageKind::WebWithFolder, false, 2},
    };
    for (const auto& c : cases) {
        CatalogueEntry e;
        e.iconIndex = c.icon;
        e.pageKind = static_cast<uint8_t>(c.kind);
        Catalogue cat(CatalogueTree::fromTreeText(c.withChild ? "P\n\tQ\n" : "P\n"),
                      std::vector<CatalogueEntry>{e, {}});
        EXPECT_EQ(cat.treeinitb1(0), c.image) << int(c.icon) << " " << int(c.kind);
    }
    // A parent that loses its last child shows its page kind again, unless an icon was chosen.
    for (uint8_t icon : {uint8_t{2}, uint8_t{7}}) {
        CatalogueEntry p;
        p.iconIndex = icon;
        p.pageKind = static_cast<uint8_t>(PageKind::Word);
        Catalogue cat(CatalogueTree::fromTreeText("P\n\tQ\nR\n"), {p, {}, {}});
        EXPECT_EQ(cat.treeinitb1(0), icon == 2 ? 1 : 7);
        cat.deleteml(1);
        EXPECT_EQ(cat.treeinitb1(0), icon == 2 ? 14 : 7);
    }
}

TEST(Catalogue, TreemoveMovesTheSubtreeWithItsRecords) {
    constexpr const char* base = "A|.A1|..A1a|.A2|B|.B1|C";
    struct Case {
        size_t node;
        std::optional<size_t> target;
        AttachMode mode;
        std::optional<size_t> to;
        const char* shape;
    };
    // Node and target indices refer to the layout before the move. The value to is the root's new
    // index after its subtree has been lifted out: moving A1 (two nodes) before B1 at 5 gives 3. A
    // null to means the move is refused and the catalogue must be unchanged, as for a move before
    // A1's own child A1a.
    const Case cases[] = {
        {1, 5, AttachMode::Before, 3, "A|.A2|B|.A1|..A1a|.B1|C"},
        {1, 5, AttachMode::LastChild, 4, "A|.A2|B|.B1|..A1|...A1a|C"},
        {1, 5, AttachMode::LastSibling, 4, "A|.A2|B|.B1|.A1|..A1a|C"},
        {1, 6, AttachMode::LastSibling, 5, "A|.A2|B|.B1|C|A1|.A1a"},
        {6, 1, AttachMode::Before, 1, "A|.C|.A1|..A1a|.A2|B|.B1"},
        {6, 0, AttachMode::LastChild, 4, "A|.A1|..A1a|.A2|.C|B|.B1"},
        {5, 2, AttachMode::LastSibling, 3, "A|.A1|..A1a|..B1|.A2|B|C"},
        {1, 0, AttachMode::LastChild, 2, "A|.A2|.A1|..A1a|B|.B1|C"},  // last child of its own parent
        {0, std::nullopt, AttachMode::Before, 3, "B|.B1|C|A|.A1|..A1a|.A2"},
        {3, 3, AttachMode::Before, std::nullopt, base},     // onto itself
        {0, 2, AttachMode::LastChild, std::nullopt, base},  // into its own sub-tree
        {1, 2, AttachMode::Before, std::nullopt, base},
        {6, std::nullopt, AttachMode::Before, std::nullopt, base},  // the last node is the target
    };
    for (const auto& c : cases) {
        MarkedCatalogue m(base);
        // Treemove returns a result only when it changed something.
        auto moved = m.cat.Treemove(c.node, c.target, c.mode);
        ASSERT_EQ(moved.has_value(), c.to.has_value()) << c.shape;
        if (moved) EXPECT_EQ(moved->to, *c.to) << c.shape;
        EXPECT_EQ(m.shape(), c.shape);
        EXPECT_TRUE(m.aligned()) << c.shape;
    }
}

TEST(Catalogue, MovingTheLastChildAwayGivesTheParentItsPageIcon) {
    MarkedCatalogue m("P|.Q|R");
    // entry() gives a modifiable record, so the page kind can be set after construction.
    m.cat.entry(0).pageKind = static_cast<uint8_t>(PageKind::Pdf);
    // While Q is its child, P shows the children image 1 regardless of its Pdf kind.
    EXPECT_EQ(m.cat.treeinitb1(0), 1);
    m.cat.Treemove(1, 2, AttachMode::LastChild);
    EXPECT_EQ(m.shape(), "P|R|.Q");
    // With Q gone, P shows the Pdf image 16, and R, the new parent, shows 1.
    EXPECT_EQ(m.cat.treeinitb1(0), 16);
    EXPECT_EQ(m.cat.treeinitb1(1), 1);
    EXPECT_TRUE(m.aligned());
}

TEST(Catalogue, ToolbarMovePlans) {
    constexpr const char* base = "A|.A1|.A2|..A2a|.A3|B";
    struct Case {
        size_t selected;
        ToolbarMove move;
        const char* shape;  // nullptr = the move does not apply
    };
    // Up and Down swap the node with its previous or next sibling, carrying subtrees. Right makes
    // the node the last child of its previous sibling. A first child cannot move up or right, a
    // last child cannot move down, and a top-level entry cannot move left.
    const Case cases[] = {
        {2, ToolbarMove::Up, "A|.A2|..A2a|.A1|.A3|B"},
        {1, ToolbarMove::Up, nullptr},
        {2, ToolbarMove::Down, "A|.A1|.A3|.A2|..A2a|B"},
        {4, ToolbarMove::Down, nullptr},
        {2, ToolbarMove::Left, "A|.A1|.A3|A2|.A2a|B"},   // before the parent's next sibling
        {3, ToolbarMove::Left, "A|.A1|.A2|.A2a|.A3|B"},  // parent A2 still has A3 after it
        {5, ToolbarMove::Left, nullptr},
        {2, ToolbarMove::Right, "A|.A1|..A2|...A2a|.A3|B"},
        {1, ToolbarMove::Right, nullptr},
    };
    for (const auto& c : cases) {
        MarkedCatalogue m(base);
        // planToolbarMove only works out node, target and mode; Treemove carries the move out.
        auto plan = m.cat.planToolbarMove(c.selected, c.move);
        ASSERT_EQ(plan.has_value(), c.shape != nullptr) << c.selected;
        if (!plan) continue;
        m.cat.Treemove(plan->node, plan->target, plan->mode);
        EXPECT_EQ(m.shape(), c.shape);
        EXPECT_TRUE(m.aligned());
    }
    // Outdenting the only child of a last child and of a last top-level entry.
    MarkedCatalogue deep("A|.A1|..A1a");
    // A1a is A1's only child and A1 is the last child of A, so the first outdent puts A1a after A1
    // at depth 1. The second puts it at the top level after A.
    auto plan = deep.cat.planToolbarMove(2, ToolbarMove::Left);
    deep.cat.Treemove(plan->node, plan->target, plan->mode);
    EXPECT_EQ(deep.shape(), "A|.A1|.A1a");
    plan = deep.cat.planToolbarMove(2, ToolbarMove::Left);
    deep.cat.Treemove(plan->node, plan->target, plan->mode);
    EXPECT_EQ(deep.shape(), "A|.A1|A1a");
    EXPECT_TRUE(deep.aligned());
}

TEST(Catalogue, SortSiblingsIsStableByteOrderAndCarriesSubtrees) {
    const std::string zhong = gbk("中");
    // Sorting compares raw bytes. 'Z' (0x5A) precedes the lower-case letters, and the GBK bytes of
    // 中 have the high bit set, so 中 sorts last in ascending order.
    MarkedCatalogue m("P|.b|..b1|.a|.b|." + zhong + "|.Z|Q");
    const CatalogueEntry firstB = m.cat.entry(1);
    auto order = m.cat.sortSiblings(3, SortOrder::Ascending);
    // For each new position, order gives the old sibling position. Z was the fifth child (4), a
    // the second (1), the first b the first (0), and so on.
    EXPECT_EQ(order, (std::vector<size_t>{4, 1, 0, 2, 3}));
    EXPECT_EQ(m.shape(), "P|.Z|.a|.b|..b1|.b|." + zhong + "|Q");
    EXPECT_EQ(m.cat.entry(3), firstB);  // equal names keep their order
    EXPECT_TRUE(m.aligned());

    // Any sibling index selects the run; after the first sort, index 1 is the first child Z.
    m.cat.sortSiblings(1, SortOrder::Descending);
    EXPECT_EQ(m.shape(), "P|." + zhong + "|.b|..b1|.b|.a|.Z|Q");
    EXPECT_EQ(m.cat.entry(2), firstB);
    EXPECT_TRUE(m.aligned());
    // Nothing moves in an already sorted run, so the returned order is empty.
    EXPECT_TRUE(m.cat.sortSiblings(1, SortOrder::Descending).empty());  // already in order
}

TEST(Catalogue, RepeatedMlpsStepsGiveTheSameOrderAsTheSort) {
    for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
        const char* shape = "r|d|.d1|b|a|c|b|.b1|..b2|a|e";
        MarkedCatalogue stepwise(shape);
        MarkedCatalogue sorted(shape);
        // Each mlps step works on the sibling run starting at run. nextSibling of its result gives
        // the next start, and the loop stops when there is none.
        std::optional<size_t> run = 0;
        while (run) run = stepwise.cat.nextSibling(stepwise.cat.mlps(order, *run));
        // Index 4 is a top-level entry, so this sorts the whole top-level run in one call for
        // comparison.
        sorted.cat.sortSiblings(4, order);
        EXPECT_EQ(stepwise.cat.entries(), sorted.cat.entries());
        EXPECT_EQ(stepwise.shape(), sorted.shape());
        EXPECT_TRUE(sorted.aligned());
    }
}

TEST(Catalogue, CopySubtreeTakesOnlyTheEntryAndItsDescendants) {
    MarkedCatalogue m("A|.A1|..A1a|...A1a1|B");
    auto copy = m.cat.copySubtree(3);  // the last, most deeply nested child
    // Tree text has CRLF-ended lines and one tab per depth relative to the copied root, so A1a1
    // alone has no tab.
    EXPECT_EQ(copy.treeText, "A1a1\r\n");
    ASSERT_EQ(copy.records.size(), 1u);
    EXPECT_EQ(copy.records[0], m.cat.entry(3));
    copy = m.cat.copySubtree(1);
    EXPECT_EQ(copy.first, 1u);
    EXPECT_EQ(copy.treeText, "A1\r\n\tA1a\r\n\t\tA1a1\r\n");
    EXPECT_EQ(copy.records.size(), 3u);
    // For A1 at index 1 this returns 3, the last index in its subtree. getchildnum(0) counts all
    // three descendants of A, not only its one direct child.
    EXPECT_EQ(m.cat.getnextnodepos(1), 3u);
    EXPECT_EQ(m.cat.getchildnum(0), 3u);
}

TEST(Catalogue, MergeAppendsTopLevelEntriesWithRebasedRecords) {
    MarkedCatalogue m("A|.A1");
    CatalogueEntry withData;
    withData.pageOffset = 11;
    withData.linkOffset = 21;
    withData.musicOffset = 31;
    withData.displayFlags = 10;
    withData.source = 0;
    CatalogueEntry plain;
    plain.pageOffset = 0;
    plain.linkOffset = -1;
    plain.musicOffset = 0;
    plain.displayFlags = 11;  // a stale "music this run" digit
    auto other = CatalogueTree::fromTreeText("X\r\n\tX1\r\nY\r\n");
    // Each length is added to the matching positive offset: page 11 + 1000 = 1011, link 21 + 2000
    // = 2021, and music 31 + 3000 = 3031. Offsets of 0 and -1 are kept as they are. Every appended
    // record gets source 1, and the first appended index, 2, is returned.
    const size_t first = m.cat.appendDocument(other, {withData, plain, {}}, {1000, 2000, 3000});
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(m.cat.tree().toTreeText(), "A\r\n\tA1\r\nX\r\n\tX1\r\nY\r\n");
    const auto& w = m.cat.entry(2);
    EXPECT_EQ(w.pageOffset, 1011);
    EXPECT_EQ(w.linkOffset, 2021);
    EXPECT_EQ(w.musicOffset, 3031);
    EXPECT_EQ(w.source, 1);
    // displayFlags goes from 10 to 11 for the record with a music offset and from 11 to 10 for the
    // record without one.
    EXPECT_EQ(w.displayFlags, 11);
    const auto& p = m.cat.entry(3);
    EXPECT_EQ(p.pageOffset, 0);
    EXPECT_EQ(p.linkOffset, -1);
    EXPECT_EQ(p.musicOffset, 0);
    EXPECT_EQ(p.displayFlags, 10);
    EXPECT_EQ(p.source, 1);
}

TEST(Catalogue, MergeRefusalsLeaveTheCatalogueUntouched) {
    MarkedCatalogue m("A|.A1");
    const Catalogue before = m.cat;
    auto two = CatalogueTree::fromTreeText("X\r\nY\r\n");
    // Two nodes with only one record is a format error.
    EXPECT_THROW(m.cat.appendDocument(two, {{}}, {}), FormatError);
    CatalogueEntry far;
    far.pageOffset = 2;
    // Rebasing page offset 2 by 0x7FFFFFFF would give 2147483649, beyond the int32 range, so the
    // merge is refused.
    EXPECT_THROW(m.cat.appendDocument(two, {{}, far}, {0x7FFFFFFF, 0, 0}), FormatError);
    EXPECT_EQ(m.cat.entries(), before.entries());
    EXPECT_EQ(m.cat.tree(), before.tree());

    // The two counts together may not reach the maximum.
    std::vector<CatalogueNode> nodes(Catalogue::kMaxEntries - 3, CatalogueNode{0, "x"});
    Catalogue big(CatalogueTree(nodes), std::vector<CatalogueEntry>(nodes.size()));
    try {
        // kMaxEntries - 3 plus 3 reaches the maximum exactly, and that is refused.
        big.appendDocument(CatalogueTree::fromTreeText("a\nb\nc\n"), {{}, {}, {}}, {});
        FAIL() << "a merge reaching the maximum was accepted";
    } catch (const CatalogueLimitError& e) {
        EXPECT_STREQ(e.what(), "目录数相加超过最大目录数10002,添加失败！");
    }
    EXPECT_EQ(big.size(), nodes.size());
    // Two more entries stay below the maximum, and the merged block starts at the old size.
    EXPECT_EQ(big.appendDocument(two, {{}, {}}, {}), nodes.size());
}

TEST(Catalogue, ImportPositionsGiveListOrderChildThenSiblingsOrReverseOrder) {
    struct Case {
        ImportPosition position;
        const char* shape;
    };
    const Case cases[] = {
        {ImportPosition::Sibling, "A|.A1|.f1|.f2|.f3|B"},
        {ImportPosition::Child, "A|.A1|..f1|..f2|..f3|B"},
        {ImportPosition::Before, "A|.f3|.f2|.f1|.A1|B"},
    };
    for (const auto& c : cases) {
        MarkedCatalogue m("A|.A1|B");
        size_t selected = 1;
        for (size_t k = 0; k < 3; ++k) {
            const std::string name = "f" + std::to_string(k + 1);
            // Each add's returned index becomes the next selection. So Sibling chains f1, f2 and
            // f3 in order, Child nests f1 under A1 and then adds its siblings after it, and Before
            // inserts each new entry in front of the previous one, reversing the order.
            selected = m.cat.myaddml(selected, importAddMode(c.position, k), name, m.record(name));
        }
        EXPECT_EQ(m.shape(), c.shape);
        EXPECT_TRUE(m.aligned());
    }
}

TEST(Catalogue, BookmarkFlags) {
    MarkedCatalogue m("A|B|C");
    // setBookmarked reports true only when the flag actually changes, so setting entry 2 twice
    // gives true and then false.
    EXPECT_TRUE(m.cat.setBookmarked(2, true));
    EXPECT_FALSE(m.cat.setBookmarked(2, true));
    EXPECT_TRUE(m.cat.setBookmarked(0, true));
    // Indices come back in ascending catalogue order, not in the order they were flagged.
    EXPECT_EQ(m.cat.bookmarkedIndices(), (std::vector<size_t>{0, 2}));
    EXPECT_TRUE(m.cat.setBookmarked(0, false));
    EXPECT_EQ(m.cat.bookmarkedIndices(), (std::vector<size_t>{2}));
}

TEST(Catalogue, PrimitivesRejectBlocksThatWouldBreakTheTree) {
    MarkedCatalogue m("A|.A1|..A1a|B");
    EXPECT_THROW(m.cat.eraseBlock(1, 1), std::invalid_argument);  // would orphan A1a
    // A node of depth 2 placed directly after A at depth 0 would skip a level.
    EXPECT_THROW(m.cat.insertBlock(1, {{{2, "x"}}, {{}}}), std::invalid_argument);
    EXPECT_THROW(m.cat.insertBlock(2, {{{1, "x"}}, {{}}}), std::invalid_argument);  // would adopt A1a
    EXPECT_THROW(m.cat.moveBlock({1, 1, 0, 1, 0}), std::invalid_argument);
    // Index 4 is one past the last of the four entries.
    EXPECT_THROW(m.cat.deleteml(4), std::out_of_range);
    // None of the refused calls changed the catalogue.
    EXPECT_EQ(m.shape(), "A|.A1|..A1a|B");
    // Two nodes with a single record fail construction with a format error.
    EXPECT_THROW(Catalogue(CatalogueTree::fromTreeText("a\nb\n"), {{}}), FormatError);
}

}  // namespace
}  // namespace tavlo
