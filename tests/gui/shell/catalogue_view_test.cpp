// The catalogue tree view on its own: rows, opening and closing by mouse and
// keys, and open flags that follow the nodes through edits, undo and redo.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "catalogue_delegate.h"
#include "catalogue_model.h"
#include "catalogue_view.h"
#include "common/gbk.h"
#include "controller/document_controller.h"
#include "store/document_session.h"
#include "support/catalogue_outline.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

// Converts a UTF-8 literal to GBK bytes, the form in which names are passed to addEntry in these
// tests.
std::string gbk(const char* s) {
    return utf8ToGbk(s);
}

// 0 第一章 | 1 .第一节 | 2 ..图 | 3 ..最后 | 4 附录 | 5 .甲 | 6 .乙
class CatalogueViewTest : public ::testing::Test {
protected:
    // Each test starts from a fresh session holding the seven-entry outline drawn above the class,
    // with every node closed, so only the two depth-0 rows show at first.
    void SetUp() override {
        DocumentSession s = DocumentSession::createNew(test::emptyScratchFiles(m_dir / "run"));
        test::addOutline(
            s.catalogue(),
            {{"第一章", 0}, {"第一节", 1}, {"图", 2}, {"最后", 2}, {"附录", 0}, {"甲", 1}, {"乙", 1}});
        // Set before install, so the installed session starts untitled and unchanged.
        s.setChangeState(ChangeState::UntitledUnchanged);
        m_controller.install(std::move(s));
        m_model = std::make_unique<CatalogueModel>(m_controller);
        m_view = std::make_unique<CatalogueView>();
        m_view->setModel(m_model.get());
        // The delegate is parented to the view, so Qt deletes it together with the view.
        m_view->setItemDelegate(new CatalogueDelegate(m_view.get()));
        m_view->setIconSize(QSize(16, 16));
        // The 300×400 window shows all seven outline rows at once, yet is small enough that sixty
        // extra children under 乙 need the vertical scroll bar.
        m_view->resize(300, 400);
        m_view->show();
        m_view->setFocus();
        // Geometry queries such as visualRect and indexAt are only meaningful once the window is
        // exposed; the fixture fails here rather than in every test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Yields -1 when no entry has that name.
    int entry(const char* name) const { return m_model->findByName(QString::fromUtf8(name)).value_or(-1); }
    QModelIndex at(const char* name) const { return m_model->indexOfEntry(entry(name)); }
    // Maps the view's current index back to an entry number and reads that entry's name from the
    // model.
    QString currentName() const { return m_model->name(CatalogueModel::entryOf(m_view->currentIndex())); }

    // The names down the screen, read back through indexAt.
    QStringList rows() {
        // Pending layout from expand, collapse or edits is flushed first, so the rows read back
        // reflect the latest change.
        QApplication::processEvents();
        QStringList out;
        // Each row is probed 1 pixel below its expected top, taking every row to be as tall as
        // entry 0's row; with a top of 0 and a height of 20, row 2 is probed at y=41. The check
        // below expects visualRect to report 40 for that row.
        for (int row = 0; row < m_view->visibleRowCount(); ++row) {
            const QRect first = m_view->visualRect(m_model->indexOfEntry(0));
            const QModelIndex index = m_view->indexAt(QPoint(2, first.top() + row * first.height() + 1));
            out << index.data().toString();
            EXPECT_EQ(m_view->visualRect(index).top(), first.top() + row * first.height());
        }
        return out;
    }
    // Half an indentation to the left of the label, at its vertical centre, is where the tree
    // draws the open/close arrow. A label whose left edge is 40 with an indentation of 20 gives
    // x=30.
    QPoint arrowOf(const char* name) const {
        const QRect r = m_view->visualRect(at(name));
        return {r.left() - m_view->indentation() / 2, r.center().y()};
    }
    // A click at the label's centre selects the row without toggling it, as the first test
    // expects.
    QPoint labelOf(const char* name) const { return m_view->visualRect(at(name)).center(); }

    // Members are destroyed in reverse order: the view goes before the model it shows, the model
    // before the controller it reads, and the scratch directory outlives the controller.
    test::TempDir m_dir;
    DocumentController m_controller;
    std::unique_ptr<CatalogueModel> m_model;
    std::unique_ptr<CatalogueView> m_view;
};

TEST_F(CatalogueViewTest, RowsFollowTheOpenNodesByMouse) {
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录"}));
    // A closed parent leaves its child without a rectangle.
    EXPECT_FALSE(m_view->visualRect(at("第一节")).isValid());

    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, labelOf("附录"));
    EXPECT_EQ(currentName(), "附录");
    // The arrow opens without moving the current row.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, arrowOf("第一章"));
    EXPECT_EQ(rows(), (QStringList{"第一章", "第一节", "附录"}));
    EXPECT_EQ(currentName(), "附录");
    // A double-click on a name opens and closes it.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, labelOf("第一节"));
    EXPECT_EQ(rows(), (QStringList{"第一章", "第一节", "图", "最后", "附录"}));
    // Closing 第一章 hides 第一节 but does not clear its open flag, as the reopening below shows.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, labelOf("第一章"));
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录"}));
    // Opened again, the child remembers it was open.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, arrowOf("第一章"));
    EXPECT_EQ(rows(), (QStringList{"第一章", "第一节", "图", "最后", "附录"}));
    // Below the last row there is nothing.
    EXPECT_FALSE(m_view->indexAt(QPoint(5, m_view->viewport()->height() - 2)).isValid());
}

// Each step sends one key and then checks the current row and the visible rows. Right on a closed
// node opens it; a second Right moves to its first child. Left on a child returns to the parent,
// and Left on an open parent closes it. Asterisk opens everything beneath the current row.
TEST_F(CatalogueViewTest, KeysMoveOpenAndClose) {
    m_view->setCurrentIndex(at("第一章"));
    struct Step {
        int key;
        const char* current;
        QStringList rows;
    };
    const QStringList closed{"第一章", "附录"};
    const QStringList firstOpen{"第一章", "第一节", "附录"};
    const QStringList all{"第一章", "第一节", "图", "最后", "附录", "甲", "乙"};
    const Step steps[] = {
        {Qt::Key_Right, "第一章", firstOpen},
        {Qt::Key_Right, "第一节", firstOpen},
        {Qt::Key_Left, "第一章", firstOpen},
        {Qt::Key_Left, "第一章", closed},
        {Qt::Key_Down, "附录", closed},
        {Qt::Key_Plus, "附录", {"第一章", "附录", "甲", "乙"}},
        {Qt::Key_End, "乙", {"第一章", "附录", "甲", "乙"}},
        {Qt::Key_Home, "第一章", {"第一章", "附录", "甲", "乙"}},
        {Qt::Key_Asterisk, "第一章", all},
        {Qt::Key_Minus, "第一章", {"第一章", "附录", "甲", "乙"}},
    };
    for (const Step& s : steps) {
        // Names the key in any failure message, so a mismatch can be traced to its step in the
        // table.
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        // The three sign keys carry the character they would type; movement keys carry no text.
        const QString text = s.key == Qt::Key_Asterisk ? "*"
                             : s.key == Qt::Key_Plus   ? "+"
                             : s.key == Qt::Key_Minus  ? "-"
                                                       : "";
        QKeyEvent press(QEvent::KeyPress, s.key, Qt::NoModifier, text);
        QApplication::sendEvent(m_view.get(), &press);
        EXPECT_EQ(currentName(), QString::fromUtf8(s.current));
        EXPECT_EQ(rows(), s.rows);
    }
    // Typing a name's first letters finds it among the rows shown.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("乙"));
    QApplication::sendEvent(m_view.get(), &typed);
    EXPECT_EQ(currentName(), "乙");
}

TEST_F(CatalogueViewTest, OpenNodesStayOpenThroughEditsUndoAndRedo) {
    m_view->expand(at("第一章"));
    m_view->expand(at("第一节"));
    const QStringList before = rows();
    ASSERT_EQ(before, (QStringList{"第一章", "第一节", "图", "最后", "附录"}));

    // Moved under 附录, 第一节 keeps its rows open; 附录 opens to show it.
    ASSERT_TRUE(m_controller.moveEntry(entry("第一节"), entry("乙"), AttachMode::Before));
    m_view->scrollTo(at("第一节"));
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录", "甲", "第一节", "图", "最后", "乙"}));
    // After undo, 附录 stays open, so 甲 and 乙 remain on screen.
    m_controller.undo();
    EXPECT_EQ(rows(), (QStringList{"第一章", "第一节", "图", "最后", "附录", "甲", "乙"}));
    m_controller.redo();
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录", "甲", "第一节", "图", "最后", "乙"}));
    // Returns the outline to its original shape, so the deletion below removes 第一节 from under 第一章.
    m_controller.undo();

    // A removed open node's key is handed out again: the new node is closed.
    ASSERT_TRUE(m_controller.deleteEntry(entry("第一节")));
    // 第一章 loses its only child; 附录 is still open from the move.
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录", "甲", "乙"}));
    m_controller.addEntry(entry("甲"), AddMode::Child, gbk("新"), newEntryRecord({}));
    m_controller.addEntry(entry("新"), AddMode::Child, gbk("新下"), newEntryRecord({}));
    // 甲 is closed, so 新 is not on screen at all; the rows stay the same.
    EXPECT_FALSE(m_view->isExpanded(at("新")));
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录", "甲", "乙"}));
}

TEST_F(CatalogueViewTest, ScrollingToAHiddenEntryOpensItsAncestors) {
    // Enough entries under 乙 to scroll.
    for (int i = 0; i < 60; ++i)
        m_controller.addEntry(entry("乙"), AddMode::Child, gbk(("第" + std::to_string(i) + "条").c_str()),
                              newEntryRecord({}));
    // 第42条 lies under two closed ancestors; making it current has to open both of them and scroll
    // it into view.
    m_view->setCurrentIndex(at("第42条"));
    QApplication::processEvents();
    EXPECT_TRUE(m_view->isExpanded(at("附录")));
    EXPECT_TRUE(m_view->isExpanded(at("乙")));
    const QRect shown = m_view->visualRect(at("第42条"));
    EXPECT_TRUE(m_view->viewport()->rect().contains(shown)) << shown.top();
    EXPECT_GT(m_view->verticalScrollBar()->value(), 0);
    // Hit-testing the centre of the row's rectangle returns the same index, so scrolling keeps
    // indexAt and visualRect in step.
    EXPECT_EQ(m_view->indexAt(shown.center()), at("第42条"));
    // Closing everything leaves the top level, scrolled back within range.
    m_view->collapseAll();
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录"}));
    // Two rows fit in the viewport, so no scroll range remains.
    EXPECT_EQ(m_view->verticalScrollBar()->maximum(), 0);
}

TEST_F(CatalogueViewTest, ANameIsEditedInPlaceOnItsRow) {
    m_view->expand(at("附录"));
    QString renamed;
    // Records "old->new": the test checks only that the model emits renameRequested with the old
    // entry and the new name.
    QObject::connect(m_model.get(), &CatalogueModel::renameRequested,
                     [&](int entry, const QString& name) { renamed = m_model->name(entry) + "->" + name; });
    // Switched on before edit is called; the test then requires an editor on the row.
    m_model->setRenamingAllowed(true);
    m_view->setCurrentIndex(at("甲"));
    m_view->edit(at("甲"));
    auto* editor = m_view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->geometry().intersects(m_view->visualRect(at("甲"))));
    EXPECT_EQ(editor->text(), "甲");
    // Selecting everything first makes the typed text replace 甲 instead of being inserted into it.
    editor->selectAll();
    QTest::keyClicks(editor, "Jia");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits from the event loop
    EXPECT_EQ(renamed, "甲->Jia");
}

TEST_F(CatalogueViewTest, ScreenReadersSeeTheRowsShown) {
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(m_view.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    // Only the two depth-0 rows are visible, so the tree reports two children.
    ASSERT_EQ(tree->childCount(), 2);
    QAccessibleInterface* first = tree->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), "第一章");
    EXPECT_TRUE(first->state().expandable && first->state().collapsed);
    // The row's own action opens it, as a click on its arrow does.
    first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Opening 第一章 shows 第一节, which becomes the second child.
    EXPECT_EQ(tree->childCount(), 3);
    EXPECT_TRUE(first->state().expanded);
    QAccessibleInterface* second = tree->child(1);
    EXPECT_EQ(second->text(QAccessible::Name), "第一节");
    EXPECT_EQ(tree->indexOfChild(second), 1);
    // The rectangle is in screen coordinates, the same ones childAt takes.
    EXPECT_EQ(tree->childAt(second->rect().center().x(), second->rect().center().y()), second);
    // Pressing the row makes it current, and the tree then reports it as its focus child.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(currentName(), "第一节");
    EXPECT_EQ(tree->focusChild(), second);
    // A removed row's interface goes invalid; its key's new owner gets its own.
    ASSERT_TRUE(m_controller.deleteEntry(entry("第一节")));
    EXPECT_FALSE(second->isValid());
    m_controller.addEntry(entry("第一章"), AddMode::Child, gbk("新"), newEntryRecord({}));
    QApplication::processEvents();
    // The index of the deleted row is reused for the new child 新, which gets a fresh interface
    // with its own name.
    EXPECT_EQ(tree->child(1)->text(QAccessible::Name), "新");
}

TEST_F(CatalogueViewTest, ARowShownAnewIsPaintedThoughItsKeyIsTheSame) {
    m_view->expand(at("附录"));
    QApplication::processEvents();
    // Counts paint events on the viewport and returns false, so painting still takes place.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            // The bool comparison adds 1 for a paint event and 0 for anything else.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    m_view->viewport()->installEventFilter(&counter);
    // The new leaf takes the removed one's place, depth and (handed out
    // again) key: only its name differs.
    ASSERT_TRUE(m_controller.deleteEntry(entry("乙")));
    m_controller.addEntry(entry("甲"), AddMode::Sibling, gbk("丙"), newEntryRecord({}));
    QApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{"第一章", "附录", "甲", "丙"}));
    EXPECT_GT(counter.paints, 0);

    // Another document of the same shape has the same keys: it is painted.
    m_view->collapseAll();
    QApplication::processEvents();
    DocumentSession other = DocumentSession::createNew(test::emptyScratchFiles(m_dir / "other"));
    test::addOutline(other.catalogue(),
                     {{"上编", 0}, {"一", 1}, {"一甲", 2}, {"一乙", 2}, {"下编", 0}, {"二", 1}, {"三", 1}});
    // Reset after the collapse, so only paints caused by installing the new session are counted.
    counter.paints = 0;
    m_controller.install(std::move(other));
    QApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{"上编", "下编"}));
    EXPECT_GT(counter.paints, 0);
}

}  // namespace
}  // namespace tavlo
