/*
 * Tests DocumentController. Each edit runs through it as an undoable step and is announced to
 * DocumentObservers as small facts: insert, remove, move, reorder, rename. MirrorView replays only
 * those facts on its own copy of the node list, and that copy must equal the catalogue after every
 * change, undo and redo. Fixture installs a fresh session holding a seven-entry outline and one
 * stored page, marked unchanged, so each test starts with no undo history and isChanged false. The
 * remaining tests cover refusals in read-only documents, menu permissions, which entry is current,
 * rollback of an edit that throws, notes text and password changes.
 */
#include "controller/document_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/file_io.h"
#include "common/gbk.h"
#include "document/password_slot.h"
#include "export/document_export.h"
#include "import/batch_import.h"
#include "support/catalogue_outline.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// A view that keeps its own copy of the tree and follows only the facts it
// is told, as the window's catalogue model does. After every change it must
// equal the catalogue.
class MirrorView : public DocumentObserver {
public:
    // Only a reference is kept, so the controller must outlive the view. The callbacks read the
    // controller's catalogue, so each fact must arrive after the catalogue already holds the
    // change.
    explicit MirrorView(const DocumentController& c) : m_c(c) {}

    // This is the only callback that reloads the whole list. Counting it lets the first test
    // require that no edit falls back to it. With no document installed the copy becomes empty.
    void documentReplaced() override {
        m_nodes = m_c.hasDocument() ? m_c.catalogue().tree().nodes() : std::vector<CatalogueNode>{};
        ++replaced;
    }
    // Copies the new nodes from the same positions in the controller's tree, which relies on them
    // already being there.
    void entriesInserted(size_t first, size_t count) override {
        const auto& nodes = m_c.catalogue().tree().nodes();
        m_nodes.insert(m_nodes.begin() + first, nodes.begin() + first, nodes.begin() + first + count);
    }
    void entriesRemoved(size_t first, size_t count) override {
        m_nodes.erase(m_nodes.begin() + first, m_nodes.begin() + first + count);
    }
    // The block is taken out first, so m.to is an index into the shortened list. Every node in the
    // block shifts by the same depth difference, which keeps a sub-tree's inner depths relative.
    // Example: moving a depth-1 block with a depth-2 child to depth 2 gives depths 2 and 3.
    void entriesMoved(const BlockMove& m) override {
        std::vector<CatalogueNode> block(m_nodes.begin() + m.from, m_nodes.begin() + m.from + m.count);
        m_nodes.erase(m_nodes.begin() + m.from, m_nodes.begin() + m.from + m.count);
        for (auto& n : block) n.depth += m.toDepth - m.fromDepth;
        m_nodes.insert(m_nodes.begin() + m.to, block.begin(), block.end());
    }
    // order lists old child positions in their new order. The span of old child k runs from that
    // child to the next child, or to the parent's sub-tree end for the last one. Example: children
    // at 1 and 3 with end 4 and order {1, 0} give spans [3,4) then [1,3). The spans have the same
    // total length, so copying over the old range starting at the first child rewrites it in
    // place.
    void childrenReordered(std::optional<size_t> parent, const std::vector<size_t>& order) override {
        const CatalogueTree mine(m_nodes);
        const auto children = mine.children(parent);
        const size_t end = parent ? mine.subtreeEnd(*parent) : mine.size();
        std::vector<CatalogueNode> out;
        for (size_t k : order) {
            const size_t b = children[k], e = k + 1 < children.size() ? children[k + 1] : end;
            out.insert(out.end(), m_nodes.begin() + b, m_nodes.begin() + e);
        }
        std::copy(out.begin(), out.end(), m_nodes.begin() + children.front());
    }
    // Only the name is updated; at() throws on an index the mirror does not have.
    void entryRenamed(size_t index) override { m_nodes.at(index).name = m_c.catalogue().name(index); }
    // Entry changes and current-entry announcements are only recorded, for the tests to inspect.
    void entryChanged(size_t index) override { changed.push_back(index); }
    void currentEntryChanged(std::optional<size_t> index) override { currents.push_back(index); }

    // Compares the mirrored node list with the controller's; entry records are not mirrored.
    bool matches() const { return m_nodes == m_c.catalogue().tree().nodes(); }

    int replaced = 0;
    std::vector<size_t> changed;
    std::vector<std::optional<size_t>> currents;

private:
    const DocumentController& m_c;
    std::vector<CatalogueNode> m_nodes;
};

// 0 第一章 | 1 .第一节 | 2 ..图 | 3 ..最后 | 4 附录 | 5 .甲 | 6 .乙
struct Fixture {
    // Member order matters: dir is built before the session files under it, and c is built before
    // view, which binds a reference to it.
    TempDir dir;
    DocumentController c;
    MirrorView view{c};

    Fixture() {
        DocumentSession s = DocumentSession::createNew(test::emptyScratchFiles(dir / "run"));
        Catalogue& cat = s.catalogue();
        test::addOutline(cat, {{"第一章", 0}, {"第一节", 1}, {"图", 2}, {"最后", 2}, {"附录", 0}, {"乙", 1}, {"甲", 1}});
        cat.reorderChildren(4, {1, 0});  // 甲 乙 in tree order; the sort below flips them
        // A page is stored for entry 0, so the first test can check that undoing a change leaves
        // this page's text alone.
        s.savedata(0, {.rtf = toBytes("{\\rtf1 first\\par}"), .links = {}});
        // The state is set before install, so isChanged afterwards reflects only the change under
        // test.
        s.setChangeState(ChangeState::UntitledUnchanged);
        // The observer is added before install, so the view loads its copy through the one
        // documentReplaced that the first test allows.
        c.addObserver(&view);
        c.install(std::move(s));
    }

    // State compares the full entry records as well as the nodes, so a change to a flag such as a
    // bookmark also counts.
    struct State {
        std::vector<CatalogueNode> nodes;
        std::vector<CatalogueEntry> records;
        bool operator==(const State&) const = default;
    };
    State state() const { return {c.catalogue().tree().nodes(), c.catalogue().entries()}; }
    // Names are stored as GBK and converted to UTF-8 for comparison with literals.
    std::string name(size_t i) const { return gbkToUtf8(c.catalogue().name(i)); }
};

std::string pageText(const DocumentController& c, size_t index) {
    return toString(c.session().readPage(index));
}

// Each case gets a fresh Fixture and runs change, undo, redo, then undo again. The mirror must
// stay in step throughout, and redo must restore exactly the state after the change. A bookmark
// alters state without marking the document changed, hence marksChanged false. prepare runs before
// the snapshot, so its work is not part of the step that is undone.
TEST(DocumentController, EveryKindOfChangeUndoesAndRedoesWithPreciseFacts) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> change;
        std::function<void(Fixture&)> prepare = {};
        bool marksChanged = true;
    };
    const Case cases[] = {
        {"add sibling", [](Fixture& f) { f.c.addEntry(1, AddMode::Sibling, gbk("新"), newEntryRecord({})); }},
        {"add child", [](Fixture& f) { f.c.addEntry(2, AddMode::Child, gbk("新"), newEntryRecord({})); }},
        {"insert before", [](Fixture& f) { f.c.addEntry(0, AddMode::Before, gbk("新"), newEntryRecord({})); }},
        {"delete sub-tree", [](Fixture& f) { EXPECT_TRUE(f.c.deleteEntry(1)); }},
        {"drag into another", [](Fixture& f) { EXPECT_TRUE(f.c.moveEntry(4, 2, AttachMode::LastChild)); }},
        {"drag before", [](Fixture& f) { EXPECT_TRUE(f.c.moveEntry(6, 0, AttachMode::Before)); }},
        {"move up", [](Fixture& f) { EXPECT_TRUE(f.c.toolbarMove(4, ToolbarMove::Up)); }},
        {"move left", [](Fixture& f) { EXPECT_TRUE(f.c.toolbarMove(2, ToolbarMove::Left)); }},
        {"move right", [](Fixture& f) { EXPECT_TRUE(f.c.toolbarMove(4, ToolbarMove::Right)); }},
        {"sort", [](Fixture& f) { EXPECT_TRUE(f.c.sortSiblings(5, SortOrder::Descending)); }},
        {"rename", [](Fixture& f) { EXPECT_TRUE(f.c.renameEntry(3, gbk("  改名 "))); }},
        {"bookmark", [](Fixture& f) { EXPECT_TRUE(f.c.setBookmark(2, true)); }, {}, false},
        {"page stored",
         [](Fixture& f) {
             f.c.editEntry("页面", 0, [](DocumentSession& s) { s.savedata(0, {.rtf = toBytes("{\\rtf1 second\\par}")}); });
         }},
        {"music set",
         [](Fixture& f) {
             f.c.editEntry("音乐", 3, [](DocumentSession& s) { s.setMusic(3, asBytes("MThd"), 1); });
         }},
        {"paste",
         [](Fixture& f) {
             // The empty list passed to edit names no entries, yet the paste still becomes one
             // undoable step.
             f.c.edit("粘贴目录", {}, [&](DocumentSession& s) { pasteSubtree(s, 4, f.dir / "copytvfile.da"); });
         },
         [](Fixture& f) {
             // The sub-tree of entry 1 is written to the file through writeOut, for the paste case
             // to read back.
             f.c.writeOut([&](DocumentSession& s) { copySubtree(s, 1, f.dir / "copytvfile.da"); });
         }},
        {"batch import",
         [](Fixture& f) {
             writeFile(f.dir / "一.txt", asBytes(gbk("文本一")));
             writeFile(f.dir / "二.txt", asBytes(gbk("文本二")));
             f.c.edit("批量导入", {}, [&](DocumentSession& s) {
                 // The importer writes its pages through a PageScratchFile on the session's page
                 // scratch file.
                 PageScratchFile scratch(s.scratch().page);
                 ImportOptions options;
                 options.position = ImportPosition::Child;
                 // One thread keeps the import sequential.
                 options.threads = 1;
                 importFiles(s.catalogue(), 2, {f.dir / "一.txt", f.dir / "二.txt"}, options, scratch);
             });
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture f;
        if (k.prepare) k.prepare(f);
        const auto before = f.state();
        const std::string firstPage = pageText(f.c, 0);
        k.change(f);
        ASSERT_TRUE(f.view.matches());
        const auto after = f.state();
        ASSERT_NE(after, before);
        EXPECT_EQ(f.c.isChanged(), k.marksChanged);
        ASSERT_TRUE(f.c.canUndo());

        ASSERT_TRUE(f.c.undo());
        EXPECT_TRUE(f.view.matches());
        EXPECT_EQ(f.state(), before);
        EXPECT_EQ(pageText(f.c, 0), firstPage);
        ASSERT_TRUE(f.c.canRedo());

        ASSERT_TRUE(f.c.redo());
        EXPECT_TRUE(f.view.matches());
        EXPECT_EQ(f.state(), after);
        EXPECT_FALSE(f.c.canRedo());

        ASSERT_TRUE(f.c.undo());
        EXPECT_EQ(f.state(), before);
        // A count of 1 means only the install replaced the document.
        EXPECT_EQ(f.view.replaced, 1) << "no change may make views start over";
    }
}

// The import runs through a general edit with no entries named, while a different entry is
// current. Undo must still remove the imported entry and keep the entry added before it.
TEST(DocumentController, UndoAfterAnImportTakesBackTheImportNotAnOlderEntry) {
    Fixture f;
    f.c.setCurrentEntry(1);
    const size_t added = f.c.addEntry(1, AddMode::Sibling, gbk("新目录"), newEntryRecord({}));
    EXPECT_EQ(f.name(added), "新目录");
    // Files dropped while another entry is selected.
    f.c.setCurrentEntry(4);
    writeFile(f.dir / "拖入.txt", asBytes(gbk("拖入的文本")));
    f.c.edit("拖入文件", {}, [&](DocumentSession& s) {
        PageScratchFile scratch(s.scratch().page);
        ImportOptions options;
        options.threads = 1;
        importFiles(s.catalogue(), 4, {f.dir / "拖入.txt"}, options, scratch);
    });
    // 7 outline entries, plus 1 added, plus 1 imported.
    ASSERT_EQ(f.c.entryCount(), 9u);

    ASSERT_TRUE(f.c.undo());
    EXPECT_EQ(f.c.entryCount(), 8u);
    std::vector<std::string> names;
    for (size_t i = 0; i < f.c.entryCount(); ++i) names.push_back(f.name(i));
    EXPECT_NE(std::find(names.begin(), names.end(), "新目录"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "拖入"), names.end());
    EXPECT_TRUE(f.view.matches());
}

// Trace: 附录 at 4 is current. Inserting 前言 at 0 makes 前言 current and announces it once. With 附录,
// now at 5, current again, renaming and moving change its index but announce nothing, because the
// same entry stays current. After the move, 附录 is followed by its sub-tree and then 章, so deleting
// 附录 makes 章 current.
TEST(DocumentController, CurrentEntryFollowsItsEntryAndIsAnnouncedOnlyWhenAnotherIsCurrent) {
    Fixture f;
    f.c.setCurrentEntry(4);  // 附录
    f.view.currents.clear();
    f.c.addEntry(0, AddMode::Before, gbk("前言"), newEntryRecord({}));
    EXPECT_EQ(f.c.currentEntry(), std::optional<size_t>(0)) << "a new entry becomes current";
    ASSERT_EQ(f.view.currents.size(), 1u);

    f.c.setCurrentEntry(5);  // 附录 again
    f.view.currents.clear();
    f.c.renameEntry(1, gbk("章"));
    f.c.toolbarMove(5, ToolbarMove::Up);  // 附录 with its sub-tree goes before 章
    EXPECT_EQ(f.name(*f.c.currentEntry()), "附录");
    EXPECT_TRUE(f.view.currents.empty());

    // Deleting the current entry makes its next sibling, or the one before, current.
    f.c.deleteEntry(*f.c.currentEntry());
    ASSERT_TRUE(f.c.currentEntry());
    EXPECT_EQ(f.name(*f.c.currentEntry()), "章");
    EXPECT_EQ(f.view.currents.size(), 1u);
    f.c.undo();
    EXPECT_EQ(f.name(*f.c.currentEntry()), "附录");
}

// close() hands back the session in an optional, and with no document installed any edit throws
// EditRefused. Once the session is reinstalled read-only, Save is hidden while Open stays and
// deletions are refused with reason ReadOnly. Setting a bookmark still succeeds, and the entry
// count shows nothing else changed.
TEST(DocumentController, RefusesEditsItMayNotTakeAndBookmarksStayAReadersRight) {
    Fixture f;
    DocumentSession s = std::move(*f.c.close());
    EXPECT_THROW(f.c.renameEntry(0, "x"), EditRefused);
    s.setReadOnly(true);
    f.c.install(std::move(s));
    EXPECT_FALSE(f.c.canEdit());
    EXPECT_FALSE(f.c.permissions().editable());
    EXPECT_FALSE(f.c.permissions().visible(MenuCode::Save));
    EXPECT_TRUE(f.c.permissions().visible(MenuCode::Open));
    try {
        f.c.deleteEntry(0);
        FAIL();
    } catch (const EditRefused& e) {
        EXPECT_EQ(e.reason(), EditRefusal::ReadOnly);
    }
    EXPECT_THROW(f.c.editEntry("页面", 0, [](DocumentSession&) {}), EditRefused);
    EXPECT_TRUE(f.c.setBookmark(1, true));
    EXPECT_TRUE(f.c.catalogue().entry(1).bookmarked);
    EXPECT_EQ(f.c.entryCount(), 7u);
}

// Permissions::of takes the document and a read-only flag. When the flag is false, document
// options are always visible; batch import is hidden in every read-only case.
TEST(DocumentController, DocumentOptionsStayOfferedBehindTheModifyPassword) {
    // Read-only for want of the modify password: "文书设置" is offered (it asks
    // for the password); read-only by the opening mode, or for another
    // reason, it is not.
    struct Case {
        OpeningMode mode;
        const char* modifyPassword;
        bool offered;
    } cases[] = {{OpeningMode::Normal, "pw", true},
                 {OpeningMode::Normal, "", false},
                 {OpeningMode::ReadOnly, "pw", false},
                 {OpeningMode::Browse, "", false}};
    for (const Case& c : cases) {
        // The mode is cast to int so the trace can print it.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << c.modifyPassword);
        Document d;
        d.openingMode = c.mode;
        d.passwords.modify = c.modifyPassword;
        const Permissions readOnly = Permissions::of(d, true);
        EXPECT_EQ(readOnly.visible(WriteCommand::DocumentOptions), c.offered);
        EXPECT_FALSE(readOnly.visible(WriteCommand::BatchImport));
        EXPECT_TRUE(Permissions::of(d, false).visible(WriteCommand::DocumentOptions));
    }
}

TEST(DocumentController, PrintingFollowsTheAuthorAndTheOpeningMode) {
    // A reader of a read-only document prints; a published (browse mode)
    // document and one whose author hid "打印" do not.
    struct Case {
        OpeningMode mode;
        bool authorHides;
        bool printable;
    } cases[] = {{OpeningMode::Normal, false, true},
                 {OpeningMode::ReadOnly, false, true},
                 {OpeningMode::Browse, false, false},
                 {OpeningMode::Normal, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << c.authorHides);
        Document d;
        d.openingMode = c.mode;
        // hiddenMenus is indexed by the MenuCode value minus one, so menu codes start at 1. The
        // read-only flag below is true for every mode but Normal.
        d.hiddenMenus[static_cast<size_t>(MenuCode::Print) - 1] = c.authorHides;
        EXPECT_EQ(Permissions::of(d, c.mode != OpeningMode::Normal).visible(MenuCode::Print), c.printable);
    }
}

// The edit adds a child, overwrites page 0 and deletes entry 5, then throws. The controller must
// undo all three and send facts that leave the view in step. It must also record no undo step and
// leave the document unchanged. The exception still reaches the caller.
TEST(DocumentController, AChangeThatFailsHalfwayLeavesNothingBehind) {
    Fixture f;
    const auto before = f.state();
    EXPECT_THROW(f.c.edit("半途", {0},
                          [](DocumentSession& s) {
                              s.catalogue().myaddml(0, AddMode::Child, gbk("半"), newEntryRecord({}));
                              s.savedata(0, {.rtf = toBytes("{\\rtf1 half\\par}")});
                              s.catalogue().deleteml(5);
                              throw std::runtime_error("disk full");
                          }),
                 std::runtime_error);
    EXPECT_EQ(f.state(), before);
    EXPECT_TRUE(f.view.matches());
    EXPECT_FALSE(f.c.canUndo());
    EXPECT_FALSE(f.c.isChanged());
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// The notes text belongs to no entry but undoes like every other change,
// also when it is interleaved with catalogue edits.
TEST(DocumentController, NotesTextChangesAreUndoableSteps) {
    Fixture f;
    int stateChanges = 0;
    // The counter gets its pointer after construction and is removed before the document is
    // replaced below.
    struct StateCounter : DocumentObserver {
        int* n;
        void stateChanged() override { ++*n; }
    } counter;
    counter.n = &stateChanges;
    f.c.addObserver(&counter);
    const std::string first = "..a\r\nA\r\n....\r\n";
    const std::string second = first + "..b\r\nB\r\n....\r\n";
    ASSERT_TRUE(f.c.setNotesText(first));
    // Setting the same text again returns false and records nothing, so the history holds three
    // steps: notes, rename, notes.
    EXPECT_FALSE(f.c.setNotesText(first));  // nothing to record
    ASSERT_TRUE(f.c.renameEntry(0, gbk("总则")));
    ASSERT_TRUE(f.c.setNotesText(second));
    EXPECT_TRUE(f.c.isChanged());
    EXPECT_GT(stateChanges, 0);

    struct Step {
        bool undo;
        std::string notes;
        const char* name0;
    };
    // Undo takes back the second notes text, then the rename, then the first notes text, leaving
    // empty notes. Redo then replays the three steps in order.
    const Step steps[] = {{true, first, "总则"}, {true, first, "第一章"}, {true, "", "第一章"},
                          {false, first, "第一章"}, {false, first, "总则"}, {false, second, "总则"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.notes);
        ASSERT_TRUE(s.undo ? f.c.undo() : f.c.redo());
        EXPECT_EQ(f.c.document().notesText, s.notes);
        EXPECT_EQ(f.name(0), s.name0);
        EXPECT_TRUE(f.view.matches());
    }
    f.c.removeObserver(&counter);

    // A read-only document takes no notes.
    DocumentSession s = std::move(*f.c.close());
    s.setReadOnly(true);
    f.c.install(std::move(s));
    // The refused text leaves the notes as they were.
    EXPECT_THROW(f.c.setNotesText("..x\r\ny\r\n....\r\n"), EditRefused);
    EXPECT_EQ(f.c.document().notesText, second);
}


// changePassword takes a slot, the old password and the new one; the test uses slot 2 for the
// modify password and slot 1 for the open password. A wrong old password throws TavloError with
// WrongOldPassword. A new password of seven double-byte characters throws PasswordTooLong. Neither
// refusal touches the read-only mode, the stored password or the change state.
TEST(DocumentController, ChangingThePasswordsFollowsTheOldPasswordAndEndsReadOnlyMode) {
    Fixture f;
    DocumentSession s = std::move(*f.c.close());
    s.document().passwords.modify = gbk("旧");
    s.setReadOnly(true);
    f.c.install(std::move(s));
    ASSERT_TRUE(f.c.readOnly());

    // Refusals change nothing.
    try {
        f.c.changePassword(2, gbk("错"), gbk("新"));
        FAIL();
    } catch (const TavloError& e) {
        EXPECT_EQ(e.code(), MessageCode::WrongOldPassword);
    }
    EXPECT_THROW(f.c.changePassword(2, gbk("旧"), gbk("七个汉字的密码")), PasswordTooLong);
    EXPECT_TRUE(f.c.readOnly());
    EXPECT_EQ(f.c.document().passwords.modify, gbk("旧"));
    EXPECT_EQ(f.c.changeState(), ChangeState::UntitledUnchanged);

    // Whoever knows the modify password may edit; an untitled document is
    // only marked changed.
    f.c.changePassword(2, gbk("旧"), gbk("新"));
    EXPECT_FALSE(f.c.readOnly());
    EXPECT_TRUE(f.c.permissions().editable());
    EXPECT_EQ(f.c.document().passwords.modify, gbk("新"));
    EXPECT_EQ(f.c.changeState(), ChangeState::UntitledChanged);
    f.c.changePassword(1, "", gbk("开"));
    EXPECT_EQ(f.c.document().passwords.open, gbk("开"));
    // The new open password is also found in the header when read through tdkmeji for slot 1.
    EXPECT_EQ(tdkmeji(f.c.document().header, 1), gbk("开"));
}

}  // namespace
}  // namespace tavlo
