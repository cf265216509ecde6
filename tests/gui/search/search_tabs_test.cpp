// The search and index tabs of the real main window (with editing installed)
// on a small document of text and web pages, and finding in a page.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <sstream>

#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "hit_delegate.h"
#include "index_lookup.h"
#include "index_panel.h"
#include "page_editor.h"
#include "page_finder.h"
#include "search_panel.h"
#include "support/document_builder.h"
#include "support/test_support.h"
#include "tform1.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::waitUntil;
using Entries = std::vector<size_t>;

// Copies the string's bytes unchanged, so GBK text and RTF keep every byte.
Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The text is turned to GBK and wrapped as rich-edit RTF; a depth of 1 places the entry below the
// one before it, as China sits below Intro.
test::EntrySpec richPage(const std::string& name, const std::string& text, int depth = 0) {
    test::EntrySpec e;
    e.name = name;
    e.depth = depth;
    e.page = bytesOf(test::richEditRtf(utf8ToGbk(text)));
    return e;
}

// A one-part multipart/related archive: the boundary is "B", lines end in CRLF, the closing line
// is "--B--", and the body text is a single paragraph of the HTML part.
std::string webArchive(const std::string& bodyUtf8) {
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\n"
           "Content-Type: text/html; charset=\"utf-8\"\r\n\r\n<html><body><p>" +
           bodyUtf8 + "</p></body></html>\r\n--B--\r\n";
}

// Entries by position.
enum Fixture : size_t { Intro, China, WebWithText, WebWithout, China2, Picture };

// Entries are pushed in the order of the Fixture enum, so each enum value is that entry's
// position.
test::DocumentSpec fixtureSpec() {
    test::DocumentSpec spec;
    spec.entries.push_back(richPage("第一章 总论", "中国的历史悠久 Alpha beta ALPHA"));
    spec.entries.push_back(richPage("中国", "长城 Gamma 和 alpha", 1));
    test::EntrySpec withText;
    withText.name = "带文本网页";
    withText.pageKind = 1;
    withText.page = bytesOf(webArchive("网页正文 Alpha"));
    // Only this web page carries a search text; the other one is searched through its own body.
    withText.searchText = utf8ToGbk("网页正文 Alpha");
    spec.entries.push_back(withText);
    test::EntrySpec without;
    without.name = "无文本网页";
    without.pageKind = 1;
    without.page = bytesOf(webArchive("黄河 Alpha 长江"));
    spec.entries.push_back(without);
    spec.entries.push_back(richPage("中国", "第二个中国页面"));
    test::EntrySpec picture;
    picture.name = "图片";
    picture.pageKind = 11;
    // The picture's bytes hold the keyword, so a hit on this entry would show the picture had been
    // read as text.
    picture.page = bytesOf("Alpha");
    spec.entries.push_back(picture);
    return spec;
}

// What the browser's find reported last (-1: nothing yet).
struct FindWatch {
    // Connected at construction, so a watch made before a find catches that find's result; matches
    // stays -1 until the first report.
    explicit FindWatch(QWebEnginePage* page) {
        connection =
            QObject::connect(page, &QWebEnginePage::findTextFinished,
                             [this](const QWebEngineFindTextResult& r) { matches = r.numberOfMatches(); });
    }
    // Disconnected explicitly because the lambda captures this and the page lives on in the window
    // after the watch is gone.
    ~FindWatch() { QObject::disconnect(connection); }
    int matches = -1;
    QMetaObject::Connection connection;
};

class SearchTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_docPath = writeDocument(QStringLiteral("搜索样本.tdk"), fixtureSpec());
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(fspath(m_root.filePath(QStringLiteral("home")))), m_desktop.services());
        // Kept because the find test reaches the page editor's context menu through it.
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_window->resize(1000, 700);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, m_docPath))
            << m_desktop.prompts.notices.join('|').toStdString();
        // Side tab 1 is the search panel and tab 3 the index panel; a failed cast gives null and
        // the asserts below stop the test.
        m_search = qobject_cast<SearchPanel*>(m_window->sideTabs()->widget(1));
        m_index = qobject_cast<IndexPanel*>(m_window->sideTabs()->widget(3));
        ASSERT_NE(m_search, nullptr);
        ASSERT_NE(m_index, nullptr);
    }
    void TearDown() override {
        // Only closed and destroyed if SetUp got as far as making the window; closing comes before
        // destruction.
        if (m_window) {
            m_window->close();
            m_window.reset();
        }
    }
    // Through UTF-8, so Chinese file names survive the conversion to a filesystem path.
    static fs::path fspath(const QString& p) { return pathFromUtf8(p.toStdString()); }
    QString writeDocument(const QString& name, const test::DocumentSpec& spec) {
        const QString path = m_root.filePath(name);
        writeFile(fspath(path), test::buildDocument(spec));
        return path;
    }

    // Runs a search from the search tab and waits for its end.
    Entries search(const QString& text, bool fullText) {
        // The search tab is brought to the front first; results are read only after searching()
        // turns false, and a timeout fails the test but still returns whatever is listed.
        m_window->sideTabs()->setCurrentIndex(1);
        (fullText ? m_search->fullTextMode() : m_search->titleMode())->setChecked(true);
        m_search->keywordField()->setText(text);
        m_search->runSearch();
        EXPECT_TRUE(waitUntil([&] { return !m_search->searching(); }));
        return m_search->resultEntries();
    }
    void waitForPage() {
        // Up to five seconds for loading to end and clicks to be allowed again, then a short wait
        // for the events that follow.
        waitUntil([&] { return !m_window->isLoading() && !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(50);
    }
    // Null when no child carries that object name.
    QWidget* bar(const char* name) const { return m_window->findChild<QWidget*>(QLatin1String(name)); }

    QTemporaryDir m_root;
    QString m_docPath;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
    SearchPanel* m_search = nullptr;
    IndexPanel* m_index = nullptr;
};

TEST_F(SearchTabsTest, FullTextSearchListsTextAndWebPagesAndSelectsTheHit) {
    // Text pages and stored search texts ignore ASCII case; a web page
    // without a search text compares as written; a picture is never read.
    EXPECT_EQ(search(QStringLiteral("Alpha"), true), (Entries{Intro, China, WebWithText, WebWithout}));
    // A search with hits gives no notice.
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
    // The count text names the number of hits, here 4.
    EXPECT_TRUE(m_search->countText().contains(QStringLiteral("4")));
    QListWidget* list = m_search->resultList();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("中国"));
    // China sits at depth 1 below Intro, so its tooltip holds the parent's name, " ->", then its
    // own.
    EXPECT_EQ(list->item(1)->toolTip(), QStringLiteral("第一章 总论 ->中国"));
    // China's page reads "alpha" in lower case, and the hit text bolds the word as written in the
    // page, not as typed.
    EXPECT_TRUE(list->item(1)->data(kHitHtmlRole).toString().contains(QStringLiteral(">alpha</b>")));
    // The full-text search kept page text for later searches.
    EXPECT_GT(m_search->textCache().entryCount(), 0u);

    // A hit in a text page: the entry is shown read-only, the keyword selected.
    m_search->showResult(1);
    waitForPage();
    EXPECT_EQ(m_window->currentEntry(), int(China));
    EXPECT_EQ(m_window->richEdit()->textCursor().selectedText(), QStringLiteral("alpha"));
    EXPECT_TRUE(m_window->richEdit()->isReadOnly());
    ASSERT_NE(bar("Panel20"), nullptr);
    EXPECT_FALSE(bar("Panel20")->isVisible());
    EXPECT_FALSE(bar("Panel6")->isVisible());
    m_search->showResult(0);
    waitForPage();
    // Intro holds "Alpha" and "ALPHA"; the first of them, "Alpha", is the one selected.
    EXPECT_EQ(m_window->richEdit()->textCursor().selectedText(), QStringLiteral("Alpha"));

    // A hit in a web page: the browser finds the keyword once it has loaded.
    FindWatch watch(m_window->browser()->view()->page());
    // Entry 3 is the web page without a search text; the watch made just above catches the find
    // that follows its loading, and matches above zero means the browser found the keyword.
    m_search->showResult(3);
    waitForPage();
    ASSERT_EQ(m_window->currentPageWidget(), m_window->browser());
    EXPECT_TRUE(waitUntil([&] { return watch.matches > 0; }));

    // Several keywords: only pages holding all of them.
    EXPECT_EQ(search(QStringLiteral("alpha+BETA"), true), Entries{Intro});
    // "+" joins keywords that must all appear: China has "alpha" but no "beta", and only China
    // holds both "长城" and "Gamma".
    EXPECT_EQ(search(QStringLiteral("长城+Gamma"), true), Entries{China});
}

// The window and the command line search the same way: the same entries in
// the same order for full text and names.
TEST_F(SearchTabsTest, TheWindowAndTdkFindTheSameEntries) {
    // Each case is run through the search panel and through the command-line program, and the two
    // lists must agree in content and order.
    struct Case {
        const char* text;
        bool fullText;
    };
    const Case cases[] = {{"Alpha", true}, {"alpha+BETA", true}, {"长城", true}, {"中国", false}, {"章", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Entries shown = search(QString::fromUtf8(c.text), c.fullText);
        // Arguments are the document path and the text; "--titles" makes it a name search.
        std::vector<std::string> args{"search", m_docPath.toStdString(), c.text};
        if (!c.fullText) args.push_back("--titles");
        const test::RunResult r = test::runProgram(TDK_BINARY, args);
        Entries listed;
        std::istringstream lines(r.out);
        // Each output line starts with the entry number before a tab; stoul reads just that part.
        for (std::string line; std::getline(lines, line);) listed.push_back(std::stoul(line.substr(0, line.find('\t'))));
        // The program exits 1 when it lists nothing and 0 otherwise.
        EXPECT_EQ(r.exitCode, listed.empty() ? 1 : 0) << r.err;
        EXPECT_EQ(shown, listed);
    }
}

TEST_F(SearchTabsTest, TitleSearchScopesAndNotices) {
    struct Case {
        QString text;
        bool fullText;
        Entries hits;
        QString notice;
    };
    // Blank keywords and misses give different notices in each mode; a case with hits expects
    // none, and value(0) of an empty list is an empty string, matching the case's empty notice.
    const Case cases[] = {
        {QStringLiteral("  "), true, {}, QStringLiteral("查找的关键词不能为空!")},
        {QStringLiteral("网页"), false, {WebWithText, WebWithout}, {}},
        {QStringLiteral("不存在"), false, {}, QStringLiteral("找不到记录")},
        {QStringLiteral("不存在的词"), true, {}, QStringLiteral("没有找到记录!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Cleared each round so value(0) is this case's own notice.
        m_desktop.prompts.notices.clear();
        EXPECT_EQ(search(c.text, c.fullText), c.hits);
        EXPECT_EQ(m_desktop.prompts.notices.value(0), c.notice);
    }

    // Pinyin initials, typed in lower case; the option is for titles only.
    m_search->pinyinOption()->setChecked(true);
    // Both "中国" entries have the initials ZG; typing them in lower case still matches.
    EXPECT_EQ(search(QStringLiteral("zg"), false), (Entries{China, China2}));
    m_search->fullTextMode()->setChecked(true);
    // Switching to full text disables the pinyin option.
    EXPECT_FALSE(m_search->pinyinOption()->isEnabled());

    // Within the results: only the listed entries are searched.
    m_search->advancedOption()->setChecked(true);
    // Scope 3 searches only the entries listed by the last search, here China and China2 from the
    // pinyin search.
    m_search->scopeButton(3)->setChecked(true);
    EXPECT_EQ(search(QStringLiteral("第二个"), true), Entries{China2});
    // An empty list stays empty and nothing is said.
    m_desktop.prompts.notices.clear();
    // Empties the list on purpose; the not-found notice this gives is cleared next.
    search(QStringLiteral("不存在的词"), true);
    ASSERT_TRUE(m_search->resultEntries().empty());
    m_desktop.prompts.notices.clear();
    // Searching within an empty list finds nothing and, unlike a miss, gives no notice.
    EXPECT_EQ(search(QStringLiteral("Alpha"), true), Entries{});
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty());

    // The selected entry's sub-tree; before it.
    m_window->selectEntry(Intro);
    // Scope 0 is the selected entry's sub-tree: Intro and China below it, so China2 at depth 0 is
    // outside.
    m_search->scopeButton(0)->setChecked(true);
    EXPECT_EQ(search(QStringLiteral("中国"), false), Entries{China});
    m_window->selectEntry(WebWithText);
    // Scope 2 covers the entries up to the selected one, the selected one included: entries 0 to 2
    // here, leaving out WebWithout.
    m_search->scopeButton(2)->setChecked(true);
    EXPECT_EQ(search(QStringLiteral("Alpha"), true), (Entries{Intro, China, WebWithText}));
}

TEST_F(SearchTabsTest, ResultsFollowTheDocument) {
    EXPECT_EQ(search(QStringLiteral("Alpha"), true).size(), 4u);
    // Leaving the tab and coming back keeps the list while the entries stay.
    m_window->sideTabs()->setCurrentIndex(0);
    // Leaving for tab 0 and coming back keeps the four hits.
    m_window->sideTabs()->setCurrentIndex(1);
    EXPECT_EQ(m_search->resultEntries().size(), 4u);
    // An entry removed meanwhile: the positions listed no longer hold.
    m_window->sideTabs()->setCurrentIndex(0);
    // Picture was never a hit, yet the list is emptied after the removal, since listed positions
    // may now point at other entries.
    ASSERT_TRUE(m_window->controller().deleteEntry(Picture));
    m_window->sideTabs()->setCurrentIndex(1);
    EXPECT_TRUE(m_search->resultEntries().empty());
    EXPECT_EQ(m_search->resultList()->count(), 0);
    // Searching again finds the same four.
    EXPECT_EQ(search(QStringLiteral("Alpha"), true).size(), 4u);

    // Another document: no listed hit and no kept text of the old one.
    test::DocumentSpec other;
    other.entries.push_back(richPage("另一页", "别的文字"));
    // Opening another document clears the hits and the kept page text.
    ASSERT_TRUE(test::openAndWait(*m_window, writeDocument(QStringLiteral("另一个.tdk"), other)));
    EXPECT_TRUE(m_search->resultEntries().empty());
    EXPECT_EQ(m_search->resultList()->count(), 0);
    EXPECT_EQ(m_search->textCache().entryCount(), 0u);
    // The new document's only entry is at position 0.
    EXPECT_EQ(search(QStringLiteral("别的"), true), Entries{0});
}

TEST_F(SearchTabsTest, IndexTabSelectsByPrefixAndFindsDuplicates) {
    m_window->sideTabs()->setCurrentIndex(3);
    QListWidget* list = m_index->nameList();
    // All six names are listed, the two equal "中国" names included.
    ASSERT_EQ(list->count(), 6);
    // Double-byte names follow in GBK order (the pinyin of common characters).
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("带文本网页"));

    // The longest prefix any name starts with wins: "中国x" selects a "中国".
    m_index->inputField()->setText(QStringLiteral("中国x"));
    // The input is matched by its longest prefix that some name starts with: "中国" fits, and of the
    // two equal rows the first is chosen.
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("中国"));
    const int firstChina = list->currentRow();
    // Typed in lower case but compared in upper case, like the keys of the lookup test.
    m_index->inputField()->setText(QStringLiteral("tp"));
    EXPECT_EQ(list->currentRow(), firstChina);  // nothing starts with "T": unchanged
    // Turning pinyin on runs the selection again on the current input, and "图片" has the initials
    // TP.
    m_index->pinyinOption()->setChecked(true);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("图片"));

    // The second of two equal names shows the second such entry in tree order.
    list->setCurrentRow(firstChina + 1);
    // The two "中国" rows are adjacent because the list is sorted; the lower one stands for China2,
    // the later of the two in tree order.
    m_index->showSelected();
    waitForPage();
    EXPECT_EQ(m_window->currentEntry(), int(China2));
    // The list's tooltip holds the shown entry's position, 4 for China2.
    EXPECT_EQ(list->toolTip(), QStringLiteral("4"));
    list->setCurrentRow(firstChina);
    m_index->showSelected();
    waitForPage();
    EXPECT_EQ(m_window->currentEntry(), int(China));
    // Showing an entry puts its name into the input field.
    EXPECT_EQ(m_index->inputField()->text(), QStringLiteral("中国"));
    EXPECT_TRUE(m_window->richEdit()->isReadOnly());

    // The next duplicated name, from the top.
    list->setCurrentRow(0);
    // From row 0, the first row whose name equals the row above is the second "中国".
    m_index->findDuplicate();
    EXPECT_EQ(list->currentRow(), firstChina + 1);
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty());
    ASSERT_NE(m_index->contextMenu(), nullptr);
    // The duplicate search is the first action of the index panel's context menu.
    EXPECT_EQ(m_index->contextMenu()->actions().value(0)->text(), QStringLiteral("搜索重复目录(&C)"));

    test::DocumentSpec unique;
    unique.entries = {richPage("甲", "x"), richPage("乙", "y")};
    ASSERT_TRUE(test::openAndWait(*m_window, writeDocument(QStringLiteral("无重复.tdk"), unique)));
    // The list is rebuilt from the newly opened document before the duplicate search.
    m_index->refill();
    m_index->findDuplicate();
    // Two distinct names have no duplicate, and a notice says so.
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("已没有重复的目录！"));
}

TEST_F(SearchTabsTest, FindInPageSearchesDownwardToTheEnd) {
    m_window->selectEntry(Intro);
    waitForPage();
    // Find in page is a window action with Ctrl+F and also an entry of the page editor's context
    // menu.
    QAction* find = m_window->actions().action(act::PageFind);
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isEnabled());
    EXPECT_EQ(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    ASSERT_NE(m_editing.page, nullptr);
    bool inMenu = false;
    for (QAction* a : m_editing.page->contextMenu()->actions())
        inMenu = inMenu || a->text() == QStringLiteral("查找(&F)");
    EXPECT_TRUE(inMenu);

    // The selection starts the dialog's text.
    QTextEdit* edit = m_window->richEdit();
    // Selects the first "Alpha" of Intro's page.
    QTextCursor word = edit->document()->find(QStringLiteral("Alpha"));
    edit->setTextCursor(word);
    find->trigger();
    auto* finder = m_window->findChild<PageFinder*>();
    ASSERT_NE(finder, nullptr);
    ASSERT_TRUE(finder->dialog()->isVisible());
    // The selected text becomes the dialog's starting text.
    EXPECT_EQ(finder->findField()->text(), QStringLiteral("Alpha"));

    // Lower-case search text still finds both spellings below, so the find ignores ASCII case.
    finder->findField()->setText(QStringLiteral("alpha"));
    // The selection is dropped while the cursor keeps its place.
    QTextCursor start = edit->textCursor();
    start.clearSelection();
    edit->setTextCursor(start);
    const QString text = edit->toPlainText();
    const QStringList expected{QStringLiteral("Alpha"), QStringLiteral("ALPHA")};
    // Starts below any position, so the first hit passes; each later hit must lie further down the
    // page.
    int lastStart = -1;
    for (const QString& hit : expected) {
        finder->findNext();
        EXPECT_EQ(edit->textCursor().selectedText(), hit);
        EXPECT_GT(edit->textCursor().selectionStart(), lastStart);
        lastStart = edit->textCursor().selectionStart();
    }
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty());
    // A third search finds nothing more: it ends with a notice and no selection instead of
    // wrapping to the top.
    finder->findNext();
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("查找结束!"));
    EXPECT_FALSE(edit->textCursor().hasSelection());

    // A web page: the browser's own find.
    m_desktop.prompts.notices.clear();
    // WebWithout shows in the browser, and find there goes through the browser's own search.
    m_window->selectEntry(WebWithout);
    waitForPage();
    ASSERT_EQ(m_window->currentPageWidget(), m_window->browser());
    FindWatch watch(m_window->browser()->view()->page());
    finder->findField()->setText(QStringLiteral("黄河"));
    finder->findNext();
    // The body holds "黄河" once.
    EXPECT_TRUE(waitUntil([&] { return watch.matches == 1; }));
    finder->findField()->setText(QStringLiteral("没有的字"));
    finder->findNext();
    // The notice for a miss in a web page comes after the browser reports, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return !m_desktop.prompts.notices.isEmpty(); }));
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("查找结束!"));
}

// Pictures of both tabs for the documentation, when a folder is given.
TEST_F(SearchTabsTest, PicturesOfTheTabs) {
    // Skipped unless the variable names an output folder.
    const QString out = qEnvironmentVariable("TAVLO_SEARCH_PICTURES");
    if (out.isEmpty()) GTEST_SKIP() << "TAVLO_SEARCH_PICTURES names no folder";
    m_window->resize(1100, 700);
    search(QStringLiteral("Alpha"), true);
    m_search->showResult(0);
    waitForPage();
    // Half a second for painting before the window is grabbed.
    test::settle(500);
    EXPECT_TRUE(test::savePicture(m_window->grab(), QDir(out).filePath(QStringLiteral("search-tab.png"))));
    m_window->sideTabs()->setCurrentIndex(3);
    // Typing the name selects its first row, and showSelected then shows that entry.
    m_index->inputField()->setText(QStringLiteral("中国"));
    m_index->showSelected();
    waitForPage();
    test::settle(500);
    EXPECT_TRUE(test::savePicture(m_window->grab(), QDir(out).filePath(QStringLiteral("index-tab.png"))));
}

}  // namespace
}  // namespace tavlo
