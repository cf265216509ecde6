// Bookmarks and attachments in the real main window (with editing
// installed) on a small document: the bookmark tab, its commands and how
// bookmarks outlive the window; the attachment panel, its limits, its
// messages and the copy an outside program edits.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app_shell.h"
#include "attachment_panel.h"
#include "attachment_watch.h"
#include "attachments/session_attachments.h"
#include "bookmark_panel.h"
#include "bookmarks/bookmarks.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "support/document_builder.h"
#include "support/test_support.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;
using Entries = std::vector<size_t>;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

test::EntrySpec richPage(const std::string& name, const std::string& text) {
    test::EntrySpec e;
    e.name = name;
    e.page = bytesOf(test::richEditRtf(utf8ToGbk(text)));
    return e;
}

enum Fixture : size_t { Intro, Marked, WithFiles, Last };

test::DocumentSpec fixtureSpec(int openingMode = 1) {
    test::DocumentSpec spec;
    spec.openingMode = openingMode;
    spec.entries.push_back(richPage("总论", "第一页"));
    spec.entries.push_back(richPage("已加书签", "第二页"));
    spec.entries.back().bookmarked = 1;
    spec.entries.push_back(richPage("带附件", "第三页"));
    spec.entries.back().attachments = {{"Report.TXT", bytesOf("report text")},
                                       {"图片.jpg", bytesOf(std::string(3000, 'j'))},
                                       {"notes.txt", bytesOf("more notes")}};
    spec.entries.push_back(richPage("最后", "第四页"));
    return spec;
}

class AnnotationsWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    void TearDown() override { closeWindow(); }

    // The window as the program runs it: with the shell that keeps
    // bookmarks on leaving a document.
    void makeWindow() {
        m_floating = std::make_unique<FloatingWindow>();
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        new AppShell(*m_window, *m_floating, m_program);
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_window->resize(1000, 700);
        m_window->show();
    }
    void openWindow(const test::DocumentSpec& spec = fixtureSpec()) {
        if (m_docPath.isEmpty()) {
            m_docPath = m_root.filePath(QStringLiteral("附注样本.tdk"));
            writeFile(fspath(m_docPath), test::buildDocument(spec));
        }
        makeWindow();
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath))
            << m_desktop.prompts.notices.join('|').toStdString();
        findParts();
    }
    // The e-book: a program with the document in its tail, opened as a reader.
    void openEbook() {
        if (!QFileInfo::exists(m_program)) {
            // The author's own bookmark flags are part of the e-book; the
            // reader's live beside it.
            test::DocumentSpec spec = fixtureSpec(2);
            spec.entries[Marked].bookmarked = 0;
            writeFile(fspath(m_program),
                      test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
        }
        makeWindow();
        bool opened = false;
        auto c = QObject::connect(m_window.get(), &TForm1::documentOpened, [&] { opened = true; });
        ASSERT_TRUE(m_window->openProgramDocument(m_program, false));
        ASSERT_TRUE(waitUntil([&] { return opened; })) << m_desktop.prompts.notices.join('|').toStdString();
        QObject::disconnect(c);
        findParts();
    }
    void findParts() {
        m_bookmarks = m_window->findChild<BookmarkPanel*>();
        m_attachments = m_window->findChild<AttachmentPanel*>();
        ASSERT_NE(m_bookmarks, nullptr);
        ASSERT_NE(m_attachments, nullptr);
    }
    void closeWindow() {
        if (!m_window) return;
        m_window->close();
        m_window.reset();
        m_floating.reset();
    }
    static fs::path fspath(const QString& p) { return pathFromUtf8(p.toStdString()); }
    void showBookmarkTab() { m_window->sideTabs()->setCurrentWidget(m_bookmarks); }
    void select(size_t entry) {
        m_window->selectEntry(static_cast<int>(entry));
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 3000);
    }
    QStringList bookmarkNames() const {
        QStringList names;
        for (int i = 0; i < m_bookmarks->list()->count(); ++i) names << m_bookmarks->list()->item(i)->text();
        return names;
    }
    // Each row as "caption/size/number".
    QStringList attachmentRows() const {
        QStringList rows;
        QTreeWidget* list = m_attachments->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows << item->text(0) + QLatin1Char('/') + item->text(1) + QLatin1Char('/') + item->text(3);
        }
        return rows;
    }
    void selectRow(int row) {
        QTreeWidget* list = m_attachments->list();
        list->setCurrentItem(list->topLevelItem(row));
        list->topLevelItem(row)->setSelected(true);
    }
    QString writeSample(const QString& name, const QByteArray& bytes) {
        const QString path = m_root.filePath(QStringLiteral("files/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    std::string storedData(size_t entry, size_t n) {
        EntryAttachments list = EntryAttachments::load(attachmentFiles(m_window->controller().session()),
                                                       m_window->controller().catalogue().entry(entry));
        const Bytes data = list.read(n);
        return std::string(data.begin(), data.end());
    }

    QTemporaryDir m_root;
    QString m_docPath;
    QString m_program = m_root.filePath(QStringLiteral("Book.exe"));
    std::unique_ptr<FloatingWindow> m_floating;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
    BookmarkPanel* m_bookmarks = nullptr;
    AttachmentPanel* m_attachments = nullptr;
};

TEST_F(AnnotationsWindowTest, BookmarkTabListsAddsRemovesAndShows) {
    openWindow();
    showBookmarkTab();
    EXPECT_EQ(bookmarkNames(), QStringList{QStringLiteral("已加书签")});

    // The editor's and the tree's commands bookmark the current entry; the
    // list follows in index order.
    select(Last);
    m_window->actions().action(act::BookmarkAdd)->trigger();
    select(Intro);
    m_window->actions().action(act::BookmarkAddInTree)->trigger();
    EXPECT_EQ(m_bookmarks->entries(), (Entries{Intro, Marked, Last}));
    EXPECT_EQ(bookmarkNames().last(), QStringLiteral("最后"));
    // Bookmarking an entry twice changes nothing.
    EXPECT_FALSE(m_bookmarks->addCurrent());
    // A bookmark alone does not make the document "changed".
    EXPECT_FALSE(m_window->controller().isChanged());

    // Undo takes the last bookmark back.
    ASSERT_TRUE(m_window->controller().undo());
    EXPECT_EQ(m_bookmarks->entries(), (Entries{Marked, Last}));

    // A click shows the entry, read-only.
    m_bookmarks->showBookmark(0);
    waitUntil([&] { return m_window->currentEntry() == int(Marked); });
    EXPECT_EQ(m_window->currentEntry(), int(Marked));
    EXPECT_TRUE(m_window->richEdit()->isReadOnly());

    // Deleting selects the next one, or the previous one after the last.
    struct Case {
        int selected;
        Entries left;
        int selectedAfter;
    };
    m_window->actions().action(act::BookmarkAdd)->trigger();  // nothing: Marked is bookmarked
    select(Intro);
    m_bookmarks->addCurrent();
    ASSERT_EQ(m_bookmarks->entries(), (Entries{Intro, Marked, Last}));
    const Case cases[] = {{0, {Marked, Last}, 0}, {1, {Marked}, 0}, {0, {}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        m_bookmarks->list()->setCurrentRow(c.selected);
        m_bookmarks->removeSelected();
        EXPECT_EQ(m_bookmarks->entries(), c.left);
        EXPECT_EQ(m_bookmarks->list()->currentRow(), c.selectedAfter);
    }
    // Nothing selected: nothing happens.
    m_bookmarks->removeSelected();
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

TEST_F(AnnotationsWindowTest, BookmarksOfAnUnchangedDocumentAreKeptOnClosing) {
    openWindow();
    select(Last);
    ASSERT_TRUE(m_bookmarks->addCurrent());
    closeWindow();  // the quiet save
    EXPECT_TRUE(m_desktop.prompts.questions.isEmpty());
    openWindow();
    showBookmarkTab();
    EXPECT_EQ(m_bookmarks->entries(), (Entries{Marked, Last}));
}

TEST_F(AnnotationsWindowTest, EbookReadersBookmarksOutliveTheProgram) {
    openEbook();
    for (size_t entry : {Intro, Last}) {
        select(entry);
        ASSERT_TRUE(m_bookmarks->addCurrent());
    }
    showBookmarkTab();
    m_bookmarks->list()->setCurrentRow(0);  // Intro
    m_bookmarks->removeSelected();
    closeWindow();
    // The program itself is never written; the side file holds the bookmarks.
    EXPECT_TRUE(m_desktop.prompts.questions.isEmpty());
    EXPECT_EQ(readBookmarkSideFile(bookmarkSideFilePath(fspath(m_program))),
              (std::vector<int32_t>{int32_t(Last)}));
    openEbook();
    showBookmarkTab();
    EXPECT_EQ(m_bookmarks->entries(), (Entries{Last}));
}

TEST_F(AnnotationsWindowTest, ReadOnlyDocumentTakesBookmarksButNoAttachmentChanges) {
    openWindow(fixtureSpec(2));
    ASSERT_TRUE(m_window->controller().readOnly());
    select(Intro);
    EXPECT_TRUE(m_bookmarks->addCurrent());
    showBookmarkTab();
    EXPECT_EQ(m_bookmarks->entries(), (Entries{Intro, Marked}));

    select(WithFiles);
    EXPECT_TRUE(m_attachments->isVisible());
    EXPECT_FALSE(m_attachments->importButton()->isVisible());
    EXPECT_FALSE(m_attachments->removeButton()->isVisible());
    EXPECT_TRUE(m_attachments->saveAsButton()->isVisible());
    // An entry without attachments hides the panel of a read-only document.
    select(Last);
    EXPECT_FALSE(m_attachments->isVisible());
}

TEST_F(AnnotationsWindowTest, AttachmentListImportUndoAndRenumbering) {
    openWindow();
    select(WithFiles);
    ASSERT_TRUE(m_attachments->isVisible());
    EXPECT_EQ(attachmentRows(), (QStringList{QStringLiteral("report.txt/1/1"), QStringLiteral("图片.jpg/3/2"),
                                             QStringLiteral("notes.txt/1/3")}));
    // The type of an extension already listed is reused.
    EXPECT_EQ(m_attachments->list()->topLevelItem(2)->text(2),
              m_attachments->list()->topLevelItem(0)->text(2));

    m_attachments->importFiles({writeSample(QStringLiteral("新附件.doc"), QByteArray(5000, 'd'))});
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
    EXPECT_EQ(attachmentRows().value(3), QStringLiteral("新附件.doc/5/4"));
    EXPECT_EQ(storedData(WithFiles, 3), std::string(5000, 'd'));
    EXPECT_TRUE(m_window->controller().isChanged());
    ASSERT_TRUE(m_window->controller().undo());
    EXPECT_EQ(attachmentRows().size(), 3);

    // Deleting the first asks, then the rest are numbered 1 and 2.
    selectRow(0);
    m_desktop.prompts.answers = {QMessageBox::No};
    m_attachments->removeSelected();
    EXPECT_EQ(attachmentRows().size(), 3);
    selectRow(0);
    m_desktop.prompts.answers = {QMessageBox::Yes};
    m_attachments->removeSelected();
    EXPECT_EQ(m_desktop.prompts.questions.last(), QStringLiteral("确认删除选中的附件?"));
    EXPECT_EQ(attachmentRows(),
              (QStringList{QStringLiteral("图片.jpg/3/1"), QStringLiteral("notes.txt/1/2")}));
    EXPECT_EQ(storedData(WithFiles, 1), "more notes");
    // The Delete key in the list does the same.
    selectRow(1);
    m_desktop.prompts.answers = {QMessageBox::Yes};
    QTest::keyClick(m_attachments->list(), Qt::Key_Delete);
    EXPECT_EQ(attachmentRows(), QStringList{QStringLiteral("图片.jpg/3/1")});
    ASSERT_TRUE(m_window->controller().undo());

    // A saved and reopened document keeps the list.
    ASSERT_TRUE(m_window->save());
    closeWindow();
    openWindow();
    select(WithFiles);
    EXPECT_EQ(attachmentRows(),
              (QStringList{QStringLiteral("图片.jpg/3/1"), QStringLiteral("notes.txt/1/2")}));
}

TEST_F(AnnotationsWindowTest, ImportRefusalsAreSaidInChinese) {
    openWindow();
    select(Intro);
    struct Case {
        const char* what;
        QString name;
        qsizetype size;
        QString notice;
    };
    const Case cases[] = {
        {"6 MB", QStringLiteral("big.bin"), 6291456, QStringLiteral("有1个是大于6M的文件不能导入!")},
        {"empty", QStringLiteral("empty.txt"), 0, QStringLiteral("有1个是空文件，没有导入!")},
        {"outside GBK", QStringLiteral("名字😀.txt"), 10, QStringLiteral("不能用GBK编码保存")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_desktop.prompts.notices.clear();
        m_attachments->importFiles({writeSample(c.name, QByteArray(c.size, 'x'))});
        ASSERT_EQ(m_desktop.prompts.notices.size(), 1) << m_desktop.prompts.notices.join('|').toStdString();
        EXPECT_TRUE(m_desktop.prompts.notices[0].contains(c.notice))
            << m_desktop.prompts.notices[0].toStdString();
        EXPECT_EQ(m_attachments->count(), 0u);
        // Nothing stored: no step to undo, the document unchanged.
        EXPECT_FALSE(m_window->controller().isChanged());
    }
    // The largest file that fits is taken.
    m_desktop.prompts.notices.clear();
    m_attachments->importFiles({writeSample(QStringLiteral("fits.bin"), QByteArray(6291455, 'f'))});
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
    EXPECT_EQ(m_attachments->count(), 1u);

    // Save as and delete need a selected row.
    m_attachments->list()->clearSelection();
    m_attachments->saveSelectedAs();
    m_attachments->removeSelected();
    EXPECT_EQ(m_desktop.prompts.notices.mid(0, 2), (QStringList{QStringLiteral("请先选中要另存为的附件"),
                                                                QStringLiteral("请先选中要删除的附件")}));
}

// An entry past both limits (over 30 attachments, over 7 MB stored) takes
// no more: the import stops at its first file with pending message 30.
TEST_F(AnnotationsWindowTest, FullEntryStopsTheImportWithMessage30) {
    test::DocumentSpec spec = fixtureSpec();
    std::mt19937 random(7);
    auto& full = spec.entries[Last].attachments;
    for (int k = 0; k < 31; ++k) {
        Bytes data(250 * 1024);  // random bytes stay as large when compressed
        for (auto& b : data) b = static_cast<uint8_t>(random());
        full.push_back({"file" + std::to_string(k) + ".bin", data});
    }
    openWindow(spec);
    select(Last);
    ASSERT_EQ(m_attachments->count(), 31u);
    m_attachments->importFiles({writeSample(QStringLiteral("one.txt"), QByteArray("x"))});
    EXPECT_EQ(m_window->messages().pendingCode(), uint8_t(MessageCode::AttachmentLimit));
    EXPECT_EQ(m_attachments->count(), 31u);
    EXPECT_FALSE(m_window->controller().isChanged());
}

TEST_F(AnnotationsWindowTest, ShowAttachmentsCommandOpensThePanel) {
    openWindow();
    select(Intro);
    EXPECT_FALSE(m_attachments->isVisible());  // no attachments here
    QAction* show = m_window->actions().action(act::ViewAttachments);
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    EXPECT_TRUE(m_attachments->isVisible());
    EXPECT_GE(m_attachments->height(), 80);
    // Importing needs an entry; the empty editor has none.
    closeWindow();
    makeWindow();
    m_attachments = m_window->findChild<AttachmentPanel*>();
    m_desktop.prompts.fileNames = {writeSample(QStringLiteral("a.txt"), QByteArray("a"))};
    m_attachments->importChosen();
    EXPECT_EQ(m_desktop.prompts.notices, QStringList{QStringLiteral("请先添加目录再导入附件!")});
}

TEST_F(AnnotationsWindowTest, SaveAsAndTheCopyAnOutsideProgramEdits) {
    openWindow();
    select(WithFiles);
    const QString target = m_root.filePath(QStringLiteral("saved.txt"));
    selectRow(2);
    m_desktop.prompts.fileNames = {target};
    m_attachments->saveSelectedAs();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("more notes"));
    // A folder that cannot be written is said.
    selectRow(2);
    m_desktop.prompts.fileNames = {m_root.filePath(QStringLiteral("no/such/folder/x.txt"))};
    m_attachments->saveSelectedAs();
    ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
    EXPECT_TRUE(m_desktop.prompts.notices[0].startsWith(QStringLiteral("附件没有另存为")));
    m_desktop.prompts.notices.clear();

    // Double-click: the copy goes to the desktop's application and is watched.
    m_attachments->openRow(0);
    ASSERT_EQ(m_desktop.shell.opened.size(), 1);
    const QString copy = m_desktop.shell.opened[0];
    EXPECT_TRUE(copy.endsWith(QStringLiteral("Report.TXT")));
    ASSERT_TRUE(m_attachments->watch().active());

    // The outside program saves: asked once, No keeps the document as it is.
    // As editors save: the file is cut, then written in pieces, with file
    // events between them; the program asks once, about the whole file.
    auto saveCopy = [&](const QByteArray& text, int secondsLater) {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTest::qWait(60);
        f.write(text.left(text.size() / 2));
        f.flush();
        QTest::qWait(60);
        f.write(text.mid(text.size() / 2));
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFileDevice::FileModificationTime);
    };
    m_desktop.prompts.answers = {QMessageBox::No};
    saveCopy("edited once", 5);
    ASSERT_TRUE(waitUntil([&] { return m_desktop.prompts.questions.size() == 1; }, 5000));
    EXPECT_TRUE(m_desktop.prompts.questions[0].contains(QStringLiteral("已被外部程序修改")));
    EXPECT_EQ(storedData(WithFiles, 0), "report text");
    EXPECT_FALSE(m_window->controller().isChanged());

    m_desktop.prompts.answers = {QMessageBox::Yes};
    saveCopy("edited twice, longer", 10);
    ASSERT_TRUE(waitUntil([&] { return m_desktop.prompts.questions.size() == 2; }, 5000));
    EXPECT_EQ(storedData(WithFiles, 0), "edited twice, longer");
    EXPECT_TRUE(m_window->controller().isChanged());
    QTest::qWait(400);
    EXPECT_EQ(m_desktop.prompts.questions.size(), 2) << "asked again about the same save";
    // One undoable step.
    ASSERT_TRUE(m_window->controller().undo());
    EXPECT_EQ(storedData(WithFiles, 0), "report text");

    // An opener that fails is said, and nothing is watched.
    m_desktop.shell.openerSucceeds = false;
    m_attachments->watch().forget();
    m_attachments->openRow(1);
    EXPECT_FALSE(m_attachments->watch().active());
    ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
    EXPECT_TRUE(m_desktop.prompts.notices[0].contains(QStringLiteral("的程序!")));
}

}  // namespace
}  // namespace tavlo
