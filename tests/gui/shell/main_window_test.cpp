// The real main window with a fixture document: opening, every page kind,
// refused documents, the password panel, history and closing.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "sample_pages.h"
#include "office_profile.h"
#include "open_document.h"
#include "window_harness.h"
#include "document/checksum.h"
#include "store/document_reader.h"
#include "store/item_reader.h"
#include "support/document_builder.h"
#include "tform1.h"

namespace tavlo {
namespace {

using test::jpegPicture;
using test::pdfFile;
using test::toBytes;
using test::waitUntil;

const char kMht[] =
    "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"; type=\"text/html\"\r\n\r\n"
    "--b1\r\nContent-Type: text/html; charset=\"utf-8\"\r\nContent-Location: file:///page.htm\r\n\r\n"
    "<html><body><p>single file page</p></body></html>\r\n--b1--\r\n";

// Entry names by position in the fixture.
enum Fixture : int { Text, PlainText, Mht, Picture, Pdf, Blank, Word, Newer, Flash, Chm, Folder, NoisePpt, Ppt, Count };

// Builds the fixture document with one entry per Fixture value, added in the enum's order, so
// entry i is Fixture i and Count (13) is the entry total; reordering these calls without
// reordering the enum breaks every test that selects by name.
test::DocumentSpec fixtureSpec() {
    test::DocumentSpec spec;
    // Appends a named page of the given depth and kind and hands back the stored entry so a caller
    // can set extra fields; each caller uses that reference at once, before the next entry is
    // added, since adding more entries may invalidate it.
    auto entry = [&](const char* name, int depth, uint8_t kind, Bytes page) -> test::EntrySpec& {
        test::EntrySpec e;
        e.name = name;
        e.depth = depth;
        e.pageKind = kind;
        e.page = std::move(page);
        spec.entries.push_back(std::move(e));
        return spec.entries.back();
    };
    entry("第一章 文本", 0, 0, toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("中文正文第一段\n第二段")))));
    // Depth 1 puts this entry under the first one; plainText marks its GBK bytes as plain text
    // rather than the rich text of the entry above.
    entry("纯文本", 1, 0, toBytes(QByteArray::fromStdString(utf8ToGbk("纯文本页面")))).plainText = true;
    entry("单文件网页", 0, 1, toBytes(kMht));
    entry("图片", 0, 11, toBytes(jpegPicture()));
    auto& pdf = entry("PDF文档", 0, 4, toBytes(pdfFile(QStringLiteral("PDF 页面"))));
    // The PDF is written under this name block: EveryPageKindGoesToItsView expects the browser's
    // file to end in "123456789012345.pdf".
    pdf.nameBlock = "123456789012345";
    entry("空白页", 0, 0, {});
    entry("Word文档", 0, 2, toBytes("{\\rtf1 word}"));
    entry("新版本页面", 0, 8, toBytes("x"));
    entry("动画", 0, 13, toBytes("FWS"));
    auto& chm = entry("帮助文件", 0, 5, toBytes("ITSF"));
    // A name block with parent-directory steps; OutsideKindsAndNewerKinds expects the written help
    // file to stay directly in the run directory anyway.
    chm.nameBlock = "../../evil_name";
    test::PackRecord page{false, "index.htm", toBytes("<html><body><p>folder page</p></body></html>")};
    // A packed folder whose one record is index.htm, which the browser is expected to open.
    entry("网页文件夹", 0, 10, test::packRecords({page}));
    Bytes noise(2000);
    // A fixed, repeatable byte pattern: i = 0 gives 13, i = 1 gives 7932 % 251 = 151, so the data
    // never begins with the compound-file signature and the window must refuse to convert it.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 7919 + 13) % 251);
    entry("乱码幻灯片", 0, 7, noise);
    // A compound file: its signature and eight zero bytes.
    Bytes compound{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0, 0, 0, 0, 0};
    // Padding the signature to 1024 bytes gives the second slide entry data that passes the
    // signature check the noise entry fails.
    compound.resize(1024, 0);
    entry("幻灯片", 0, 7, compound);
    return spec;
}

// Each test gets a fresh temporary root holding the fixture document and a home folder, and a
// shown main window wired to the fake desktop services, whose recorded notices, questions and
// opened paths are what the tests inspect.
class MainWindowTest : public ::testing::Test {
protected:
    // The window is built but no document is opened; tests call openFixture or open their own
    // file.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_docPath = m_root.filePath(QStringLiteral("样本.tdk"));
        writeDocument(m_docPath, test::buildDocument(fixtureSpec()));
        // The window's platform paths are built from the home folder under the temporary root;
        // tests that need the journal rebuild the same paths from that folder.
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        m_window->resize(1000, 700);
        m_window->show();
    }
    void TearDown() override {
        // Some tests close and reset the window themselves, so TearDown only acts on one still
        // present.
        if (m_window) {
            m_window->close();
            m_window.reset();
        }
    }
    // Converting through UTF-8 keeps the Chinese file names intact in the std::filesystem path.
    static fs::path fspath(const QString& p) { return pathFromUtf8(p.toStdString()); }
    static void writeDocument(const QString& path, const Bytes& bytes) { writeFile(fspath(path), bytes); }

    void openFixture() {
        // On failure the notices shown so far are printed, joined by '|', as the reason the
        // document did not open.
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath))
            << m_desktop.prompts.notices.join('|').toStdString();
    }
    // Selects an entry and waits until the browser has loaded whatever it shows.
    void select(int entry) {
        m_window->selectEntry(entry);
        // The wait result is ignored: after 5 s the test carries on and its own checks report what
        // went wrong.
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 5000);
        // A further short wait lets events queued by the finished load run before the test
        // inspects the window.
        QTest::qWait(50);
    }

    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
};

TEST_F(MainWindowTest, OpensTheDocumentAndShowsTheFirstPage) {
    openFixture();
    ASSERT_NE(m_window->document(), nullptr);
    EXPECT_EQ(m_window->catalogue()->entryCount(), Count);
    EXPECT_EQ(m_window->catalogue()->name(PlainText), QStringLiteral("纯文本"));
    EXPECT_EQ(m_window->currentEntry(), 0);
    EXPECT_EQ(m_window->currentPageWidget(), m_window->richEdit());
    EXPECT_TRUE(m_window->richEdit()->toPlainText().contains(QStringLiteral("中文正文第一段")));
    EXPECT_EQ(m_window->locationText(), QStringLiteral("  当前目录：第一章 文本"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Tavlo文书-") + m_docPath);
    // The document joins the recent files and a run directory exists.
    EXPECT_EQ(QString::fromStdString(m_window->recentFiles().slots()[0]).toLower(), m_docPath.toLower());
    EXPECT_TRUE(fs::is_directory(m_window->workspace().run().dir));
}

TEST_F(MainWindowTest, OpeningLeavesNoStagingFolderAndStaleOnesGoAtStart) {
    openFixture();
    const Workspace& workspace = m_window->workspace();
    // A finished open must leave no staging folder for this process's pid.
    EXPECT_FALSE(fs::exists(stagingFolderFor(workspace, QCoreApplication::applicationPid())));
    // Folders of a process: an open cut short by the end of its program, an
    // office profile of a run that crashed. A live process's stay.
    struct Case {
        const char* what;
        std::function<fs::path(int64_t pid)> folder;
    };
    // Each case names a per-process folder kind and how to build its path from a pid.
    const Case cases[] = {
        {"staging", [&](int64_t pid) { return stagingFolderFor(workspace, pid); }},
        {"office profile", [&](int64_t pid) { return OfficeProfile::folderFor(workspace.root(), pid, "viewer"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder under a pid other than this process's must be removed when a window starts; the
        // one under this process's own pid must survive.
        const fs::path stale = c.folder(2147483646);
        const fs::path live = c.folder(QCoreApplication::applicationPid());
        fs::create_directories(stale);
        // A file inside the stale folder makes sure removal deletes contents, not just an empty
        // folder.
        writeFile(stale / "page.tmp", asBytes("x"));
        fs::create_directories(live);
        // Constructing a second window is what runs the start-up cleanup.
        TForm1 next(PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))),
                    m_desktop.services());
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(live));
        // The live folder is removed so it does not carry over into the next case.
        fs::remove_all(live);
    }
}

TEST_F(MainWindowTest, ABrowseModeWorkspaceLeftByACrashGoesAtTheNextStart) {
    test::DocumentSpec spec = fixtureSpec();
    // The test covers only a document built with opening mode 3, the mode whose workspace is
    // recorded in the journal.
    spec.openingMode = 3;
    const QString browse = m_root.filePath(QStringLiteral("浏览.tdk"));
    writeDocument(browse, test::buildDocument(spec));
    ASSERT_TRUE(test::openAndWait(*m_window, browse));
    const PlatformPaths paths = PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home"))));
    const fs::path run = m_window->workspace().run().dir;
    ASSERT_TRUE(fs::is_directory(run));
    // The moved workspace is in the journal under its top folder.
    const std::string journal = toString(readFile(paths.journalFile()));
    // The journal records the folder three levels above the run directory, so that whole tree is
    // what a later start has to remove.
    const fs::path top = run.parent_path().parent_path().parent_path();
    // A journal record is expected as the top folder, this process's pid and the mode 3, with
    // ",,,," between the fields.
    EXPECT_NE(journal.find(pathToUtf8(top) + ",,,," + std::to_string(QCoreApplication::applicationPid()) + ",,,,3"),
              std::string::npos)
        << journal;
    // The program ends without cleaning up; the next start (another process) removes it.
    m_window.reset();
    // The journal is rewritten so its records seem to belong to another process that has ended;
    // otherwise the next window would keep the workspace as belonging to a live process.
    std::string crashed = journal;
    const std::string pid = ",,,," + std::to_string(QCoreApplication::applicationPid()) + ",,,,";
    // Every occurrence is replaced, searching again from one past each match; for pid 4242 the
    // field ",,,,4242,,,," becomes ",,,,2147483646,,,,".
    for (size_t at = crashed.find(pid); at != std::string::npos; at = crashed.find(pid, at + 1))
        crashed.replace(at, pid.size(), ",,,,2147483646,,,,");
    writeFile(paths.journalFile(), asBytes(crashed));
    // The run directory must still exist after the window is destroyed, so its later removal can
    // only come from the next start.
    ASSERT_TRUE(fs::is_directory(run));
    TForm1 next(paths, m_desktop.services());
    EXPECT_FALSE(fs::exists(top));
}

TEST_F(MainWindowTest, EveryPageKindGoesToItsView) {
    openFixture();
    // The run directory as a QString, the prefix every browser file must start with.
    const QString run = QString::fromStdString(pathToUtf8(m_window->workspace().run().dir));
    struct Case {
        int entry;
        bool richText;
        // Matched against the end of the browser's current file, so a bare extension and a full
        // file name both work.
        QString fileSuffix;  // of the browser's current file
        QString notice;      // on the notice panel
    } cases[] = {
        {PlainText, true, {}, {}},
        {Mht, false, QStringLiteral(".mht"), {}},
        {Picture, false, QStringLiteral(".htm"), {}},
        {Pdf, false, QStringLiteral("123456789012345.pdf"), {}},
        {Blank, false, QStringLiteral("htmblank.htm"), {}},
        {Word, false, QStringLiteral(".htm"), QStringLiteral("本机未安装Word软件,不能显示Word文档!")},
        {Flash, false, QStringLiteral(".htm"), QStringLiteral("本机没有Flash播放器，不能显示Flash动画!")},
        {Folder, false, QStringLiteral("index.htm"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        select(c.entry);
        EXPECT_EQ(m_window->currentEntry(), c.entry);
        // Plain text goes to the rich edit; every other case must reach the browser with a file
        // inside the run directory and the expected notice, empty meaning none.
        if (c.richText) {
            EXPECT_EQ(m_window->currentPageWidget(), m_window->richEdit());
            EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("纯文本页面"));
            continue;
        }
        EXPECT_EQ(m_window->currentPageWidget(), m_window->browser());
        const QString file = m_window->browser()->currentFile();
        EXPECT_TRUE(file.startsWith(run)) << file.toStdString();
        EXPECT_TRUE(file.endsWith(c.fileSuffix)) << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(m_window->browser()->noticeText(), c.notice);
    }

    // The picture page references the picture written beside it.
    select(Picture);
    QFile page(m_window->browser()->currentFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The generated page refers to the picture by a relative name, so that file must sit beside it
    // in the run directory.
    EXPECT_TRUE(page.readAll().contains("src=\"pic13.jpg\""));
    EXPECT_TRUE(QFileInfo::exists(run + QStringLiteral("/pic13.jpg")));
    // The picture buttons appear after the page loads, so this waits rather than checking once.
    EXPECT_TRUE(waitUntil([&] { return m_window->browser()->pictureButtonsVisible(); }, 5000));
}

TEST_F(MainWindowTest, OutsideKindsAndNewerKinds) {
    openFixture();
    // Compiled help goes to the desktop, under a name that stays in the run folder.
    select(Chm);
    // Selecting the help entry hands exactly one file to the desktop shell instead of showing it
    // in a view.
    ASSERT_EQ(m_desktop.shell.opened.size(), 1);
    const QFileInfo chm(m_desktop.shell.opened[0]);
    EXPECT_EQ(chm.suffix(), QStringLiteral("chm"));
    EXPECT_EQ(chm.absolutePath(), QString::fromStdString(pathToUtf8(m_window->workspace().run().dir)));
    // A kind written by a newer version: the notice, the page stays.
    const int before = m_window->currentEntry();
    // selectEntry is called directly, without the select helper's wait; the notice is expected to
    // be there as soon as the call returns.
    m_window->selectEntry(Newer);
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    EXPECT_TRUE(m_desktop.prompts.notices.last().startsWith(
        QStringLiteral("该文书是用更高版本的软件制作!请用大等于")));
    // The newer-version entry still becomes the current entry even though its page cannot be
    // shown.
    EXPECT_EQ(m_window->currentEntry(), Newer);
    Q_UNUSED(before);
}

TEST_F(MainWindowTest, OfficePagesAreConvertedWhenTheConverterExists) {
    // With the converter reported as installed, a Word page is sent for conversion instead of
    // showing the not-installed notice.
    m_desktop.office.installed = true;
    openFixture();
    select(Word);
    ASSERT_EQ(m_desktop.office.converted.size(), 1);
    // The page bytes are written to a scratch .doc file before being handed to the converter.
    EXPECT_TRUE(m_desktop.office.converted[0].endsWith(QStringLiteral("tmp1.doc")));
    // The fake converter fails: the failure is shown on the page.
    EXPECT_TRUE(m_window->browser()->noticeText().startsWith(QStringLiteral("文档转换失败")));
}

TEST_F(MainWindowTest, OnlyPowerPointFilesThatLookLikeOneAreConverted) {
    m_desktop.office.installed = true;
    openFixture();
    // The noise entry lacks the signature, so nothing is converted and the invalid-format notice
    // is shown instead.
    select(NoisePpt);
    EXPECT_TRUE(m_desktop.office.converted.isEmpty());
    EXPECT_EQ(m_window->browser()->noticeText(), QStringLiteral("该文档不是有效的PowerPoint格式文档!"));
    select(Ppt);
    // The entry with the signature is written out as a .ppt file and converted.
    ASSERT_EQ(m_desktop.office.converted.size(), 1);
    EXPECT_TRUE(m_desktop.office.converted[0].endsWith(QStringLiteral(".ppt")));
}

TEST_F(MainWindowTest, RefusedDocumentsKeepTheCurrentOne) {
    openFixture();
    select(Mht);
    // Every damaged copy starts from the bytes of the good fixture file.
    Bytes good = readFile(fspath(m_docPath));
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        QString notice;
    } cases[] = {
        {"marker", [](Bytes& b) { b[240] = 'X'; test::resealHeader(b); }, QStringLiteral("文件格式错误！")},
        {"edited", [](Bytes& b) { b[30] ^= 1; test::stampChecksum(b); }, QStringLiteral("文件已被非法改法！")},
        {"checksum", [](Bytes& b) { b[300] ^= 0x55; }, QStringLiteral("文件已被非法改法！")},
        {"short", [](Bytes& b) { b.resize(100); }, QStringLiteral("文件格式错误！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        const QString path = m_root.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tdk"));
        writeDocument(path, bad);
        // The count before the open lets the wait detect the one new notice even when earlier ones
        // have the same text.
        const int noticesBefore = static_cast<int>(m_desktop.prompts.notices.size());
        m_window->openFile(path);
        ASSERT_TRUE(waitUntil([&] { return m_desktop.prompts.notices.size() > noticesBefore; }, 5000));
        EXPECT_EQ(m_desktop.prompts.notices.last(), c.notice);
        // A refused open must leave the previous document, its selected entry and its catalogue as
        // they were.
        EXPECT_EQ(m_window->document()->path(), m_docPath);
        EXPECT_EQ(m_window->currentEntry(), Mht);
        EXPECT_EQ(m_window->catalogue()->entryCount(), Count);
    }
}

TEST_F(MainWindowTest, PagesOfAMovedFileStillShowAndAGoneScratchFileGivesCode22) {
    openFixture();
    // The document file is held open since loading: its pages still show.
    ASSERT_TRUE(QFile::rename(m_docPath, m_docPath + QStringLiteral(".gone")));
    m_window->selectEntry(Mht);
    // No completion signal is awaited here; the fixed pause gives a failing load time to post a
    // notice.
    test::settle(300);
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
    // A page stored in this run lies in the run directory's scratch file.
    m_window->controller().editEntry("页面", PlainText, [](DocumentSession& s) {
        const std::string rtf = "{\\rtf1 new\\par}";
        s.storePage(PlainText, 0, ByteView(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
    });
    // Deleting the scratch page file makes the next read of that entry fail with the deleted-data
    // notice.
    fs::remove(m_window->document()->session().scratch().page);
    m_window->selectEntry(PlainText);
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.prompts.notices.isEmpty(); }, 3000));
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("数据文件已被删除！"));
}

TEST_F(MainWindowTest, OpenPasswordPanel) {
    test::DocumentSpec spec = fixtureSpec();
    spec.openPassword = "abc";
    const std::string description = test::richEditRtf(utf8ToGbk("作者：张三"));
    // The description is stored as rich text in GBK, as the document format keeps it.
    spec.description = Bytes(description.begin(), description.end());
    const QString path = m_root.filePath(QStringLiteral("locked.tdk"));
    writeDocument(path, test::buildDocument(spec));
    m_window->openFile(path);
    // Uses waitUntil's default 10 s limit.
    ASSERT_TRUE(waitUntil([&] { return m_window->currentPageWidget() == m_window->passwordPanel(); }));
    // Widgets are found by object name; a renamed widget makes findChild return null and the test
    // crash on the next line.
    auto* caption = m_window->passwordPanel()->findChild<QLabel*>(QStringLiteral("Label3"));
    EXPECT_EQ(caption->text(), QStringLiteral("打开测试文书"));
    // The author's description is shown to whoever is asked; nothing else
    // can be started meanwhile.
    auto* shown = m_window->passwordPanel()->findChild<QTextEdit*>(QStringLiteral("RichEdit3"));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->toPlainText().trimmed(), QStringLiteral("作者：张三"));
    EXPECT_FALSE(m_window->menuBar()->isEnabled());
    auto* edit = m_window->passwordPanel()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));

    // A wrong password says so in words and asks again.
    edit->setText(QStringLiteral("wrong"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_desktop.prompts.notices.isEmpty(); }, 5000));
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("密码错误，请重新输入!"));
    // While the password is wrong no document is loaded; the panel stays until the right one is
    // typed.
    EXPECT_EQ(m_window->document(), nullptr);
    EXPECT_EQ(m_window->currentPageWidget(), m_window->passwordPanel());

    edit->setText(QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_window->document() != nullptr; }));
    EXPECT_EQ(m_window->catalogue()->entryCount(), Count);
    EXPECT_TRUE(m_window->menuBar()->isEnabled());
    // After the right password the catalogue is loaded, the menu bar works again and the panel is
    // replaced by a page.
    EXPECT_NE(m_window->currentPageWidget(), m_window->passwordPanel());
}

TEST_F(MainWindowTest, ModifyPasswordEndsReadOnlyMode) {
    test::DocumentSpec spec = fixtureSpec();
    spec.modifyPassword = "xyz";
    const QString path = m_root.filePath(QStringLiteral("guarded.tdk"));
    writeDocument(path, test::buildDocument(spec));
    ASSERT_TRUE(test::openAndWait(*m_window, path));
    QAction* save = m_window->actions().action(act::Save);
    QAction* enter = m_window->actions().action(act::EnterModifyPassword);
    // A document with a modify password opens read-only, with Save hidden.
    EXPECT_TRUE(m_window->richEdit()->isReadOnly());
    EXPECT_FALSE(save->isVisible());

    auto* edit = m_window->passwordPanel()->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
    struct Case {
        QString typed;
        bool accepted;
    } cases[] = {{QStringLiteral("nope"), false}, {QStringLiteral("xyz"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        enter->trigger();
        ASSERT_EQ(m_window->currentPageWidget(), m_window->passwordPanel());
        edit->setText(c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // Accepted: back on the page it covered; wrong: asked again.
        EXPECT_EQ(m_window->currentPageWidget(),
                  c.accepted ? static_cast<QWidget*>(m_window->richEdit()) : m_window->passwordPanel());
        if (!c.accepted) EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("密码错误，请重新输入!"));
        // Acceptance leaves message code 4 pending and a wrong password leaves code 0; the pending
        // message appears later as the notice checked at the end.
        EXPECT_EQ(m_window->messages().pendingCode(), c.accepted ? 4 : 0);
        EXPECT_EQ(m_window->richEdit()->isReadOnly(), !c.accepted);
        EXPECT_EQ(save->isVisible(), c.accepted);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return !m_desktop.prompts.notices.isEmpty() && !m_window->messages().isPending(); }, 3000));
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("现在可以修改文书了!"));
}

TEST_F(MainWindowTest, HistoryAndSelectionByName) {
    openFixture();
    select(Mht);
    select(PlainText);
    QAction* back = m_window->actions().action(act::Back);
    QAction* forward = m_window->actions().action(act::Forward);
    // History holds Text, Mht and PlainText; two steps back reach Text and a third step stays
    // there, as history has no earlier entry.
    back->trigger();
    EXPECT_EQ(m_window->currentEntry(), Mht);
    back->trigger();
    EXPECT_EQ(m_window->currentEntry(), Text);
    back->trigger();
    EXPECT_EQ(m_window->currentEntry(), Text);
    forward->trigger();
    EXPECT_EQ(m_window->currentEntry(), Mht);
    // Selecting by name is tried only after the browser's click block has surely ended, or the
    // selection could be ignored.
    QTest::qWait(3100);  // the click block of the browser page ends at the latest now
    m_window->selectEntryByName(QStringLiteral("空白页"));
    EXPECT_EQ(m_window->currentEntry(), Blank);
}

// Every entry's name and page as the core reads them from a file.
std::vector<std::pair<std::string, Bytes>> pagesOf(const fs::path& file) {
    // Reads the file through the core reader, apart from the window, so a check sees what was
    // actually written to disk.
    const Document doc = openDocument(file);
    const ItemReader reader(doc);
    std::vector<std::pair<std::string, Bytes>> out;
    for (size_t i = 0; i < doc.entryCount(); ++i) out.emplace_back(doc.entryName(i), reader.readPage(i));
    return out;
}

TEST_F(MainWindowTest, SaveSaveAsAndReopen) {
    openFixture();
    const auto original = pagesOf(fspath(m_docPath));
    const Bytes before = readFile(fspath(m_docPath));

    // Unchanged: "保存(&S)" writes nothing.
    EXPECT_TRUE(m_window->save());
    // With no change the file's bytes must stay the same.
    EXPECT_EQ(readFile(fspath(m_docPath)), before);

    // A renamed entry, saved in place with the backup setting on.
    m_window->settings().setBackupOnSave(true);
    m_window->controller().renameEntry(Blank, utf8ToGbk("改名的空白页"));
    ASSERT_TRUE(m_window->save()) << m_desktop.prompts.notices.join('|').toStdString();
    EXPECT_EQ(m_window->document()->session().changeState(), ChangeState::NamedUnchanged);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Tavlo文书-") + m_docPath);
    // The backup name drops the last four characters (".tdk") and adds "#.bak": ".../样本.tdk"
    // becomes ".../样本#.bak".
    const QString backup = m_docPath.left(m_docPath.size() - 4) + QStringLiteral("#.bak");
    // With the backup setting on, the backup holds the file exactly as it was before this save.
    EXPECT_EQ(readFile(fspath(backup)), before);
    EXPECT_EQ(verifyDocumentChecksum(fspath(m_docPath), 0), ChecksumResult::Valid);
    // The saved file must hold the original pages with only the blank page's name changed.
    auto expected = original;
    expected[Blank].first = utf8ToGbk("改名的空白页");
    EXPECT_EQ(pagesOf(fspath(m_docPath)), expected);

    // Pages still show after the save (their items now lie in the scratch files).
    select(Picture);
    EXPECT_TRUE(QFileInfo::exists(m_window->browser()->currentFile()));
    select(PlainText);
    EXPECT_EQ(m_window->richEdit()->toPlainText(), QStringLiteral("纯文本页面"));

    // Save as: the dialog's name without extension gets ".tdk"; the window follows the new file.
    const QString copy = m_root.filePath(QStringLiteral("副本"));
    // The fake dialog returns this name without an extension, and Save As is expected to add
    // ".tdk".
    m_desktop.prompts.fileNames = {copy};
    ASSERT_TRUE(m_window->saveAs());
    EXPECT_EQ(m_window->document()->path(), copy + QStringLiteral(".tdk"));
    EXPECT_EQ(pagesOf(fspath(copy + QStringLiteral(".tdk"))), expected);
    // The command-line tool, when built beside the tests, accepts the file too.
    const QString tdk = QCoreApplication::applicationDirPath() + QStringLiteral("/tdk");
    // The tool check runs only if the executable sits beside the test binary; otherwise it is
    // skipped.
    if (QFileInfo::exists(tdk)) {
        QProcess check;
        check.start(tdk, {QStringLiteral("check"), copy + QStringLiteral(".tdk")});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                       << check.readAllStandardError().toStdString();
    }

    // The saved file opens in the window like any other.
    m_window->openFile(m_docPath);
    // The window still has a document while the new one loads, so the wait checks both its path
    // and that loading has ended.
    ASSERT_TRUE(waitUntil([&] { return m_window->document()->path() == m_docPath && !m_window->isLoading(); }));
    EXPECT_EQ(m_window->catalogue()->name(Blank), QStringLiteral("改名的空白页"));
}

TEST_F(MainWindowTest, ReadOnlyTargetLeadsToSaveAs) {
    openFixture();
    // An options edit that changes nothing still marks the document as changed, so save has
    // something to write.
    m_window->controller().changeDocumentOptions([](Document&) {});
    const Bytes before = readFile(fspath(m_docPath));
    // Removing every write bit makes the file read-only, which is meant to send save to the
    // read-only notice and a Save As.
    fs::permissions(fspath(m_docPath), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const QString other = m_root.filePath(QStringLiteral("另一个.tdk"));
    m_desktop.prompts.fileNames = {other};
    // save succeeds through the Save As dialog, which the fake answers with the other path; the
    // original file stays untouched.
    EXPECT_TRUE(m_window->save());
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    EXPECT_EQ(m_desktop.prompts.notices.first(), QStringLiteral("该文件的属性是只读或不可写！请另存一文件!"));
    EXPECT_EQ(readFile(fspath(m_docPath)), before);
    EXPECT_EQ(m_window->document()->path(), other);
    EXPECT_EQ(verifyDocumentChecksum(fspath(other), 0), ChecksumResult::Valid);
}

TEST_F(MainWindowTest, FailedSaveIsReportedAndSaveRefusesUntilSaveAs) {
    openFixture();
    // The writer fails half-way, as on a full disk.
    m_window->controller().setSaveFaultHook([](int step) {
        if (step == 27) throw IoError("disk full");
    });
    const Bytes before = readFile(fspath(m_docPath));
    m_window->controller().changeDocumentOptions([](Document&) {});
    EXPECT_FALSE(m_window->save());
    ASSERT_FALSE(m_desktop.prompts.notices.isEmpty());
    // The notice carries the failing step, A27, and mentions the log instead of the exception
    // text.
    EXPECT_TRUE(
        m_desktop.prompts.notices.last().startsWith(QStringLiteral("异常A27，请与软件作者联系!E-mail:")));
    // The technical detail is in the error log, not in the notice.
    EXPECT_FALSE(m_desktop.prompts.notices.last().contains(QStringLiteral("disk full")));
    EXPECT_TRUE(m_desktop.prompts.notices.last().contains(QStringLiteral("详细情况已记入")));
    // The failed save leaves the document marked changed and the file on disk as it was.
    EXPECT_TRUE(m_window->document()->session().isChanged());
    EXPECT_EQ(readFile(fspath(m_docPath)), before);
    // After a failed save, plain Save is refused until the document is saved under another name.
    EXPECT_FALSE(m_window->save());
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("数据出错不能进保存，请用另存为一文件!"));
    // With the document still changed, closing asks; the fake has no queued answers and returns
    // No, so the changes are dropped.
    m_window->close();
    m_window.reset();
}

TEST_F(MainWindowTest, CloseAsksAndYesSaves) {
    openFixture();
    m_window->controller().renameEntry(Text, utf8ToGbk("新名字"));
    // Cancel keeps the window; Yes saves and closes.
    m_desktop.prompts.answers = {QMessageBox::Cancel};
    // Cancel aborts the close: close returns false and the window stays visible.
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(m_desktop.prompts.questions.last(), QStringLiteral("文件\"样本.tdk\"已修改，是否保存?"));
    EXPECT_TRUE(m_window->isVisible());
    m_desktop.prompts.answers = {QMessageBox::Yes};
    const fs::path runDir = m_window->workspace().run().dir;
    EXPECT_TRUE(m_window->close());
    // Yes saves before closing, so the new name is read back from the file.
    EXPECT_EQ(pagesOf(fspath(m_docPath))[Text].first, utf8ToGbk("新名字"));
    // The run directory goes with the program.
    EXPECT_FALSE(fs::exists(runDir));
}

TEST_F(MainWindowTest, LeavingAChangedDocument) {
    openFixture();
    m_window->controller().changeDocumentOptions([](Document&) {});
    // Open asks; Cancel leaves the current document as it was.
    m_desktop.prompts.answers = {QMessageBox::Cancel};
    m_window->openFile(m_docPath);
    // The question on open has no file name in it, unlike the one asked by New below.
    EXPECT_EQ(m_desktop.prompts.questions.last(), QStringLiteral("文件已修改，是否保存?"));
    // Cancel must stop the open before loading starts, keeping the changed document.
    EXPECT_FALSE(m_window->isLoading());
    EXPECT_TRUE(m_window->document()->session().isChanged());
    // New asks with the path; No drops the changes.
    m_desktop.prompts.answers = {QMessageBox::No};
    m_window->newDocument();
    EXPECT_EQ(m_desktop.prompts.questions.last(),
              QStringLiteral("文件“") + m_docPath + QStringLiteral("”已修改，是否保存?"));
    // No discards the changes and leaves the window with no document and an untitled title.
    EXPECT_EQ(m_window->document(), nullptr);
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Tavlo文书-无标题"));
}

TEST_F(MainWindowTest, RecentFilesMenu) {
    openFixture();
    // The menu is looked up by its name in the actions registry; a missing submenu fails at the
    // next assert.
    QMenu* recent = m_window->actions().submenu(QString::fromLatin1(menu::Recent));
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    // Menu texts get a "&n " prefix, with n counting from 1 in list order.
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("&1 ") + m_docPath);
    EXPECT_TRUE(recent->menuAction()->isVisible());
    // A document that went away leaves the list with a notice.
    const QString gone = m_root.filePath(QStringLiteral("gone.tdk"));
    writeDocument(gone, test::buildDocument(fixtureSpec()));
    m_window->openFile(gone);
    ASSERT_TRUE(waitUntil([&] { return m_window->document()->path() == gone && !m_window->isLoading(); }));
    ASSERT_EQ(recent->actions().size(), 2);
    QFile::remove(gone);
    // The newest file is listed first, so item 0 is the file just deleted; triggering it gives the
    // notice and drops it from the list.
    recent->actions()[0]->trigger();
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("不存在文件 ") + gone);
    EXPECT_EQ(recent->actions().size(), 1);
    // Clearing asks first.
    m_desktop.prompts.answers = {QMessageBox::Yes};
    m_window->actions().action(act::ClearRecent)->trigger();
    EXPECT_EQ(m_desktop.prompts.questions.last(), QStringLiteral("是否清空打开文书的记录?"));
    // Clearing after the Yes answer empties the menu and hides its entry in the parent menu.
    EXPECT_TRUE(recent->actions().isEmpty());
    EXPECT_FALSE(recent->menuAction()->isVisible());
}

// "&" in a path is shown as itself and the chosen item opens that very path;
// two names differing only in case are two documents.
TEST_F(MainWindowTest, RecentMenuShowsAmpersandsAndKeepsLetterCase) {
    QMenu* recent = m_window->actions().submenu(QString::fromLatin1(menu::Recent));
    ASSERT_NE(recent, nullptr);
    const QString upper = m_root.filePath(QStringLiteral("DocA.tdk"));
    const QString lower = m_root.filePath(QStringLiteral("docA.tdk"));
    const QString ampersand = m_root.filePath(QStringLiteral("R&D.tdk"));
    for (const QString& path : {upper, lower, ampersand}) {
        writeDocument(path, test::buildDocument(fixtureSpec()));
        ASSERT_TRUE(test::openAndWait(*m_window, path)) << path.toStdString();
    }
    QDir().mkpath(m_root.filePath(QStringLiteral("folder.tdk")));
    // A folder named like a document is also put into the list; the menu is expected to leave it
    // out, showing only the three files.
    m_window->recentFiles().put(m_root.filePath(QStringLiteral("folder.tdk")).toStdString(), true);

    // Newest first: the ampersand file opened last is item 0, then lower, then upper; upper and
    // lower stay separate though they differ only in case.
    ASSERT_EQ(recent->actions().size(), 3);
    QString escaped = ampersand;
    // Doubling every "&" makes the menu show it as a character rather than as a mnemonic marker.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("&1 ") + escaped);
    EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("&2 ") + lower);
    EXPECT_EQ(recent->actions()[2]->text(), QStringLiteral("&3 ") + upper);
    // What the menu draws: the "&" shown once.
    EXPECT_EQ(QAction(recent->actions()[0]->text()).iconText(), QStringLiteral("1 ") + ampersand);

    recent->actions()[2]->trigger();
    // Opening upper puts it first, so the list becomes upper, ampersand, lower and item 1 is now
    // the ampersand file.
    ASSERT_TRUE(waitUntil([&] { return m_window->document()->path() == upper && !m_window->isLoading(); }));
    recent->actions()[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return m_window->document()->path() == ampersand && !m_window->isLoading(); }));
    // Both opens must succeed silently, which shows each item opened exactly the path it names.
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

}  // namespace
}  // namespace tavlo
