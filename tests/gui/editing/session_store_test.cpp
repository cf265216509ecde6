// Pages stored in the window go through the document's session: they read
// back the same from the saved file, an HTML page carries every local folder
// it uses, and a copied sub-tree pastes into another document through the
// paste buffer file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "catalogue_editor.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "page_editor.h"
#include "page_store.h"
#include "properties_panel.h"
#include "richtext/rtf_reader.h"
#include "store/document_reader.h"
#include "store/item_reader.h"
#include "support/document_builder.h"
#include "tform1.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Checks, through real windows on temporary documents, four behaviours: pages stored from the
// window survive a save and reopen, a stored HTML page packs the local files it names, a sub-tree
// copied in one window pastes into another document in a later window, and music set in the
// properties panel is stored and cleared. Documents are built by writeTextDocument, whose pages
// read "P:" plus the entry's name, so each page's text names its own entry. Every window shares
// one home folder under the temporary root, and that shared folder is the only link between the
// copy and the later paste. m_windows and m_editing are kept index-aligned so editingOf can pair a
// window with its editing parts.
Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
QString fromGbk(std::string_view s) { return QString::fromStdString(gbkToUtf8(s)); }
fs::path fsPath(const QString& p) { return pathFromUtf8(p.toStdString()); }

// A document of text pages "P:" + name, at the given depths.
void writeTextDocument(const QString& path, const std::vector<std::pair<const char*, int>>& nodes) {
    test::DocumentSpec spec;
    for (const auto& [name, depth] : nodes) {
        test::EntrySpec e;
        e.name = name;
        // Depths set the tree shape: {甲章, 0} followed by {甲一, 1} reads back as 甲章 with the child
        // 甲一.
        e.depth = depth;
        // Each page is rich text holding "P:" and the name, in GBK.
        e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("P:") + name)));
        spec.entries.push_back(e);
    }
    writeFile(fsPath(path), test::buildDocument(spec));
}

void put(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are made first, so nested paths such as img/deep/b.png can be written
    // directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // An unreadable or missing file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    void TearDown() override {
        for (auto& w : m_windows) {
            // Up to eight questions per close are answered No, so no save prompt writes over the
            // test files before the windows are destroyed.
            m_desktop.prompts.answers.assign(8, QMessageBox::No);
            w->close();
        }
        m_windows.clear();
    }
    // A window of its own: one program run (they share the home folder).
    TForm1& newWindow() {
        auto w = std::make_unique<TForm1>(
            PlatformPaths::under(fsPath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        // The editing parts are pushed just before the window, so m_editing[i] belongs to
        // m_windows[i].
        m_editing.push_back(installEditing(*w, m_desktop.prompts, m_desktop.shell));
        w->resize(1000, 700);
        w->show();
        m_windows.push_back(std::move(w));
        return *m_windows.back();
    }
    void open(TForm1& window, const QString& path) {
        ASSERT_TRUE(test::openAndWait(window, path));
        window.tree()->expandAll();
    }
    void select(TForm1& window, int entry) {
        window.selectEntry(entry);
        waitUntil([&] { return !window.clicksBlocked(); }, 5000);
    }
    Editing& editingOf(TForm1& window) {
        for (size_t i = 0; i < m_windows.size(); ++i)
            if (m_windows[i].get() == &window) return m_editing[i];
        // Only a window made by newWindow is found; any other throws.
        throw std::logic_error("no such window");
    }
    QString pageText(TForm1& window, int i) {
        const PageData page = window.document()->fetchPage(i);
        // The rich text is parsed and trimmed, so line ends added by the rich text do not count.
        return QString::fromStdString(parseRtf(page.bytes.toStdString()).plainText()).trimmed();
    }

    QTemporaryDir m_root;
    test::FakeDesktop m_desktop;
    std::vector<std::unique_ptr<TForm1>> m_windows;
    std::vector<Editing> m_editing;
};

TEST_F(SessionStoreTest, StoredPagesReadBackIdenticallyAfterSaveAndReopen) {
    const QString docPath = m_root.filePath(QStringLiteral("原稿.tdk"));
    writeTextDocument(docPath, {{"甲", 0}, {"乙", 1}, {"丙", 0}});
    TForm1& window = newWindow();
    open(window, docPath);

    // A text page typed in the editor, stored on leaving it.
    select(window, 1);
    window.richEdit()->selectAll();
    window.richEdit()->insertPlainText(QStringLiteral("改过的乙"));
    // commitPage stores the typed text into the session; the entry's source then reads 1.
    editingOf(window).page->commitPage();
    EXPECT_EQ(window.document()->session().catalogue().entry(1).source, 1);

    // An HTML page using two folders and a file beside it; one folder and
    // one file it never names stay out, and so does anything above it.
    const QString site = m_root.filePath(QStringLiteral("site"));
    put(site + QStringLiteral("/img/a.png"), "png-a");
    put(site + QStringLiteral("/img/deep/b.png"), "png-b");
    put(site + QStringLiteral("/样式/s.css"), "p{color:red}");
    put(site + QStringLiteral("/logo.gif"), "gif");
    put(site + QStringLiteral("/unused/u.txt"), "u");
    put(site + QStringLiteral("/spare.txt"), "spare");
    // Placed above the site folder; the page links to it as ../secret.txt, and it must stay out of
    // the packed page.
    put(m_root.filePath(QStringLiteral("secret.txt")), "secret");
    // The page names its files in four ways: a stylesheet link, a CSS url() in a style attribute,
    // a quoted src and an unquoted src.
    put(site + QStringLiteral("/page.htm"),
        QStringLiteral("<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"样式/s.css\"></head>"
                       "<body style=\"background:url('img/deep/b.png')\"><img src=\"img/a.png\"><img src=logo.gif>"
                       "<a href=\"../secret.txt\">x</a></body></html>")
            .toUtf8());
    // The page and the files it names are packed and stored on entry 2 as kind 10.
    storeWebPage(window.controller(), 2, fsPath(site + QStringLiteral("/page.htm")));
    EXPECT_EQ(window.document()->session().catalogue().entry(2).pageKind, 10);

    // The page bytes as the window holds them before saving; the saved file and a reopened window
    // must give the same bytes.
    std::vector<QByteArray> before;
    for (int i = 0; i < window.document()->entryCount(); ++i) before.push_back(window.document()->fetchPage(i).bytes);

    const QString saved = m_root.filePath(QStringLiteral("成品.tdk"));
    // The fake prompts answer the save dialog with this path.
    m_desktop.prompts.fileNames = {saved};
    ASSERT_TRUE(window.saveAs()) << m_desktop.prompts.notices.join('|').toStdString();

    // The core reader sees the same pages in the file.
    const Document doc = openDocument(fsPath(saved));
    const ItemReader reader(doc);
    ASSERT_EQ(doc.entries.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const Bytes page = reader.readPage(i);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(page.data()), static_cast<qsizetype>(page.size())), before[i])
            << i;
    }
    // And so does the window after opening the file again.
    TForm1& again = newWindow();
    open(again, saved);
    EXPECT_EQ(pageText(again, 1), QStringLiteral("改过的乙"));
    EXPECT_EQ(pageText(again, 0), QStringLiteral("P:甲"));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(again.document()->fetchPage(static_cast<int>(i)).bytes, before[i]) << i;

    // The web page unpacks with both folders and the file it names.
    const QByteArray web = again.document()->fetchPage(2).bytes;
    const QString out = m_root.filePath(QStringLiteral("unpacked"));
    const UnpackResult r = unpackFolder(
        ByteView(reinterpret_cast<const uint8_t*>(web.constData()), static_cast<size_t>(web.size())), fsPath(out));
    // The page keeps its own file name inside the unpacked folder.
    EXPECT_EQ(r.pagePath.filename(), "page.htm");
    EXPECT_EQ(contentOf(out + QStringLiteral("/img/a.png")), "png-a");
    EXPECT_EQ(contentOf(out + QStringLiteral("/img/deep/b.png")), "png-b");
    EXPECT_EQ(contentOf(out + QStringLiteral("/样式/s.css")), "p{color:red}");
    EXPECT_EQ(contentOf(out + QStringLiteral("/logo.gif")), "gif");
    // The unnamed folder, the unnamed file and the file above the site folder are all absent.
    for (const char* absent : {"/unused", "/spare.txt", "/secret.txt"})
        EXPECT_FALSE(QFileInfo::exists(out + QString::fromLatin1(absent))) << absent;
}

TEST_F(SessionStoreTest, CopiedSubtreePastesIntoAnotherDocumentInALaterRun) {
    const QString first = m_root.filePath(QStringLiteral("一.tdk"));
    const QString second = m_root.filePath(QStringLiteral("二.tdk"));
    writeTextDocument(first, {{"甲章", 0}, {"甲一", 1}, {"甲二", 1}, {"乙章", 0}});
    writeTextDocument(second, {{"子", 0}, {"丑", 0}});
    {
        // The first window lives only inside this block: it is closed and both vectors are
        // cleared, so the paste below happens in a new window that shares nothing with the first
        // but the home folder.
        TForm1& window = newWindow();
        open(window, first);
        select(window, 0);
        // Copies entry 0 together with its two children.
        ASSERT_TRUE(editingOf(window).catalogue->copySubtree());
        EXPECT_TRUE(editingOf(window).catalogue->hasPasteBuffer());
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        window.close();
        m_windows.clear();
        m_editing.clear();
    }
    TForm1& window = newWindow();
    open(window, second);
    CatalogueEditor& ed = *editingOf(window).catalogue;
    ASSERT_TRUE(ed.hasPasteBuffer());
    select(window, 1);  // 丑: the paste goes before it
    ASSERT_TRUE(ed.pasteSubtree());
    EXPECT_FALSE(ed.hasPasteBuffer());  // pasted once
    const Catalogue& cat = window.document()->session().catalogue();
    QStringList shape;
    for (size_t i = 0; i < cat.size(); ++i)
        shape << QString(cat.tree().depth(i), QLatin1Char('.')) + fromGbk(cat.name(i));
    EXPECT_EQ(shape, (QStringList{"子", "甲章", ".甲一", ".甲二", "丑"}));
    // The first entry of the pasted block becomes the current one.
    EXPECT_EQ(window.currentEntry(), 1);
    // Each page's text still matches its entry's name, so the pages moved along with their
    // entries.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pageText(window, i), QStringLiteral("P:") + fromGbk(cat.name(static_cast<size_t>(i)))) << i;
    EXPECT_TRUE(window.document()->session().isChanged());

    // Undo takes the pasted block out again; redo brings it back.
    ASSERT_TRUE(ed.undo());
    // After the undo, only the document's own two entries remain, with 丑 back at index 1.
    ASSERT_EQ(cat.size(), 2u);
    EXPECT_EQ(fromGbk(cat.name(1)), QStringLiteral("丑"));
    EXPECT_EQ(pageText(window, 1), QStringLiteral("P:丑"));
    ASSERT_TRUE(ed.redo());
    ASSERT_EQ(cat.size(), 5u);

    // Saved and read back, the pasted pages are there.
    const QString saved = m_root.filePath(QStringLiteral("合.tdk"));
    m_desktop.prompts.fileNames = {saved};
    ASSERT_TRUE(window.saveAs());
    const Document doc = openDocument(fsPath(saved));
    const ItemReader reader(doc);
    ASSERT_EQ(doc.entries.size(), 5u);
    // Entry 2 in the saved file is 甲一, following the order 子, 甲章, 甲一 shown above.
    const Bytes page = reader.readPage(2);
    EXPECT_EQ(QString::fromStdString(parseRtf(std::string(page.begin(), page.end())).plainText()).trimmed(),
              QStringLiteral("P:甲一"));
    // The save ends the undo history: older records may point into the file it replaced.
    EXPECT_FALSE(window.controller().canUndo());
}

TEST_F(SessionStoreTest, MusicSetInThePropertiesPanelIsStoredAndCleared) {
    const QString docPath = m_root.filePath(QStringLiteral("乐.tdk"));
    writeTextDocument(docPath, {{"甲", 0}, {"乙", 0}});
    TForm1& window = newWindow();
    open(window, docPath);
    select(window, 1);
    const QString song = m_root.filePath(QStringLiteral("歌.MP3"));
    // 5000 bytes of filler under an .MP3 name; the stored music is compared byte for byte.
    put(song, QByteArray(5000, 'm'));
    PropertiesPanel& panel = *editingOf(window).catalogue->properties();
    const DocumentSession& session = window.document()->session();

    panel.open();
    panel.musicBox()->setChecked(true);
    panel.musicFile()->setText(song);
    // Confirming with the box checked stores the file's bytes as entry 1's music and gives it a
    // nonzero music kind.
    panel.confirm();
    const Bytes music = session.readMusic(1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(music.data()), static_cast<qsizetype>(music.size())),
              QByteArray(5000, 'm'));
    EXPECT_GT(session.catalogue().entry(1).musicKind, 0);

    // Not music: refused, the entry unchanged.
    const QString text = m_root.filePath(QStringLiteral("a.txt"));
    put(text, "t");
    panel.open();
    // Only the file changes, to a text file; confirming is refused with a notice, and the stored
    // music stays at 5000 bytes.
    panel.musicFile()->setText(text);
    panel.confirm();
    EXPECT_EQ(m_desktop.prompts.notices.last(), QStringLiteral("不能加入该音乐或视频文件!"));
    EXPECT_EQ(session.readMusic(1).size(), 5000u);

    panel.open();
    panel.musicBox()->setChecked(false);
    // Confirming with the box unchecked clears both the music length and the music kind.
    panel.confirm();
    EXPECT_EQ(session.catalogue().entry(1).musicLength, 0);
    EXPECT_EQ(session.catalogue().entry(1).musicKind, 0);
}

}  // namespace
}  // namespace tavlo
