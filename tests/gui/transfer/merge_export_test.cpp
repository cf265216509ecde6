// Merge import and the exports from the real window's menus: a second
// document merged and taken back in one step, the merge refusals, and the
// text, catalogue, sub-tree and EPUB exports read back.

#include <QAction>
#include <QMetaObject>
#include <QThread>

#include "export_commands.h"
#include "merge_command.h"
#include "richtext/rtf_reader.h"
#include "store/document_session.h"
#include "support/epub_book.h"
#include "transfer_fixture.h"

namespace tavlo::test {
namespace {

std::string fileText(const fs::path& file) {
    const Bytes b = readFile(file);
    // Exported text files are GBK, so they are turned into UTF-8 before comparing.
    return gbkToUtf8(std::string(b.begin(), b.end()));
}

// Entry names of a document file, read back by the core.
std::vector<std::string> documentNames(const fs::path& file, const fs::path& scratchDir) {
    // The file is opened with scratch files of its own, so reading it back never touches the
    // window's session.
    fs::create_directories(scratchDir);
    const ScratchFiles scratch{scratchDir / "p.tmp", scratchDir / "l.tmp", scratchDir / "m.tmp",
                               scratchDir / "f.tmp"};
    DocumentSession session = DocumentSession::open(file, scratch);
    std::vector<std::string> out;
    for (size_t i = 0; i < session.entryCount(); ++i) {
        const Bytes page = session.readPage(i);
        // Each entry comes out as one dash per depth level, then the name, "=" and the page text,
        // for example "-第一节=第一节的正文".
        out.push_back(std::string(session.catalogue().tree().depth(i), '-') +
                      gbkToUtf8(session.catalogue().tree().name(i)) + "=" +
                      parseRtf(std::string(page.begin(), page.end())).plainText());
        // RTF plain text ends in a line break; dropping trailing CR and LF keeps the expected
        // strings short.
        while (!out.back().empty() && (out.back().back() == '\n' || out.back().back() == '\r'))
            out.back().pop_back();
    }
    return out;
}

class MergeExportTest : public TransferWindowTest {};

TEST_F(MergeExportTest, ASecondDocumentIsMergedAtTheEndAndUndoneInOneStep) {
    DocumentSpec other;
    // The third argument puts 附表 one level below 附录.
    other.entries = {richEntry("附录", "附录正文"), richEntry("附表", "附表正文", 1)};
    const fs::path otherPath = m_dir / "另一个.tdk";
    writeFile(otherPath, buildDocument(other));
    // Although entry 1 is selected, the merged entries go at the end and the current entry becomes
    // 0.
    m_window->selectEntry(1);
    m_prompts.fileNames.push_back(qpath(otherPath));
    // The file is read off the GUI thread, the window taking no input meanwhile.
    bool offGuiThread = false;
    bool windowDisabled = false;
    // The hook runs before the file is read; it records its thread and then asks the window's
    // thread, with a blocking call, whether the window is disabled.
    m_transfer.merge->setBeforeReadHook([&] {
        offGuiThread = QThread::currentThread() != m_window->thread();
        QMetaObject::invokeMethod(
            m_window.get(), [&] { windowDisabled = !m_window->isEnabled(); }, Qt::BlockingQueuedConnection);
    });

    trigger(act::FileMerge);
    EXPECT_TRUE(offGuiThread);
    EXPECT_TRUE(windowDisabled);
    EXPECT_TRUE(m_window->isEnabled());

    EXPECT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join("|").toStdString();
    EXPECT_EQ(names(), (std::vector<std::string>{"第一章", "-第一节", "第二章", "附录", "-附表"}));
    EXPECT_EQ(m_window->currentEntry(), 0);
    const Bytes page = m_window->controller().session().readPage(4);
    // Page 4 is 附表, and its text begins with its body.
    EXPECT_EQ(parseRtf(std::string(page.begin(), page.end())).plainText().find("附表正文"), 0u);
    trigger(act::MlUndo);
    EXPECT_EQ(names(), (std::vector<std::string>{"第一章", "-第一节", "第二章"}));
}

TEST_F(MergeExportTest, RefusedMergesLeaveTheDocumentAsItWas) {
    struct Case {
        const char* what;
        std::function<void(DocumentSpec&)> change;
        const char* notice;
    } cases[] = {
        {"open password", [](DocumentSpec& s) { s.openPassword = "abc"; },
         "被添加的文件打开密码和修改密码必须为空!"},
        {"modify password", [](DocumentSpec& s) { s.modifyPassword = "abc"; },
         "被添加的文件打开密码和修改密码必须为空!"},
        {"browse mode", [](DocumentSpec& s) { s.openingMode = 3; }, "被添加的文件必须是普通打开模式"},
        {"not a document", [](DocumentSpec& s) { s.marker = "!!!somethingelse"; },
         "被添加文件的格式不对或被修改过!"},
    };
    // Each case changes one thing in an otherwise mergeable document and writes it to the same
    // path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentSpec other;
        other.entries = {richEntry("附录", "附录正文")};
        c.change(other);
        const fs::path otherPath = m_dir / "refused.tdk";
        writeFile(otherPath, buildDocument(other));
        m_prompts.notices.clear();
        m_prompts.fileNames.push_back(qpath(otherPath));
        trigger(act::FileMerge);
        EXPECT_EQ(m_prompts.notices, QStringList{QString::fromUtf8(c.notice)});
        EXPECT_EQ(names().size(), 3u);
        // Nothing was merged, so there is nothing to undo.
        EXPECT_FALSE(m_window->controller().canUndo());
    }
}

TEST_F(MergeExportTest, TextExportHoldsEveryTextPageUnderItsName) {
    const fs::path out = m_dir / "导出";  // the extension is added
    m_prompts.fileNames.push_back(qpath(out));
    trigger(act::FileExportText);
    ASSERT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join("|").toStdString();
    const std::string text = fileText(m_dir / "导出.txt");
    // Each page is written as its name, CRLF, then its body, in tree order; a sub-entry's name
    // carries no dash.
    const size_t first = text.find("第一章\r\n第一章的正文");
    const size_t second = text.find("第一节\r\n第一节的正文");
    const size_t third = text.find("第二章\r\n第二章的正文");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos) << text;
}

TEST_F(MergeExportTest, CatalogueExportIsTabIndentedText) {
    const fs::path out = m_dir / "目录.txt";
    m_prompts.fileNames.push_back(qpath(out));
    trigger(act::MlExportTree);
    // One tab is written per depth level, and every line, the last one too, ends with CRLF.
    EXPECT_EQ(fileText(out), "第一章\r\n\t第一节\r\n第二章\r\n");
}

TEST_F(MergeExportTest, SubTreeIsSavedAsADocumentOfItsOwn) {
    // Entry 0 is 第一章, so the saved branch holds it and 第一节 but not 第二章.
    m_window->selectEntry(0);
    const fs::path out = m_dir / "分支";
    m_prompts.fileNames.push_back(qpath(out));
    trigger(act::MlSaveSubtree);
    ASSERT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join("|").toStdString();
    EXPECT_EQ(documentNames(m_dir / "分支.tdk", m_dir / "read"),
              (std::vector<std::string>{"第一章=第一章的正文", "-第一节=第一节的正文"}));
    // The open document's own file is never the target.
    m_prompts.fileNames.push_back(qpath(m_docPath));
    m_prompts.answers.push_back(QMessageBox::Yes);
    trigger(act::MlSaveSubtree);
    EXPECT_EQ(m_prompts.notices, QStringList{QStringLiteral("不能导出到正在打开的文书文件!")});
    EXPECT_EQ(documentNames(m_docPath, m_dir / "read2").size(), 3u);
}

TEST_F(MergeExportTest, EpubBookHasTheCatalogueAsItsContents) {
    const fs::path out = m_dir / "书.epub";
    // The name is given without an extension, and ".epub" is added to it.
    m_prompts.fileNames.push_back(qpath(m_dir / "书"));
    trigger(act::FileExportEpub);
    ASSERT_TRUE(m_prompts.notices.isEmpty()) << m_prompts.notices.join("|").toStdString();
    const auto book = readBook(out);
    ASSERT_TRUE(book.has_value());
    const auto files = bookFiles(*book);
    // nav.xhtml lists the catalogue, so the entry order shows in it.
    ASSERT_TRUE(files.count("OEBPS/nav.xhtml"));
    const std::string& nav = files.at("OEBPS/nav.xhtml");
    const size_t chapter = nav.find("第一章");
    const size_t section = nav.find("第一节");
    EXPECT_NE(chapter, std::string::npos);
    EXPECT_LT(chapter, section);
    EXPECT_NE(nav.find("第二章"), std::string::npos);
    EXPECT_TRUE(m_window->isEnabled());
}

// The same three entries, opened with opening mode 2, for which the writing commands below are
// refused.
class ReadOnlyTransferTest : public TransferWindowTest {
protected:
    DocumentSpec spec() const override {
        DocumentSpec s = threeEntries();
        s.openingMode = 2;
        return s;
    }
};

TEST_F(ReadOnlyTransferTest, WritingCommandsSayTheDocumentMustBeEditable) {
    // The menu may hide them; called all the same they refuse with a notice.
    struct Case {
        const char* what;
        std::function<bool()> run;
        const char* notice;
    } cases[] = {
        {"text", [this] { return m_transfer.exports->exportText(); },
         "当前文件要处于可修改模式下才可导出文件!"},
        {"epub", [this] { return m_transfer.exports->exportEpubBook(); },
         "当前文件要处于可修改模式下才可导出文件!"},
        {"merge", [this] { return m_transfer.merge->merge(m_docPath); },
         "当前文件要处于可修改模式下才可添加另一文件!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_prompts.notices.clear();
        // A file name is queued so that a refusal cannot come from no file being chosen; it is
        // cleared after each case so it cannot answer the next one.
        m_prompts.fileNames.push_back(qpath(m_dir / "x.out"));
        EXPECT_FALSE(c.run());
        EXPECT_EQ(m_prompts.notices, QStringList{QString::fromUtf8(c.notice)});
        m_prompts.fileNames.clear();
    }
    EXPECT_EQ(names().size(), 3u);
    // No refused export wrote its file.
    EXPECT_FALSE(fs::exists(m_dir / "x.out"));
    // The imports are not offered at all.
    EXPECT_FALSE(m_window->actions().action(act::FileBatchImport)->isVisible());
    EXPECT_FALSE(m_window->actions().action(act::FileImportFolder)->isVisible());
}

}  // namespace
}  // namespace tavlo::test
