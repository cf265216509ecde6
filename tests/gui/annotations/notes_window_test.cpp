// Notes and reading notes in the real main window: the note panel and its
// refusals, the note colour and the pop-up a click on note text shows, and
// the reading-notes file of a document.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "annotations_setup.h"
#include "attachment_panel.h"
#include "bookmark_panel.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "note_panel.h"
#include "note_popup.h"
#include "page_links.h"
#include "reading_notes_panel.h"
#include "richtext/link_list.h"
#include "support/document_builder.h"
#include "support/test_support.h"
#include "tform1.h"
#include "window_harness.h"
#include "workspace/reading_notes.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Copies each char of s into Bytes one for one, with no change of encoding; notesSpec uses it to
// store the RTF that richEditRtf builds from already GBK-encoded text.
Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Builds a two-entry document whose first page contains 长城 and whose notes text holds one note,
// titled 黄河 with body 中国第二长河. A note block as stored here is ".." plus the title, then the body
// lines, then a "...." line, each ending in CRLF and all in GBK. openingMode and the hidden menu
// codes pass straight into the spec; the tests use mode 2 for a read-only document and mode 3 for
// a reader's e-book.
test::DocumentSpec notesSpec(int openingMode = 1, std::vector<int> hiddenMenus = {}) {
    test::DocumentSpec spec;
    spec.openingMode = openingMode;
    spec.hiddenMenuCodes = std::move(hiddenMenus);
    for (const char* text : {"万里长城是古代的防御工程。", "第二页没有注释。"}) {
        test::EntrySpec e;
        e.name = text;
        // The page text is converted to GBK before it goes into the RTF, so the stored page has
        // the same byte encoding as the notes.
        e.page = bytesOf(test::richEditRtf(utf8ToGbk(text)));
        spec.entries.push_back(e);
    }
    spec.notes = utf8ToGbk("..黄河\r\n中国第二长河\r\n....\r\n");
    return spec;
}

// Each test gets a fresh temporary root holding the document file and a "home" folder for the
// window's platform paths. FakeDesktop collects the notices the window shows and supplies scripted
// answers to its questions.
class NotesWindowTest : public ::testing::Test {
protected:
    // Stops the test early if the temporary folder could not be made, since every path below is
    // built inside it.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    // Closes any window a test left open, so its closing questions are answered by the fake
    // prompts.
    void TearDown() override { closeWindow(); }

    // The document file is written only when m_docPath is empty. A later call reopens the same
    // file and ignores both arguments for the file's content, which lets a test save, close and
    // reopen to check what was stored. Clearing m_docPath forces a new file built with the given
    // mode and codes.
    void openWindow(int openingMode = 1, std::vector<int> hiddenMenus = {}) {
        if (m_docPath.isEmpty()) {
            m_docPath = m_root.filePath(QStringLiteral("注释样本.tdk"));
            writeFile(fspath(m_docPath), test::buildDocument(notesSpec(openingMode, std::move(hiddenMenus))));
        }
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_window->resize(1000, 700);
        m_window->show();
        // If opening fails, the notices collected so far are printed to show why.
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath))
            << m_desktop.prompts.notices.join('|').toStdString();
        // Waits, with a limit of 3000, until loading ends and clicks are accepted again, so later
        // actions on the page are not dropped.
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 3000);
        // The panels are looked up by type among the window's children after every open, because
        // reopening makes a new window.
        m_notes = m_window->findChild<NotePanel*>();
        m_reading = m_window->findChild<ReadingNotesPanel*>();
        ASSERT_NE(m_notes, nullptr);
        ASSERT_NE(m_reading, nullptr);
    }
    void closeWindow() {
        // Returns at once when no window is open, so a test and TearDown may both call it.
        if (!m_window) return;
        // Two No answers are queued for any questions that closing asks, so the close runs without
        // waiting for input.
        m_desktop.prompts.answers = {QMessageBox::No, QMessageBox::No};
        m_window->close();
        m_window.reset();
    }
    static fs::path fspath(const QString& p) { return pathFromUtf8(p.toStdString()); }
    // Returns the controller's raw GBK notes text; tests search it for encoded note blocks.
    std::string notesText() const { return m_window->controller().document().notesText; }
    // Selects the first occurrence of word in the text page; its position.
    int selectWord(const QString& word) {
        QTextEdit* edit = m_window->richEdit();
        // Positions are in UTF-16 units; each Chinese character used here is one unit, so at + 1
        // lies inside a two-character word.
        const int at = edit->toPlainText().indexOf(word);
        EXPECT_GE(at, 0);
        QTextCursor c(edit->document());
        c.setPosition(at);
        // KeepAnchor leaves the anchor at the word's start and moves the cursor to its end, so the
        // whole word is selected.
        c.setPosition(at + static_cast<int>(word.size()), QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        return at;
    }

    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
    // Non-owning pointers into m_window, valid only while that window is open.
    NotePanel* m_notes = nullptr;
    ReadingNotesPanel* m_reading = nullptr;
};

TEST_F(NotesWindowTest, NoteOnASelectedWordIsColouredStoredAndShownOnClick) {
    openWindow();
    const int at = selectWord(QStringLiteral("长城"));
    // Taking the selection fills the title with the selected word and leaves the body empty, while
    // the list already shows the document's 黄河 note.
    m_window->actions().action(act::NoteAddSelection)->trigger();
    ASSERT_TRUE(m_notes->isVisible());
    EXPECT_EQ(m_notes->titleField()->text(), QStringLiteral("长城"));
    EXPECT_TRUE(m_notes->bodyField()->toPlainText().isEmpty());
    EXPECT_TRUE(m_notes->notesView()->toPlainText().contains(QStringLiteral("中国第二长河")));
    m_notes->bodyField()->setPlainText(QStringLiteral("古代的防御工程\n全长两万多公里"));
    ASSERT_TRUE(m_notes->commit()) << m_desktop.prompts.notices.join('|').toStdString();

    // The body's "\n" is stored as "\r\n" and the block ends with a "...." line, all in GBK.
    EXPECT_NE(notesText().find(utf8ToGbk("..长城\r\n古代的防御工程\r\n全长两万多公里\r\n....\r\n")),
              std::string::npos);
    EXPECT_TRUE(m_window->controller().isChanged());
    // The character inside the word now has kNoteLinkColour and the page reports links, which is
    // what lets followAt treat a click there as a link.
    EXPECT_EQ(textColourAt(m_window->richEdit()->document(), at + 1), kNoteLinkColour);
    EXPECT_TRUE(m_window->pageLinks()->pageHasLinks());

    // A click on the word shows its note; a double-click hides the pop-up.
    NotePopup* popup = m_notes->popup();
    QTextEdit* edit = m_window->richEdit();
    QTextCursor onWord(edit->document());
    onWord.setPosition(at + 1);
    // The mouse is placed on the word's centre; the pop-up's position is checked against the
    // cursor mapped into window coordinates.
    const QPoint mouse = edit->viewport()->mapToGlobal(edit->cursorRect(onWord).center());
    QCursor::setPos(mouse);
    ASSERT_TRUE(m_window->pageLinks()->followAt(at + 1));
    ASSERT_TRUE(popup->isVisible());
    // Near the word, never over it.
    EXPECT_FALSE(popup->geometry().contains(m_window->mapFromGlobal(QCursor::pos())));
    // The pop-up's centre must lie vertically within its height plus 40 of the cursor: a 100-high
    // pop-up must be centred within 140.
    EXPECT_LT(std::abs(popup->geometry().center().y() - m_window->mapFromGlobal(QCursor::pos()).y()),
              popup->height() + 40);
    EXPECT_EQ(popup->toPlainText(), QStringLiteral("古代的防御工程\n全长两万多公里"));
    QTest::mouseDClick(popup->viewport(), Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());

    // The same title again replaces the note, for the pop-up too.
    selectWord(QStringLiteral("长城"));
    m_notes->openWithSelection();
    m_notes->bodyField()->setPlainText(QStringLiteral("新的注释"));
    ASSERT_TRUE(m_notes->commit());
    ASSERT_TRUE(m_window->pageLinks()->followAt(at + 1));
    EXPECT_EQ(popup->toPlainText(), QStringLiteral("新的注释"));
    // Committing the same title again leaves no trace of the old body in the stored notes.
    EXPECT_EQ(notesText().find(utf8ToGbk("古代的防御工程")), std::string::npos);
    // Each note is one undoable step.
    ASSERT_TRUE(m_window->controller().undo());
    EXPECT_NE(notesText().find(utf8ToGbk("古代的防御工程")), std::string::npos);
    EXPECT_TRUE(m_notes->notesView()->toPlainText().contains(QStringLiteral("古代的防御工程")));
    ASSERT_TRUE(m_window->controller().redo());

    // The notes are saved with the document.
    ASSERT_TRUE(m_window->save());
    closeWindow();
    openWindow();
    EXPECT_NE(notesText().find(utf8ToGbk("..长城\r\n新的注释\r\n....")), std::string::npos);
    EXPECT_NE(notesText().find(utf8ToGbk("..黄河")), std::string::npos);
}

TEST_F(NotesWindowTest, NotesThatCannotBeStoredAreRefusedWhole) {
    openWindow();
    m_window->actions().action(act::NoteAdd)->trigger();
    ASSERT_TRUE(m_notes->isVisible());
    // Every refused case below must leave the notes exactly like this snapshot.
    const std::string before = notesText();
    struct Case {
        const char* what;
        QString title;
        QString body;
        QString notice;
    };
    // A blank body of spaces counts as empty. The emoji cannot be encoded in GBK. A "...." line in
    // the body would read as a block's end. 200 copies of one Chinese character are 400 GBK bytes.
    const Case cases[] = {
        {"empty body", QStringLiteral("长城"), QStringLiteral("  "),
         QStringLiteral("注释标题和内容都不能为空!")},
        {"empty title", QString(), QStringLiteral("内容"), QStringLiteral("注释标题和内容都不能为空!")},
        {"title outside GBK", QStringLiteral("长城😀"), QStringLiteral("内容"),
         QStringLiteral("不能用GBK编码保存")},
        {"body outside GBK", QStringLiteral("长城"), QStringLiteral("内容😀"),
         QStringLiteral("不能用GBK编码保存")},
        {"end marker in body", QStringLiteral("长城"), QStringLiteral("一\n....\n二"),
         QStringLiteral("结束标记")},
        {"title too long", QString(200, QChar(0x957F)), QStringLiteral("内容"), QStringLiteral("太长")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_desktop.prompts.notices.clear();
        m_notes->titleField()->setText(c.title);
        m_notes->bodyField()->setPlainText(c.body);
        EXPECT_FALSE(m_notes->commit());
        // Notices are cleared before each case, so exactly one notice means a single refusal
        // message.
        ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
        EXPECT_TRUE(m_desktop.prompts.notices[0].contains(c.notice))
            << m_desktop.prompts.notices[0].toStdString();
        EXPECT_EQ(notesText(), before);
        // A refusal must not mark the document changed either.
        EXPECT_FALSE(m_window->controller().isChanged());
    }
    // "新增" empties both fields.
    m_notes->clearFields();
    EXPECT_TRUE(m_notes->titleField()->text().isEmpty());
    EXPECT_TRUE(m_notes->bodyField()->toPlainText().isEmpty());

    // A selection longer than 50 bytes gives no title.
    QTextEdit* edit = m_window->richEdit();
    // 26 copies of a Chinese character are 52 GBK bytes, over 50, so no title is taken; 25 copies
    // are 50 bytes and become the whole title.
    edit->setPlainText(QString(26, QChar(0x5B57)));
    edit->selectAll();
    m_notes->openWithSelection();
    EXPECT_TRUE(m_notes->titleField()->text().isEmpty());
    edit->setPlainText(QString(25, QChar(0x5B57)));
    edit->selectAll();
    m_notes->openWithSelection();
    EXPECT_EQ(m_notes->titleField()->text().size(), 25);
}

// An entry link whose target begins with "zs" shows the note of its anchor
// instead of jumping.
TEST_F(NotesWindowTest, ZsLinkTargetShowsTheAnchorsNote) {
    openWindow();
    QTextEdit* edit = m_window->richEdit();
    edit->setPlainText(QStringLiteral("看黄河的注释"));
    QTextCursor c(edit->document());
    c.setPosition(1);
    // Positions 1 to 3 cover 黄河, which gets the colour below; setLinkList then gives that anchor
    // the target zs黄河, and followAt(2) clicks inside it.
    c.setPosition(3, QTextCursor::KeepAnchor);
    QTextCharFormat entryLink;
    entryLink.setForeground(QColor(3, 3, 253));
    c.mergeCharFormat(entryLink);
    m_window->pageLinks()->setLinkList(*makeLinkRecord(utf8ToGbk("黄河"), utf8ToGbk("zs黄河")));
    ASSERT_TRUE(m_window->pageLinks()->followAt(2));
    ASSERT_TRUE(m_notes->popup()->isVisible());
    EXPECT_EQ(m_notes->popup()->toPlainText(), QStringLiteral("中国第二长河"));
    // The current entry stays 0, showing the link did not jump.
    EXPECT_EQ(m_window->currentEntry(), 0);  // no jump
}

TEST_F(NotesWindowTest, ReadOnlyDocumentShowsNotesButTakesNone) {
    openWindow(2);
    // showNote finds the existing 黄河 note but returns false for 长江, which has no note.
    ASSERT_TRUE(m_notes->showNote(QStringLiteral("黄河")));
    EXPECT_EQ(m_notes->popup()->toPlainText(), QStringLiteral("中国第二长河"));
    EXPECT_FALSE(m_notes->showNote(QStringLiteral("长江")));
    m_notes->titleField()->setText(QStringLiteral("长城"));
    m_notes->bodyField()->setPlainText(QStringLiteral("内容"));
    // Adding a note is refused in this mode with one notice.
    EXPECT_FALSE(m_notes->commit());
    ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
    EXPECT_EQ(m_desktop.prompts.notices[0], QStringLiteral("文书是只读的，不能添加注释。"));
}

TEST_F(NotesWindowTest, ReadingNotesAreKeptInTheUsersFolderByDocumentIdentity) {
    openWindow(3);  // a reader's e-book: notes outside the document
    // The expected path comes from readingNotesFile for the name "12345678.bj" under the window's
    // paths; the panel must report the same path in UTF-8.
    const fs::path file = *readingNotesFile(m_window->paths(), "12345678.bj");
    EXPECT_EQ(m_reading->notesFile(), QString::fromStdString(pathToUtf8(file)));
    QAction* bj = m_window->actions().action(act::ReadingNotes);
    ASSERT_NE(bj, nullptr);
    EXPECT_TRUE(m_window->mainToolBar()->actions().contains(bj));

    bj->trigger();
    ASSERT_TRUE(m_reading->isVisible());
    EXPECT_TRUE(m_reading->textBox()->toPlainText().isEmpty());
    m_reading->textBox()->setPlainText(QStringLiteral("第一章读完\n要再看第二章"));
    // A successful save hides the panel and writes GBK with CRLF line ends.
    ASSERT_TRUE(m_reading->save());
    EXPECT_FALSE(m_reading->isVisible());
    const Bytes stored = readFile(file);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), utf8ToGbk("第一章读完\r\n要再看第二章"));

    // Text GBK cannot hold is refused and the file stays as it was.
    bj->trigger();
    m_reading->textBox()->setPlainText(QStringLiteral("表情😀"));
    // A refused save shows one notice naming the reading notes and leaves the file's bytes
    // unchanged.
    EXPECT_FALSE(m_reading->save());
    ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
    EXPECT_TRUE(m_desktop.prompts.notices[0].contains(QStringLiteral("读书笔记")));
    EXPECT_EQ(readFile(file), stored);

    // Another run reads the file back.
    closeWindow();
    // A new window with the same home folder reads the file back, with CRLF shown as "\n".
    openWindow(3);
    m_window->actions().action(act::ReadingNotes)->trigger();
    EXPECT_EQ(m_reading->textBox()->toPlainText(), QStringLiteral("第一章读完\n要再看第二章"));
}

// The author can hide the note commands (menu code 16) and "BJ" (17).
TEST_F(NotesWindowTest, HiddenMenuCodesHideTheNoteCommandsAndBJ) {
    struct Case {
        std::vector<int> hidden;
        bool notesVisible;
        bool readingNotesVisible;
    };
    const Case cases[] = {
        {{}, true, true}, {{16}, false, true}, {{17}, true, false}, {{16, 17}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden.size());
        // Each case closes the last window and clears m_docPath so a new document with these
        // hidden codes is written; otherwise the first file would be reopened.
        closeWindow();
        m_docPath.clear();
        openWindow(1, c.hidden);
        ActionRegistry& actions = m_window->actions();
        // Code 16 governs both note actions, code 17 the reading-notes action.
        EXPECT_EQ(actions.action(act::NoteAdd)->isVisible(), c.notesVisible);
        EXPECT_EQ(actions.action(act::NoteAddSelection)->isVisible(), c.notesVisible);
        EXPECT_EQ(actions.action(act::ReadingNotes)->isVisible(), c.readingNotesVisible);
    }
}

TEST_F(NotesWindowTest, HelpButtonAsksForTheNotesTopic) {
    openWindow();
    QStringList topics;
    // The signal is connected before the panel opens so the topic is captured when the button is
    // clicked.
    QObject::connect(&m_window->events(), &WindowEvents::helpRequested,
                     [&](const QString& topic) { topics << topic; });
    m_window->actions().action(act::NoteAdd)->trigger();
    QPushButton* help = nullptr;
    for (QPushButton* b : m_notes->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("帮助")) help = b;
    ASSERT_NE(help, nullptr);
    help->click();
    // The topic is compared exactly, leading spaces included.
    EXPECT_EQ(topics, QStringList{QStringLiteral("  添加注释")});
}

// Pictures of the bookmark tab, the attachment panel, the note pop-up and
// the reading notes for the documentation, when a folder is given.
TEST_F(NotesWindowTest, PicturesOfTheParts) {
    const QString out = qEnvironmentVariable("TAVLO_ANNOTATION_PICTURES");
    // The test runs only when the environment variable names an output folder.
    if (out.isEmpty()) GTEST_SKIP() << "TAVLO_ANNOTATION_PICTURES names no folder";
    openWindow();
    m_window->resize(1100, 700);
    auto picture = [&](const char* name) {
        // Waits 400 before grabbing so layout and painting have finished.
        test::settle(400);
        EXPECT_TRUE(test::savePicture(m_window->grab(), QDir(out).filePath(QString::fromLatin1(name))));
    };
    auto* bookmarks = m_window->findChild<BookmarkPanel*>();
    // One bookmark for entry 0 and one for entry 1; row 1 is then selected for the picture.
    bookmarks->addCurrent();
    m_window->selectEntry(1);
    waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 3000);
    bookmarks->addCurrent();
    m_window->sideTabs()->setCurrentWidget(bookmarks);
    bookmarks->list()->setCurrentRow(1);
    picture("annotations-bookmark-tab.png");

    auto* attachments = m_window->findChild<AttachmentPanel*>();
    const QString sample = m_root.filePath(QStringLiteral("读书报告.txt"));
    QFile f(sample);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two sample files of 4000 and 30000 bytes, each filled with one repeated byte, are imported
    // together.
    f.write(QByteArray(4000, 'a'));
    f.close();
    const QString picture2 = m_root.filePath(QStringLiteral("photo.jpg"));
    QFile p(picture2);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(QByteArray(30000, 'p'));
    p.close();
    attachments->importFiles({sample, picture2});
    picture("annotations-attachment-panel.png");

    m_window->sideTabs()->setCurrentIndex(0);
    attachments->hide();
    // Back on entry 0, the same note as in the first test is added to 长城.
    m_window->selectEntry(0);
    waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 3000);
    const int at = selectWord(QStringLiteral("长城"));
    m_notes->openWithSelection();
    m_notes->bodyField()->setPlainText(QStringLiteral("古代的防御工程，全长两万多公里。"));
    ASSERT_TRUE(m_notes->commit());
    picture("annotations-note-panel.png");
    m_notes->hide();
    // The mouse goes to the selection cursor's centre, then the selection is cleared so it does
    // not show in the pop-up picture.
    const QRect word = m_window->richEdit()->cursorRect();
    QCursor::setPos(m_window->richEdit()->viewport()->mapToGlobal(word.center()));
    QTextCursor c = m_window->richEdit()->textCursor();
    c.clearSelection();
    m_window->richEdit()->setTextCursor(c);
    ASSERT_TRUE(m_window->pageLinks()->followAt(at + 1));

    picture("annotations-note-popup.png");
    m_notes->popup()->hide();

    m_window->actions().action(act::ReadingNotes)->trigger();
    m_reading->textBox()->setPlainText(QStringLiteral("第一章读完。\n长城一节要再看一遍。"));
    picture("annotations-reading-notes.png");
}

}  // namespace
}  // namespace tavlo
