// The Office side of the page button bar: new Word and Excel pages, the Word
// conversions, an edited Office file taken back, help, and "另存为" by kind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <atomic>

#include "catalogue_editor.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "office_tool.h"
#include "page_buttons.h"
#include "page_editor.h"
#include "richtext/rtf_reader.h"
#include "settings/line_file.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Drives the Office side of the page button bar in a window opened on a four-entry document: entry
// 0 is a rich text page, 1 a Word page, 2 a picture page and 3 a packed web page. The fixture
// swaps in FakeTool as the Office converter and a template extractor that writes fixed bytes, so
// new pages, conversions and take-backs can be checked by their exact bytes. A fake desktop
// records which files the shell was asked to open and which notices the prompts showed. Each test
// selects an entry through select(), calls a button action, then reads the stored page kind and
// bytes back from the document session.
Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Returns an empty array when the file cannot be opened, so a missing output file fails a byte
// comparison instead of stopping the run.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// ASSERT_TRUE in a void helper returns only from this helper on failure; the calling test carries
// on, and its later checks on the file fail.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes what a word processor would: rich text, a web page with a picture
// beside it, GBK text.
class FakeTool : public OfficeTool {
public:
    // A test clears this to make available() report no word processor; the conversion buttons turn
    // that into a notice.
    bool installed = true;
    // Records each requested format up to its first colon, e.g. "doc:MS Word 97" is recorded as
    // "doc".
    QStringList formats;
    // Counts calls to convert() made on the application's main thread. It is atomic because
    // conversions may run on a worker, and the all-pages test expects it to stay at zero.
    std::atomic<int> onGuiThread{0};
    bool available() const override { return installed; }
    // Writes its output under the source's base name in the given folder and returns that path. An
    // "rtf" request gives a rich text file, "html" gives a page plus a picture that the page names
    // by relative file name, and any other format gives a GBK text file. The error text pointer is
    // never written.
    QString convert(const QString& source, const QString& format, const QString& folder, QString*) override {
        if (QThread::currentThread() == qApp->thread()) ++onGuiThread;
        formats << format.section(QLatin1Char(':'), 0, 0);
        // completeBaseName drops only the last suffix, so a source "x.doc" in folder F gives the
        // base F/x, and outputs such as F/x.rtf.
        const QString base = QDir(folder).filePath(QFileInfo(source).completeBaseName());
        if (format == QLatin1String("rtf")) {
            writeAll(base + ".rtf", QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("转换的文字"))));
            return base + ".rtf";
        }
        if (format == QLatin1String("html")) {
            // The picture is written before the page that refers to it as <base>_html_1.png, so
            // the page-storing code finds a real local file to carry into the page's folder.
            writeAll(base + "_html_1.png", "PNGDATA");
            writeAll(base + ".html", "<html><body><p>网页</p><img src=\"" +
                                         QFileInfo(base).fileName().toUtf8() +
                                         "_html_1.png\"></body></html>");
            return base + ".html";
        }
        writeAll(base + ".txt", QByteArray::fromStdString(utf8ToGbk("网页")));
        return base + ".txt";
    }
};

// Each test gets a fresh temporary root holding both the document file and the window's home
// folder, so settings and working files left by one test do not reach the next.
class PageButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        test::EntrySpec text;
        text.name = "文字";
        text.page = toBytes(test::richEditRtf(utf8ToGbk("正文")));
        spec.entries.push_back(text);
        test::EntrySpec word;
        word.name = "报告";
        // Kind 2 is the kind the tests below treat as a Word page; the Word conversions accept
        // this entry and refuse the text page.
        word.pageKind = 2;
        word.page = toBytes("WORD-BYTES");
        spec.entries.push_back(word);
        test::EntrySpec picture;
        picture.name = "照片";
        picture.pageKind = 11;
        picture.page = toBytes("JPEG-BYTES");
        spec.entries.push_back(picture);
        test::EntrySpec web;
        web.name = "网页";
        // The web entry's page is a packed folder: the page, then a folder record, then the
        // picture that the page names under index.files.
        web.pageKind = 10;
        web.page = test::packRecords(
            {test::PackRecord{false, "index.htm",
                              toBytes("<html><body>网页<img src=\"index.files/p.gif\"></body></html>")},
             test::PackRecord{true, "index.files", {}}, test::PackRecord{false, "p.gif", toBytes("GIF89a")}});
        spec.entries.push_back(web);
        m_path = m_root.filePath(QStringLiteral("按钮.tdk"));
        // The document is written before the window exists; SetUp then opens it with openAndWait,
        // which must succeed for any test to run.
        writeFile(pathFromUtf8(m_path.toStdString()), test::buildDocument(spec));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_editing.catalogue->setDragStarter([] {});
        auto tool = std::make_unique<FakeTool>();
        // Keeps a raw pointer before ownership moves into the buttons, so tests can flip the
        // installed flag and read the counters. It refers to the buttons' tool only until
        // setOfficeTool is given another one.
        m_tool = tool.get();
        m_editing.buttons->setOfficeTool(std::move(tool));
        // Stands in for copying the blank Word or Excel template. It writes BLANK-XLS or BLANK-DOC
        // and reports success only when bytes were written, so a new page's bytes show which
        // template it came from.
        m_editing.buttons->extractTemplate = [](bool excel, const QString& target) {
            QFile f(target);
            return f.open(QIODevice::WriteOnly) && f.write(excel ? "BLANK-XLS" : "BLANK-DOC") > 0;
        };
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_path));
    }
    void TearDown() override {
        // A page still loading in the browser must finish before the window goes.
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        // A short extra wait lets queued events settle before the window closes.
        QTest::qWait(300);
        // Up to eight questions asked while closing are answered No, so any save prompt is
        // declined and the document file is left as it was.
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }
    // Waits for clicks to be unblocked both before and after selecting, so the action that follows
    // works on a page the window has finished showing. Each wait gives up after five seconds
    // without failing the test.
    void select(int entry) {
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        m_window->selectEntry(entry);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
    }
    // Reads the entry from the session's catalogue, so kinds and lengths reflect what the buttons
    // stored.
    const CatalogueEntry& entry(int i) {
        return m_window->document()->session().catalogue().entry(size_t(i));
    }
    QByteArray page(int i) { return m_window->document()->fetchPage(i).bytes; }

    QTemporaryDir m_root;
    QString m_path;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
    FakeTool* m_tool = nullptr;
};

TEST_F(PageButtonsTest, NewOfficePagesAreEditedOutsideAndTakenBack) {
    select(0);
    ASSERT_TRUE(m_editing.buttons->newOfficePage(false));
    // The new page is appended as a fifth entry and becomes the current one.
    ASSERT_EQ(m_window->document()->entryCount(), 5);
    const int added = m_window->currentEntry();
    EXPECT_EQ(entry(added).pageKind, 2);
    EXPECT_EQ(page(added), QByteArray("BLANK-DOC"));
    // Named as a new page, not after the text page shown before ("正文").
    EXPECT_EQ(m_window->catalogue()->name(added), QStringLiteral("未命名"));
    // The fake shell has recorded exactly one open: the handed-out copy of the blank page, with a
    // .doc suffix.
    ASSERT_EQ(m_desktop.shell.opened.size(), 1);
    const QString file = m_desktop.shell.opened.first();
    EXPECT_TRUE(file.endsWith(QLatin1String(".doc")));

    // The application saved its change: "确认修改" stores the file as the page.
    writeAll(file, "EDITED-DOC");
    // takeBackOfficePage reads the handed-out file again, so the bytes written just before become
    // the page, and the kind stays 2.
    ASSERT_TRUE(m_editing.buttons->takeBackOfficePage());
    EXPECT_EQ(page(added), QByteArray("EDITED-DOC"));
    EXPECT_EQ(entry(added).pageKind, 2);

    // The Excel variant gives kind 3 and the Excel template's bytes.
    ASSERT_TRUE(m_editing.buttons->newOfficePage(true));
    EXPECT_EQ(entry(m_window->currentEntry()).pageKind, 3);
    EXPECT_EQ(page(m_window->currentEntry()), QByteArray("BLANK-XLS"));

    // An existing Word page handed out and taken back.
    select(1);
    // editOfficePage hands the stored bytes out to a file that officeFile() names, unchanged, as
    // the next check shows.
    ASSERT_TRUE(m_editing.buttons->editOfficePage());
    EXPECT_EQ(readAll(m_editing.buttons->officeFile()), QByteArray("WORD-BYTES"));
    writeAll(m_editing.buttons->officeFile(), "CHANGED");
    ASSERT_TRUE(m_editing.buttons->takeBackOfficePage());
    EXPECT_EQ(page(1), QByteArray("CHANGED"));
    // Nothing handed out for this page: nothing taken back.
    select(0);
    EXPECT_FALSE(m_editing.buttons->takeBackOfficePage());
    // No notice may appear in any step above; if one did, the joined notices are printed.
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

TEST_F(PageButtonsTest, NewOfficePageIsOneUndoableStep) {
    select(0);
    ASSERT_TRUE(m_editing.buttons->newOfficePage(false));
    ASSERT_EQ(m_window->document()->entryCount(), 5);
    // Adding the Office page is undone in one step: four entries again, and the first one keeps
    // its name.
    ASSERT_TRUE(m_editing.catalogue->undo());
    EXPECT_EQ(m_window->document()->entryCount(), 4);
    EXPECT_EQ(m_window->catalogue()->name(0), QStringLiteral("文字"));
}

TEST_F(PageButtonsTest, ApplicationThatDoesNotStartIsSaid) {
    // Makes the fake shell's opener report failure, so each action that hands a file to an outside
    // application reaches its failure notice.
    m_desktop.shell.openerSucceeds = false;
    struct Case {
        const char* what;
        std::function<bool()> run;
        const char* notice;
    };
    const Case cases[] = {
        {"new Word page",
         [&] {
             select(0);
             return m_editing.buttons->newOfficePage(false);
         },
         "调用外部程序失败，可能是本机没有装Word软件!"},
        {"new Excel page",
         [&] {
             select(0);
             return m_editing.buttons->newOfficePage(true);
         },
         "调用外部程序失败，可能是本机没有装Excel软件!"},
        {"Word page edited outside",
         [&] {
             select(1);
             return m_editing.buttons->editOfficePage();
         },
         "调用外部程序失败，可能是本机没有装Word软件!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Notices are cleared for each case, so each case must show exactly one notice, the one
        // naming its application.
        m_desktop.prompts.notices.clear();
        // The action's return value is not checked; only the notice is.
        c.run();
        EXPECT_EQ(m_desktop.prompts.notices, QStringList{QString::fromUtf8(c.notice)});
    }
}

TEST_F(PageButtonsTest, WordConversions) {
    // Only a shown Word page converts.
    select(0);
    EXPECT_FALSE(m_editing.buttons->wordToText());
    // Notices pile up across these steps, so value(0), value(1) and value(2) are the first, second
    // and third. value() gives an empty string for a missing index, which fails the comparison
    // instead of crashing.
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("打开的是word文档才能进行该项转换!"));
    m_tool->installed = false;
    select(1);
    EXPECT_FALSE(m_editing.buttons->wordToWeb());
    EXPECT_EQ(m_desktop.prompts.notices.value(1), QStringLiteral("Word初始化失败!"));
    // With the tool unavailable, the all-pages conversion converts zero pages and shows its own
    // notice.
    EXPECT_EQ(m_editing.buttons->allWordToWeb(), 0);
    EXPECT_EQ(m_desktop.prompts.notices.value(2), QStringLiteral("Word初始化失败，不能进行转换!"));
    m_tool->installed = true;

    // wordToWeb asks the tool for "html"; FakeTool writes a page with a picture beside it, and the
    // entry is stored as kind 10.
    ASSERT_TRUE(m_editing.buttons->wordToWeb());
    EXPECT_EQ(entry(1).pageKind, 10);
    // The picture went into the page's folder and the page refers to it there.
    const QByteArray packed = page(1);
    // Unpacking the stored page into a fresh folder shows where the picture was placed.
    const QString out = m_root.filePath(QStringLiteral("unpacked"));
    const UnpackResult unpacked =
        unpackFolder(ByteView(reinterpret_cast<const uint8_t*>(packed.constData()), size_t(packed.size())),
                     pathFromUtf8(out.toStdString()));
    const QString html = QString::fromUtf8(readAll(QString::fromStdString(pathToUtf8(unpacked.pagePath))));
    // Takes the value of the first src attribute: the text after src=" up to the next quote, e.g.
    // x.files/p.png.
    const int src = static_cast<int>(html.indexOf(QStringLiteral("src=\"")));
    ASSERT_GE(src, 0) << html.toStdString();
    const QString picture = html.mid(src + 5).section(QLatin1Char('"'), 0, 0);
    EXPECT_TRUE(picture.contains(QLatin1String(".files/"))) << html.toStdString();
    EXPECT_EQ(readAll(QDir(out).filePath(picture)), QByteArray("PNGDATA"));
    // A positive length shows that searchable text was taken from the converted page.
    EXPECT_GT(entry(1).searchTextLength, 0);

    // Back to a Word page, then to rich text.
    m_window->controller().editEntry("页面", 1, [](DocumentSession& s) { s.storePage(1, 2, toBytes("WORD-BYTES")); });
    // Selecting away and back makes the window show the Word bytes just stored, so the button
    // works on a Word page.
    select(0);
    select(1);
    // FakeTool answers "rtf" with rich text, so the page becomes kind 0 holding that text.
    ASSERT_TRUE(m_editing.buttons->wordToText());
    EXPECT_EQ(entry(1).pageKind, 0);
    EXPECT_EQ(QString::fromStdString(parseRtf(page(1).toStdString()).plainText()).trimmed(),
              QStringLiteral("转换的文字"));
}

TEST_F(PageButtonsTest, AllWordPagesConvertOffTheWindowAndCancelKeepsWhatWasDone) {
    // Word pages at entries 0, 1 and 2.
    for (size_t i : {size_t(0), size_t(2)})
        m_window->controller().editEntry("页面", i,
                                         [i](DocumentSession& s) { s.storePage(i, 2, toBytes("WORD")); });
    // Entry 3, the web page, is selected, so no Word page is current when the run starts.
    select(3);
    bool windowDisabled = false;
    // The hook is called before each conversion with k. It blocks until the window's thread has
    // run the lambda, which records whether the window was disabled and, when k is 1, clicks the
    // first push button found in the progress dialog to cancel.
    m_editing.buttons->setBeforeConversionHook([&](size_t k) {
        // BlockingQueuedConnection makes the calling thread wait for the window's thread. Called
        // from the window's own thread it would deadlock, so this hook only returns because the
        // conversions run on another thread.
        QMetaObject::invokeMethod(
            m_window.get(),
            [&, k] {
                windowDisabled = !m_window->isEnabled();
                if (k != 1) return;
                auto* box = m_window->findChild<QProgressDialog*>(QStringLiteral("workProgress"));
                // A failed ASSERT here returns from the lambda only, not from the test.
                ASSERT_NE(box, nullptr);
                box->findChild<QPushButton*>()->click();
            },
            Qt::BlockingQueuedConnection);
    });
    // Cancelled when k is 1, only entry 0 converts: the count is 1, and entries 1 and 2 keep kind
    // 2.
    EXPECT_EQ(m_editing.buttons->allWordToWeb(), 1);
    EXPECT_TRUE(windowDisabled);
    // The window was disabled while the worker ran and is enabled again once the run is over.
    EXPECT_TRUE(m_window->isEnabled());
    EXPECT_EQ(m_tool->onGuiThread.load(), 0);
    EXPECT_EQ(entry(0).pageKind, 10);
    EXPECT_EQ(entry(1).pageKind, 2);
    EXPECT_EQ(entry(2).pageKind, 2);
    EXPECT_GT(entry(0).searchTextLength, 0);

    // Taken back in one step; run to its end, every Word page converts.
    ASSERT_TRUE(m_editing.catalogue->undo());
    EXPECT_EQ(entry(0).pageKind, 2);
    // An empty hook lets the run go to its end: entries 0 to 2 convert, while entry 3 was already
    // a web page.
    m_editing.buttons->setBeforeConversionHook({});
    EXPECT_EQ(m_editing.buttons->allWordToWeb(), 3);
    for (int i : {0, 1, 2}) EXPECT_EQ(entry(i).pageKind, 10) << i;
    EXPECT_EQ(entry(3).pageKind, 10);
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

TEST_F(PageButtonsTest, HelpStartsASecondInstanceAtItsTopic) {
    QString program;
    QStringList arguments;
    // Records the program and arguments instead of starting anything, and reports success.
    m_editing.buttons->startProgram = [&](const QString& p, const QStringList& a, const QString&) {
        program = p;
        arguments = a;
        return true;
    };
    ASSERT_TRUE(m_editing.buttons->openHelp());
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    ASSERT_EQ(arguments.size(), 1);
    // Either help document name is accepted.
    EXPECT_TRUE(arguments[0].contains(QStringLiteral("Tavlo文书帮助.tdk")) ||
                arguments[0].contains(QStringLiteral("tvhelp.tdk")));
    // The single argument names the help document and ends with the topic to open.
    EXPECT_TRUE(arguments[0].endsWith(QStringLiteral("批量导入文件")));
}

TEST_F(PageButtonsTest, OutsideEditorFromTheSettingsListElseTheDesktop) {
    QString program;
    QStringList arguments;
    // Records the editor and its arguments instead of starting it.
    m_editing.page->startEditor = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    };
    const QString editor = m_root.filePath(QStringLiteral("编辑器"));
    writeAll(editor, "#!/bin/sh\n");
    ASSERT_TRUE(
        replaceLine(m_window->workspace().pageOptionsList(), 11, utf8ToGbk(editor.toStdString())).ok());
    select(3);
    // The browser unpacks the web page to a working file. The test waits until that path is known,
    // because it is the argument the editor receives.
    ASSERT_TRUE(waitUntil([&] { return !m_window->browser()->currentFile().isEmpty(); }));
    m_editing.page->outsideEditor();
    EXPECT_EQ(program, editor);
    EXPECT_EQ(arguments, QStringList{m_window->browser()->currentFile()});
    EXPECT_TRUE(m_desktop.shell.opened.isEmpty());

    // No editor set (or it is gone): the desktop's application for HTML.
    QFile::remove(editor);
    m_editing.page->outsideEditor();
    EXPECT_EQ(m_desktop.shell.opened, QStringList{m_window->browser()->currentFile()});
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty());
    // The desktop's opener exits with an error: the user is told.
    m_desktop.shell.openerSucceeds = false;
    // The failed open is still recorded by the fake shell, as well as the notice.
    m_editing.page->outsideEditor();
    EXPECT_EQ(m_desktop.prompts.notices,
              QStringList{QStringLiteral("调用外部程序失败，可能是本机没有装网页编辑软件!")});
    // Drops that failed open from the record, so the Word case below counts two opens in all.
    m_desktop.shell.opened.removeLast();
    m_desktop.prompts.notices.clear();
    m_desktop.shell.openerSucceeds = true;

    // A Word page goes to its own application; a text page is refused.
    select(1);
    m_editing.page->outsideEditor();
    // Two opens: the web page's file from the desktop case, and now the Word page's handed-out
    // .doc copy.
    ASSERT_EQ(m_desktop.shell.opened.size(), 2);
    EXPECT_TRUE(m_desktop.shell.opened.last().endsWith(QLatin1String(".doc")));
    select(0);
    m_editing.page->outsideEditor();
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("打开的是网页文档才可操作!"));
}

// Records the filter the save dialog was given.
class FilterPrompts : public test::FakePrompts {
public:
    QString filter;
    // Keeps the filter it was given, then answers as the base fake does, from the queued file
    // names.
    QString saveFileName(const QString& title, const QString& f, const QString& folder) override {
        filter = f;
        return test::FakePrompts::saveFileName(title, f, folder);
    }
};

TEST_F(PageButtonsTest, SaveAsByPageKind) {
    FilterPrompts prompts;
    // A second window is not needed: the buttons take any prompts.
    PageButtons buttons(*m_window, prompts, m_desktop.shell, *m_editing.catalogue,
                        std::make_unique<FakeTool>(), m_editing.page->pageButtonBar(),
                        m_editing.page->confirmButton());
    struct Case {
        int entry;
        const char* file;
        const char* filter;
        QByteArray expected;  // empty: checked below
    };
    // The picture page's target has no suffix, and the file may be written with .jpg added. The
    // text page saved as .txt comes out as GBK plain text, and saved as .rtf as rich text that is
    // checked by parsing it.
    const Case cases[] = {
        {2, "photo", "JPG 图(*.jpg)|*.JPG", "JPEG-BYTES"},
        {1, "report.doc", "Word 文件(*.doc)|*.DOC", "WORD-BYTES"},
        {0, "text.txt", "RTF文件(*.rtf)|*.RTF|文本文件(*.txt)|*.TXT",
         QByteArray::fromStdString(utf8ToGbk("正文"))},
        {0, "text.rtf", "RTF文件(*.rtf)|*.RTF|文本文件(*.txt)|*.TXT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        select(c.entry);
        const QString target = m_root.filePath(QString::fromUtf8(c.file));
        prompts.fileNames = {target};
        buttons.savePageAs();
        EXPECT_EQ(prompts.filter, QString::fromUtf8(c.filter));
        // Falls back to the name with .jpg added when nothing was written under the chosen name.
        const QString written = QFileInfo::exists(target) ? target : target + QStringLiteral(".jpg");
        const QByteArray bytes = readAll(written);
        // trimmed() drops whitespace and line ends around the written bytes before comparing.
        if (!c.expected.isEmpty())
            EXPECT_EQ(bytes.trimmed(), c.expected);
        else
            EXPECT_EQ(QString::fromStdString(parseRtf(bytes.toStdString()).plainText()).trimmed(),
                      QStringLiteral("正文"));
    }
    // A web page goes out with its pictures' folder beside it.
    select(3);
    ASSERT_TRUE(waitUntil([&] { return !m_window->browser()->currentFile().isEmpty(); }));
    const QString page = m_root.filePath(QStringLiteral("out/page.htm"));
    // The out folder is made first, so the page and its pictures' folder can be written inside it.
    QDir().mkpath(m_root.filePath(QStringLiteral("out")));
    prompts.fileNames = {page};
    buttons.savePageAs();
    EXPECT_EQ(prompts.filter, QStringLiteral("网页文件(*.htm)|*.HTM"));
    EXPECT_TRUE(readAll(page).contains("index.files/p.gif"));
    // The picture lands in index.files beside the saved page, matching the relative reference kept
    // in the page.
    EXPECT_EQ(readAll(m_root.filePath(QStringLiteral("out/index.files/p.gif"))), QByteArray("GIF89a"));
    EXPECT_TRUE(prompts.notices.isEmpty()) << prompts.notices.join('|').toStdString();
}

// With LibreOffice installed: a real Word file becomes a text page and a web page.
TEST_F(PageButtonsTest, RealWordProcessorConvertsWordPages) {
    // Skipped where no soffice executable is on the path.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    std::unique_ptr<OfficeTool> tool = makeLibreOfficeTool(m_window->paths().workspaceRoot());
    const QString source = m_root.filePath(QStringLiteral("src.txt"));
    // A UTF-8 text file with a byte order mark, converted by the real tool, makes a genuine Word
    // file to use as input.
    writeAll(source, QByteArray("\xEF\xBB\xBF") + QStringLiteral("真的转换\r\n").toUtf8());
    const QString doc = tool->convert(source, QStringLiteral("doc:MS Word 97"), m_root.path(), nullptr);
    ASSERT_FALSE(doc.isEmpty());
    const QByteArray bytes = readAll(doc);
    // Stored on entry 1 as kind 2 before the real tool takes the place of FakeTool.
    m_window->controller().editEntry("页面", 1,
                                     [&](DocumentSession& s) { s.storePage(1, 2, Bytes(bytes.begin(), bytes.end())); });
    m_editing.buttons->setOfficeTool(std::move(tool));
    select(0);
    select(1);
    ASSERT_TRUE(m_editing.buttons->wordToText()) << m_desktop.prompts.notices.join('|').toStdString();
    EXPECT_EQ(entry(1).pageKind, 0);
    EXPECT_TRUE(QString::fromStdString(parseRtf(page(1).toStdString()).plainText())
                    .contains(QStringLiteral("真的转换")));

    m_window->controller().editEntry("页面", 1,
                                     [&](DocumentSession& s) { s.storePage(1, 2, Bytes(bytes.begin(), bytes.end())); });
    select(0);
    select(1);
    ASSERT_TRUE(m_editing.buttons->wordToWeb()) << m_desktop.prompts.notices.join('|').toStdString();
    EXPECT_EQ(entry(1).pageKind, 10);
    EXPECT_GT(entry(1).searchTextLength, 0);
    // The stored search text is GBK; it is read back and decoded to check that it holds the
    // converted text.
    EXPECT_EQ(QString::fromStdString(gbkToUtf8([&] {
                  const Bytes s = m_window->document()->session().readSearchText(1);
                  return std::string(s.begin(), s.end());
              }()))
                  .trimmed(),
              QStringLiteral("真的转换"));

    // Every Word page, through the worker.
    m_window->controller().editEntry(
        "页面", 1, [&](DocumentSession& s) { s.storePage(1, 2, Bytes(bytes.begin(), bytes.end())); });
    select(0);
    // Entry 1 is the only Word page at this point, so the run reports exactly one converted page.
    EXPECT_EQ(m_editing.buttons->allWordToWeb(), 1) << m_desktop.prompts.notices.join('|').toStdString();
    EXPECT_EQ(entry(1).pageKind, 10);
}

}  // namespace
}  // namespace tavlo
