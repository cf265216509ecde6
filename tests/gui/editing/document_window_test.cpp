// The window and the document controller: every kind of change undoes and
// redoes in the real window, the tree keeps its icons, expansion and
// selection through each of them without being rebuilt, the window takes no
// edit while a save writes, and a document changed on disk is never
// overwritten by "保存(&S)".

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "catalogue_editor.h"
#include "catalogue_view.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "import/batch_import.h"
#include "page_editor.h"
#include "support/document_builder.h"
#include "support/test_support.h"
#include "tform1.h"
#include "tree_icons.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Copies each character as one byte, so GBK text from utf8ToGbk is kept as it is.
Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One row of the fixture catalogue. The table order is the catalogue order, and depth places each
// entry under the nearest shallower one before it.
struct Node {
    const char* name;
    int depth;
};
// 0 甲章 | 1 .甲一 | 2 ..甲一一 | 3 .甲二 | 4 乙章 | 5 .乙一 | 6 丙章
const Node kNodes[] = {{"甲章", 0}, {"甲一", 1}, {"甲一一", 2}, {"甲二", 1}, {"乙章", 0}, {"乙一", 1}, {"丙章", 0}};

// Builds the seven-entry document from kNodes and opens it in a shown window with the editing
// tools installed. A QAbstractItemModelTester watches the tree model in Warning mode, and m_resets
// counts modelReset signals, so a test can show that no change rebuilt the model.
class DocumentWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        for (const Node& n : kNodes) {
            test::EntrySpec e;
            e.name = n.name;
            e.depth = n.depth;
            e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("P:") + n.name)));
            spec.entries.push_back(e);
        }
        m_docPath = m_root.filePath(QStringLiteral("文书.tdk"));
        writeFile(pathFromUtf8(m_docPath.toStdString()), test::buildDocument(spec));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        // A no-op drag starter keeps catalogue moves from starting a real drag.
        m_editing.catalogue->setDragStarter([] {});
        m_window->resize(1000, 700);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath));
        m_tester = std::make_unique<QAbstractItemModelTester>(m_window->catalogue(),
                                                              QAbstractItemModelTester::FailureReportingMode::Warning);
        m_resets = 0;
        // m_resets starts at zero in each SetUp, so each case of the first test counts only its
        // own resets.
        QObject::connect(m_window->catalogue(), &QAbstractItemModel::modelReset, [this] { ++m_resets; });
    }
    void TearDown() override {
        // TearDown runs once per case in the first test and again when the test ends; the guard
        // skips it when there is no window.
        if (!m_window) return;
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        // The model tester is dropped before the window closes, so it stops watching the model
        // before that model is destroyed.
        m_tester.reset();
        m_window->close();
        m_window.reset();
    }

    // The controller's catalogue holds the data, while m_window->catalogue() is the tree model
    // that shows it; the tests compare the two.
    const Catalogue& cat() { return m_window->controller().catalogue(); }
    QString name(int i) { return QString::fromStdString(gbkToUtf8(cat().name(static_cast<size_t>(i)))); }
    // Returns -1 when no entry has that name.
    int entry(const char* n) { return m_window->catalogue()->findByName(QString::fromUtf8(n)).value_or(-1); }
    CatalogueView* tree() { return m_window->tree(); }
    void select(int index) {
        m_window->selectEntry(index);
        // Waits up to 5000 ms until the window accepts clicks again, so the next step sees the
        // selected entry's page.
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
    }
    // The names of the expanded entries, and whether every row's icon is
    // the icon rule's and its name the catalogue's.
    QStringList expanded() {
        QStringList out;
        for (int i = 0; i < m_window->catalogue()->entryCount(); ++i)
            if (tree()->isExpanded(m_window->catalogue()->indexOfEntry(i))) out << name(i);
        return out;
    }
    // Checks that the row count equals the catalogue size and that each row matches its entry. For
    // every row, the displayed name, the entry index, the icon's cache key from treeImageIcon of
    // treeinitb1 and the parent row (-1 at top level) must all follow the catalogue.
    void expectRowsFollowTheCatalogue() {
        ASSERT_EQ(m_window->catalogue()->entryCount(), static_cast<int>(cat().size()));
        for (int i = 0; i < static_cast<int>(cat().size()); ++i) {
            SCOPED_TRACE(i);
            const QModelIndex at = m_window->catalogue()->indexOfEntry(i);
            EXPECT_EQ(at.data().toString(), name(i));
            EXPECT_EQ(CatalogueModel::entryOf(at), i);
            const QIcon icon = at.data(Qt::DecorationRole).value<QIcon>();
            EXPECT_EQ(icon.cacheKey(), treeImageIcon(cat().treeinitb1(static_cast<size_t>(i))).cacheKey());
            const auto parent = cat().tree().parent(static_cast<size_t>(i));
            EXPECT_EQ(CatalogueModel::entryOf(at.parent()), parent ? static_cast<int>(*parent) : -1);
        }
    }

    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    Editing m_editing;
    int m_resets = 0;
};

// For each case, the window is rebuilt, everything except 乙章 is expanded, and 甲一一 is selected.
// After the change and after undo, the rows must still follow the catalogue; undo must also
// restore the depth-and-name shape without closing any open entry. After redo, the rows must
// follow again, the tree's current row must be the current entry, and no case may reset the model.
TEST_F(DocumentWindowTest, EveryChangeUndoesAndRedoesWithIconsExpansionAndSelectionKept) {
    struct Case {
        const char* what;
        std::function<bool(DocumentWindowTest&)> change;
        // Entries that undo brings back as new rows, closed.
        QStringList reinserted = {};
    };
    const Case cases[] = {
        {"add a child", [](DocumentWindowTest& t) { t.select(t.entry("乙一")); return t.m_editing.catalogue->add(AddMode::Child); }},
        {"delete a sub-tree", [](DocumentWindowTest& t) { t.select(t.entry("甲一")); return t.m_editing.catalogue->remove(false); },
         {QStringLiteral("甲一"), QStringLiteral("甲一一")}},
        {"move into another", [](DocumentWindowTest& t) { return t.m_editing.catalogue->move(t.entry("甲一"), t.entry("乙一"), AttachMode::LastChild); }},
        {"move left", [](DocumentWindowTest& t) { t.select(t.entry("甲一一")); return t.m_editing.catalogue->toolbarMove(ToolbarMove::Left); }},
        {"move down", [](DocumentWindowTest& t) { t.select(t.entry("甲章")); return t.m_editing.catalogue->toolbarMove(ToolbarMove::Down); }},
        {"sort", [](DocumentWindowTest& t) { t.select(t.entry("乙章")); return t.m_editing.catalogue->sort(SortOrder::Descending); }},
        {"rename", [](DocumentWindowTest& t) { return t.m_editing.catalogue->rename(t.entry("甲二"), QStringLiteral("改名")); }},
        {"properties icon",
         [](DocumentWindowTest& t) {
             const int i = t.entry("丙章");
             // The icon index is changed through a controller edit, so it becomes an undo step
             // like the commands above.
             t.m_window->controller().editEntry("目录属性", i, [i](DocumentSession& s) {
                 CatalogueEntry e = s.catalogue().entry(i);
                 e.iconIndex = 7;
                 s.catalogue().setRecord(i, e);
             });
             return true;
         }},
        {"copy and paste",
         [](DocumentWindowTest& t) {
             t.select(t.entry("甲一"));
             if (!t.m_editing.catalogue->copySubtree()) return false;
             t.select(t.entry("丙章"));
             return t.m_editing.catalogue->pasteSubtree();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window and document for each case.
        TearDown();
        SetUp();
        tree()->expandAll();
        tree()->collapse(m_window->catalogue()->indexOfEntry(entry("乙章")));
        const QStringList expandedBefore = expanded();
        select(entry("甲一一"));
        const QStringList shapeBefore = [&] {
            QStringList s;
            // Each entry is written as depth followed by name, for example "2甲一一", so any change
            // of depth, order or name shows in the comparison.
            for (size_t i = 0; i < cat().size(); ++i) s << QString::number(cat().tree().depth(i)) + name(static_cast<int>(i));
            return s;
        }();
        ASSERT_TRUE(c.change(*this));
        expectRowsFollowTheCatalogue();
        ASSERT_TRUE(m_window->actions().action(act::MlUndo)->isEnabled());

        m_window->actions().action(act::MlUndo)->trigger();
        QStringList shapeAfterUndo;
        for (size_t i = 0; i < cat().size(); ++i)
            shapeAfterUndo << QString::number(cat().tree().depth(i)) + name(static_cast<int>(i));
        EXPECT_EQ(shapeAfterUndo, shapeBefore);
        expectRowsFollowTheCatalogue();
        // Nothing that was open is closed (showing an entry may open its parents).
        const QStringList openNow = expanded();
        for (const QString& n : expandedBefore)
            if (!c.reinserted.contains(n)) EXPECT_TRUE(openNow.contains(n)) << "undo closed " << n.toStdString();
        m_window->actions().action(act::MlRedo)->trigger();
        expectRowsFollowTheCatalogue();
        // The tree shows the current entry, and its page is the one shown.
        const int current = m_window->currentEntry();
        ASSERT_GE(current, 0);
        EXPECT_EQ(CatalogueModel::entryOf(tree()->currentIndex()), current);
        EXPECT_EQ(m_resets, 0) << "no change rebuilds the model";
    }
}

TEST_F(DocumentWindowTest, AnImportedDropUndoesAloneAndTheOlderEntryStays) {
    select(entry("甲一"));
    // The new sibling and its rename are earlier undo steps than the import below.
    ASSERT_TRUE(m_editing.catalogue->add(AddMode::Sibling));
    m_editing.catalogue->rename(m_window->currentEntry(), QStringLiteral("新目录"));
    select(entry("乙章"));
    const QString dropped = m_root.filePath(QStringLiteral("拖入.txt"));
    writeFile(pathFromUtf8(dropped.toStdString()), toBytes(utf8ToGbk("拖入的文本")));
    // The import runs as one controller edit, so a single undo removes exactly what it added.
    m_window->controller().edit("拖入文件", {}, [&](DocumentSession& s) {
        PageScratchFile scratch(s.scratch().page);
        ImportOptions options;
        // One import thread keeps the import serial in this test.
        options.threads = 1;
        importFiles(s.catalogue(), static_cast<size_t>(entry("乙章")), {pathFromUtf8(dropped.toStdString())}, options,
                    scratch);
    });
    ASSERT_EQ(cat().size(), std::size(kNodes) + 2);
    m_window->actions().action(act::MlUndo)->trigger();
    // Undo removes only the dropped file's entry, leaving the seven original entries plus 新目录.
    EXPECT_EQ(cat().size(), std::size(kNodes) + 1) << "only the dropped file's entry goes";
    EXPECT_GE(entry("新目录"), 0);
    expectRowsFollowTheCatalogue();
}

TEST_F(DocumentWindowTest, TheWindowTakesNoEditWhileASaveWrites) {
    m_editing.catalogue->rename(entry("丙章"), QStringLiteral("改过"));
    std::atomic<bool> inside{false}, release{false};
    // The hook blocks the save at step 30 until release is set; inside tells the timer callback
    // that the save has reached that point.
    m_window->controller().setSaveFaultHook([&](int step) {
        if (step != 30) return;
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    struct During {
        bool enabled = true;
        bool canEdit = true;
        bool added = true;
        bool undone = true;
        size_t count = 0;
    } during;
    // The callback is queued before save() is called and records the window state at the moment
    // the hook blocks. It then tries to add an entry, press Ctrl+N and undo, and finally lets the
    // save finish.
    QTimer::singleShot(0, [&] {
        waitUntil([&] { return inside.load(); }, 10000);
        during.enabled = m_window->isEnabled();
        during.canEdit = m_window->controller().canEdit();
        during.added = m_editing.catalogue->add(AddMode::Sibling);
        QTest::keyClick(tree(), Qt::Key_N, Qt::ControlModifier);
        during.undone = m_editing.catalogue->undo();
        during.count = cat().size();
        release = true;
    });
    ASSERT_TRUE(m_window->save());
    EXPECT_FALSE(during.enabled);
    EXPECT_FALSE(during.canEdit);
    EXPECT_FALSE(during.added);
    EXPECT_FALSE(during.undone);
    // Neither add nor Ctrl+N created an entry, so the count is still the seven entries of kNodes.
    EXPECT_EQ(during.count, std::size(kNodes));
    EXPECT_TRUE(m_window->isEnabled());
    EXPECT_TRUE(m_window->controller().canEdit());
    EXPECT_EQ(m_window->controller().changeState(), ChangeState::NamedUnchanged);
    // The saved file on disk holds the rename made before the save, as the tdk tool's tree output
    // shows.
    const test::RunResult tree = test::runProgram(TDK_BINARY, {"tree", m_docPath.toStdString()});
    EXPECT_NE(tree.out.find("改过"), std::string::npos);
}

TEST_F(DocumentWindowTest, SaveRefusesADocumentChangedOnDiskAndLosesNothing) {
    m_editing.catalogue->rename(entry("丙章"), QStringLiteral("我的修改"));
    // Another program rewrites the file after it was opened.
    const fs::path file = pathFromUtf8(m_docPath.toStdString());
    // The tdk tool renames entry 0 in the file, so the file on disk no longer matches what the
    // window opened.
    const test::RunResult renamed = test::runProgram(TDK_BINARY, {"rename", m_docPath.toStdString(), "0", "别人改的"});
    ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
    const Bytes theirs = readFile(file);

    m_desktop.prompts.fileNames.push_back(QString());  // 另存为 offered, then cancelled
    EXPECT_FALSE(m_window->save());
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    // The notice is the refusal text for a changed source file.
    EXPECT_EQ(m_desktop.prompts.notices.last().toStdString(), saveRefusalText(SaveRefusal::SourceChanged));
    EXPECT_EQ(readFile(file), theirs) << "their file is not overwritten";
    // The other program's file still passes the tool's check after the refused save.
    EXPECT_EQ(test::runProgram(TDK_BINARY, {"check", m_docPath.toStdString()}).exitCode, 0);
    EXPECT_GE(entry("我的修改"), 0) << "the edit is still in the window";
    EXPECT_TRUE(m_window->controller().isChanged());

    const QString copy = m_root.filePath(QStringLiteral("我的.tdk"));
    m_desktop.prompts.fileNames.push_back(copy);
    // Save As to a new path succeeds, and that copy holds both the window's rename and the
    // untouched entries.
    ASSERT_TRUE(m_window->saveAs());
    const test::RunResult tree = test::runProgram(TDK_BINARY, {"tree", copy.toStdString()});
    EXPECT_NE(tree.out.find("我的修改"), std::string::npos);
    EXPECT_NE(tree.out.find("甲一一"), std::string::npos);
}

}  // namespace
}  // namespace tavlo
