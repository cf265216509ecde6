// Batch import from the real window's menus: a folder of mixed files with
// files that cannot be imported, the import position setting, cancelling in
// the middle, and the name blocks of pages stored in the same millisecond.

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

#include "batch_import_command.h"
#include "folder_files.h"
#include "import_job.h"
#include "richtext/rtf_reader.h"
#include "transfer_fixture.h"

namespace tavlo::test {
namespace {

// Text is stored GBK-encoded, the encoding pageText uses to decode plain pages, and missing
// folders are made first.
void writeText(const fs::path& file, const std::string& utf8) {
    fs::create_directories(file.parent_path());
    writeFile(file, bytesOf(utf8ToGbk(utf8)));
}

// A page's text (UTF-8), whether it is stored as RTF or as plain GBK text.
std::string pageText(const Bytes& page) {
    const std::string bytes(page.begin(), page.end());
    // A page counts as RTF only when it starts with "{\rtf"; anything else is read as GBK text.
    if (bytes.starts_with("{\\rtf")) return parseRtf(bytes).plainText();
    return gbkToUtf8(bytes);
}

// The base fixture's document holds 第一章, -第一节 and 第二章, where each dash marks one level of depth.
class BatchImportTest : public TransferWindowTest {};

TEST_F(BatchImportTest, FolderFromTheMenuImportsWhatItCanAndReportsTheRest) {
    const fs::path folder = m_dir / "导入";
    writeText(folder / "a.txt", "\r\n  标题行\r\n正文内容在这里\r\n");
    writeFile(folder / "b.rtf", bytesOf(richEditRtf(utf8ToGbk("RTF的文字"))));
    writeFile(folder / "c.jpg", bytesOf("\xff\xd8\xff\xe0 not really a picture"));
    writeText(folder / "d.xyz", "unknown kind");
    // Nine entries are made: four import (a, b, c, sub/f), three are reported (d, e, g), and the
    // hidden file is passed over without a word.
    fs::create_symlink(folder / "gone.txt", folder / "e.txt");  // unreadable: its target is missing
    writeText(folder / ".hidden.txt", "the desktop's own file");
    writeText(folder / "sub" / "f.txt", "子文件夹里的文件\r\n");
    {
        // Larger than any page can be: skipped before it is read.
        writeFile(folder / "g.pdf", bytesOf("%PDF"));
        // Sizing the file to one byte over the limit is enough for it to be turned down, without
        // any content being written.
        fs::resize_file(folder / "g.pdf", kLargestImportedFile + 1);
    }
    m_window->settings().setImportPosition(ImportPosition::Sibling);
    // With this setting a.txt's entry is named after its first line that holds text, with leading
    // spaces dropped, so "\r\n  标题行\r\n…" becomes 标题行.
    m_window->settings().setTextImportFirstLineTitle(true);
    // A sibling import after 第一章 lands after its last sibling, 第二章, at the top level.
    m_window->selectEntry(0);
    // The fake folder prompt answers the next folder dialog with this path.
    m_prompts.folders.push_back(qpath(folder));

    trigger(act::FileImportFolder);

    // In name order, a sub-folder's files where its name sorts; the new
    // entries follow the last sibling of the selected entry.
    EXPECT_EQ(names(), (std::vector<std::string>{"第一章", "-第一节", "第二章", "标题行", "b.rtf", "c.jpg",
                                                 "子文件夹里的文件"}));
    ASSERT_EQ(m_prompts.notices.size(), 1) << m_prompts.notices.join("|").toStdString();
    const QString report = m_prompts.notices.front();
    EXPECT_TRUE(report.startsWith(QStringLiteral("已导入4个文件。\n以下3个文件没有导入：")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("d.xyz：不支持的文件类型"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("e.txt：文件不存在或不能读取"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("g.pdf：文件太大(超过2GB)"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("hidden")));

    // The pages hold the files, and the last one is current.
    const DocumentController& d = m_window->controller();
    // Pages 3 to 6 are the four imports in order; the body of a.txt stays on its page after the
    // title line is taken out.
    EXPECT_NE(pageText(d.session().readPage(3)).find("正文内容在这里"), std::string::npos)
        << pageText(d.session().readPage(3));
    EXPECT_NE(pageText(d.session().readPage(4)).find("RTF的文字"), std::string::npos);
    const Bytes picture = d.session().readPage(5);
    EXPECT_NE(std::string(picture.begin(), picture.end()).find("not really a picture"), std::string::npos);
    // Entry 6 is the last one imported.
    EXPECT_EQ(m_window->currentEntry(), 6);
    EXPECT_TRUE(d.isChanged());

    // One undoable step.
    trigger(act::MlUndo);
    // A single undo removes all four pages.
    EXPECT_EQ(names(), (std::vector<std::string>{"第一章", "-第一节", "第二章"}));
}

TEST_F(BatchImportTest, FilesGoWhereTheImportPositionSettingSays) {
    struct Case {
        ImportPosition position;
        std::vector<std::string> expected;
    } cases[] = {
        {ImportPosition::Sibling, {"第一章", "-第一节", "-x.txt", "-y.txt", "-z.txt", "第二章"}},
        {ImportPosition::Child, {"第一章", "-第一节", "--x.txt", "--y.txt", "--z.txt", "第二章"}},
        // Each before the one inserted before it: the list comes out reversed.
        {ImportPosition::Before, {"第一章", "-z.txt", "-y.txt", "-x.txt", "-第一节", "第二章"}},
    };
    QStringList files;
    for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
        writeText(m_dir / name, std::string("文字 ") + name);
        files << qpath(m_dir / name);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.position));
        m_window->settings().setImportPosition(c.position);
        m_window->settings().setTextImportFirstLineTitle(false);
        // Entry 1 is 第一节, so Sibling puts the files after it at its depth, Child puts them one
        // level deeper, and Before puts each one in front of the previous.
        m_window->selectEntry(1);
        m_prompts.fileLists.push_back(files);
        trigger(act::FileBatchImport);
        EXPECT_EQ(names(), c.expected);
        EXPECT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join("|").toStdString();
        // Undoing after each case gives every case the same three-entry tree to start from.
        trigger(act::MlUndo);
        ASSERT_EQ(names().size(), 3u);
    }
    // The dialog offers the program's filter list, web pages first.
    ASSERT_FALSE(m_prompts.filters.isEmpty());
    EXPECT_TRUE(m_prompts.filters.front().startsWith(QStringLiteral("网页文件(*.htm;*.html)|*.htm;*html|")));
    EXPECT_TRUE(m_prompts.filters.front().endsWith(QStringLiteral("|可执行文件(*.EXE)|*.exe")));
}

TEST_F(BatchImportTest, CancelKeepsTheFilesImportedSoFarAsOneStep) {
    std::vector<fs::path> files;
    QStringList chosen;
    for (int i = 0; i < 5; ++i) {
        files.push_back(m_dir / ("文件" + std::to_string(i) + ".txt"));
        writeText(files.back(), "第" + std::to_string(i) + "个");
        chosen << qpath(files.back());
    }
    m_window->settings().setImportPosition(ImportPosition::Sibling);
    m_window->selectEntry(2);
    bool windowDisabled = false;
    // Before the third file: the user presses the progress box's cancel button.
    m_transfer.import->setBeforeFileHook([&](size_t index) {
        if (index != 2) return;
        // A blocking queued call runs the lambda on the window's thread and waits for it, which
        // works only because the hook runs on another thread.
        QMetaObject::invokeMethod(
            m_window.get(),
            [&] {
                windowDisabled = !m_window->isEnabled();
                // The progress box is found by its object name, and its cancel by being its push
                // button.
                auto* box = m_window->findChild<QProgressDialog*>(QStringLiteral("workProgress"));
                ASSERT_NE(box, nullptr);
                QPushButton* cancel = box->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                cancel->click();
            },
            Qt::BlockingQueuedConnection);
    });
    m_prompts.fileLists.push_back(chosen);
    trigger(act::FileBatchImport);

    // The window takes no input during the import and is enabled again once it ends.
    EXPECT_TRUE(windowDisabled);
    EXPECT_TRUE(m_window->isEnabled());
    EXPECT_EQ(names(), (std::vector<std::string>{"第一章", "-第一节", "第二章", "文件0.txt", "文件1.txt"}));
    ASSERT_EQ(m_prompts.notices.size(), 1);
    EXPECT_EQ(m_prompts.notices.front(), QStringLiteral("导入已取消，已导入2个文件。"));

    trigger(act::MlUndo);
    EXPECT_EQ(names().size(), 3u);
    // Redo brings both cancelled-run pages back as one step.
    trigger(act::MlRedo);
    EXPECT_EQ(names().size(), 5u);
}

TEST_F(BatchImportTest, TheTreeOffersTheImportInItsMenuAndToolbar) {
    QAction* import = m_window->actions().action(act::FileBatchImport);
    // The toolbar button's object name is "tool_" followed by the command's caption.
    auto* button = m_window->findChild<QToolButton*>(QStringLiteral("tool_批量导入文档"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("批量导入文档"));
    EXPECT_EQ(import->text(), QStringLiteral("批量导入文档(&P)"));
    writeText(m_dir / "按钮.txt", "按钮导入");
    m_prompts.fileLists.push_back({qpath(m_dir / "按钮.txt")});
    // The button runs the same import as the menu command, using the queued file list.
    button->click();
    EXPECT_EQ(names().back(), "按钮.txt");

    // The tree's popup menu is found by its object name.
    auto* menu = m_window->tree()->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    for (const char* caption : {"批量导入文档(&P)", "导出目录(&L)", "目录另存为文书"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
}

TEST(FolderFiles, NameOrderWithSubFoldersInPlace) {
    QTemporaryDir root;
    const fs::path dir = pathFromUtf8(root.path().toStdString());
    for (const char* f : {"b.txt", "a/z.txt", "a/y/x.txt", "c.txt", ".h/hidden.txt", "0.txt"}) {
        fs::create_directories((dir / f).parent_path());
        writeFile(dir / f, bytesOf("x"));
    }
    std::vector<std::string> got;
    for (const fs::path& p : filesUnder(dir)) got.push_back(pathToUtf8(fs::relative(p, dir)));
    // Names sort as a whole, so folder a's files come before b.txt, a/y/x.txt comes before
    // a/z.txt, and the dot-named folder .h is left out with its contents.
    EXPECT_EQ(got, (std::vector<std::string>{"0.txt", "a/y/x.txt", "a/z.txt", "b.txt", "c.txt"}));
}

TEST(NameBlocks, EachPageOfAnImportGetsALaterName) {
    struct Case {
        const char* now;
        const char* last;
        const char* expected;
    } cases[] = {
        {"101010123240101", "", "101010123240101"},
        {"101010124240101", "101010123240101", "101010124240101"},  // later: taken as it is
        {"101010123240101", "101010123240101", "101010124240101"},  // same millisecond: one on
        {"101010100240101", "101010123240101", "101010124240101"},  // clock went back
        {"101010999240101", "101010999240101", "101010999240101"},  // no millisecond left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        // When now is not later than last, the three digits after the first six characters of last
        // go up by one, so 123 becomes 124; when last already has 999 there, the result stays at
        // 999.
        EXPECT_EQ(nextNameBlock(c.now, c.last), c.expected);
    }
}

}  // namespace
}  // namespace tavlo::test
