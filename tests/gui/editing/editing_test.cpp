// Editing in the real main window: catalogue commands keep every entry's page
// with its node, text pages keep their formatting through storing and
// reading back, HTML pages are edited in design mode and as source.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "catalogue_editor.h"
#include "catalogue_view.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "page_editor.h"
#include "page_store.h"
#include "paragraph_dialog.h"
#include "properties_panel.h"
#include "richtext/rtf_reader.h"
#include "store/item_reader.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "tree_icons.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Copies the string byte for byte, with no change of encoding.
Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Catalogue names are stored as GBK bytes; they are converted to UTF-8 before they become a
// QString.
QString fromGbk(std::string_view s) { return QString::fromStdString(gbkToUtf8(s)); }

// Names and depths of the fixture; every text page reads "P:" + its name.
struct Node {
    const char* name;
    int depth;
};
// Depth 1 makes an entry a child of the nearest earlier depth-0 entry. This gives 甲章 with children
// 甲一 and 甲二, followed by the top-level entries 乙章 and 丙章.
const Node kNodes[] = {{"甲章", 0}, {"甲一", 1}, {"甲二", 1}, {"乙章", 0}, {"丙章", 0}};
// The HTML entry is appended after the five nodes, so its index is 5.
constexpr int kWeb = 5;

class EditingTest : public ::testing::Test {
protected:
    // A document file is built with one RTF page per node plus one packed HTML page, written into
    // the temporary directory and then opened in a fresh window with editing installed.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        for (const Node& n : kNodes) {
            test::EntrySpec e;
            e.name = n.name;
            e.depth = n.depth;
            // The page text is converted to GBK before it is wrapped as RTF, matching how names
            // are stored, so the page of entry 甲一 reads P:甲一.
            e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("P:") + n.name)));
            spec.entries.push_back(e);
        }
        test::EntrySpec web;
        web.name = "网页";
        // The HTML test later checks that this kind value is unchanged after editing.
        web.pageKind = 10;
        test::PackRecord page{false, "index.htm",
                              toBytes("<html><head><meta charset=\"utf-8\"></head><body><p>原来的网页</p></body></html>")};
        web.page = test::packRecords({page});
        spec.entries.push_back(web);
        m_docPath = m_root.filePath(QStringLiteral("编辑.tdk"));
        writeFile(pathFromUtf8(m_docPath.toStdString()), test::buildDocument(spec));
        // The window's home lies inside the temporary directory, so the settings it writes
        // disappear with that directory.
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        // A starter that does nothing lets the drag test press in the tree and watch dragState
        // without a drag being started.
        m_editing.catalogue->setDragStarter([] {});
        m_window->resize(1100, 760);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath));
        m_window->tree()->expandAll();
    }
    void TearDown() override {
        // Up to eight No answers cover the questions closing may ask. The window is then destroyed
        // before m_root, which was declared first and is removed last.
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }

    const Catalogue& cat() { return m_window->document()->session().catalogue(); }
    QString name(int i) { return fromGbk(cat().tree().name(static_cast<size_t>(i))); }
    // The stored page is read from the document rather than from the editor, parsed as RTF and
    // trimmed. Edits reach this value only once they have been stored.
    QString pageText(int i) {
        const PageData page = m_window->document()->fetchPage(i);
        return QString::fromStdString(parseRtf(page.bytes.toStdString()).plainText()).trimmed();
    }
    void select(int entry) {
        m_window->selectEntry(entry);
        // Selecting can briefly block clicks, so the helper waits up to 5000 for that to end.
        // qWait(30) then lets events queued by the change run.
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(30);
    }
    // Record i belongs to node i: the tree, the model and every text page agree.
    void expectAligned() {
        // The record list, the tree and the view model must all have the same count before the
        // entries are compared by index.
        ASSERT_EQ(cat().entries().size(), cat().tree().size());
        ASSERT_EQ(m_window->catalogue()->entryCount(), static_cast<int>(cat().tree().size()));
        for (int i = 0; i < static_cast<int>(cat().tree().size()); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(m_window->catalogue()->name(i), name(i));
            const CatalogueEntry& e = cat().entries()[static_cast<size_t>(i)];
            // Pages of another kind, such as the HTML entry with kind 10, and empty pages are not
            // RTF text, so they are skipped.
            if (e.pageKind != 0 || e.pageLength == 0) continue;
            // New entries start blank; every other page names its own entry.
            const QString text = pageText(i);
            if (!text.isEmpty()) EXPECT_EQ(text, QStringLiteral("P:") + name(i));
        }
    }
    // Each node is written as one dot per level followed by its name, so depth 1 甲一 becomes .甲一
    // and a reorder shows up as one list comparison.
    QStringList shape() {
        QStringList out;
        for (size_t i = 0; i < cat().tree().size(); ++i)
            out << QString(cat().tree().depth(i), QLatin1Char('.')) + fromGbk(cat().tree().name(i));
        return out;
    }

    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
};

TEST_F(EditingTest, AddRenameDeleteKeepEveryPageWithItsEntry) {
    CatalogueEditor& ed = *m_editing.catalogue;
    // With blank new entries, added pages stay empty, which expectAligned accepts.
    m_window->settings().setNewEntriesBlank(true);
    select(1);
    ASSERT_TRUE(ed.add(AddMode::Sibling));  // after 甲二, inside 甲章
    // The new sibling is inserted after 甲二 and takes index 3, and the selection follows it.
    EXPECT_EQ(m_window->currentEntry(), 3);
    ASSERT_TRUE(ed.rename(3, QStringLiteral("  新节  ")));
    // The expected name has no surrounding spaces, so rename trims them.
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", ".甲二", ".新节", "乙章", "丙章", "网页"}));
    EXPECT_EQ(m_window->document()->session().changeState(), ChangeState::NamedChanged);
    expectAligned();

    select(4);
    // The child goes under 乙章 at index 4, and Before then inserts another entry ahead of that new
    // child.
    ASSERT_TRUE(ed.add(AddMode::Child));
    ASSERT_TRUE(ed.add(AddMode::Before));  // before the new child
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", ".甲二", ".新节", "乙章", ".未命名", ".未命名", "丙章", "网页"}));
    // A parent with children shows the folder, a leaf its page icon.
    EXPECT_EQ(cat().treeinitb1(4), 1);
    expectAligned();

    // Deleting asks first; Cancel keeps everything.
    select(0);
    m_desktop.prompts.answers = {QMessageBox::Cancel};
    // A Cancel answer makes remove return false and leaves all 9 nodes.
    EXPECT_FALSE(ed.remove(true));
    EXPECT_EQ(cat().tree().size(), 9u);
    m_desktop.prompts.answers = {QMessageBox::Ok};
    ASSERT_TRUE(ed.remove(true));
    EXPECT_EQ(m_desktop.prompts.questions.last(), QStringLiteral("是否删除当前目录及子目录??"));
    // 甲章 and its three children are removed, 9 - 4 = 5 nodes remain and the selection moves to
    // index 0.
    EXPECT_EQ(shape(), (QStringList{"乙章", ".未命名", ".未命名", "丙章", "网页"}));
    EXPECT_EQ(m_window->currentEntry(), 0);
    expectAligned();

    // Undo brings the sub-tree back with its pages.
    ASSERT_TRUE(ed.undo());
    // Undo restores the four removed nodes, and expectAligned confirms their pages came back at
    // the same indices.
    EXPECT_EQ(cat().tree().size(), 9u);
    expectAligned();
}

TEST_F(EditingTest, ToolbarMovesSortCopyAndPaste) {
    CatalogueEditor& ed = *m_editing.catalogue;
    select(2);  // 甲二
    // Up swaps 甲二 with the sibling above it, and the selection moves with it to index 1.
    ASSERT_TRUE(ed.toolbarMove(ToolbarMove::Up));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲二", ".甲一", "乙章", "丙章", "网页"}));
    EXPECT_EQ(m_window->currentEntry(), 1);
    expectAligned();
    ASSERT_TRUE(ed.toolbarMove(ToolbarMove::Down));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", ".甲二", "乙章", "丙章", "网页"}));
    EXPECT_EQ(m_window->currentEntry(), 2);
    // After the round trip the editor still shows the page of the moved entry.
    EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("P:甲二"));
    // Left lifts 甲二 out of 甲章 to the top level right after its old parent, and Right puts it back
    // as 甲章's last child.
    ASSERT_TRUE(ed.toolbarMove(ToolbarMove::Left));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", "甲二", "乙章", "丙章", "网页"}));
    ASSERT_TRUE(ed.toolbarMove(ToolbarMove::Right));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", ".甲二", "乙章", "丙章", "网页"}));
    EXPECT_FALSE(ed.toolbarMove(ToolbarMove::Down));  // no next sibling: nothing changes
    expectAligned();

    // Sorting the top level descending by GBK bytes, the selection stays.
    select(3);
    ASSERT_TRUE(ed.sort(SortOrder::Descending));
    std::vector<std::string> top;
    // Top-level names are compared as raw GBK bytes. A sorted reversed sequence means the forward
    // order is descending.
    for (size_t i : cat().tree().children(std::nullopt)) top.emplace_back(cat().tree().name(i));
    EXPECT_TRUE(std::is_sorted(top.rbegin(), top.rend()));
    // The selection follows 乙章 to wherever the sort put it.
    EXPECT_EQ(name(m_window->currentEntry()), QStringLiteral("乙章"));
    expectAligned();

    // Copy 甲章 with its children and paste it before 丙章; pasted once only.
    const int jia = *m_window->catalogue()->findByName(QStringLiteral("甲章"));
    select(jia);
    ASSERT_TRUE(ed.copySubtree());
    const int bing = *m_window->catalogue()->findByName(QStringLiteral("丙章"));
    select(bing);
    // 甲章 and its two children are inserted at 丙章's index, so 6 + 3 = 9 nodes and 丙章 moves from
    // bing to bing + 3.
    ASSERT_TRUE(ed.pasteSubtree());
    // A second paste returns false and leaves the count at 9, so a copy is pasted once only.
    EXPECT_FALSE(ed.pasteSubtree());
    EXPECT_EQ(cat().tree().size(), 9u);
    EXPECT_EQ(name(bing), QStringLiteral("甲章"));
    EXPECT_EQ(name(bing + 1), QStringLiteral("甲一"));
    EXPECT_EQ(name(bing + 3), QStringLiteral("丙章"));
    EXPECT_EQ(m_window->currentEntry(), bing);
    expectAligned();
}

TEST_F(EditingTest, DragAndDropFollowsTheAttachModes) {
    CatalogueEditor& ed = *m_editing.catalogue;
    CatalogueView* tree = m_window->tree();
    select(4);  // 丙章
    // On the label of 乙章: its last child.
    QRect target = tree->visualRect(m_window->catalogue()->indexOfEntry(3));
    // 40 pixels into the row is on the label. The dragged node, 丙章, becomes the last child of 乙章
    // and keeps index 4.
    ASSERT_TRUE(ed.dropAt(QPoint(target.left() + 40, target.center().y())));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", ".甲二", "乙章", ".丙章", "网页"}));
    EXPECT_EQ(m_window->currentEntry(), 4);
    expectAligned();
    // On the icon of 甲一: before it.
    tree->expandAll();
    QApplication::processEvents();
    target = tree->visualRect(m_window->catalogue()->indexOfEntry(1));
    // 4 pixels into the row is on the icon, so the dragged 丙章 goes before 甲一 as its sibling.
    ASSERT_TRUE(ed.dropAt(QPoint(target.left() + 4, target.center().y())));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".丙章", ".甲一", ".甲二", "乙章", "网页"}));
    expectAligned();
    // Below every node: after the last node, as its sibling.
    const QRect lastRow = tree->visualRect(m_window->catalogue()->indexOfEntry(5));
    const QPoint below(10, lastRow.bottom() + 6);
    // The point 6 pixels below the last row must be empty space, because that is the case being
    // tested.
    ASSERT_FALSE(tree->indexAt(below).isValid());
    ASSERT_TRUE(ed.dropAt(below));
    EXPECT_EQ(shape(), (QStringList{"甲章", ".甲一", ".甲二", "乙章", "网页", "丙章"}));
    // Onto its own sub-tree: nothing.
    select(0);
    target = tree->visualRect(m_window->catalogue()->indexOfEntry(1));
    // Dropping 甲章 onto its own child 甲一 is refused and changes nothing.
    EXPECT_FALSE(ed.dropAt(QPoint(target.left() + 40, target.center().y())));
    expectAligned();

    // The drag state: a click that selects does not arm, the next one does.
    tree->scrollToTop();
    const QRect label = tree->visualRect(m_window->catalogue()->indexOfEntry(3));
    const QPoint at(label.left() + 30, label.center().y());
    ASSERT_TRUE(tree->isVisible());
    // If the point lies outside the viewport, the viewport's size is printed to explain the
    // failure.
    ASSERT_TRUE(tree->viewport()->rect().contains(at)) << tree->viewport()->width() << "x" << tree->viewport()->height();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    waitUntil([&] { return !m_window->clicksBlocked(); }, 3000);
    // The first click only selects 乙章 and leaves dragState at 0.
    EXPECT_EQ(m_window->currentEntry(), 3);
    EXPECT_EQ(ed.dragState(), 0);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    // A press on the row that is already selected arms the drag, and the release disarms it.
    EXPECT_EQ(ed.dragState(), 1);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(ed.dragState(), 0);
}

TEST_F(EditingTest, FormattedTextWithPictureIsStoredAndReadBack) {
    PageEditor& pe = *m_editing.page;
    select(0);
    QTextEdit* edit = m_window->richEdit();
    edit->setFocus();
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    QTest::keyClicks(edit, QStringLiteral(" bold"));
    // Select the typed word and format it.
    c = edit->textCursor();
    // After typing, the caret is at the end of the text; four Left moves with KeepAnchor select
    // the word bold.
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4);
    edit->setTextCursor(c);
    pe.toggleBold();
    // The colour asked for is (2, 3, 253), but (0, 0, 253) is read back.
    pe.chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(2, 3, 253)); };
    pe.colourDialog();
    // A link colour is never the author's.
    QTextCursor atEnd = edit->textCursor();
    // charFormat returns the format of the character before the position, so this reads the last
    // selected letter.
    atEnd.setPosition(atEnd.selectionEnd());
    EXPECT_EQ(atEnd.charFormat().foreground().color(), QColor(0, 0, 253));
    // Size 16 is stored in RTF half points, so it is read back as 32.
    pe.setFontSize(16);

    // A picture at the end.
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    const QString picture = m_root.filePath(QStringLiteral("pic.png"));
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(200, 10, 30));
    ASSERT_TRUE(image.save(picture));
    // fileNames holds the answer the fake file prompt gives to insertPicture.
    m_desktop.prompts.fileNames = {picture};
    pe.insertPicture();

    // Paragraph values through ParagraphDialog.
    ParagraphDialog* form = pe.paragraphDialog();
    ASSERT_NE(form, nullptr);
    // The fields are read back below as {20, 30, 5, 0, 12, 2}, so the empty fourth field counts as
    // 0.
    const char* fields[] = {"20", "30", "5", "", "12", "2"};  // an empty field is 0
    for (int i = 0; i < 6; ++i) form->field(i)->setText(QString::fromLatin1(fields[i]));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);

    ASSERT_TRUE(pe.isPageDirty());
    // Leaving asks; Yes stores the page.
    m_desktop.prompts.answers = {QMessageBox::Yes};
    // Leaving the dirty page triggers the question, and the Yes answer stores the page before
    // entry 3 is shown.
    select(3);
    ASSERT_FALSE(m_desktop.prompts.questions.isEmpty());
    EXPECT_EQ(m_desktop.prompts.questions.last(), QStringLiteral("目录:\"甲章\"的内容已修改，是否保存?"));
    EXPECT_EQ(cat().entries()[0].source, 1);

    const PageData page = m_window->document()->fetchPage(0);
    const RichDocument rich = parseRtf(page.bytes.toStdString());
    ASSERT_FALSE(rich.paragraphs.empty());
    const Paragraph& para = rich.paragraphs.front();
    bool bold = false, picture_found = false;
    for (const Inline& in : para.inlines) {
        if (in.kind == Inline::Kind::Text && in.text.find("bold") != std::string::npos) {
            bold = in.format.bold;
            ASSERT_TRUE(in.format.colour.has_value());
            EXPECT_EQ(*in.format.colour, (Rgb{0, 0, 253}));
            EXPECT_EQ(in.format.sizeHalfPoints, 32);
        }
        if (in.kind == Inline::Kind::Picture) {
            picture_found = true;
            // The 7 by 5 PNG is expected back as a DIB picture of the same pixel size.
            EXPECT_EQ(in.picture->format, PictureFormat::Dib);
            EXPECT_EQ(in.picture->pixelWidth, 7);
            EXPECT_EQ(in.picture->pixelHeight, 5);
        }
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(picture_found);
    const ParagraphValues values = paragraphValuesOf(para.format);
    EXPECT_EQ(dialogFieldsOf(values), (ParagraphDialogFields{20, 30, 5, 0, 12, 2}));

    // Shown again, the page has its formatting in the editor.
    select(0);
    // Reselecting entry 0 loads the stored page, so the editor is clean and the formatting comes
    // from storage. The probe at the index of bold plus 1 reads the format of the letter b.
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("P:甲章 bold")));
    EXPECT_FALSE(pe.isPageDirty());
    QTextCursor probe(edit->document());
    probe.setPosition(edit->toPlainText().indexOf(QStringLiteral("bold")) + 1);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(EditingTest, CancelKeepsTheEditedPageAndCommitStoresIt) {
    PageEditor& pe = *m_editing.page;
    select(1);
    QTest::keyClicks(m_window->richEdit(), QStringLiteral("x"));
    m_desktop.prompts.answers = {QMessageBox::Cancel};
    // Cancel keeps entry 1 selected with its unsaved edit.
    select(2);
    EXPECT_EQ(m_window->currentEntry(), 1);
    EXPECT_TRUE(pe.isPageDirty());
    // "确认修改文档(&W)" stores without a question.
    m_window->actions().action(act::PageCommit)->trigger();
    EXPECT_FALSE(pe.isPageDirty());
    EXPECT_TRUE(pageText(1).contains(QLatin1Char('x')));
}

TEST_F(EditingTest, WordWrapIsRecordedAndTogglingTwiceRestoresIt) {
    select(0);
    QAction* wrap = m_window->actions().action(act::WordWrap);
    const uint8_t before = cat().entries()[0].displayFlags;
    wrap->trigger();  // off
    // Turning wrap off raises the entry's displayFlags to at least 10, and turning it on again
    // restores the exact earlier value.
    EXPECT_GE(cat().entries()[0].displayFlags, 10);
    EXPECT_EQ(m_window->richEdit()->lineWrapMode(), QTextEdit::NoWrap);
    wrap->trigger();  // on
    EXPECT_EQ(cat().entries()[0].displayFlags, before);
}

TEST_F(EditingTest, PropertiesPanelSetsIconAndNoCopy) {
    select(3);
    CatalogueEditor& ed = *m_editing.catalogue;
    ed.openProperties();
    PropertiesPanel* panel = ed.properties();
    ASSERT_TRUE(panel->isVisible());
    // While the panel is open the central widget is disabled, and confirm enables it again.
    EXPECT_FALSE(m_window->centralWidget()->isEnabled());
    EXPECT_FALSE(panel->newWindowBox()->isEnabled());  // not a picture page
    QTest::mouseClick(panel->iconButton(5), Qt::LeftButton);
    panel->noCopyBox()->setChecked(true);
    panel->confirm();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(m_window->centralWidget()->isEnabled());
    // Icon button 5 is expected to give icon index 7 and tree image 7.
    EXPECT_EQ(cat().entries()[3].iconIndex, 7);
    EXPECT_EQ(cat().entries()[3].noCopy, 1);
    EXPECT_EQ(cat().treeinitb1(3), 7);
}

TEST_F(EditingTest, TreeIconsAreDrawnForEveryImageNumber) {
    for (int i = 1; i < kTreeImageCount; ++i) {
        const QImage image = paintTreeImage(i, 16).toImage();
        int painted = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 20) << i;
    }
    EXPECT_NE(paintTreeImage(1, 16).toImage(), paintTreeImage(2, 16).toImage());
}

// The stored page of an HTML entry, unpacked.
QString storedHtml(TForm1& window, int index, const QString& folder) {
    // The packed page is unpacked into the given folder and the file at pagePath is read. An empty
    // string is returned when that file cannot be opened.
    const PageData page = window.document()->fetchPage(index);
    const UnpackResult r = unpackFolder(ByteView(reinterpret_cast<const uint8_t*>(page.bytes.constData()),
                                                 static_cast<size_t>(page.bytes.size())),
                                        pathFromUtf8(folder.toStdString()));
    QFile f(QString::fromStdString(pathToUtf8(r.pagePath)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

TEST_F(EditingTest, HtmlPageEditedInDesignModeAndAsSource) {
    PageEditor& pe = *m_editing.page;
    // A text page has no source to edit.
    select(0);
    pe.htmlSource();
    // On a text page, htmlSource only records the notice.
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("打开的是网页文档才可编辑源码!"));

    select(kWeb);
    // The script polls the page until its body text shows the original paragraph, so the
    // design-mode toggle acts on a page that has loaded.
    ASSERT_TRUE(waitUntil([&] {
        return test::runScript(m_window->browser()->view()->page(), QStringLiteral("document.body ? document.body.innerText : ''"))
            .contains(QStringLiteral("原来的网页"));
    }));
    pe.toggleDesignMode();
    EXPECT_TRUE(pe.designMode());
    EXPECT_EQ(pe.designButton()->text(), QStringLiteral("浏览网页"));
    test::runScript(m_window->browser()->view()->page(),
                     QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<p>设计模式新增</p>')"));
    // Turning design mode off stores the page. The kind stays the same, and the stored HTML holds
    // the paragraph inserted through the DOM.
    pe.toggleDesignMode();
    EXPECT_FALSE(pe.designMode());
    EXPECT_EQ(cat().entries()[kWeb].pageKind, 10);
    EXPECT_EQ(cat().entries()[kWeb].source, 1);
    // Each unpack gets its own folder, u1 and then u2.
    EXPECT_TRUE(storedHtml(*m_window, kWeb, m_root.filePath(QStringLiteral("u1"))).contains(QStringLiteral("设计模式新增")));

    // As source: the memo's text replaces the page.
    pe.htmlSource();
    ASSERT_TRUE(pe.sourceMemo()->isVisible());
    QString html = pe.sourceMemo()->toPlainText();
    html.replace(QStringLiteral("原来的网页"), QStringLiteral("源码改过"));
    pe.sourceMemo()->setPlainText(html);
    pe.confirmChanges();
    EXPECT_FALSE(pe.sourceMemo()->isVisible());
    const QString stored = storedHtml(*m_window, kWeb, m_root.filePath(QStringLiteral("u2")));
    EXPECT_TRUE(stored.contains(QStringLiteral("源码改过")));
    // The source memo was filled from the stored page, so the source edit keeps the earlier
    // design-mode paragraph.
    EXPECT_TRUE(stored.contains(QStringLiteral("设计模式新增")));
}

}  // namespace
}  // namespace tavlo

namespace tavlo {
namespace {

// An author starts from nothing: entries on two levels, formatted text with
// a picture, a reorganisation, then the document is saved and read back by
// the core reader as it was built.
TEST(EditingFromNothing, BuiltDocumentIsSavedAndReadBack) {
    // The window starts with no document, and its services come directly from separate fakes.
    QTemporaryDir root;
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::FakeOffice office;
    test::FakeMedia media;
    TForm1 window(PlatformPaths::under(pathFromUtf8(root.filePath(QStringLiteral("home")).toStdString())),
                  TForm1::Services{&prompts, &shell, &office, &media});
    Editing editing = installEditing(window, prompts, shell);
    window.resize(1000, 700);
    window.show();
    QTextEdit* edit = window.richEdit();

    edit->setPlainText(QStringLiteral("第一章 开始\n正文"));
    // Adding to an empty window creates the document and names the new entry from the editor's
    // first line.
    ASSERT_TRUE(editing.catalogue->add(AddMode::Sibling));
    ASSERT_NE(window.document(), nullptr);
    EXPECT_EQ(window.catalogue()->name(0), QStringLiteral("第一章 开始"));  // named from the first line
    // A child holding bold text and a picture.
    edit->setPlainText(QStringLiteral("小节"));
    QTextCursor c(edit->document());
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    // The caret is placed at the end before the child is added; the child is named from the editor
    // text 小节, as the saved name shows.
    ASSERT_TRUE(editing.catalogue->add(AddMode::Child));
    c = edit->textCursor();
    c.select(QTextCursor::Document);
    edit->setTextCursor(c);
    editing.page->toggleBold();
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    const QString picture = root.filePath(QStringLiteral("p.bmp"));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    ASSERT_TRUE(editing.page->insertPictureFile(picture));
    // commitPage stores the bold text and the 4 by 3 picture before the editor is reused for the
    // next entry.
    editing.page->commitPage();
    edit->setPlainText(QStringLiteral("附录"));
    ASSERT_TRUE(editing.catalogue->add(AddMode::Sibling));  // after 小节, as its sibling
    {
        const PageData p = window.document()->fetchPage(2);
        EXPECT_EQ(QString::fromStdString(parseRtf(p.bytes.toStdString()).plainText()).trimmed(), QStringLiteral("附录"))
            << prompts.questions.join('|').toStdString() << " kind " << int(p.kind) << " len " << p.bytes.size();
    }
    // Left lifts 附录 from under 第一章 开始 to the top level, so the saved depths are 0, 1 and 0.
    ASSERT_TRUE(editing.catalogue->toolbarMove(ToolbarMove::Left));  // out to the top level

    const QString path = root.filePath(QStringLiteral("新文书.tdk"));
    prompts.fileNames = {path};
    // The fake prompt supplies the path, and on failure the recorded notices are printed.
    ASSERT_TRUE(window.save()) << prompts.notices.join('|').toStdString();

    // openDocument and ItemReader read the saved file directly, without the window.
    const Document saved = openDocument(pathFromUtf8(path.toStdString()));
    ASSERT_EQ(saved.catalogue.size(), 3u);
    EXPECT_EQ(fromGbk(saved.catalogue.name(0)), QStringLiteral("第一章 开始"));
    EXPECT_EQ(fromGbk(saved.catalogue.name(1)), QStringLiteral("小节"));
    EXPECT_EQ(saved.catalogue.depth(1), 1);
    EXPECT_EQ(fromGbk(saved.catalogue.name(2)), QStringLiteral("附录"));
    EXPECT_EQ(saved.catalogue.depth(2), 0);
    const ItemReader reader(saved);
    auto text = [&](size_t i) {
        const Bytes page = reader.readPage(i);
        return parseRtf(std::string(page.begin(), page.end()));
    };
    EXPECT_EQ(QString::fromStdString(text(0).plainText()).trimmed(), QStringLiteral("第一章 开始\n正文"));
    EXPECT_EQ(QString::fromStdString(text(2).plainText()).trimmed(), QStringLiteral("附录"));
    const RichDocument section = text(1);
    bool bold = false, hasPicture = false;
    for (const Paragraph& p : section.paragraphs)
        for (const Inline& in : p.inlines) {
            if (in.kind == Inline::Kind::Text && in.text == "小节") bold = in.format.bold;
            // Only a picture 4 pixels wide, matching the inserted image, counts.
            if (in.kind == Inline::Kind::Picture) hasPicture = in.picture->pixelWidth == 4;
        }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(hasPicture);
    prompts.answers.assign(4, QMessageBox::No);
    window.close();
}

}  // namespace
}  // namespace tavlo
