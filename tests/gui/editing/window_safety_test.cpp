// What the user types or edits in the window is never lost or changed
// behind their back: save dialogs ask before replacing a file, a page that
// cannot be stored stops saving and closing, every way off an edited page
// asks first, and text GBK cannot hold is kept or refused, never turned
// into "?".

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include "catalogue_editor.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "page_buttons.h"
#include "page_editor.h"
#include "qt_text.h"
#include "richtext/rtf_reader.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "webfolder/packed_folder.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Copies the characters byte for byte with no re-encoding, so a GBK string from utf8ToGbk keeps
// its GBK bytes.
Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Names of the three rich-text entries in entry order; tests index this array by entry number, so
// kNames[i] is the expected name of entry i.
const char* const kNames[] = {"甲", "乙", "丙"};
// SetUp pushes the three kNames entries first (entries 0 to 2) and the web entry after them, so
// the web entry is entry 3.
constexpr int kWeb = 3;

// Writes a document with three RTF pages and one packed GBK web page to a temporary folder and
// opens it in a shown TForm1 with editing installed. Prompts go to a fake desktop, so tests can
// queue answers and file names and read back the questions and notices.
class WindowSafetyTest : public ::testing::Test {
public:
    // Table-driven tests run this again after TearDown, so each case starts from a freshly written
    // document and a new window, while m_root stays the same.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        for (const char* n : kNames) {
            test::EntrySpec e;
            e.name = n;
            // Each page holds "P:" plus its name, GBK-encoded inside RTF; for entry 1, stored()
            // returns "P:乙", and the tests expect typed text to be appended to that.
            e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("P:") + n)));
            spec.entries.push_back(e);
        }
        // A web page kept in GBK, as pages from the older program are.
        test::EntrySpec web;
        web.name = "网页";
        web.pageKind = 10;
        web.page = test::packRecords(
            {{false, "index.htm",
              toBytes(utf8ToGbk("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                "charset=gb2312\"></head><body><p>原来的网页</p></body></html>"))}});
        spec.entries.push_back(web);
        m_docPath = m_root.filePath(QStringLiteral("文书.tdk"));
        writeFile(fspath(m_docPath), test::buildDocument(spec));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_editing.catalogue->setDragStarter([] {});
        m_window->resize(1000, 700);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath));
    }
    void TearDown() override {
        // Guards against a second call: the table tests call TearDown themselves, and gtest calls
        // it again after the test.
        if (!m_window) return;
        // Queues No for up to eight questions, so closing a window with an edited page discards
        // the edit instead of saving it.
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }

    // Waits up to 5000 ms for clicks to be unblocked after switching entries, then 30 ms more, so
    // later actions reach the newly shown page.
    void select(int entry) {
        m_window->selectEntry(entry);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(30);
    }
    // Moves to the end and inserts through the editor, so the text is appended to what the page
    // shows and the page counts as edited.
    void type(const QString& text) {
        QTextEdit* edit = m_window->richEdit();
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        // As typed: an edit of the document the editor holds.
        edit->insertPlainText(text);
    }
    // Reads the page from the document's store, not from the editor, so it shows what a save
    // actually wrote; the RTF is parsed and its trimmed plain text returned.
    QString stored(int entry) {
        const PageData page = m_window->document()->fetchPage(entry);
        return QString::fromStdString(parseRtf(page.bytes.toStdString()).plainText()).trimmed();
    }
    QString storedName(int entry) {
        // Names are stored in GBK and converted back to UTF-8 for comparison.
        return QString::fromStdString(
            gbkToUtf8(m_window->controller().catalogue().name(static_cast<size_t>(entry))));
    }

    // Holds the document, its home folder and every file the tests save, and is reused across
    // cases.
    QTemporaryDir m_root;
    QString m_docPath;
    // Records each question and notice, and hands out queued answers and dialog file names in
    // order.
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
};

// Each case writes "keep me" to an existing file, queues one dialog name and one answer, and
// saves. It then checks whether exactly one overwrite question appeared and whether the file's
// bytes changed.
TEST_F(WindowSafetyTest, SaveDialogsAskBeforeReplacingTheFileTheCompletedNameNames) {
    struct Case {
        const char* what;
        const char* existing;  // a file already there
        const char* typed;     // what the dialog returns
        QMessageBox::StandardButton answer;
        // True when the existing file should no longer hold "keep me" afterwards.
        bool replaced;
        // True when one overwrite question is expected, false when none is.
        bool asked;
        std::function<void(WindowSafetyTest&)> save;
    };
    auto saveAs = [](WindowSafetyTest& t) { t.m_window->saveAs(); };
    auto savePage = [](WindowSafetyTest& t) {
        t.select(0);
        t.m_editing.buttons->savePageAs();
    };
    const Case cases[] = {
        {"另存为, name without .tdk, No", "keep.tdk", "keep", QMessageBox::No, false, true, saveAs},
        {"另存为, name without .tdk, Yes", "keep.tdk", "keep", QMessageBox::Yes, true, true, saveAs},
        // The dialog itself asked about a name typed in full.
        {"另存为, full name", "keep.tdk", "keep.tdk", QMessageBox::No, true, false, saveAs},
        {"page 另存为, name without suffix, No", "page.rtf", "page", QMessageBox::No, false, true, savePage},
        {"page 另存为, name without suffix, Yes", "page.rtf", "page", QMessageBox::Yes, true, true, savePage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the window keeps one case's saves and answers from reaching the next.
        TearDown();
        SetUp();
        const QString existing = m_root.filePath(QString::fromUtf8(c.existing));
        const Bytes kept = toBytes("keep me");
        writeFile(fspath(existing), kept);
        // When the dialog returns "keep", the save adds the suffix itself and finds that keep.tdk
        // exists, so it must ask about the completed name.
        m_desktop.prompts.fileNames = {m_root.filePath(QString::fromUtf8(c.typed))};
        m_desktop.prompts.answers = {c.answer};
        m_desktop.prompts.questions.clear();
        c.save(*this);
        if (c.asked) {
            ASSERT_EQ(m_desktop.prompts.questions.size(), 1);
            // The question quotes the full completed path, for example the path ending in
            // keep.tdk, even though only "keep" was typed.
            EXPECT_EQ(m_desktop.prompts.questions.first(),
                      QStringLiteral("文件\"") + existing + QStringLiteral("\"已存在，是否覆盖?"));
        } else {
            EXPECT_TRUE(m_desktop.prompts.questions.isEmpty())
                << m_desktop.prompts.questions.join('|').toStdString();
        }
        // With No the file keeps its "keep me" bytes; with Yes, or after the dialog itself asked,
        // the save writes different bytes over it.
        EXPECT_EQ(readFile(fspath(existing)) != kept, c.replaced);
    }
}

// Each case edits entry 1, makes the page scratch file unwritable, and tries a way that must first
// store the page. Every way must fail, keep the window and the edit, show the error notice and
// leave the document file byte for byte as it was; after the scratch file is restored, a plain
// save stores the edit.
TEST_F(WindowSafetyTest, APageThatCannotBeStoredStopsSavingAndClosing) {
    struct Case {
        const char* what;
        std::function<bool(WindowSafetyTest&)> leave;  // true when the document was left or written
    };
    const Case cases[] = {
        {"保存", [](WindowSafetyTest& t) { return t.m_window->save(); }},
        {"另存为",
         [](WindowSafetyTest& t) {
             t.m_desktop.prompts.fileNames = {t.m_root.filePath(QStringLiteral("副本.tdk"))};
             // The case counts as written if saveAs reports success or the copy file appeared
             // anyway.
             return t.m_window->saveAs() || QFile::exists(t.m_root.filePath(QStringLiteral("副本.tdk")));
         }},
        {"退出, Yes",
         [](WindowSafetyTest& t) {
             t.m_desktop.prompts.answers = {QMessageBox::Yes};
             // Yes to the save question forces the store that fails; close() returns false when
             // the close is refused.
             return t.m_window->close();
         }},
        {"打开, Yes",
         [](WindowSafetyTest& t) {
             t.m_desktop.prompts.answers = {QMessageBox::Yes};
             t.m_window->openFile(t.m_docPath);
             // After Yes and a failed store, openFile must not start loading.
             return t.m_window->isLoading();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const Bytes before = readFile(fspath(m_docPath));
        select(1);
        type(QStringLiteral("新写的"));
        // The page scratch file can no longer be written (a full or lost disk).
        const fs::path data = m_window->workspace().run().data;
        fs::remove(data);
        // A directory with the scratch file's name makes writing that file fail.
        fs::create_directory(data);
        m_desktop.prompts.notices.clear();
        EXPECT_FALSE(c.leave(*this));
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_TRUE(m_desktop.prompts.notices.contains(QStringLiteral("保存当前文档出错!")))
            << m_desktop.prompts.notices.join('|').toStdString();
        // The edit is still there to be saved once the disk is back.
        EXPECT_TRUE(m_window->richEdit()->toPlainText().contains(QStringLiteral("新写的")));
        EXPECT_TRUE(m_editing.page->isPageDirty());
        EXPECT_EQ(readFile(fspath(m_docPath)), before);
        fs::remove(data);
        // Puts an empty regular file back at the scratch path, so the following save can write it.
        writeFile(data, {});
        ASSERT_TRUE(m_window->save()) << m_desktop.prompts.notices.join('|').toStdString();
        // The original "P:乙" followed by the typed text shows that the edit kept in the editor is
        // the one stored.
        EXPECT_EQ(stored(1), QStringLiteral("P:乙新写的"));
    }
}

// Tries three ways off an edited entry: back, forward and picking another catalogue entry. Each is
// tried first with Cancel, which must keep everything, and then with Yes, which must store the
// page and then move.
TEST_F(WindowSafetyTest, EveryWayOffAnEditedPageAsksTheSameQuestion) {
    struct Case {
        const char* what;
        std::function<void(WindowSafetyTest&)> before;  // ends on the page to edit
        std::function<void(WindowSafetyTest&)> leave;
        // The entry before() must leave current, which is the one that gets edited.
        int edited;
        // The entry that leaving with Yes must reach.
        int other;
    };
    const Case cases[] = {
        {"后退", [](WindowSafetyTest& t) { t.select(1); },
         [](WindowSafetyTest& t) { t.m_window->actions().action(act::Back)->trigger(); }, 1, 0},
        {"前进",
         [](WindowSafetyTest& t) {
             t.select(1);
             // select(1) followed by Back returns to entry 0, so entry 0 is edited and Forward
             // leads to entry 1.
             t.m_window->actions().action(act::Back)->trigger();
         },
         [](WindowSafetyTest& t) { t.m_window->actions().action(act::Forward)->trigger(); }, 0, 1},
        {"目录", [](WindowSafetyTest& t) { t.select(1); }, [](WindowSafetyTest& t) { t.select(2); }, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.before(*this);
        ASSERT_EQ(m_window->currentEntry(), c.edited);
        type(QStringLiteral("改"));
        // For the edited entry 1 this is 目录:"乙" followed by the rest of the question.
        const QString question = QStringLiteral("目录:\"") + QString::fromUtf8(kNames[c.edited]) +
                                 QStringLiteral("\"的内容已修改，是否保存?");
        // Cancel: the page and its edit stay, and the way is still open.
        m_desktop.prompts.questions.clear();
        m_desktop.prompts.answers = {QMessageBox::Cancel};
        c.leave(*this);
        // Exactly one question, so one way off asks once and not a second time.
        EXPECT_EQ(m_desktop.prompts.questions, QStringList{question});
        EXPECT_EQ(m_window->currentEntry(), c.edited);
        EXPECT_TRUE(m_window->richEdit()->toPlainText().endsWith(QStringLiteral("改")));
        // Yes: the page is stored, then left.
        m_desktop.prompts.answers = {QMessageBox::Yes};
        // The same way again, now answered Yes: the page is stored before the entry changes.
        c.leave(*this);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        EXPECT_EQ(m_window->currentEntry(), c.other);
        // For 后退 this is "P:乙改", the original page text with the typed character appended.
        EXPECT_EQ(stored(c.edited),
                  QStringLiteral("P:") + QString::fromUtf8(kNames[c.edited]) + QStringLiteral("改"));
    }
}

TEST_F(WindowSafetyTest, NamesGbkCannotHoldAreRefusedAndLeftAsTheyWere) {
    // Hangul and an emoji, which the test expects GBK cannot hold; each rename must return false
    // and show exactly one notice.
    for (const char* typed : {"한국어", "表情😀"}) {
        SCOPED_TRACE(typed);
        m_desktop.prompts.notices.clear();
        EXPECT_FALSE(m_editing.catalogue->rename(1, QString::fromUtf8(typed)));
        // The stored catalogue and the window's catalogue both still show the old name.
        EXPECT_EQ(storedName(1), QStringLiteral("乙"));
        EXPECT_EQ(m_window->catalogue()->name(1), QStringLiteral("乙"));
        ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
        EXPECT_TRUE(m_desktop.prompts.notices.first().startsWith(QStringLiteral("目录名称中的字符“")));
    }
    // A name GBK can hold is then accepted, so the refusals left entry 1 open to renaming.
    EXPECT_TRUE(m_editing.catalogue->rename(1, QStringLiteral("新名")));
    EXPECT_EQ(storedName(1), QStringLiteral("新名"));
}

// The stored page file of a web-page entry, as bytes.
QByteArray storedPageBytes(TForm1& window, int index, const QString& folder) {
    // Unpacks the stored folder into the given directory and reads the file at the returned
    // pagePath; returns an empty array when that file cannot be opened. Each call uses its own
    // directory (u1, u2) so files from earlier unpacks are not read.
    const PageData page = window.document()->fetchPage(index);
    const UnpackResult r = unpackFolder(ByteView(reinterpret_cast<const uint8_t*>(page.bytes.constData()),
                                                 static_cast<size_t>(page.bytes.size())),
                                        fspath(folder));
    QFile f(QString::fromStdString(pathToUtf8(r.pagePath)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(WindowSafetyTest, AGbkWebPageKeepsWhatGbkCannotHoldAsCharacterReferences) {
    PageEditor& pe = *m_editing.page;
    select(kWeb);
    QWebEnginePage* page = m_window->browser()->view()->page();
    // Edits wait until the original page text shows in the view.
    ASSERT_TRUE(waitUntil([&] {
        return test::runScript(page, QStringLiteral("document.body ? document.body.innerText : ''"))
            .contains(QStringLiteral("原来的网页"));
    }));
    // Typed in design mode.
    pe.toggleDesignMode();
    test::runScript(page,
                    QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<p>设计한국어</p>')"));
    // The second toggle leaves design mode, and the stored page is read right after it, so leaving
    // design mode must store the page.
    pe.toggleDesignMode();
    QByteArray bytes = storedPageBytes(*m_window, kWeb, m_root.filePath(QStringLiteral("u1")));
    // 设计 stays as GBK bytes, and each Hangul syllable becomes a hex character reference, for
    // example 한 as &#xD55C;.
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(utf8ToGbk("设计")) + "&#xD55C;&#xAD6D;&#xC5B4;"))
        << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("???"));

    // Typed as source.
    pe.htmlSource();
    ASSERT_TRUE(pe.sourceMemo()->isVisible());
    QString html = pe.sourceMemo()->toPlainText();
    // The emoji lies beyond the BMP; the test expects one reference, &#x1F600;, and not two
    // surrogate halves.
    html.replace(QStringLiteral("原来的网页"), QStringLiteral("源码😀한"));
    pe.sourceMemo()->setPlainText(html);
    pe.confirmChanges();
    bytes = storedPageBytes(*m_window, kWeb, m_root.filePath(QStringLiteral("u2")));
    EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(utf8ToGbk("源码")) + "&#x1F600;&#xD55C;"))
        << bytes.toStdString();
}

// A page saved as .txt with Hangul must decode back to the same UTF-8, so the file is not plain
// GBK. A text GBK can hold must be written as exactly its GBK bytes.
TEST_F(WindowSafetyTest, TextFilesWrittenFromAPageKeepWhatGbkCannotHold) {
    select(1);
    m_window->richEdit()->setPlainText(QStringLiteral("中文한국어"));
    const QString file = m_root.filePath(QStringLiteral("页.txt"));
    m_desktop.prompts.fileNames = {file};
    m_editing.buttons->savePageAs();
    const Bytes bytes = readFile(fspath(file));
    const DecodedText back = decodeText(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(back.utf8, "中文한국어");
    // A text GBK holds stays a GBK file.
    m_window->richEdit()->setPlainText(QStringLiteral("中文"));
    m_desktop.prompts.fileNames = {file};
    m_editing.buttons->savePageAs();
    // Exact equality rules out any prefix or marker before the GBK bytes.
    EXPECT_EQ(readFile(fspath(file)), toBytes(utf8ToGbk("中文")));
}

}  // namespace
}  // namespace tavlo
