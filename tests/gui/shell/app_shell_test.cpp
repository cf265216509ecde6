// The shell around the main window: the floating window, the pictures and
// colours a document brings, bookmarks kept on leaving a document, the help
// commands.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "app_shell.h"
#include "bookmarks/bookmarks.h"
#include "catalogue_view.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "help_request.h"
#include "package/slot_table.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "store/document_reader.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "window_decor.h"
#include "window_harness.h"
#include "workspace/command_line.h"
#include "workspace/error_log.h"

namespace tavlo {
namespace {

using test::waitUntil;

Bytes picture(const char* format, QSize size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(out.begin(), out.end());
}

test::DocumentSpec threeEntries() {
    test::DocumentSpec spec;
    for (const char* name : {"第一章", "第二章", "第三章"}) {
        test::EntrySpec e;
        e.name = name;
        e.page = Bytes{'a', 'b'};
        e.plainText = true;
        spec.entries.push_back(e);
    }
    return spec;
}

TEST(FloatingTile, TextLinesAndWidth) {
    struct Case {
        const char* text;
        QStringList lines;
        int width;
    } cases[] = {
        {"", {QStringLiteral("Tavlo文书")}, 75},  // the product word, 9 bytes
        {"文书", {QStringLiteral("文书")}, 67},
        {"一二三四五", {QStringLiteral("一二三四五")}, 75},
        {"一二三四五六", {QStringLiteral("一二三"), QStringLiteral("四五六")}, 67},
        {"一二三四五六七八九", {QStringLiteral("一二三四"), QStringLiteral("五六七八九")}, 75},
    };
    for (const Case& c : cases) {
        const FloatingTileText t = floatingTileText(QString::fromUtf8(c.text));
        EXPECT_EQ(t.lines, c.lines) << c.text;
        EXPECT_EQ(t.tileWidth, c.width) << c.text;
    }
}

TEST(WindowDecorRules, TitlePictureAndWindowPlacement) {
    // The expected rects are consistent with fitting the picture into a height of 35: 70x140
    // shrinks by four to 17.5x35, and 17.5 rounds up to 18. A 50x20 picture is already short
    // enough and is centred, (35 - 20) / 2 = 7.5, which rounds to 8. A 30x35 picture fits as it
    // is.
    EXPECT_EQ(titlePictureRect({50, 20}), QRect(0, 8, 50, 20));   // round(7.5) = 8
    EXPECT_EQ(titlePictureRect({70, 140}), QRect(0, 0, 18, 35));  // round(17.5) = 18
    EXPECT_EQ(titlePictureRect({30, 35}), QRect(0, 0, 30, 35));

    const QSize screen(1280, 1024);
    // A negative top edge (-14) asks for a maximised window, and so does a 1024x768 window at the
    // origin. An all-zero placement leaves the window as it is.
    EXPECT_TRUE(documentWindowPlacement(5, -14, 600, 400, screen).maximised);
    EXPECT_TRUE(documentWindowPlacement(0, 0, 1024, 768, screen).maximised);
    EXPECT_TRUE(documentWindowPlacement(0, 0, 0, 0, screen).keep);
    // The left edge -20 is pulled in to 0. The stored width comes back 2 pixels narrower, 600
    // becoming 598.
    EXPECT_EQ(documentWindowPlacement(-20, 30, 600, 400, screen).rect, QRect(0, 30, 598, 400));
    // Too wide and too high for the screen: cut to it.
    EXPECT_EQ(documentWindowPlacement(300, 100, 1200, 1000, screen).rect, QRect(300, 100, 978, 899));

    // The stored value is read as 0x00BBGGRR, so 0x00FF8040 gives red 0x40, green 0x80 and blue
    // 0xFF. A value with the high bit set is a system colour and yields no colour.
    EXPECT_EQ(windowsColour(0x00FF8040u), QColor(0x40, 0x80, 0xFF));
    EXPECT_FALSE(windowsColour(0x80000005u));  // a system colour
    // A zero background yields no colour at all rather than black, while 0xFFFFFF is white.
    EXPECT_FALSE(backgroundColour(0));
    EXPECT_EQ(backgroundColour(0xFFFFFF), QColor(Qt::white));
}

// An untitled unchanged document writes the side file even when the flag is false, and a named
// unchanged one saves quietly only when the flag is true. Both changed states are left to the save
// question.
TEST(BookmarkRule, WhatLeavingDoes) {
    EXPECT_EQ(bookmarkLeaveAction(ChangeState::NamedUnchanged, true), BookmarkLeave::QuietSave);
    EXPECT_EQ(bookmarkLeaveAction(ChangeState::NamedUnchanged, false), BookmarkLeave::Nothing);
    EXPECT_EQ(bookmarkLeaveAction(ChangeState::UntitledUnchanged, false), BookmarkLeave::SideFile);
    // Changed documents are the save question's.
    EXPECT_EQ(bookmarkLeaveAction(ChangeState::NamedChanged, true), BookmarkLeave::Nothing);
    EXPECT_EQ(bookmarkLeaveAction(ChangeState::UntitledChanged, true), BookmarkLeave::Nothing);
}

// The help file is looked for beside the program first, then in the data folder. When neither
// holds one, the work folder's help document is launched instead.
TEST(HelpRequest, FileBesideTheProgramElseTheHelpSlot) {
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("bin/tavlo"));
    QDir().mkpath(root.filePath(QStringLiteral("bin")));
    QDir().mkpath(root.filePath(QStringLiteral("data")));
    const QString work = root.filePath(QStringLiteral("work"));

    HelpLaunch l =
        helpLaunch(program, root.filePath(QStringLiteral("data")), work, QStringLiteral(" 悬浮窗口"));
    EXPECT_EQ(l.arguments, QStringList{QDir(work).filePath(QStringLiteral("Tavlo文书帮助.tdk")) +
                                       QStringLiteral("   悬浮窗口")});
    // The launch argument must survive the command-line parser, which reads it as a help-document
    // start and gives back the topic without its surrounding spaces.
    const CommandLine slot = splitCommandLine(std::vector<std::string>{l.arguments[0].toStdString()});
    EXPECT_EQ(slot.kind, StartKind::HelpDocument);
    EXPECT_EQ(slot.entryTitle, "悬浮窗口");

    // Once the data folder holds tvhelp.tdk it is launched with the data folder as the working
    // directory. An empty topic adds no separator.
    writeFile(fspath(root.filePath(QStringLiteral("data/tvhelp.tdk"))), Bytes{1});
    l = helpLaunch(program, root.filePath(QStringLiteral("data")), work, {});
    EXPECT_EQ(l.arguments, QStringList{root.filePath(QStringLiteral("data/tvhelp.tdk"))});
    EXPECT_EQ(l.workingDirectory, root.filePath(QStringLiteral("data")));
    // The program's own folder comes first.
    writeFile(fspath(root.filePath(QStringLiteral("bin/tvhelp.tdk"))), Bytes{1});
    l = helpLaunch(program, root.filePath(QStringLiteral("data")), work, QStringLiteral("主题"));
    EXPECT_EQ(l.arguments,
              QStringList{root.filePath(QStringLiteral("bin/tvhelp.tdk")) + QStringLiteral("  主题")});
}

// Each test gets a temporary root whose home folder holds the settings and error log. It also gets
// a fake desktop that records questions and notices and plays back scripted answers. The AppShell
// is bound to both the main window and the floating window.
class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_floating = std::make_unique<FloatingWindow>();
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        // This one path is both the running program and the e-book file, and the bookmark side
        // file is derived from it.
        m_program = m_root.filePath(QStringLiteral("Book.exe"));
        m_shell_ = new AppShell(*m_window, *m_floating, m_program);
        m_window->resize(900, 600);
        m_window->show();
    }
    // The window is closed first so its leave-time bookmark handling runs. It is then destroyed
    // before the floating window it was paired with.
    void TearDown() override {
        m_window->close();
        m_window.reset();
        m_floating.reset();
    }
    // The signal is connected before the open is started so that an opening finished at once is
    // still seen. The recorded notices are printed if the wait times out. Disconnecting stops
    // later openings from writing to this call's local flag.
    void waitOpened(const std::function<void()>& open) {
        bool opened = false;
        auto c = QObject::connect(m_window.get(), &TForm1::documentOpened, [&] { opened = true; });
        open();
        ASSERT_TRUE(waitUntil([&] { return opened; })) << m_desktop.prompts.notices.join('|').toStdString();
        QObject::disconnect(c);
    }
    void openFile(const QString& path) {
        waitOpened([&] { m_window->openFile(path); });
    }
    // The e-book: a program with the document in its tail, opened as a reader.
    void openEbook(const test::DocumentSpec& spec) {
        writeFile(fspath(m_program),
                  test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
        waitOpened([&] { ASSERT_TRUE(m_window->openProgramDocument(m_program, false)); });
    }
    const Catalogue& catalogue() { return m_window->document()->session().catalogue(); }
    fs::path sideFile() const { return bookmarkSideFilePath(fspath(m_program)); }

    QTemporaryDir m_root;
    test::FakeDesktop m_desktop;
    std::unique_ptr<FloatingWindow> m_floating;
    std::unique_ptr<TForm1> m_window;
    AppShell* m_shell_ = nullptr;
    QString m_program;
};

// A side file holding index 2 is in place before opening, so the e-book starts with entry 2
// bookmarked. After bookmarking entry 0 and closing, the side file holds both indices in order,
// and no save question is asked.
TEST_F(AppShellTest, ReaderBookmarksLiveInTheSideFile) {
    writeBookmarkSideFile(sideFile(), std::vector<size_t>{2});
    openEbook(threeEntries());
    ASSERT_EQ(m_window->document()->session().changeState(), ChangeState::UntitledUnchanged);
    EXPECT_EQ(catalogue().bookmarkedIndices(), (std::vector<size_t>{2}));

    m_window->controller().setBookmark(0, true);
    m_window->close();
    EXPECT_EQ(readBookmarkSideFile(sideFile()), (std::vector<int32_t>{0, 2}));
    // The e-book itself is never written.
    EXPECT_EQ(m_desktop.prompts.questions, QStringList());
}

// Clearing the only bookmark deletes the side file instead of leaving an empty one.
TEST_F(AppShellTest, NoBookmarkLeftRemovesTheSideFile) {
    writeBookmarkSideFile(sideFile(), std::vector<size_t>{1});
    openEbook(threeEntries());
    m_window->controller().setBookmark(1, false);
    m_window->close();
    EXPECT_FALSE(fs::exists(sideFile()));
}

// The document is named and otherwise unchanged, so closing saves it quietly: no question is
// asked, and the file is rewritten with only entry 1 bookmarked.
TEST_F(AppShellTest, ChangedBookmarksOfANamedDocumentAreSavedQuietly) {
    const QString path = m_root.filePath(QStringLiteral("书签.tdk"));
    writeFile(fspath(path), test::buildDocument(threeEntries()));
    openFile(path);
    m_window->controller().setBookmark(1, true);
    m_window->close();
    EXPECT_EQ(m_desktop.prompts.questions, QStringList());
    const Document saved = openDocument(fspath(path));
    ASSERT_EQ(saved.entries.size(), 3u);
    EXPECT_EQ(saved.entries[1].bookmarked, 1);
    EXPECT_EQ(saved.entries[0].bookmarked, 0);
}

// The title picture is a 70x140 PNG and the background a JPG, both under format 2. The tree
// picture comes from the document's web folder. Starting the shell in document mode keeps the tile
// hidden until a document has opened.
TEST_F(AppShellTest, DocumentPicturesColoursAndFloatingWindow) {
    test::DocumentSpec spec = threeEntries();
    spec.titleBarPicture = picture("PNG", {70, 140}, Qt::red);
    spec.titleBarFormat = 2;  // stored as ".bmp": Qt reads the picture by its content
    spec.backgroundPicture = picture("JPG", {16, 16}, Qt::blue);
    spec.backgroundFormat = 2;
    spec.webFolder = {test::PackRecord{false, "softmlimg.bmp", picture("BMP", {8, 8}, Qt::green)}};
    const QString path = m_root.filePath(QStringLiteral("图文.tdk"));
    writeFile(fspath(path), test::buildDocument(spec));
    m_shell_->start(ShellStart::Document);
    EXPECT_TRUE(m_floating->isTileHidden());
    openFile(path);

    // The pictures are unpacked into the document's run folder under fixed names, whatever format
    // they really have.
    const fs::path run = m_window->document()->run().dir;
    EXPECT_TRUE(fs::exists(run / "tvbkimage.jpg"));
    EXPECT_TRUE(fs::exists(run / "btpic.bmp"));
    EXPECT_TRUE(fs::exists(run / "softmlimg.bmp"));
    WindowDecor& decor = m_shell_->decor();
    EXPECT_EQ(decor.treePicturePath(), qpath(run / "softmlimg.bmp"));
    EXPECT_EQ(decor.titlePicturePath(), qpath(run / "btpic.bmp"));
    // The title label shows the picture scaled to 18x35, as titlePictureRect computes for 70x140.
    EXPECT_EQ(decor.titlePictureLabel()->pixmap().size(), QSize(18, 35));
    EXPECT_FALSE(m_window->tree()->viewport()->palette().brush(QPalette::Base).texture().isNull());

    // Normal opening mode: the tile shows, with the document's title.
    EXPECT_FALSE(m_floating->isTileHidden());
    EXPECT_TRUE(m_floating->isVisible());
    EXPECT_EQ(m_floating->tileText(), QStringLiteral("测试文书"));
    // While the tile shows, a minimised main window gets out of the way and
    // a double click on the tile brings it back.
    m_window->showMinimized();
    // Minimising hides the main window only after the event loop has run, hence the wait of up to
    // 3000 ms.
    ASSERT_TRUE(waitUntil([&] { return !m_window->isVisible(); }, 3000));
    QTest::mouseDClick(m_floating.get(), Qt::LeftButton);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(m_window->isMinimized());

    // Hiding the tile leaves the main window showing.
    m_floating->hideTile();
    EXPECT_TRUE(m_floating->isTileHidden());
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(AppShellTest, SavedDocumentKeepsTheWindowsLookAndComesBackWithIt) {
    const QString path = m_root.filePath(QStringLiteral("外观.tdk"));
    writeFile(fspath(path), test::buildDocument(threeEntries()));
    openFile(path);
    // The look is changed by hand, and then the document is marked changed with a no-op option
    // edit, so the save writes the window's current state.
    m_window->showNormal();
    m_window->setGeometry(40, 60, 700, 500);
    QPalette page = m_window->richEdit()->palette();
    page.setColor(QPalette::Base, QColor(250, 240, 230));
    m_window->richEdit()->setPalette(page);
    QFont font = m_window->tree()->font();
    font.setPointSize(13);
    m_window->tree()->setFont(font);
    m_window->controller().changeDocumentOptions([](Document&) {});
    ASSERT_TRUE(m_window->save()) << m_desktop.prompts.notices.join('|').toStdString();

    const Document saved = openDocument(fspath(path));
    // The page colour 250,240,230 is stored as 0x00BBGGRR: blue 230 = 0xE6, green 240 = 0xF0, red
    // 250 = 0xFA.
    EXPECT_EQ(saved.header.pageBackgroundColour(), 0x00E6F0FA);
    EXPECT_EQ(saved.extension.windowWidth(), 700);
    EXPECT_EQ(saved.extension.windowHeight(), 500);
    EXPECT_EQ(saved.extension.treeFontSize(), 13);
    // The font family is stored in GBK and cut to its first 22 bytes.
    EXPECT_EQ(saved.extension.treeFontName(), utf8ToGbk(font.family().toStdString()).substr(0, 22));

    // Another window opening the saved file takes the look back.
    m_window->close();
    // A fresh window and shell are built over the same floating window, so the look can only come
    // from the saved file.
    m_window = std::make_unique<TForm1>(PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))),
                                        m_desktop.services());
    m_shell_ = new AppShell(*m_window, *m_floating, m_program);
    m_window->show();
    openFile(path);
    EXPECT_EQ(m_window->richEdit()->palette().color(QPalette::Base), QColor(250, 240, 230));
    EXPECT_EQ(m_window->tree()->font().pointSize(), 13);
    // The stored width comes back 2 pixels narrower, as placement asks.
    EXPECT_EQ(m_window->size(), QSize(698, 500));
}

// With opening mode 2 the tile stays hidden after opening, and the DefaultProgram action is hidden
// too.
TEST_F(AppShellTest, ReadOnlyDocumentKeepsTheTileHidden) {
    test::DocumentSpec spec = threeEntries();
    spec.openingMode = 2;
    const QString path = m_root.filePath(QStringLiteral("只读.tdk"));
    writeFile(fspath(path), test::buildDocument(spec));
    m_shell_->start(ShellStart::Document);
    openFile(path);
    EXPECT_TRUE(m_floating->isTileHidden());
    EXPECT_FALSE(m_window->actions().action(act::DefaultProgram)->isVisible());
}

// The caption is split at "!end!" into the window title and the status line.
TEST_F(AppShellTest, ReaderOptionsOfTheDocument) {
    test::DocumentSpec spec = threeEntries();
    spec.caption = "作者的标题!end!作者的状态行";
    spec.openingMode = 3;
    Bytes file = test::buildDocument(spec);
    const QString path = m_root.filePath(QStringLiteral("浏览.tdk"));
    writeFile(fspath(path), file);
    openFile(path);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("作者的标题"));
    EXPECT_EQ(m_window->statusLine(), QStringLiteral("作者的状态行"));
    // Hovering the menus passes their empty tips; the line stays.
    QStatusTipEvent hover{QString()};
    QCoreApplication::sendEvent(m_window.get(), &hover);
    EXPECT_EQ(m_window->statusLine(), QStringLiteral("作者的状态行"));
    EXPECT_TRUE(m_window->findChild<QLabel*>(QStringLiteral("statusLine"))->isVisible());
    EXPECT_TRUE(m_window->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->isVisible());
}

// In browse mode (3) the document's own title replaces the product word. An untitled e-book shows
// 无标题 after the dash, and a file shows its path.
TEST_F(AppShellTest, ABrowseModeDocumentGoesByItsOwnTitle) {
    struct Case {
        const char* what;
        int openingMode;
        bool ebook;
        QString caption;  // "<path>" stands for the document's path
    };
    const Case cases[] = {
        {"browse-mode e-book", 3, true, QStringLiteral("浏览书名-无标题")},
        {"browse-mode file", 3, false, QStringLiteral("浏览书名-<path>")},
        {"normal e-book", 1, true, QStringLiteral("Tavlo文书-无标题")},
        {"normal file", 1, false, QStringLiteral("Tavlo文书-<path>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the window, floating window and shell, but m_root lives on, so the
        // same 书.tdk path is written over each time.
        TearDown();
        SetUp();
        test::DocumentSpec spec = threeEntries();
        spec.title = "浏览书名";
        spec.openingMode = c.openingMode;
        const QString path = m_root.filePath(QStringLiteral("书.tdk"));
        if (c.ebook) {
            openEbook(spec);
        } else {
            writeFile(fspath(path), test::buildDocument(spec));
            openFile(path);
        }
        QString expected = c.caption;
        expected.replace(QStringLiteral("<path>"), path);
        EXPECT_EQ(m_window->windowTitle(), expected);
    }
}

// Two files are opened so that the second one appears in the recent menu. The first is then marked
// changed before switching.
TEST_F(AppShellTest, SwitchingFromTheRecentMenuAsksOnceWithoutCancel) {
    const QString first = m_root.filePath(QStringLiteral("甲.tdk"));
    const QString second = m_root.filePath(QStringLiteral("乙.tdk"));
    writeFile(fspath(first), test::buildDocument(threeEntries()));
    writeFile(fspath(second), test::buildDocument(threeEntries()));
    openFile(second);
    openFile(first);
    m_window->controller().changeDocumentOptions([](Document&) {});
    QAction* entry = nullptr;
    for (QAction* a : m_window->actions().submenu(QString::fromLatin1(menu::Recent))->actions())
        if (a->text().contains(QStringLiteral("乙.tdk"))) entry = a;
    ASSERT_NE(entry, nullptr);
    // A single scripted No answers the save question. The switch goes ahead without saving, and
    // exactly one question is recorded.
    m_desktop.prompts.answers = {QMessageBox::No};
    waitOpened([&] { entry->trigger(); });
    EXPECT_EQ(m_desktop.prompts.questions, QStringList{QStringLiteral("文件“测试文书”已修改，是否保存?")});
    EXPECT_EQ(m_window->document()->path(), second);
}

TEST_F(AppShellTest, FilesDroppedOnTheTileBecomeEntriesPagesLast) {
    // Web pages are moved to the end, whatever the case of their extension, and the other files
    // keep their dropped order.
    EXPECT_EQ(
        floatingDropOrder(
            {QStringLiteral("/x/a.HTM"), QStringLiteral("/x/b.txt"), QStringLiteral("/x/c.jpg")}),
        (QStringList{QStringLiteral("/x/b.txt"), QStringLiteral("/x/c.jpg"), QStringLiteral("/x/a.HTM")}));

    const QString path = m_root.filePath(QStringLiteral("拖放.tdk"));
    writeFile(fspath(path), test::buildDocument(threeEntries()));
    openFile(path);
    const QString page = m_root.filePath(QStringLiteral("甲页.htm"));
    const QString text = m_root.filePath(QStringLiteral("乙文.txt"));
    writeFile(fspath(page), Bytes{'<', 'p', '>', 'x'});
    writeFile(fspath(text), Bytes{'t', 'e', 'x', 't'});
    // The files are dropped in the order page then text. The text file still comes first, so the
    // order follows floatingDropOrder.
    m_floating->dropFiles({page, text});
    ASSERT_EQ(m_window->document()->entryCount(), 5);
    QStringList names;
    for (size_t i = 0; i < 5; ++i) names << QString::fromStdString(gbkToUtf8(catalogue().name(i)));
    // Placed by the settings' import position (the defaults append them), in
    // drop order with the web page last.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("第一章"), QStringLiteral("第二章"), QStringLiteral("第三章"),
                           QStringLiteral("乙文.txt"), QStringLiteral("甲页.htm")}));
    // The imported entries make the document changed, so leaving it will raise the save question.
    EXPECT_TRUE(m_window->document()->session().isChanged());
}

// A file of unknown kind adds no entry. It produces one notice naming the file and appends a line
// mentioning 导入文件 to the error log, after the log's head lines.
TEST_F(AppShellTest, ADroppedFileOfUnknownKindIsRefusedInChineseAndLogged) {
    const QString path = m_root.filePath(QStringLiteral("拖放.tdk"));
    writeFile(fspath(path), test::buildDocument(threeEntries()));
    openFile(path);
    const QString notes = m_root.filePath(QStringLiteral("notes.md"));
    writeFile(fspath(notes), Bytes{'#', ' ', 'x'});
    m_floating->dropFiles({notes});
    EXPECT_EQ(m_window->document()->entryCount(), 3);
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("不能导入“notes.md”：不支持的文件类型"));
    const auto log =
        LineFile::read(PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))).errorLogFile());
    ASSERT_GT(log.size(), kErrorLogHead);
    EXPECT_NE(gbkToUtf8(log.back()).find("导入文件"), std::string::npos);
}

TEST_F(AppShellTest, UpgradeFilesAfterAGapAreNotMerged) {
    // The book and its upgrades share the upgrade password. The identity's part before the dot
    // matches the prefix of the .wsj file names.
    test::DocumentSpec book = threeEntries();
    book.openingMode = 2;
    book.upgradePassword = "up123";
    book.identity = "13091522.bj";
    // Each upgrade is a one-entry plain-text document with its own marker, in opening mode 3.
    auto upgrade = [](const char* name, const std::string& text) {
        test::DocumentSpec spec;
        spec.marker = "!!!tdkchina!!!!";
        spec.openingMode = 3;
        spec.upgradePassword = "up123";
        test::EntrySpec e;
        e.name = name;
        e.page = Bytes(text.begin(), text.end());
        e.plainText = true;
        spec.entries = {e};
        return test::buildDocument(spec);
    };
    // Beside the running program (here the e-book).
    writeFile(fspath(m_root.filePath(QStringLiteral("13091522-1.wsj"))), upgrade("补充一", "upgrade one"));
    writeFile(fspath(m_root.filePath(QStringLiteral("13091522-3.wsj"))), upgrade("补充三", "upgrade three"));
    openEbook(book);

    // Only upgrade 1 is merged, giving four entries, because the missing upgrade 2 stops the merge
    // before upgrade 3.
    ASSERT_EQ(m_window->document()->entryCount(), 4);
    EXPECT_EQ(m_window->catalogue()->rowCount(), 4);
    m_window->selectEntry(3);
    ASSERT_TRUE(waitUntil([&] { return m_window->currentEntry() == 3; }));
    // Entry 3 is the merged upgrade, so selecting it shows its text.
    EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("upgrade one"));
    // Only in memory: the e-book's own document keeps its three entries.
    EXPECT_EQ(m_window->document()->session().changeState(), ChangeState::UntitledUnchanged);
}

TEST_F(AppShellTest, ADamagedEbookSaysSoAndEnds) {
    const Bytes good = test::buildExecutable(test::fakeElfProgram(), test::buildDocument(threeEntries()));
    // The document's start offset is read from the intact file's slot table, so the scramble hits
    // the document's own bytes.
    const size_t documentStart = static_cast<size_t>(readSlotTable(ByteView(good)).main.start);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"tail cut short", [](Bytes& b) { b.resize(b.size() - 40); }},
        {"document scrambled",
         [&](Bytes& b) {
             // Sixty-four bytes from the document's start are XORed with 0xa5.
             for (size_t i = documentStart; i < documentStart + 64; ++i) b[i] ^= 0xa5;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the intact file.
        Bytes file = good;
        c.damage(file);
        writeFile(fspath(m_program), file);
        m_desktop.prompts.notices.clear();
        bool unreadable = false;
        auto connection =
            QObject::connect(m_window.get(), &TForm1::programDocumentUnreadable, [&] { unreadable = true; });
        // Either the slot is refused at once or the opening fails; both say
        // why and leave no document behind.
        if (m_window->openProgramDocument(m_program, false))
            ASSERT_TRUE(waitUntil([&] { return unreadable; }));
        QObject::disconnect(connection);
        // Either way exactly one notice is shown, it contains the damaged-e-book message, and no
        // document is left open.
        EXPECT_EQ(m_desktop.prompts.notices.size(), 1);
        EXPECT_TRUE(m_desktop.prompts.notices.join('|').contains(QStringLiteral("电子书已损坏，不能打开!")))
            << m_desktop.prompts.notices.join('|').toStdString();
        EXPECT_EQ(m_window->document(), nullptr);
    }
}

}  // namespace
}  // namespace tavlo
