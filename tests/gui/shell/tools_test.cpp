// The tools menu in the real window: statistics, the browser's traces, the
// web search, the temporary folder, saving a program page's file, making the
// program the desktop's default, and TIFF picture pages.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <cstdlib>

#include "common/child_process.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "qt_text.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "tools/desktop_association.h"
#include "tools_commands.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Builds a Bytes from the QByteArray's iterator range, for the document builder and for comparing
// with what readFile returns.
Bytes toBytes(const QByteArray& b) {
    return Bytes(b.begin(), b.end());
}

// The positions of the entries in the order SetUp adds them: Text is 0 and Web is 4.
enum Entry : int { Text, Plain, Program, Tiff, Web };

// The 40 by 30 red picture is encoded as TIFF in memory. Its width of 40 is what
// ATiffPicturePageShowsInTheBrowser waits for as the image's naturalWidth.
QByteArray tiffPicture() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    return bytes;
}

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        // Returns a reference to the entry just pushed, so one more field can be set on it in the
        // same statement. The reference is used at once, before the next push_back can move the
        // vector.
        auto add = [&](const char* name, uint8_t kind, const Bytes& page) -> test::EntrySpec& {
            test::EntrySpec e;
            e.name = name;
            e.pageKind = kind;
            e.page = page;
            spec.entries.push_back(e);
            return spec.entries.back();
        };
        add("文本", 0, toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("中文ab")))));
        add("纯文本", 0, toBytes(QByteArray::fromStdString(utf8ToGbk("三个字\r\nx")))).plainText = true;
        add("程序", 6, toBytes(QByteArray("MZ program bytes"))).nameBlock = "123456789012345";
        add("图", 15, toBytes(tiffPicture()));
        // The web page is one packed record, index.htm, holding the four bytes of "<p>w".
        add("网页", 10, test::packRecords({{false, "index.htm", Bytes{'<', 'p', '>', 'w'}}}));
        const QString path = m_root.filePath(QStringLiteral("工具.tdk"));
        writeFile(fspath(path), test::buildDocument(spec));
        // The window's home is under the temporary folder, so its settings and workspace go away
        // with m_root.
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, path));
    }
    void TearDown() override {
        m_window->close();
        m_window.reset();
    }
    void select(int entry) {
        m_window->selectEntry(entry);
        // Waits at most 5 s for loading to end and clicks to be allowed, then 50 ms more. The
        // waitUntil result is ignored, so a timeout lets the test go on.
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(50);
    }
    QAction* action(ActionId id) { return m_window->actions().action(id); }

    QTemporaryDir m_root;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
};

// In the notice, 4 and 1 are the selected Text page's characters and lines. The total of 5 entries
// counts every entry, and 9 is 4 + 5, so only the two text pages add characters.
TEST_F(ToolsTest, StatisticsCountTheTextPages) {
    select(Text);
    action(act::ToolsStatistics)->trigger();
    ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
    // 中文ab is 4, 三个字 + CR LF + x is 5.
    EXPECT_EQ(m_desktop.prompts.notices[0],
              QStringLiteral("当前文档字数大约：4\n当前文档行数：1\n文书总目录数：5\n文书总字数：9"));
}

TEST_F(ToolsTest, WebSearchAndTheTemporaryFolderGoToTheDesktop) {
    action(act::ToolsWebSearch)->trigger();
    action(act::ToolsTempFolder)->trigger();
    // The web search address is opened first and the temporary folder second. Only the folder adds
    // a notice.
    EXPECT_EQ(m_desktop.shell.opened,
              (QStringList{ToolsCommands::webSearchAddress(),
                           QString::fromStdString(pathToUtf8(m_window->workspace().root()))}));
    ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
    EXPECT_TRUE(m_desktop.prompts.notices[0].startsWith(QStringLiteral("如果要删除临时文件夹的文件")));
    // With the opener failing, the web search shows a notice instead of opening the address.
    m_desktop.shell.openerSucceeds = false;
    action(act::ToolsWebSearch)->trigger();
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("不能打开网页浏览器!"));
}

// Showing Web and then Tiff leaves the browser with more than one history item. The answer No
// keeps them, Yes clears the history to at most one, and each trigger asks exactly one question.
TEST_F(ToolsTest, ClearingTracesAsksFirstAndEmptiesTheHistory) {
    select(Web);
    select(Tiff);
    QWebEngineHistory* history = m_window->browser()->view()->history();
    ASSERT_GT(history->count(), 1);
    m_desktop.prompts.answers = {QMessageBox::No};
    action(act::ToolsClearTraces)->trigger();
    EXPECT_GT(history->count(), 1);
    m_desktop.prompts.answers = {QMessageBox::Yes};
    action(act::ToolsClearTraces)->trigger();
    EXPECT_EQ(m_desktop.prompts.questions.size(), 2);
    EXPECT_LE(history->count(), 1);
}

TEST_F(ToolsTest, AProgramPagesFileIsSavedAsItIsStored) {
    select(Text);
    EXPECT_FALSE(action(act::ToolsSavePageFile)->isEnabled());
    select(Program);
    ASSERT_TRUE(action(act::ToolsSavePageFile)->isEnabled());
    const QString target = m_root.filePath(QStringLiteral("取出的程序"));
    // The fake save prompt gives a name without an extension, and the file is written with ".exe"
    // added, holding the stored bytes unchanged.
    m_desktop.prompts.fileNames = {target};
    action(act::ToolsSavePageFile)->trigger();
    EXPECT_EQ(readFile(fspath(target + QStringLiteral(".exe"))), toBytes(QByteArray("MZ program bytes")));
}

TEST_F(ToolsTest, ATiffPicturePageShowsInTheBrowser) {
    select(Tiff);
    QWebEnginePage* page = m_window->browser()->view()->page();
    // The script returns an empty string until an image exists, and polling goes on for up to 8 s.
    ASSERT_TRUE(waitUntil([&] {
        return test::runScript(page, QStringLiteral("document.images.length ? String(document.images[0].naturalWidth) : ''")) ==
               QStringLiteral("40");
    }, 8000));
}

TEST_F(ToolsTest, TheProgramBecomesTheDesktopsDefaultForDocuments) {
    // Skipped when the desktop tools are missing. Otherwise the XDG folders point into the
    // temporary folder, so the user's real settings are not changed.
    if (findProgram("xdg-mime").empty() || findProgram("update-mime-database").empty())
        GTEST_SKIP() << "xdg-utils or shared-mime-info is not installed";
    const QString data = m_root.filePath(QStringLiteral("home/xdg-data"));
    const QString config = m_root.filePath(QStringLiteral("home/xdg-config"));
    // Only the config folder is made here. The data folder is passed to ToolsCommands.
    QDir().mkpath(config);
    qputenv("XDG_DATA_HOME", data.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    const fs::path program = fspath(m_root.filePath(QStringLiteral("bin/tavlo")));
    // The ToolsCommands is built directly, with a program path under the temporary folder that is
    // never created.
    ToolsCommands tools(*m_window, m_desktop.prompts, m_desktop.shell, program, fspath(data));
    EXPECT_TRUE(tools.makeDefaultProgram());
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("设置成功！"));
    EXPECT_TRUE(documentAssociationIsDefault());
    // These run even when the EXPECTs fail, since EXPECT does not return early.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tavlo
