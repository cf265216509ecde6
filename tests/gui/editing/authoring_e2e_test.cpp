// An author builds a document from nothing in the window: entries on three
// levels, formatted text with a picture, a link and a colour, an HTML page
// with a picture edited in design mode; reorganises it and saves. The
// command-line tool then reads the saved file back as the window held it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "catalogue_editor.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "link_editor.h"
#include "page_editor.h"
#include "page_store.h"
#include "richtext/rtf_reader.h"
#include "tform1.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::waitUntil;

struct ToolRun {
    int code = -1;
    QByteArray out;
};

ToolRun tdk(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral(TDK_BINARY), arguments);
    ToolRun r;
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    return r;
}

void selectText(QTextEdit* edit, const QString& text) {
    const int at = static_cast<int>(edit->toPlainText().indexOf(text));
    ASSERT_GE(at, 0) << text.toStdString();
    QTextCursor c = edit->textCursor();
    c.setPosition(at);
    c.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

TEST(AuthoringEndToEnd, DocumentBuiltInTheWindowReadsBackIdenticallyWithTdk) {
    QTemporaryDir root;
    test::FakePrompts prompts;
    test::FakeShell shell;
    test::FakeOffice office;
    test::FakeMedia media;
    TForm1 window(PlatformPaths::under(pathFromUtf8(root.filePath(QStringLiteral("home")).toStdString())),
                  TForm1::Services{&prompts, &shell, &office, &media});
    Editing editing = installEditing(window, prompts, shell);
    editing.catalogue->setDragStarter([] {});
    window.resize(1000, 700);
    window.show();
    QTextEdit* edit = window.richEdit();
    auto settle = [&] { waitUntil([&] { return !window.clicksBlocked(); }, 5000); };

    // Entries on three levels, each page starting with its name.
    edit->setPlainText(QStringLiteral("总论\n见附录 与 蓝字 加粗"));
    ASSERT_TRUE(editing.catalogue->add(AddMode::Sibling));
    edit->setPlainText(QStringLiteral("第一节\n正文一"));
    ASSERT_TRUE(editing.catalogue->add(AddMode::Child));
    edit->setPlainText(QStringLiteral("细目\n更深一层"));
    ASSERT_TRUE(editing.catalogue->add(AddMode::Child));
    window.selectEntry(0);
    settle();
    edit->setPlainText(QStringLiteral("附录\n最后"));
    ASSERT_TRUE(editing.catalogue->add(AddMode::Sibling));
    ASSERT_EQ(window.document()->entryCount(), 4);

    // The first page: bold, an author's colour, a picture and a link.
    window.selectEntry(0);
    settle();
    ASSERT_EQ(window.currentEntry(), 0);
    selectText(edit, QStringLiteral("加粗"));
    editing.page->toggleBold();
    selectText(edit, QStringLiteral("蓝字"));
    // A reserved link colour chosen by the author is not kept as such.
    editing.page->chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(3, 3, 253)); };
    editing.page->colourDialog();
    selectText(edit, QStringLiteral("见附录"));
    ASSERT_TRUE(editing.links->showEditor());
    editing.links->targetField()->setText(QStringLiteral("附录"));
    editing.links->setKind(1);
    editing.links->acceptEditor();
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    const QString picture = root.filePath(QStringLiteral("pic.bmp"));
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    ASSERT_TRUE(editing.page->insertPictureFile(picture));
    editing.page->commitPage();

    // An HTML page with a picture in its folder, imported as a new entry and
    // edited in design mode.
    const QString web = root.filePath(QStringLiteral("web"));
    QDir().mkpath(web + QStringLiteral("/page.files"));
    ASSERT_TRUE(image.save(web + QStringLiteral("/page.files/a.png")));
    {
        QFile f(web + QStringLiteral("/page.htm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><p>导入的网页</p>"
                               "<img src=\"page.files/a.png\"></body></html>")
                    .toUtf8());
    }
    edit->clear();
    ASSERT_TRUE(editing.catalogue->add(AddMode::Sibling));
    const int webEntry = window.currentEntry();
    // The in-place name editor the new entry opens is left; the name is set
    // by the rename command. Editors of the earlier entries may still wait
    // for deletion: the one left is the one shown, and it must be gone before
    // the rename, or its text would come back when it loses the focus.
    auto shownNameEditor = [&]() -> QLineEdit* {
        for (QLineEdit* e : window.tree()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    };
    if (QLineEdit* nameEditor = shownNameEditor()) QTest::keyClick(nameEditor, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownNameEditor() == nullptr; }));
    ASSERT_TRUE(editing.catalogue->rename(webEntry, QStringLiteral("网页")));
    ASSERT_EQ(window.catalogue()->name(webEntry), QStringLiteral("网页"));
    storeWebPage(window.controller(), static_cast<size_t>(webEntry),
                 pathFromUtf8((web + QStringLiteral("/page.htm")).toStdString()));
    window.showEntryAgain(webEntry);
    QWebEnginePage* page = window.browser()->view()->page();
    ASSERT_TRUE(waitUntil([&] {
        return test::runScript(page, QStringLiteral("document.body ? document.body.innerText : ''"))
            .contains(QStringLiteral("导入的网页"));
    }));
    editing.page->toggleDesignMode();
    ASSERT_TRUE(editing.page->designMode());
    test::runScript(page, QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<p>设计模式加的</p>')"));
    editing.page->toggleDesignMode();

    // Reorganise: "附录" goes before "网页" and becomes a child of "总论".
    window.selectEntry(window.catalogue()->findByName(QStringLiteral("附录")).value());
    settle();
    ASSERT_TRUE(editing.catalogue->toolbarMove(ToolbarMove::Right));
    const QString path = root.filePath(QStringLiteral("成品.tdk"));
    prompts.fileNames = {path};
    ASSERT_TRUE(window.save()) << prompts.notices.join('|').toStdString();

    // What the window holds after saving.
    const DocumentSession& session = window.document()->session();
    QByteArray tree;
    for (size_t i = 0; i < session.entryCount(); ++i)
        tree += QByteArray(session.catalogue().tree().depth(i), '\t') +
                QByteArray::fromStdString(std::string(session.catalogue().name(i))) + "\r\n";
    EXPECT_EQ(QString::fromStdString(gbkToUtf8(tree.toStdString())),
              QStringLiteral("总论\r\n\t第一节\r\n\t\t细目\r\n\t附录\r\n网页\r\n"));

    // The tool reads the same catalogue, pages and links, and finds no fault.
    const ToolRun check = tdk({QStringLiteral("check"), path});
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.out.trimmed(), QByteArray("ok"));
    const QString treeFile = root.filePath(QStringLiteral("tree.txt"));
    ASSERT_EQ(tdk({QStringLiteral("export-tree"), path, treeFile}).code, 0);
    QFile treeOut(treeFile);
    ASSERT_TRUE(treeOut.open(QIODevice::ReadOnly));
    EXPECT_EQ(treeOut.readAll(), tree);
    for (int i = 0; i < window.document()->entryCount(); ++i) {
        SCOPED_TRACE(i);
        const QString index = QString::number(i);
        const ToolRun pageRun = tdk({QStringLiteral("cat"), path, index});
        ASSERT_EQ(pageRun.code, 0);
        EXPECT_EQ(pageRun.out, window.document()->fetchPage(i).bytes);
        const Bytes links = session.readLinks(static_cast<size_t>(i));
        EXPECT_EQ(
            tdk({QStringLiteral("cat"), path, index, QStringLiteral("--part"), QStringLiteral("links")}).out,
            QByteArray(reinterpret_cast<const char*>(links.data()), static_cast<qsizetype>(links.size())));
    }

    // And the pages are what the author made.
    const RichDocument first =
        parseRtf(tdk({QStringLiteral("cat"), path, QStringLiteral("0")}).out.toStdString());
    bool bold = false, blue = false, link = false, hasPicture = false;
    for (const Paragraph& p : first.paragraphs)
        for (const Inline& in : p.inlines) {
            if (in.kind == Inline::Kind::Picture) hasPicture = in.picture->pixelWidth == 5;
            if (in.kind != Inline::Kind::Text) continue;
            const std::string& text = in.text;
            if (text.find("加粗") != std::string::npos) bold = in.format.bold;
            if (text.find("蓝字") != std::string::npos) blue = in.format.colour == Rgb{0, 0, 253};
            if (text.find("见附录") != std::string::npos)
                link = in.format.colour == Rgb{3, 3, 253} && in.format.underline;
        }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(blue);
    EXPECT_TRUE(link);
    EXPECT_TRUE(hasPicture);
    EXPECT_EQ(tdk({QStringLiteral("cat"), path, QStringLiteral("0"), QStringLiteral("--part"),
                   QStringLiteral("links")})
                  .out,
              QByteArray::fromStdString(utf8ToGbk("??link!!见附录!@004附录!!end??")));
    // The web page as the tool hands it out, unpacked with its picture.
    const QByteArray webPage = tdk({QStringLiteral("cat"), path, QString::number(4)}).out;
    const UnpackResult unpacked =
        unpackFolder(ByteView(reinterpret_cast<const uint8_t*>(webPage.constData()), size_t(webPage.size())),
                     pathFromUtf8(root.filePath(QStringLiteral("out")).toStdString()));
    QFile html(QString::fromStdString(pathToUtf8(unpacked.pagePath)));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(stored.contains(QStringLiteral("设计模式加的"))) << stored.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("out/page.files/a.png"))));
    prompts.answers.assign(4, QMessageBox::No);
    window.close();
}

}  // namespace
}  // namespace tavlo
