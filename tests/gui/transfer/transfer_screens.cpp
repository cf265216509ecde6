// The picture of a batch import's closing report for the documentation: a
// folder with files the import cannot take, imported from the menu of the
// real window, the report shown over it; then a chapter of the document
// exported as an EPUB book, shown by the browser engine. Run by
// scripts/screenshots_transfer.sh.
//   tavlo_transfer_screens OUTPUT_DIR

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QWebEngineView>

#include "common/file_io.h"
#include "common/gbk.h"
#include "export/epub_writer.h"
#include "support/epub_book.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "transfer_setup.h"
#include "window_harness.h"

using namespace tavlo;

namespace {

// Gives the same preset path however many times a folder dialog is opened.
class FolderPrompts : public test::FakePrompts {
public:
    QString folder;
    QString existingFolder(const QString&, const QString&) override { return folder; }
};

// Stores the text as GBK and creates any missing parent folders first, so a file inside a
// subfolder can be written in one call.
void writeText(const fs::path& file, const std::string& utf8) {
    fs::create_directories(file.parent_path());
    const std::string gbk = utf8ToGbk(utf8);
    writeFile(file, Bytes(gbk.begin(), gbk.end()));
}


// The document as an EPUB book, one of its chapters shown by the browser
// engine as an e-reader would show it.
bool epubPagePicture(TForm1& window, const fs::path& dir, const QDir& out) {
    // The book is written beside the document in the temporary folder. It is then read back as a
    // list of archive entries so that one chapter can be loaded by file path.
    const fs::path book = dir / "文书.epub";
    exportEpub(window.document()->session(), book);
    const auto entries = test::readBook(book);
    if (!entries) {
        qWarning("the book cannot be read back");
        return false;
    }
    // Every entry is written to disk, not just the chapter, so the chapter can be loaded together
    // with the other files in the book.
    const fs::path unpacked = dir / "book";
    QString chapter;
    for (const test::BookEntry& e : *entries) {
        const fs::path file = unpacked / pathFromUtf8(e.name);
        fs::create_directories(file.parent_path());
        writeFile(file, Bytes(e.bytes.begin(), e.bytes.end()));
        const QString name = QString::fromStdString(e.name);
        // The first .xhtml entry whose name does not contain "nav" is taken as the chapter, which
        // skips the navigation page. The order of entries in the archive decides which chapter is
        // shown.
        if (chapter.isEmpty() && name.endsWith(QStringLiteral(".xhtml")) && !name.contains(QStringLiteral("nav")))
            chapter = QString::fromStdString(pathToUtf8(file));
    }
    if (chapter.isEmpty()) {
        qWarning("the book has no chapter");
        return false;
    }
    QWebEngineView view;
    view.resize(720, 540);
    // The flag is set whatever the load result is, so a failed load ends the wait too. The wait is
    // capped at 20000, and settle(800) then gives the page time to paint before it is grabbed.
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded](bool) { loaded = true; });
    view.load(QUrl::fromLocalFile(chapter));
    view.show();
    test::waitUntil([&loaded] { return loaded; }, 20000);
    test::settle(800);
    return test::savePicture(view.grab(), out.filePath(QStringLiteral("transfer-epub-page.png")));
}

}  // namespace

int main(int argc, char** argv) {
    // Sets the variable only when it is absent, so a value already in the environment wins. It is
    // set before QApplication is created.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // Exit code 2 means a usage error; 1 means a step of the run failed.
    if (argc < 2) {
        qWarning("usage: tavlo_transfer_screens OUTPUT_DIR");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir root;
    const fs::path dir = pathFromUtf8(root.path().toStdString());
    test::DocumentSpec spec;
    // Three top-level entries, each holding a rich-text page made from the entry's name followed
    // by a fixed suffix.
    for (const char* name : {"前言", "第一章", "第二章"}) {
        test::EntrySpec e;
        e.name = name;
        const std::string rtf = test::richEditRtf(utf8ToGbk(std::string(name) + "的正文"));
        e.page = Bytes(rtf.begin(), rtf.end());
        spec.entries.push_back(e);
    }
    writeFile(dir / "文书.tdk", test::buildDocument(spec));
    // The folder mixes text files, a text file in a subfolder, two files that are not text, and a
    // symbolic link to a file that is never created. Passing ec means a failure to create the link
    // is ignored, and the run goes on without it.
    const fs::path folder = dir / "资料";
    writeText(folder / "会议纪要.txt", "会议纪要\r\n今天的会议讨论了三件事。\r\n");
    writeText(folder / "读书笔记.txt", "读书笔记\r\n");
    writeText(folder / "图片" / "说明.txt", "图片说明\r\n");
    writeText(folder / "数据表.csv", "a,b,c\r\n");
    writeText(folder / "备份.zip", "PK");
    std::error_code ec;
    fs::create_symlink(folder / "已删除.txt", folder / "旧稿.txt", ec);

    FolderPrompts prompts;
    prompts.folder = QString::fromStdString(pathToUtf8(folder));
    test::FakeShell shell;
    test::FakeOffice office;
    test::FakeMedia media;
    TForm1 window(PlatformPaths::under(dir / "home"), TForm1::Services{&prompts, &shell, &office, &media});
    installEditing(window, prompts, shell);
    installTransfer(window, prompts);
    // This import setting is changed before the import runs, so it applies to every text file in
    // the folder.
    window.settings().setTextImportFirstLineTitle(true);
    window.resize(1000, 660);
    window.show();
    if (!test::openAndWait(window, QString::fromStdString(pathToUtf8(dir / "文书.tdk")), 20000)) {
        qWarning("the document did not open");
        return 1;
    }
    window.selectEntry(0);
    window.actions().action(act::FileImportFolder)->trigger();
    // The fake prompts record the import's closing report as a notice instead of showing it, so a
    // missing notice after the settle period means no report was produced.
    test::settle(1500);
    if (prompts.notices.isEmpty()) {
        qWarning("no report");
        return 1;
    }
    // The report as the desktop's message box shows it, over the window.
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), prompts.notices.back(), QMessageBox::Ok,
                    &window);
    box.show();
    test::settle(300);
    // The window and the box are grabbed separately, and the box is painted centred on the
    // window's picture. For example, a 1000-pixel-wide window and a 400-pixel-wide box put the box
    // at x = 300.
    QPixmap picture = window.grab();
    const QPixmap report = box.grab();
    QPainter painter(&picture);
    painter.drawPixmap((picture.width() - report.width()) / 2, (picture.height() - report.height()) / 2,
                       report);
    painter.end();
    if (!test::savePicture(picture, out.filePath(QStringLiteral("transfer-import-report.png")))) return 1;
    box.close();
    // The EPUB picture is taken only after the import report has been saved. The exit code follows
    // its result.
    return epubPagePicture(window, dir, out) ? 0 : 1;
}
