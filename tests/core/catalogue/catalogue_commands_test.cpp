/*
 * Exercises the undoable catalogue commands. Each command is built with its arguments; apply()
 * changes a Catalogue and reports whether anything happened. current() gives the index to select
 * afterwards, and revert() must restore the exact previous tree and records. Shapes come from the
 * MarkedCatalogue fixture, whose per-record markers reveal any record separated from its node. A
 * seeded random sequence checks that long chains of commands stay aligned and unwind completely in
 * reverse order.
 */
#include "catalogue/catalogue_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "catalogue_fixture.h"
#include "common/gbk.h"

namespace tavlo {
namespace {

using test::MarkedCatalogue;

// Applies a command, checks alignment and the result, then undoes it and
// checks the catalogue is exactly as before.
void applyAndRevert(MarkedCatalogue& m, CatalogueCommand& cmd, const std::string& expectedShape,
                    std::optional<size_t> expectedCurrent) {
    // A full copy is taken so the records can be compared after revert, since the shape string
    // alone does not show the records.
    const Catalogue before = m.cat;
    const std::string beforeShape = m.shape();
    ASSERT_TRUE(cmd.apply(m.cat)) << expectedShape;
    EXPECT_EQ(m.shape(), expectedShape);
    EXPECT_TRUE(m.aligned()) << expectedShape;
    // current() is read after apply, so it refers to the new layout.
    EXPECT_EQ(cmd.current(), expectedCurrent) << expectedShape;
    cmd.revert(m.cat);
    EXPECT_EQ(m.shape(), beforeShape);
    EXPECT_EQ(m.cat.entries(), before.entries());
}

TEST(CatalogueCommands, EachCommandDoesAndUndoes) {
    MarkedCatalogue m("A|.A1|..A1a|..A1b|.A2|B|.B1|C");

    AddEntryCommand add(1, AddMode::Child, "N", m.record("N"));
    // N becomes the last child of A1, after A1b, which puts it at index 4.
    applyAndRevert(m, add, "A|.A1|..A1a|..A1b|..N|.A2|B|.B1|C", 4);

    DeleteEntryCommand del(1);  // three descendants
    // The removed block is A1, A1a and A1b. A2 moves up into index 1 and becomes current.
    applyAndRevert(m, del, "A|.A2|B|.B1|C", 1);
    DeleteEntryCommand delLast(6);
    // B1 is B's only child, so the parent B at 5 becomes current.
    applyAndRevert(m, delLast, "A|.A1|..A1a|..A1b|.A2|B|C", 5);

    MoveEntryCommand move(3, 6, AttachMode::Before);  // the last child of A1 away
    // Lifting A1b out first shifts B1 from 6 to 5, so A1b lands at 5 as B's first child.
    applyAndRevert(m, move, "A|.A1|..A1a|.A2|B|.A1b|.B1|C", 5);

    // "后移": A1 and A2 swap; A1 stays selected and current.
    ToolbarMoveCommand down(1, ToolbarMove::Down);
    applyAndRevert(m, down, "A|.A2|.A1|..A1a|..A1b|B|.B1|C", 2);
    ToolbarMoveCommand up(4, ToolbarMove::Up);
    // A2 at 4 moves above A1. The result equals the Down case, with A2 current at index 1.
    applyAndRevert(m, up, "A|.A2|.A1|..A1a|..A1b|B|.B1|C", 1);
    ToolbarMoveCommand left(6, ToolbarMove::Left);
    // B1 is outdented to follow B at the top level and keeps index 6.
    applyAndRevert(m, left, "A|.A1|..A1a|..A1b|.A2|B|B1|C", 6);
    ToolbarMoveCommand right(5, ToolbarMove::Right);
    // B indents under its preceding sibling A and becomes A's last child, after A2.
    applyAndRevert(m, right, "A|.A1|..A1a|..A1b|.A2|.B|..B1|C", 5);
    ToolbarMoveCommand nothing(0, ToolbarMove::Up);
    // A is the first top-level entry, so there is nothing to move up and apply reports false.
    EXPECT_FALSE(nothing.apply(m.cat));

    SortSiblingsCommand sort(5, SortOrder::Descending);
    // B's siblings, all top-level entries, are sorted descending with their subtrees, and B ends
    // at index 1.
    applyAndRevert(m, sort, "C|B|.B1|A|.A1|..A1a|..A1b|.A2", 1);

    RenameEntryCommand rename(0, "  ");
    const Catalogue beforeRename = m.cat;
    ASSERT_TRUE(rename.apply(m.cat));
    // A name made only of spaces is replaced by the default name.
    EXPECT_EQ(m.cat.name(0), gbk("未命名"));
    rename.revert(m.cat);
    EXPECT_EQ(m.cat.tree(), beforeRename.tree());

    SetBookmarkCommand mark(2, true);
    ASSERT_TRUE(mark.apply(m.cat));
    EXPECT_EQ(m.cat.bookmarkedIndices(), std::vector<size_t>{2});
    mark.revert(m.cat);
    EXPECT_TRUE(m.cat.bookmarkedIndices().empty());

    AppendDocumentCommand merge(CatalogueTree::fromTreeText("X\r\n\tX1\r\n"), {m.record("X"), m.record("X1")},
                                {});
    // The appended subtree starts at index 8, right after the existing eight entries.
    applyAndRevert(m, merge, "A|.A1|..A1a|..A1b|.A2|B|.B1|C|X|.X1", 8);
}

TEST(CatalogueCommands, CopyThenPasteBeforeTheSelectedEntry) {
    MarkedCatalogue m("A|.A1|..A1a|.A2|B|.B1");
    const auto copy = m.cat.copySubtree(1);
    // The pasted records come back from the paste buffer with new markers.
    std::vector<CatalogueEntry> records = {m.record("A1"), m.record("A1a")};
    PasteSubtreeCommand paste(5, CatalogueTree::fromTreeText(copy.treeText), records, {});
    // The copy of A1 and A1a is inserted in front of B1 at index 5, and that index is current.
    applyAndRevert(m, paste, "A|.A1|..A1a|.A2|B|.A1|..A1a|.B1", 5);
    // Without a selection the pasted entries stay at the end.
    PasteSubtreeCommand pasteAtEnd(std::nullopt, CatalogueTree::fromTreeText(copy.treeText), records, {});
    ASSERT_TRUE(pasteAtEnd.apply(m.cat));
    // With six entries present after the revert, the pasted root lands at index 6.
    EXPECT_EQ(pasteAtEnd.current(), 6u);
    EXPECT_EQ(m.shape(), "A|.A1|..A1a|.A2|B|.B1|A1|.A1a");
}

TEST(CatalogueCommands, AddAtTheLimitIsRefusedAndChangesNothing) {
    std::vector<CatalogueNode> nodes(Catalogue::kMaxEntries, CatalogueNode{0, "x"});
    Catalogue cat(CatalogueTree(nodes), std::vector<CatalogueEntry>(nodes.size()));
    AddEntryCommand add(0, AddMode::Sibling, "N", {});
    // kMaxEntries entries already exist, so the add throws and the size is left as it was.
    EXPECT_THROW(add.apply(cat), CatalogueLimitError);
    EXPECT_EQ(cat.size(), Catalogue::kMaxEntries);
}

// Random sequences of commands keep every record with its node, and undoing
// them all in reverse order gives back the original catalogue exactly.
TEST(CatalogueCommands, RandomSequencesStayAlignedAndUndoCompletely) {
    // The fixed seed makes every run choose the same commands.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        MarkedCatalogue m("A|.A1|..A1a|.A2|B|.B1|..B1a|...B1b|C|D|.D1");
        const Catalogue original = m.cat;
        std::vector<std::unique_ptr<CatalogueCommand>> done;
        int added = 0;
        for (int step = 0; step < 60; ++step) {
            const size_t n = m.cat.size();
            auto pick = [&](size_t count) { return static_cast<size_t>(rng() % count); };
            std::unique_ptr<CatalogueCommand> cmd;
            // An empty catalogue allows only adding, because every other command needs an existing
            // index.
            switch (n == 0 ? 0 : rng() % 7) {
                case 0: {
                    const std::string name = "n" + std::to_string(added++);
                    std::optional<size_t> sel = n ? std::optional<size_t>(pick(n)) : std::nullopt;
                    // 1 + pick(3) picks among the AddMode values 1 to 3.
                    cmd = std::make_unique<AddEntryCommand>(sel, static_cast<AddMode>(1 + pick(3)), name,
                                                            m.record(name));
                    break;
                }
                case 1:
                    cmd = std::make_unique<DeleteEntryCommand>(pick(n));
                    break;
                case 2: {
                    const AttachMode modes[] = {AttachMode::LastSibling, AttachMode::LastChild,
                                                AttachMode::Before};
                    // Four times in five a target index is chosen; otherwise the move has no
                    // target.
                    std::optional<size_t> target = pick(5) ? std::optional<size_t>(pick(n)) : std::nullopt;
                    cmd = std::make_unique<MoveEntryCommand>(pick(n), target, modes[pick(3)]);
                    break;
                }
                case 3:
                    cmd = std::make_unique<ToolbarMoveCommand>(pick(n), static_cast<ToolbarMove>(pick(4)));
                    break;
                case 4:
                    cmd = std::make_unique<SortSiblingsCommand>(pick(n), static_cast<SortOrder>(pick(2)));
                    break;
                case 5: {
                    const auto copy = m.cat.copySubtree(pick(n));
                    std::vector<CatalogueEntry> records;
                    auto tree = CatalogueTree::fromTreeText(copy.treeText);
                    // Each pasted node gets a fresh marker under its own name, so aligned() can
                    // follow it.
                    for (size_t i = 0; i < tree.size(); ++i) records.push_back(m.record(tree.name(i)));
                    cmd = std::make_unique<PasteSubtreeCommand>(pick(n), std::move(tree), std::move(records),
                                                                ScratchLengths{});
                    break;
                }
                default:
                    cmd = std::make_unique<SetBookmarkCommand>(pick(n), pick(2) == 0);
                    break;
            }
            // Only commands whose apply succeeded are kept for undoing, and their current index
            // must lie inside the catalogue.
            if (cmd->apply(m.cat)) {
                ASSERT_TRUE(m.aligned()) << "round " << round << " step " << step;
                if (cmd->current()) ASSERT_LT(*cmd->current(), m.cat.size());
                done.push_back(std::move(cmd));
            }
        }
        // Undo runs newest first, the reverse of the order in which the commands were applied.
        for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->revert(m.cat);
        EXPECT_EQ(m.cat.tree(), original.tree());
        EXPECT_EQ(m.cat.entries(), original.entries());
    }
}

}  // namespace
}  // namespace tavlo
