// The reader's other windows: the e-book's own password window, the
// floating window's menu and its text drops, and printing the shown page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include "app_shell.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "ebook_password_window.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "page_printer.h"
#include "qt_text.h"
#include "sample_pages.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A text page, a web page (a packed folder) and a plain-text page.
test::DocumentSpec readerBook() {
    // Index 0 is the text page, 1 the web page and 2 the plain-text page; the printing tests
    // select 0 and 1 by these numbers.
    test::DocumentSpec spec;
    test::EntrySpec text;
    text.name = "第一章";
    text.page = bytesOf(test::richEditRtf(utf8ToGbk("打印的正文 Printed body text")));
    spec.entries.push_back(text);
    test::EntrySpec web;
    web.name = "网页";
    web.pageKind = 10;
    // The web entry's page is a packed record list holding a single file, index.htm.
    web.page = test::packRecords({test::PackRecord{
        false, "index.htm",
        bytesOf("<html><body><h1>Web page heading</h1><p>Printed from the engine</p></body></html>")}});
    spec.entries.push_back(web);
    test::EntrySpec plain;
    plain.name = "第三章";
    plain.page = bytesOf(utf8ToGbk("纯文本"));
    plain.plainText = true;
    spec.entries.push_back(plain);
    return spec;
}

QString pdfText(const QString& path) {
    QPdfDocument pdf;
    // Returns an empty string when the file cannot be loaded; otherwise the text of every page,
    // joined in page order.
    if (pdf.load(path) != QPdfDocument::Error::None) return {};
    QString text;
    for (int i = 0; i < pdf.pageCount(); ++i) text += pdf.getAllText(i).text();
    // Qt's PDF writer names a glyph by the first character the font maps to
    // it: 文 comes back as the Kangxi radical ⽂, which compatibility
    // normalisation turns back.
    return text.normalized(QString::NormalizationForm_KC);
}

class ReaderWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // The floating window exists before the shell that ties it to the main window and the
        // program path.
        m_floating = std::make_unique<FloatingWindow>();
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        m_program = m_root.filePath(QStringLiteral("Book.exe"));
        // m_program is only a path at this point; startLockedEbook writes an executable there.
        m_shell_ = new AppShell(*m_window, *m_floating, m_program);
        // Questions from the floating window are recorded and answered with m_answer, so a test
        // sets the answer before it drops anything.
        m_floating->setQuestion([this](const QString& q) {
            m_questions << q;
            return m_answer;
        });
        m_window->resize(900, 600);
        m_window->show();
    }
    void TearDown() override {
        // The main window is closed and destroyed first, then the floating window.
        m_window->close();
        m_window.reset();
        m_floating.reset();
    }
    void openBook(const test::DocumentSpec& spec) {
        // Each document a file of its own: the one shown stays open.
        const QString path = m_root.filePath(QStringLiteral("阅读%1.tdk").arg(++m_books));
        writeFile(fspath(path), test::buildDocument(spec));
        // If opening fails, the notices shown so far are printed with the assertion.
        ASSERT_TRUE(test::openAndWait(*m_window, path)) << m_desktop.prompts.notices.join('|').toStdString();
    }
    // The e-book with an open password: its window asks.
    EbookPasswordWindow* startLockedEbook() {
        test::DocumentSpec spec = readerBook();
        // The open password makes opening stop at the password window, which shows the
        // description.
        spec.openPassword = "abc";
        const std::string description = test::richEditRtf(utf8ToGbk("作者：李四"));
        spec.description = bytesOf(description);
        // The document is appended to a fake program to form the e-book, and openProgramDocument
        // reads it from that file.
        writeFile(fspath(m_program),
                  test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
        EXPECT_TRUE(m_window->openProgramDocument(m_program, false));
        EXPECT_TRUE(waitUntil(
            [&] { return m_window->ebookPasswordWindow() && m_window->ebookPasswordWindow()->isVisible(); }));
        // May be nullptr if the window never appeared; every caller asserts against that.
        return m_window->ebookPasswordWindow();
    }
    QLineEdit* field(EbookPasswordWindow* w) {
        // Finds the password field by object name; nullptr if the window has none.
        return w->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    }
    QStringList names() const {
        // Returns the catalogue names in catalogue order, converted from GBK.
        QStringList out;
        const Catalogue& c = m_window->document()->session().catalogue();
        for (size_t i = 0; i < c.size(); ++i) out << QString::fromStdString(gbkToUtf8(c.name(i)));
        return out;
    }
    void selectAndSettle(int index) {
        m_window->selectEntry(index);
        // Waits up to 8 s for loading and click blocking to end, then 100 ms more for queued
        // events.
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 8000);
        test::settle(100);
    }

    QTemporaryDir m_root;
    test::FakeDesktop m_desktop;
    std::unique_ptr<FloatingWindow> m_floating;
    std::unique_ptr<TForm1> m_window;
    AppShell* m_shell_ = nullptr;
    QString m_program;
    QStringList m_questions;
    bool m_answer = false;
    int m_books = 0;
};

// ---- the e-book's password window ----

TEST_F(ReaderWindowsTest, AnEbookAsksInItsOwnWindowAndOpensWithTheRightPassword) {
    EbookPasswordWindow* asking = startLockedEbook();
    ASSERT_NE(asking, nullptr);
    EXPECT_TRUE(asking->isWindow());
    EXPECT_EQ(asking->windowTitle(), QStringLiteral("打开-测试文书"));
    EXPECT_EQ(asking->panel()->caption(), QStringLiteral("打开-测试文书"));
    EXPECT_EQ(field(asking)->echoMode(), QLineEdit::Password);
    auto* description = asking->findChild<QTextEdit*>(QStringLiteral("RichEdit3"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->toPlainText().trimmed(), QStringLiteral("作者：李四"));
    // Not the panel over the page area; the window's commands wait.
    EXPECT_NE(m_window->currentPageWidget(), m_window->passwordPanel());
    // The menu bar stays disabled while the password is still open.
    EXPECT_FALSE(m_window->menuBar()->isEnabled());
    if (const QString out = qEnvironmentVariable("TAVLO_READER_PICTURES"); !out.isEmpty()) {
        field(asking)->setText(QStringLiteral("abc"));
        test::settle(300);
        EXPECT_TRUE(test::savePicture(asking->grab(),
                                      QDir(out).filePath(QStringLiteral("ebook-password-window.png"))));
    }

    // abc is the open password set in startLockedEbook; Return in the field submits it.
    field(asking)->setText(QStringLiteral("abc"));
    QTest::keyClick(field(asking), Qt::Key_Return);
    // The document exists only after the right password, and it holds all three readerBook
    // entries.
    ASSERT_TRUE(waitUntil([&] { return m_window->document() != nullptr; }));
    EXPECT_EQ(m_window->document()->entryCount(), 3);
    EXPECT_FALSE(asking->isVisible());
    EXPECT_TRUE(m_window->menuBar()->isEnabled());
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(ReaderWindowsTest, AWrongEbookPasswordSaysSoAndEndsTheRun) {
    EbookPasswordWindow* asking = startLockedEbook();
    ASSERT_NE(asking, nullptr);
    field(asking)->setText(QStringLiteral("nope"));
    QTest::keyClick(field(asking), Qt::Key_Return);
    // A wrong password hides the main window instead of asking again.
    ASSERT_TRUE(waitUntil([&] { return !m_window->isVisible(); }, 5000));
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("输入密码错误!!!"));
    EXPECT_EQ(m_window->document(), nullptr);
    EXPECT_FALSE(asking->isVisible());
}

TEST_F(ReaderWindowsTest, CancellingTheEbookPasswordEndsTheRun) {
    EbookPasswordWindow* asking = startLockedEbook();
    ASSERT_NE(asking, nullptr);
    // The cancel button is found by its caption.
    for (QPushButton* b : asking->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("取消")) b->click();
    ASSERT_TRUE(waitUntil([&] { return !m_window->isVisible(); }, 3000));
    EXPECT_FALSE(asking->isVisible());
    EXPECT_EQ(m_window->document(), nullptr);
    // Unlike a wrong password, cancelling shows no notice.
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

TEST_F(ReaderWindowsTest, ClosingTheEbookPasswordWindowIsACancel) {
    EbookPasswordWindow* asking = startLockedEbook();
    ASSERT_NE(asking, nullptr);
    // Closing the window takes the same path as cancelling: the main window hides and no document
    // is opened.
    asking->close();
    ASSERT_TRUE(waitUntil([&] { return !m_window->isVisible(); }, 3000));
    EXPECT_FALSE(asking->isVisible());
    EXPECT_EQ(m_window->document(), nullptr);
}

// ---- the floating window ----

TEST_F(ReaderWindowsTest, TheTileMenuOffersEveryCommandAndTheDropModes) {
    QStringList captions;
    // Separators are skipped, and the captions are compared in order.
    for (QAction* a : m_floating->menu()->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("新建目录粘贴(&N)"), QStringLiteral("对象插入粘贴(&I)"),
                                     QStringLiteral("批量导入文档(&D)"), QStringLiteral("启用文件拖放"),
                                     QStringLiteral("启用文本拖放"), QStringLiteral("显示主窗口(&S)"),
                                     QStringLiteral("关闭悬浮窗(&C)"), QStringLiteral("帮助(&H)")}));
    // Text drops at start; the two modes exclude each other.
    QAction* text = m_floating->dropModeAction(FloatingDropMode::Text);
    QAction* files = m_floating->dropModeAction(FloatingDropMode::File);
    EXPECT_TRUE(text->isChecked());
    EXPECT_FALSE(files->isChecked());
    // Choosing files unchecks text: the two actions behave as one exclusive group.
    files->trigger();
    EXPECT_EQ(m_floating->dropMode(), FloatingDropMode::File);
    EXPECT_FALSE(text->isChecked());
    files->trigger();  // choosing it again keeps it
    EXPECT_TRUE(files->isChecked());
    text->trigger();
    EXPECT_EQ(m_floating->dropMode(), FloatingDropMode::Text);
    EXPECT_FALSE(files->isChecked());

    if (const QString out = qEnvironmentVariable("TAVLO_READER_PICTURES"); !out.isEmpty()) {
        // The tile and its menu as a right click shows them (the batch import
        // is the transfer part's, here switched on by hand).
        m_window->actions().action(act::FileBatchImport)->setEnabled(true);
        m_floating->setTile(QStringLiteral("阅读文书"));
        m_floating->showTile();
        m_floating->updateMenu();
        QMenu* menu = m_floating->menu();
        menu->popup(m_floating->mapToGlobal(QPoint(m_floating->width(), m_floating->height() / 2)));
        test::settle(300);
        const QPixmap tile = m_floating->grab();
        const QPixmap shown = menu->grab();
        // The tile and the menu side by side with 8 px margins and an 8 px gap between them. The
        // width is tile + menu + 24, and the height is the taller of the two plus 16.
        QPixmap picture(tile.width() + shown.width() + 24, std::max(tile.height(), shown.height()) + 16);
        picture.fill(QColor(236, 236, 236));
        QPainter painter(&picture);
        painter.drawPixmap(8, 8, tile);
        painter.drawPixmap(tile.width() + 16, 8, shown);
        painter.end();
        menu->hide();
        EXPECT_TRUE(
            test::savePicture(picture, QDir(out).filePath(QStringLiteral("floating-window-menu.png"))));
    }
    QString topic;
    // The help action emits its topic instead of opening help; the topic keeps its leading space.
    QObject::connect(m_floating.get(), &FloatingWindow::helpRequested, [&](const QString& t) { topic = t; });
    for (QAction* a : m_floating->menu()->actions())
        if (a->text() == QStringLiteral("帮助(&H)")) a->trigger();
    EXPECT_EQ(topic, QStringLiteral(" 悬浮窗口"));
}

TEST_F(ReaderWindowsTest, EditingCommandsFollowTheDocument) {
    // The batch import belongs to the transfer part: here a stand-in.
    QAction* import = m_window->actions().action(act::FileBatchImport);
    import->setEnabled(true);
    int imports = 0;
    // Counts how often the batch-import action fires.
    QObject::connect(import, &QAction::triggered, [&] { ++imports; });
    struct Case {
        const char* what;
        int openingMode;
        const char* modifyPassword;
        // A modify password that was not entered leaves even mode 1 not editable.
        bool editable;
    } cases[] = {{"normal", 1, "", true},
                 {"read-only", 2, "", false},
                 {"browse", 3, "", false},
                 {"modify password not given", 1, "pw", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::DocumentSpec spec = readerBook();
        spec.openingMode = c.openingMode;
        spec.modifyPassword = c.modifyPassword;
        // Each case opens a new copy of the book, so the entry count starts at 3 again.
        openBook(spec);
        // Refreshes the tile's enabled states from the current document before they are read.
        m_floating->updateMenu();
        for (FloatingCommand command :
             {FloatingCommand::PasteNew, FloatingCommand::PasteInto, FloatingCommand::BatchImport})
            EXPECT_EQ(m_floating->commandAction(command)->isEnabled(), c.editable);
        const int before = imports;
        m_floating->commandAction(FloatingCommand::BatchImport)->trigger();
        // The import fires only when the document is editable.
        EXPECT_EQ(imports, before + (c.editable ? 1 : 0));
        // Dropped text goes nowhere in a document that cannot change.
        m_floating->handleDrop({}, QStringLiteral("拖入的文字"));
        // An editable document gains exactly one entry from the drop.
        EXPECT_EQ(m_window->document()->entryCount(), c.editable ? 4 : 3);
    }
    // While the window is busy (a password asked), nothing runs from the tile.
    m_window->menuBar()->setEnabled(false);
    m_floating->updateMenu();
    EXPECT_FALSE(m_floating->commandAction(FloatingCommand::PasteNew)->isEnabled());
    m_window->menuBar()->setEnabled(true);
}

TEST_F(ReaderWindowsTest, DroppedTextBecomesOneUndoableSiblingEntry) {
    openBook(readerBook());
    selectAndSettle(0);
    // The text before the first full stop names the entry; the whole text, second line included,
    // becomes its page.
    m_floating->handleDrop({}, QStringLiteral("拖放的标题.后面的正文\n第二行"));
    ASSERT_EQ(m_window->document()->entryCount(), 4);
    // A sibling after the current entry's siblings, named after the first sentence.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("第一章"), QStringLiteral("网页"),
                                    QStringLiteral("第三章"), QStringLiteral("拖放的标题")}));
    // The new entry becomes the current one.
    EXPECT_EQ(m_window->currentEntry(), 3);
    ASSERT_TRUE(
        waitUntil([&] { return m_window->richEdit()->toPlainText().contains(QStringLiteral("第二行")); }));
    EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("拖放的标题.后面的正文\n第二行"));
    EXPECT_TRUE(m_window->document()->session().isChanged());
    // A text drop leaves the drop mode at text.
    EXPECT_EQ(m_floating->dropMode(), FloatingDropMode::Text);
    // One step back takes it away.
    ASSERT_TRUE(m_window->controller().undo());
    EXPECT_EQ(m_window->document()->entryCount(), 3);

    // Characters GBK cannot hold keep the page in its rich form, unchanged.
    m_floating->handleDrop({}, QStringLiteral("Emoji 😀 text"));
    ASSERT_EQ(m_window->document()->entryCount(), 4);
    ASSERT_TRUE(waitUntil([&] { return m_window->richEdit()->toPlainText().contains(QStringLiteral("😀")); }));
}

TEST_F(ReaderWindowsTest, ATextDragIsLinkedAndDroppedAfterTheDragEnds) {
    openBook(readerBook());
    // The tile must be shown to receive drag events.
    m_floating->showTile();
    QMimeData data;
    data.setText(QStringLiteral("拖来的文字"));
    const QPoint at(10, 10);
    // The source offers both copy and link, and the tile picks link.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_floating.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_floating.get(), &drop);
    EXPECT_EQ(drop.dropAction(), Qt::LinkAction);
    // Nothing changes while the drag is still under way.
    EXPECT_EQ(m_window->document()->entryCount(), 3);
    // The entry is added once control returns to the event loop.
    ASSERT_TRUE(waitUntil([&] { return m_window->document()->entryCount() == 4; }));
    // Short text with no sentence break names the entry in full.
    EXPECT_EQ(names().last(), QStringLiteral("拖来的文字"));

    // In file mode a text drag is refused at once.
    m_floating->setDropMode(FloatingDropMode::File);
    QDragEnterEvent refused(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted; ignoring it first means only the tile's own accept could
    // set it.
    refused.ignore();
    QApplication::sendEvent(m_floating.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ReaderWindowsTest, FilesDroppedWhileTextIsTakenAskAboutTheMode) {
    openBook(readerBook());
    const QString file = m_root.filePath(QStringLiteral("乙文.txt"));
    writeFile(fspath(file), bytesOf("text"));
    struct Case {
        bool yes;
        FloatingDropMode after;
    } cases[] = {{false, FloatingDropMode::Text}, {true, FloatingDropMode::File}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yes);
        m_questions.clear();
        m_answer = c.yes;
        // A file manager sends the file's address as text as well.
        m_floating->handleDrop({file}, QUrl::fromLocalFile(file).toString());
        // Each drop asks exactly one question, the switch question.
        EXPECT_EQ(m_questions, QStringList{FloatingWindow::switchToFilesQuestion()});
        // Yes switches to file mode; No keeps text mode.
        EXPECT_EQ(m_floating->dropMode(), c.after);
        EXPECT_EQ(m_window->document()->entryCount(), 3);  // nothing imported by the question
    }
    // Now files are taken, text is not.
    m_floating->handleDrop({}, QStringLiteral("文字"));
    EXPECT_EQ(m_window->document()->entryCount(), 3);
    m_floating->handleDrop({file}, {});
    EXPECT_EQ(m_window->document()->entryCount(), 4);
}

TEST_F(ReaderWindowsTest, PastingFromTheTile) {
    openBook(readerBook());
    // Entry 2, the plain-text page, is current while pasting.
    selectAndSettle(2);
    QClipboard* clipboard = QApplication::clipboard();
    // The text up to the exclamation mark names the new entry.
    clipboard->setText(QStringLiteral("剪贴板的第一句!其余的文字"));
    m_floating->updateMenu();
    QAction* pasteNew = m_floating->commandAction(FloatingCommand::PasteNew);
    ASSERT_TRUE(pasteNew->isEnabled());
    pasteNew->trigger();
    ASSERT_EQ(m_window->document()->entryCount(), 4);
    EXPECT_EQ(names().last(), QStringLiteral("剪贴板的第一句"));
    ASSERT_TRUE(waitUntil(
        [&] { return m_window->richEdit()->toPlainText().contains(QStringLiteral("其余的文字")); }));

    // Formatting on the clipboard stays in the new page.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<p><b>粗体标题</b>和正文</p>"));
    rich->setText(QStringLiteral("粗体标题和正文"));
    clipboard->setMimeData(rich);
    pasteNew->trigger();
    ASSERT_EQ(m_window->document()->entryCount(), 5);
    // The name comes from the plain text, which has no sentence break here.
    EXPECT_EQ(names().last(), QStringLiteral("粗体标题和正文"));
    ASSERT_TRUE(
        waitUntil([&] { return m_window->richEdit()->toPlainText().contains(QStringLiteral("粗体标题")); }));
    QTextCursor bold(m_window->richEdit()->document());
    // Position 1 reads the first character's format, inside the bold title.
    bold.setPosition(1);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);

    // Into the current page, at the cursor; the entry count stays.
    clipboard->setText(QStringLiteral("插入的内容"));
    // Pasting into the page goes in at the caret, which is moved to the end here.
    m_window->richEdit()->moveCursor(QTextCursor::End);
    m_floating->updateMenu();
    QAction* pasteInto = m_floating->commandAction(FloatingCommand::PasteInto);
    ASSERT_TRUE(pasteInto->isEnabled());
    pasteInto->trigger();
    EXPECT_TRUE(m_window->richEdit()->toPlainText().endsWith(QStringLiteral("插入的内容")));
    EXPECT_EQ(m_window->document()->entryCount(), 5);

    // An empty clipboard adds no empty entry.
    clipboard->clear();
    // After the clipboard is cleared, the new-entry paste adds nothing.
    pasteNew->trigger();
    EXPECT_EQ(m_window->document()->entryCount(), 5);
}

// ---- printing ----

TEST_F(ReaderWindowsTest, TheShownPagePrintsToAPdfFileWithItsText) {
    openBook(readerBook());
    // The printer is found as a child object of the main window.
    PagePrinter* printer = m_window->findChild<PagePrinter*>();
    ASSERT_NE(printer, nullptr);
    struct Case {
        int entry;
        PagePrinter::Shown shown;
        QStringList words;
    } cases[] = {
        {0, PagePrinter::Shown::Text, {QStringLiteral("Printed body text"), QStringLiteral("打印的正文")}},
        {1,
         PagePrinter::Shown::Web,
         {QStringLiteral("Web page heading"), QStringLiteral("Printed from the engine")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        selectAndSettle(c.entry);
        // Web pages render later, so printing waits until the heading is in the page body.
        if (c.shown == PagePrinter::Shown::Web)
            ASSERT_TRUE(waitUntil(
                [&] {
                    return test::runScript(m_window->browser()->view()->page(),
                                           QStringLiteral("document.body.innerText"))
                        .contains(QStringLiteral("heading"));
                },
                10000));
        ASSERT_EQ(printer->shownPage(), c.shown);
        const QString path = m_root.filePath(QStringLiteral("页面%1.pdf").arg(c.entry));
        // A file already there is replaced only by a complete one.
        writeFile(fspath(path), bytesOf("old"));
        bool done = false;
        bool ok = false;
        // The handler marks done only for this path. It is disconnected after the wait because
        // done and ok belong to this pass of the loop.
        auto connection =
            QObject::connect(printer, &PagePrinter::pdfWritten, [&](const QString& p, bool success) {
                done = p == path;
                ok = success;
            });
        printer->writeShownPageToPdf(path);
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        QObject::disconnect(connection);
        EXPECT_TRUE(ok);
        // More than 1000 bytes shows the three-byte old file was replaced.
        EXPECT_GT(QFileInfo(path).size(), 1000);
        const QString text = pdfText(path);
        for (const QString& word : c.words) EXPECT_TRUE(text.contains(word)) << text.toStdString();
    }
    // A folder cannot be written as a file: the notice says so.
    const QString folder = m_root.filePath(QStringLiteral("文件夹.pdf"));
    // A directory named like a PDF file, so writing to that path fails.
    ASSERT_TRUE(QDir().mkpath(folder));
    selectAndSettle(0);
    bool failed = false;
    // failed is set when the write reports no success; the notice then starts with the failure
    // phrase.
    QObject::connect(printer, &PagePrinter::pdfWritten, [&](const QString&, bool ok) { failed = !ok; });
    printer->writeShownPageToPdf(folder);
    EXPECT_TRUE(failed);
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    EXPECT_TRUE(m_desktop.prompts.notices.last().startsWith(QStringLiteral("PDF文件写入失败")));
}

TEST_F(ReaderWindowsTest, ThePrintCommandsPreviewTheShownPage) {
    openBook(readerBook());
    PagePrinter* printer = m_window->findChild<PagePrinter*>();
    ASSERT_NE(printer, nullptr);
    int pages = -1;
    // Instead of showing the dialog, the runner renders the preview and records its page count.
    printer->setPreviewRunner([&](QPrintPreviewDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        preview->updatePreview();
        pages = preview->pageCount();
    });
    struct Case {
        const char* what;
        int entry;
        ActionId command;
    } cases[] = {{"text page, menu", 0, act::FilePrint},
                 {"text page, its own menu", 0, act::PagePrint},
                 {"web page, toolbar button", 1, act::PrintButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectAndSettle(c.entry);
        if (c.entry == 1)
            ASSERT_TRUE(waitUntil(
                [&] {
                    return test::runScript(m_window->browser()->view()->page(),
                                           QStringLiteral("document.body.innerText"))
                        .contains(QStringLiteral("heading"));
                },
                10000));
        // Reset before each command, so a count from the previous case cannot pass.
        pages = -1;
        m_window->actions().action(c.command)->trigger();
        EXPECT_GE(pages, 1);
    }
    // The engine prints the web page onto a printer, here one writing a file.
    QPrinter target(QPrinter::HighResolution);
    target.setOutputFormat(QPrinter::PdfFormat);
    const QString file = m_root.filePath(QStringLiteral("engine.pdf"));
    target.setOutputFileName(file);
    // paintWeb prints the browser's current page, which the last case left on the web entry.
    EXPECT_TRUE(PagePrinter::paintWeb(m_window->browser()->view(), &target));
    EXPECT_GT(QFileInfo(file).size(), 1000);
    // The button sits on the main toolbar.
    EXPECT_TRUE(m_window->mainToolBar()->actions().contains(m_window->actions().action(act::PrintButton)));
}

TEST_F(ReaderWindowsTest, ADocumentThatForbidsPrintingHidesEveryPrintCommand) {
    const ActionId all[] = {act::FilePrint, act::FilePrintPdf, act::PrintButton, act::PagePrint};
    auto visible = [&](ActionId id) { return m_window->actions().action(id)->isVisible(); };
    struct Case {
        const char* what;
        std::vector<int> hidden;
        int openingMode;
        bool printable;
    } cases[] = {{"allowed", {}, 1, true},
                 {"read-only reader prints", {}, 2, true},
                 {"author hides 打印", {5}, 1, false},
                 {"browse mode", {}, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::DocumentSpec spec = readerBook();
        spec.hiddenMenuCodes = c.hidden;
        spec.openingMode = c.openingMode;
        openBook(spec);
        // The toolbar button and the page menu's print command are checked here; the two file-menu
        // lines are checked below.
        for (ActionId id : all)
            if (id.name != act::FilePrint.name && id.name != act::FilePrintPdf.name)
                EXPECT_EQ(visible(id), c.printable) << id.name;
        // The menu lines: browse mode hides the whole file menu as well.
        EXPECT_EQ(visible(act::FilePrint), c.printable);
        EXPECT_EQ(visible(act::FilePrintPdf), c.printable);
        // A hidden command prints nothing, whatever triggers it.
        PagePrinter* printer = m_window->findChild<PagePrinter*>();
        bool previewed = false;
        // Any preview shows that the print command ran.
        printer->setPreviewRunner([&](QPrintPreviewDialog&) { previewed = true; });
        m_window->actions().action(act::FilePrint)->trigger();
        EXPECT_EQ(previewed, c.printable);
    }
    // The author may hide the button alone ("打印图标").
    openBook(readerBook());
    // This option hides only the toolbar button; both menu print commands stay visible.
    m_window->controller().changeDocumentOptions([](Document& d) { d.extension.setHidePrintButton(true); });
    EXPECT_FALSE(visible(act::PrintButton));
    EXPECT_TRUE(visible(act::FilePrint));
    EXPECT_TRUE(visible(act::PagePrint));
}

}  // namespace
}  // namespace tavlo
