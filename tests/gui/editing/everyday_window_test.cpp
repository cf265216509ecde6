// Everyday steps in the real window as a new user takes them: keyboard
// commands after a web page, naming a new entry from the toolbar, the reader's
// right-click, messages in the user's language and the error log, save-as
// targets that cannot be written, the caption, the modify password, pictures
// in text pages and the font size box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "blocks/compressed_block.h"
#include "catalogue_editor.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "page_editor.h"
#include "password_dialog.h"
#include "document/password_slot.h"
#include "qt_text.h"
#include "store/document_session.h"
#include "richtext/rtf_reader.h"
#include "settings/line_file.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Copies each char of the string into a Bytes value byte for byte, so GBK or RTF text built as
// std::string reaches the document builder unchanged.
Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Index of the web entry: everydaySpec pushes three text entries (indices 0 to 2) before it, so it
// lands at 3.
constexpr int kWeb = 3;

// Builds the shared document: three entries named 甲, 乙 and 丙 whose pages are rich-edit RTF holding
// "P:" plus the name, then one entry named 网页 whose page is a single packed record index.htm with
// a small HTML body. Tests change fields of the returned spec, such as passwords, caption or
// opening mode, before writing it.
test::DocumentSpec everydaySpec() {
    test::DocumentSpec spec;
    for (const char* n : {"甲", "乙", "丙"}) {
        test::EntrySpec e;
        e.name = n;
        // The page text is converted with utf8ToGbk before it is wrapped as RTF, so the stored
        // page of 甲 carries the GBK bytes of "P:甲".
        e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("P:") + n)));
        spec.entries.push_back(e);
    }
    test::EntrySpec web;
    web.name = "网页";
    web.pageKind = 10;
    web.page =
        test::packRecords({{false, "index.htm", toBytes("<html><body><p>web page</p></body></html>")}});
    spec.entries.push_back(web);
    return spec;
}

// Types text into a widget as key presses carrying the characters (the test
// library's key clicks know only ASCII).
void typeText(QWidget* widget, const QString& text) {
    // Each character goes out as a press and a release with Qt::Key_unknown and the character as
    // the event text, so widgets that read the event text receive CJK characters one at a time.
    // sendEvent delivers synchronously, so the whole text has arrived when the loop ends.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// A text the user sees holds no English words: Latin runs are the support
// address or the names of files.
bool readsAsChinese(QString text, const QStringList& allowed = {}) {
    // The support address, "E-mail" and each allowed string are cut out first. Any remaining run
    // of four or more ASCII letters then counts as an English word: "disk went away" fails, while
    // "异常A25，" passes because "A" is a single letter.
    text.remove(PendingMessages::supportAddress());
    text.remove(QStringLiteral("E-mail"));
    for (const QString& a : allowed) text.remove(a);
    return !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}")));
}

// Each test gets a fresh temporary root. The document is written there, and the window's home is
// root/home, so settings and the error log stay inside it. Members are destroyed in reverse order,
// so the window goes before the fake desktop and the folder.
class EverydayWindowTest : public ::testing::Test {
public:
    // Stops the test when the temporary folder could not be made, since every path used later
    // lives under it.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    void TearDown() override {
        if (!m_window) return;
        // Queues eight No answers before closing, so any prompts the close raises are answered and
        // the test never waits on a dialog.
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }

    // Writes the built document to root/文书.tdk, replacing any earlier file of that name, then
    // opens it in a new window. RightClickInAReadOnlyDocument calls it once per case after
    // resetting the window.
    void open(const test::DocumentSpec& spec) {
        m_docPath = m_root.filePath(QStringLiteral("文书.tdk"));
        writeFile(fspath(m_docPath), test::buildDocument(spec));
        openFile(m_docPath);
    }
    void openFile(const QString& path) {
        // Builds a fresh window whose home is under the temporary root and installs the editing
        // parts. The catalogue's drag starter is replaced with a lambda that does nothing, so a
        // drag begun in the tree starts nothing.
        m_window = std::make_unique<TForm1>(PlatformPaths::under(home()), m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_editing.catalogue->setDragStarter([] {});
        m_window->resize(1000, 700);
        m_window->show();
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        // Under a real display the window must be active to have a focus widget.
        QTest::qWaitForWindowActive(m_window.get(), 3000);
        // A fatal ASSERT in a helper returns only from openFile, so the calling test goes on
        // unless it checks for the failure itself.
        ASSERT_TRUE(test::openAndWait(*m_window, path));
    }
    fs::path home() const { return fspath(m_root.filePath(QStringLiteral("home"))); }

    // After selecting, waits up to 5 s for the window to stop blocking clicks, then 30 ms more for
    // pending events, so the entry's page is shown before the test acts. A timeout is not itself
    // reported as a failure, because the wait's result is ignored.
    void select(int entry) {
        m_window->selectEntry(entry);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(30);
    }
    int entries() const { return m_window->document()->entryCount(); }
    QString name(int entry) const { return m_window->catalogue()->name(entry); }
    // Returns the first visible QLineEdit among the tree viewport's children, or nullptr when
    // there is none. The tests use this change from null to non-null and back to tell when
    // in-place naming starts and ends.
    QLineEdit* shownNameEditor() const {
        for (QLineEdit* e : m_window->tree()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Found by its object name, Panel15; nullptr when no child of that name exists.
    QWidget* catalogueToolbar() const { return m_window->findChild<QWidget*>(QStringLiteral("Panel15")); }
    // The lines the error log holds after its reserved head.
    QStringList errorLogLines() const {
        QStringList lines;
        // The first nine lines are skipped and each later line is converted from GBK to UTF-8. A
        // read that throws is swallowed and yields an empty list, so a missing log shows up as
        // size 0 in the assertion.
        try {
            const auto all = LineFile::read(PlatformPaths::under(home()).errorLogFile());
            for (size_t i = 9; i < all.size(); ++i) lines << QString::fromStdString(gbkToUtf8(all[i]));
        } catch (const std::exception&) {
        }
        return lines;
    }
    // Gives an empty string while no notice has been shown, so a wait for a given notice stays
    // false until one arrives.
    QString lastNotice() const {
        return m_desktop.prompts.notices.isEmpty() ? QString() : m_desktop.prompts.notices.last();
    }
    // Moves the cursor to the end of the rich edit, types the text there, flushes the page into
    // the document and returns the current entry's stored page bytes as a string. For the
    // fixture's pages these bytes are RTF.
    QString typePageAndStore(const QString& text) {
        QTextEdit* edit = m_window->richEdit();
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        typeText(edit, text);
        EXPECT_TRUE(m_window->controller().flushPage());
        return QString::fromStdString(
            m_window->document()->fetchPage(m_window->currentEntry()).bytes.toStdString());
    }

    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
};

TEST_F(EverydayWindowTest, CatalogueKeysWorkWhateverPageHasTheFocus) {
    open(everydaySpec());
    struct Case {
        const char* what;
        QKeyCombination key;
        int added;
    } cases[] = {{"Ctrl+N", Qt::ControlModifier | Qt::Key_N, 1},
                 {"Ctrl+I", Qt::ControlModifier | Qt::Key_I, 1},
                 {"F2", QKeyCombination(Qt::Key_F2), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts again from the web entry, whichever entry the previous key left
        // selected.
        select(kWeb);
        // The web page takes the focus as it would under the mouse.
        m_window->browser()->view()->setFocus();
        // The wait only requires that the tree has lost the focus, since the focused widget may be
        // a child inside the web view rather than the view itself.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != m_window->tree(); }, 3000));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const int before = entries();
        // The key combination is split into its key and its modifiers, as keyClick takes them
        // separately.
        QTest::keyClick(focused, c.key.key(), c.key.keyboardModifiers());
        ASSERT_TRUE(waitUntil([&] { return shownNameEditor() != nullptr; }, 3000));
        EXPECT_EQ(entries(), before + c.added);
        QTest::keyClick(shownNameEditor(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return shownNameEditor() == nullptr; }, 3000));
    }
}

// Each toolbar button is found by its object name, tool_ followed by its hint text. One click must
// add one entry and put the focus straight into the name editor, so text typed at once becomes
// that entry's name.
TEST_F(EverydayWindowTest, ANameTypedAfterAToolbarAddIsTheNewEntrysName) {
    open(everydaySpec());
    struct Case {
        const char* hint;
        const char* typed;
    } cases[] = {{"添加新目录", "新目录一"}, {"添加子目录", "新目录二"}, {"插入目录", "新目录三"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        select(0);
        auto* button = m_window->findChild<QToolButton*>(QStringLiteral("tool_") + QString::fromUtf8(c.hint));
        ASSERT_NE(button, nullptr);
        const int before = entries();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(50);
        ASSERT_EQ(entries(), before + 1);
        QLineEdit* editor = shownNameEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), editor);
        // Ctrl+A selects whatever default name the editor holds, so the typed text replaces it
        // instead of being appended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeText(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return shownNameEditor() == nullptr; }, 3000));
        // Checked on the current entry, so the new entry must also be the selected one.
        EXPECT_EQ(name(m_window->currentEntry()), QString::fromUtf8(c.typed));
    }
}

// Two read-only documents. With an empty modify password and opening mode 2, a right-click shows
// the reader's menu with only the expand-all and collapse-all commands. With modify password abc,
// the right-click brings up the password panel instead.
TEST_F(EverydayWindowTest, RightClickInAReadOnlyDocument) {
    struct Case {
        const char* what;
        const char* modifyPassword;
        bool prompt;  // the modify-password prompt instead of the reader's menu
    } cases[] = {{"read-only for good", "", false}, {"unlocked by its modify password", "abc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::DocumentSpec spec = everydaySpec();
        spec.modifyPassword = c.modifyPassword;
        if (!c.prompt) spec.openingMode = 2;
        open(spec);
        ASSERT_TRUE(m_window->controller().readOnly());
        select(0);
        CatalogueView* tree = m_window->tree();
        // The right-click aims at the centre of entry 1's row, not at the selected entry 0.
        const QPoint at = tree->visualRect(m_window->catalogue()->indexOfEntry(1)).center();
        QMenu* shown = nullptr;
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        // Polls for up to 3 s until either outcome appears: a visible menu among the window's
        // children, or the password panel as the current page. The loop keeps the last visible
        // menu it finds.
        waitUntil(
            [&] {
                for (QMenu* m : m_window->findChildren<QMenu*>())
                    if (m->isVisible()) shown = m;
                return shown != nullptr || m_window->currentPageWidget() == m_window->passwordPanel();
            },
            3000);
        if (c.prompt) {
            EXPECT_EQ(m_window->currentPageWidget(), m_window->passwordPanel());
            auto* caption = m_window->passwordPanel()->findChild<QLabel*>(QStringLiteral("Label3"));
            EXPECT_EQ(caption->text(), QStringLiteral("测试文书-修改文书"));
        } else {
            ASSERT_NE(shown, nullptr);
            QStringList captions;
            // Only visible, non-separator actions are compared, so hidden editing commands in the
            // same menu do not count.
            for (QAction* a : shown->actions())
                if (a->isVisible() && !a->isSeparator()) captions << a->text();
            EXPECT_EQ(captions,
                      (QStringList{QStringLiteral("展开全部目录(&O)"), QStringLiteral("关闭全部目录(&C)")}));
            shown->close();
        }
        // The window is closed for each case because open builds a new one every time; TearDown
        // then finds m_window empty and returns.
        m_window->close();
        m_window.reset();
    }
}

TEST_F(EverydayWindowTest, FailuresAreSaidInChineseAndWrittenToTheErrorLog) {
    test::DocumentSpec spec = everydaySpec();
    // The second page's data is damaged inside the file (the checksum is made anew).
    const std::string damagedText = test::richEditRtf(test::gbkText("损坏的页面") + std::string(400, 'x'));
    spec.entries[1].page = toBytes(damagedText);
    Bytes file = test::buildDocument(spec);
    const Bytes packed = compressItem(toBytes(damagedText));
    // Relies on the built file storing the page exactly as compressItem produces it; the ASSERT
    // stops the test if those bytes are not found.
    const auto at = std::search(file.begin(), file.end(), packed.begin(), packed.end());
    ASSERT_NE(at, file.end());
    // Flips the middle bytes of the packed page with XOR 0x5a. For a 90-byte packed page, bytes 30
    // to 44 change. stampChecksum then rewrites the file's checksum, so the file still opens and
    // only entry 1's page fails when it is read.
    for (size_t i = packed.size() / 3; i < packed.size() / 2; ++i)
        *(at + static_cast<std::ptrdiff_t>(i)) ^= 0x5a;
    test::stampChecksum(file);
    m_docPath = m_root.filePath(QStringLiteral("文书.tdk"));
    writeFile(fspath(m_docPath), file);
    openFile(m_docPath);

    // A write failure inside the save.
    select(0);
    // Typing changes the page, so the save has something to write.
    typePageAndStore(QStringLiteral("改"));
    // The hook is called with a step number as the save proceeds. Throwing IoError at step 25
    // fails the save mid-write, and the notice must begin with that number. The hook is cleared
    // afterwards so later saves run normally.
    m_window->controller().setSaveFaultHook([](int step) {
        if (step == 25) throw IoError("disk went away while writing");
    });
    EXPECT_FALSE(m_window->save());
    const QString saveNotice = lastNotice();
    EXPECT_TRUE(saveNotice.startsWith(QStringLiteral("异常A25，"))) << saveNotice.toStdString();
    // The error log's path is allowed because the notice may name it, and the path holds Latin
    // letters.
    EXPECT_TRUE(readsAsChinese(saveNotice, {PlatformPaths::under(home()).errorLogFile().c_str()}))
        << saveNotice.toStdString();
    m_window->controller().setSaveFaultHook({});

    // A page that cannot be read.
    m_window->selectEntry(1);
    // The wait is for a notice different from the save's, which shows that the page read failed.
    ASSERT_TRUE(waitUntil([&] { return lastNotice() != saveNotice; }, 5000));
    const QString pageNotice = lastNotice();
    EXPECT_TRUE(pageNotice.startsWith(QStringLiteral("异常A70，"))) << pageNotice.toStdString();
    // The first entry's page is not left on screen under the second's name.
    EXPECT_EQ(m_window->richEdit()->toPlainText(), QString());
    EXPECT_TRUE(readsAsChinese(pageNotice, {PlatformPaths::under(home()).errorLogFile().c_str()}))
        << pageNotice.toStdString();

    const QStringList log = errorLogLines();
    // Exactly two log lines are expected: the save failure, with its message and step 25, then the
    // page failure, carrying 70.
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("保存")) &&
                log[0].contains(QStringLiteral("disk went away")) && log[0].contains(QStringLiteral("25")))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(QStringLiteral("70"))) << log[1].toStdString();
    // Each line starts with the time.
    for (const QString& line : log)
        EXPECT_TRUE(
            line.contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t"))))
            << line.toStdString();
}

// Two save-as targets that cannot be written: a folder named like a document, and a path in a
// folder that does not exist. Each must fail with a notice that asks for another choice (另选) and
// has no 异常, and must leave dataError unset. A plain save afterwards succeeds without any notice.
TEST_F(EverydayWindowTest, ASaveAsTargetThatCannotBeWrittenIsAUserError) {
    open(everydaySpec());
    select(0);
    typePageAndStore(QStringLiteral("改"));
    const QString folder = m_root.filePath(QStringLiteral("文件夹.tdk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* what;
        QString target;
    } cases[] = {{"a folder", folder},
                 {"a missing folder", m_root.filePath(QStringLiteral("没有/文书.tdk"))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake file dialog hands back this path as the chosen target.
        m_desktop.prompts.fileNames = {c.target};
        EXPECT_FALSE(m_window->saveAs());
        const QString notice = lastNotice();
        EXPECT_FALSE(notice.contains(QStringLiteral("异常"))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("另选"))) << notice.toStdString();
        EXPECT_FALSE(m_window->controller().dataError());
    }
    // 保存 still works.
    m_desktop.prompts.notices.clear();
    EXPECT_TRUE(m_window->save());
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

TEST_F(EverydayWindowTest, ACustomCaptionStaysAfterASave) {
    test::DocumentSpec spec = everydaySpec();
    // Only the text before !end! is expected in the window title, both after opening and after a
    // save.
    spec.caption = "我的书!end!状态栏文字";
    open(spec);
    ASSERT_EQ(m_window->windowTitle(), QStringLiteral("我的书"));
    select(0);
    typePageAndStore(QStringLiteral("改"));
    ASSERT_TRUE(m_window->save());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("我的书"));
}

// With a modify password the document opens read-only, with the catalogue toolbar hidden and
// adding disabled. Entering the password must bring both back before any press in the tree. After
// that, a left click on entry 2's row must select it.
TEST_F(EverydayWindowTest, TheModifyPasswordBringsTheCatalogueCommandsBackAtOnce) {
    test::DocumentSpec spec = everydaySpec();
    spec.modifyPassword = "xyz";
    open(spec);
    select(0);
    QWidget* toolbar = catalogueToolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(m_window->actions().action(act::MlAddSibling)->isEnabled());
    m_window->actions().action(act::EnterModifyPassword)->trigger();
    auto* edit = m_window->passwordPanel()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    edit->setText(QStringLiteral("xyz"));
    // Return in the password field submits it, and the 50 ms wait lets the result take effect.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::qWait(50);
    // Before any press in the tree.
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_TRUE(m_window->actions().action(act::MlAddSibling)->isEnabled());
    // A click now lands on the row under the mouse.
    CatalogueView* tree = m_window->tree();
    const QPoint at = tree->visualRect(m_window->catalogue()->indexOfEntry(2)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return m_window->currentEntry() == 2; }, 3000));
}

// A 16×16 red BMP is written under the root and inserted at the end of page 0 through the picture
// action, with the fake dialog supplying its path. The font family must be unchanged after the
// insert and after typing. The stored RTF must hold no \fnil font-table entry with a blank name.
TEST_F(EverydayWindowTest, TextTypedAfterAnInsertedPictureKeepsThePageFont) {
    open(everydaySpec());
    select(0);
    const QString picture = m_root.filePath(QStringLiteral("图.bmp"));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    QTextEdit* edit = m_window->richEdit();
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::End);
    edit->setTextCursor(c);
    const QString fontBefore = edit->currentCharFormat().font().family();
    m_desktop.prompts.fileNames = {picture};
    m_window->actions().action(act::PagePicture)->trigger();
    EXPECT_EQ(edit->currentCharFormat().font().family(), fontBefore);
    const QString rtf = typePageAndStore(QStringLiteral("after"));
    EXPECT_FALSE(rtf.contains(QRegularExpression(QStringLiteral("\\\\f\\d+\\\\fnil\\\\fcharset\\d+ ;"))))
        << rtf.toStdString();
    // The new text shows in the font of the text before the picture.
    QTextCursor end = edit->textCursor();
    end.movePosition(QTextCursor::End);
    EXPECT_EQ(end.charFormat().font().family(), fontBefore);
}

// After "10.5" is put in the size box, its line edit must be at least the text's pixel width plus
// 4. If "10.5" measures 24 px, the edit needs 28 px or more, so the whole size shows.
TEST_F(EverydayWindowTest, TheFontSizeBoxShowsAWholeSize) {
    open(everydaySpec());
    select(0);
    auto* box = m_window->findChild<QComboBox*>(QStringLiteral("sizeBox"));
    ASSERT_NE(box, nullptr);
    box->setEditText(QStringLiteral("10.5"));
    const int textWidth = box->lineEdit()->fontMetrics().horizontalAdvance(QStringLiteral("10.5"));
    EXPECT_GE(box->lineEdit()->width(), textWidth + 4);
}

TEST_F(EverydayWindowTest, APictureTooLargeToReadIsOfferedScaledDown) {
    open(everydaySpec());
    select(0);
    const QString picture = m_root.filePath(QStringLiteral("大图.jpg"));
    {
        // The image is made and saved inside its own scope, so the large QImage is freed before
        // the window reads the file.
        QImage image(8000, 8000, QImage::Format_RGB888);
        image.fill(QColor(30, 120, 200));
        ASSERT_TRUE(image.save(picture, "JPG", 50));
    }
    struct Case {
        const char* what;
        QMessageBox::StandardButton answer;
        bool inserted;
    } cases[] = {{"declined", QMessageBox::No, false}, {"accepted", QMessageBox::Yes, true}};
    // Each case must raise exactly one question naming 8000×8000. The answer decides whether the
    // picture goes in: declining inserts nothing, accepting inserts one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_desktop.prompts.questions.clear();
        m_desktop.prompts.answers = {c.answer};
        m_desktop.prompts.fileNames = {picture};
        m_window->actions().action(act::PagePicture)->trigger();
        ASSERT_EQ(m_desktop.prompts.questions.size(), 1) << m_desktop.prompts.notices.join('|').toStdString();
        EXPECT_TRUE(m_desktop.prompts.questions[0].contains(QStringLiteral("8000×8000")))
            << m_desktop.prompts.questions[0].toStdString();
        // Counts image fragments over every block of the page. The declined case runs first and
        // adds none, so the accepted case expects a total of one.
        int pictures = 0;
        for (QTextBlock b = m_window->richEdit()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) ++pictures;
        EXPECT_EQ(pictures, c.inserted ? 1 : 0);
    }
}

TEST_F(EverydayWindowTest, MoveByKeyboardIsHiddenUntilEnabled) {
    open(everydaySpec());
    select(0);
    // Checks the move-by-keyboard action with its default settings: it must be hidden.
    EXPECT_FALSE(m_window->actions().action(act::MlDrag)->isVisible());
}

// With the modify password entered, the open-password dialog refuses mismatched and too-long
// passwords, keeping the dialog open and the password empty. It then accepts 开门, which the saved
// file then requires. Finally, the modify-password dialog with a wrong old password closes with
// its notice and keeps xyz.
TEST_F(EverydayWindowTest, PasswordsAreChangedInTheirDialog) {
    test::DocumentSpec spec = everydaySpec();
    spec.modifyPassword = "xyz";
    open(spec);
    // Known modify password: the document is editable.
    m_window->actions().action(act::EnterModifyPassword)->trigger();
    auto* edit = m_window->passwordPanel()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    edit->setText(QStringLiteral("xyz"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_window->controller().readOnly(); }));
    ASSERT_TRUE(waitUntil([&] { return lastNotice() == QStringLiteral("现在可以修改文书了!"); }, 3000));

    QAction* openPassword = m_window->actions().action(act::SettingsOpenPassword);
    ASSERT_TRUE(openPassword->isEnabled() && openPassword->isVisible());
    openPassword->trigger();
    // Held in a QPointer so that the dialog's deletion reads as null rather than leaving a
    // dangling pointer.
    QPointer<TForm2> dialog = m_window->findChild<TForm2*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改打开文件密码"));
    // Fills fields 0, 1 and 2 with the old, new and repeated password, then presses Return in the
    // third field to submit.
    const auto fill = [&](const QString& old, const QString& fresh, const QString& again) {
        dialog->field(0)->setText(old);
        dialog->field(1)->setText(fresh);
        dialog->field(2)->setText(again);
        QTest::keyClick(dialog->field(2), Qt::Key_Return);
    };
    // Refusals keep the dialog for another try and change nothing.
    struct Case {
        const char* fresh;
        const char* again;
        QString notice;
    } refusals[] = {
        {"开门", "开窗", QStringLiteral("两次输入的密码不一致!")},
        {"七个汉字的密码", "七个汉字的密码", QString::fromStdString(std::string(kPasswordTooLongText))},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.fresh);
        fill({}, QString::fromUtf8(c.fresh), QString::fromUtf8(c.again));
        EXPECT_EQ(lastNotice(), c.notice);
        EXPECT_TRUE(dialog->isVisible());
    }
    // The open password is still empty after both refusals, so neither of them changed the
    // document.
    EXPECT_EQ(m_window->document()->document().passwords.open, "");

    fill({}, QStringLiteral("开门"), QStringLiteral("开门"));
    ASSERT_TRUE(waitUntil([&] { return lastNotice() == QStringLiteral("密码修改成功!"); }, 3000));
    // Closed and gone.
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // The file itself now asks for the password.
    const fs::path scratch = fspath(m_root.filePath(QStringLiteral("check")));
    fs::create_directories(scratch);
    // Opens the file from disk in its own session with four scratch paths. Without a password it
    // throws OpenRefused; with the GBK bytes of 开门 it opens. This shows the new password reached
    // the saved file.
    const ScratchFiles files{scratch / "p", scratch / "l", scratch / "m", scratch / "a"};
    EXPECT_THROW(DocumentSession::open(fspath(m_docPath), files), OpenRefused);
    OpenOptions withPassword;
    withPassword.password = utf8ToGbk("开门");
    EXPECT_NO_THROW(DocumentSession::open(fspath(m_docPath), files, withPassword));

    // A wrong old password closes the dialog with its notice; nothing changes.
    m_window->actions().action(act::SettingsModifyPassword)->trigger();
    dialog = m_window->findChild<TForm2*>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("更改修改文档密码"));
    // The old password abc does not match xyz, so the modify password must stay xyz.
    fill(QStringLiteral("abc"), QStringLiteral("new"), QStringLiteral("new"));
    ASSERT_TRUE(waitUntil([&] { return lastNotice() == QStringLiteral("输入打开文档密码错误!"); }, 3000));
    EXPECT_EQ(m_window->document()->document().passwords.modify, "xyz");
}

}  // namespace
}  // namespace tavlo
