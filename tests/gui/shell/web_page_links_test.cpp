// Links inside web pages in the real window and the real browser engine:
// "http:ml-" jumps (also from a page's own script), "http:zs-" notes, a word
// searched for in the document, missing files, hostile addresses, and the
// page opened in a window of its own.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "action_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "note_popup.h"
#include "page_links.h"
#include "page_window.h"
#include "sample_pages.h"
#include "search_panel.h"
#include "support/document_builder.h"
#include "web_page_links.h"
#include "window_harness.h"

namespace tavlo {
namespace {

using test::toBytes;
using test::waitUntil;

Bytes webPage(const QString& body) {
    const QString html =
        QStringLiteral("<html><head><meta charset=\"utf-8\"><title>链接页</title></head><body>") + body +
        QStringLiteral("</body></html>");
    return test::packRecords({{false, "index.htm", toBytes(html.toUtf8())}});
}

// The entries of the fixture, by position.
enum Entry : int { Cover, Links, Third, Fourth, InlineScript, TimedScript, Count };

const QString kLongName = QString(3000, QLatin1Char('a'));

test::DocumentSpec fixture() {
    test::DocumentSpec spec;
    auto add = [&](const char* name, uint8_t kind, Bytes page) {
        test::EntrySpec e;
        e.name = name;
        e.pageKind = kind;
        e.page = std::move(page);
        spec.entries.push_back(std::move(e));
    };
    add("封面", 0, toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("封面")))));
    QString links;
    const QStringList hrefs = {
        QStringLiteral("jump|http:ml-第三章"),
        QStringLiteral("mixed|http:ml-ChapterFour"),
        QStringLiteral("prev|http:ml-前一页"),
        QStringLiteral("next|http:ml---WEBBOT-NEXT--"),
        QStringLiteral("first|http:ml-首页"),
        QStringLiteral("note|http:zs-长城"),
        QStringLiteral("word|http:长城"),
        QStringLiteral("nomatch|http:ml-没有这章"),
        QStringLiteral("empty|http:ml-"),
        QStringLiteral("long|http:ml-") + kLongName,
        QStringLiteral("badpuny|http:xn--zz9"),
        QStringLiteral("badpuny2|http:ml-a.xn--zz9-"),
        QStringLiteral("missing|nothere.htm"),
        QStringLiteral("nonote|http:zs-没有"),
        QStringLiteral("internet|http://example.com/x"),
    };
    for (const QString& h : hrefs) {
        const QStringList parts = h.split(QLatin1Char('|'));
        links += QStringLiteral("<p><a id=\"%1\" href=\"%2\">%1</a></p>").arg(parts[0], parts[1]);
    }
    add("链接网页", 10, webPage(links));
    add("第三章", 0, toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("长城在北方")))));
    add("ChapterFour", 0, toBytes(QByteArray::fromStdString(test::richEditRtf(utf8ToGbk("第四章")))));
    // Jumps while it is still being loaded.
    add("脚本跳转", 10,
        webPage(QStringLiteral("<p>script</p><script>location.href='http:ml-第三章';</script>")));
    // Tries the Internet and a search before it jumps.
    add("脚本尝试", 10,
        webPage(QStringLiteral("<p>tries</p><script>"
                               "setTimeout(function(){location.href='http://127.0.0.1:9/away';},50);"
                               "setTimeout(function(){location.href='http:长城';},300);"
                               "setTimeout(function(){location.href='file:///etc/passwd';},550);"
                               "setTimeout(function(){location.href='http:ml-ChapterFour';},800);"
                               "</script>")));
    spec.notes = utf8ToGbk("..长城\r\n古代的防御工程\r\n....\r\n");
    return spec;
}

class WebPageLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        const QString path = m_root.filePath(QStringLiteral("网页链接.tdk"));
        writeFile(pathFromUtf8(path.toStdString()), test::buildDocument(fixture()));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        m_window->browser()->setLinkOpener([this](const QUrl& url) { m_opened << url.toString(); });
        m_window->pageLinks()->openUrl = [this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        };
        m_window->resize(1000, 700);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, path));
        settle();
    }
    void TearDown() override {
        if (!m_window) return;
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }
    void settle() {
        waitUntil([&] { return !m_window->clicksBlocked() && !m_window->browser()->isLoading(); }, 10000);
        test::settle(50);
    }
    void select(int entry) {
        m_window->selectEntry(entry);
        settle();
    }
    // A click the user makes: a key press in the view, then the link's click.
    void click(QWebEngineView* view, const QString& id) {
        QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_Shift);
        test::runScript(view->page(), QStringLiteral("document.getElementById('%1').click()").arg(id));
    }
    SearchPanel* searchPanel() const { return m_window->findChild<SearchPanel*>(); }

    QTemporaryDir m_root;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    QStringList m_opened;
};

TEST_F(WebPageLinksTest, ClickedLinksJumpShowNotesSearchAndRefuse) {
    struct Case {
        const char* id;
        int entry;           // where the window is afterwards
        const char* notice;  // the start of the notice shown, "" = none, null = either
    };
    const Case cases[] = {
        {"jump", Third, ""},
        // The engine lower-cases the name; the entry keeps its own case.
        {"mixed", Fourth, ""},
        {"prev", Cover, ""},
        {"next", Third, ""},
        {"first", Cover, ""},
        {"nomatch", Links, "文书中没有名为“没有这章”的目录!"},
        {"empty", Links, "链接地址中没有目录或注释的名称!"},
        {"long", Links, "文书中没有名为“aaaaaaaaaa"},
        // Addresses the engine itself may refuse: nothing breaks.
        {"badpuny", Links, nullptr},
        {"badpuny2", Links, nullptr},
        {"missing", Links, "不存在文件nothere.htm"},
        {"nonote", Links, "文书中没有名为“没有”的注释!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        select(Links);
        ASSERT_EQ(m_window->currentEntry(), Links);
        m_desktop.prompts.notices.clear();
        click(m_window->browser()->view(), QString::fromLatin1(c.id));
        if (c.entry != Links)
            EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == c.entry; }, 5000));
        else
            test::settle(400);
        settle();
        EXPECT_EQ(m_window->currentEntry(), c.entry);
        if (c.notice && *c.notice) {
            ASSERT_EQ(m_desktop.prompts.notices.size(), 1);
            EXPECT_TRUE(m_desktop.prompts.notices[0].startsWith(QString::fromUtf8(c.notice)))
                << m_desktop.prompts.notices[0].left(80).toStdString();
            EXPECT_LT(m_desktop.prompts.notices[0].size(), 100);
        } else if (c.notice) {
            EXPECT_TRUE(m_desktop.prompts.notices.isEmpty())
                << m_desktop.prompts.notices.join('|').toStdString();
        }
        // The page of the link list is still the page shown when nothing jumped.
        if (c.entry == Links)
            EXPECT_TRUE(m_window->browser()->currentFile().endsWith(QLatin1String("index.htm")));
    }
    EXPECT_TRUE(m_opened.isEmpty()) << m_opened.join('|').toStdString();

    // A note pops up with its text.
    select(Links);
    click(m_window->browser()->view(), QStringLiteral("note"));
    NotePopup* popup = m_window->findChild<NotePopup*>();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(waitUntil([&] { return popup->isVisible(); }, 5000));
    EXPECT_EQ(popup->toPlainText(), QStringLiteral("古代的防御工程"));
    EXPECT_EQ(m_window->currentEntry(), Links);
    popup->hide();

    // A word is searched for in the whole document.
    click(m_window->browser()->view(), QStringLiteral("word"));
    SearchPanel* search = searchPanel();
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitUntil([&] { return search->keywordField()->text() == QStringLiteral("长城"); }, 5000));
    EXPECT_EQ(m_window->sideTabs()->currentWidget(), search);
    EXPECT_TRUE(search->fullTextMode()->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !search->searching() && !search->resultEntries().empty(); }, 10000));
    const auto& found = search->resultEntries();
    EXPECT_NE(std::find(found.begin(), found.end(), size_t{Third}), found.end());
    EXPECT_TRUE(m_opened.isEmpty());

    // An Internet address still goes to the desktop's browser.
    m_window->sideTabs()->setCurrentIndex(0);
    select(Links);
    click(m_window->browser()->view(), QStringLiteral("internet"));
    EXPECT_TRUE(waitUntil([&] { return !m_opened.isEmpty(); }, 5000));
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("http://example.com/x")});
}

TEST_F(WebPageLinksTest, APageScriptJumpsToEntriesButOpensNothingElse) {
    // Jumping while the page loads: the jump waits for the page.
    select(InlineScript);
    EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == Third; }, 8000));

    // The Internet, a search and a file outside stay shut; the jump works.
    select(TimedScript);
    EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == Fourth; }, 8000));
    settle();
    EXPECT_TRUE(m_opened.isEmpty()) << m_opened.join('|').toStdString();
    EXPECT_TRUE(searchPanel()->keywordField()->text().isEmpty());
    EXPECT_TRUE(m_desktop.prompts.notices.isEmpty()) << m_desktop.prompts.notices.join('|').toStdString();
}

TEST_F(WebPageLinksTest, APageOpensInAWindowOfItsOwn) {
    select(Links);
    QAction* newWindow = m_window->actions().action(act::PageNewWindow);
    ASSERT_TRUE(newWindow);
    EXPECT_EQ(newWindow->text(), QStringLiteral("在新窗口中打开网页(&N)"));
    // The command is in the page's context menu (a right click on the page).
    QWebEngineView* view = m_window->browser()->view();
    QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(300, 300));
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QMenu* m : view->findChildren<QMenu*>())
                if (m->isVisible()) menu = m;
            return menu != nullptr;
        },
        5000));
    EXPECT_TRUE(menu->actions().contains(newWindow));
    menu->close();

    newWindow->trigger();
    QPointer<PageWindow> window = m_window->pageLinks()->webLinks()->lastWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    ASSERT_TRUE(waitUntil([&] { return !window->browser()->isLoading(); }, 10000));
    const QString shown = window->shownFile();
    EXPECT_NE(shown, m_window->browser()->currentFile());
    EXPECT_TRUE(QFileInfo::exists(shown));
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle().startsWith(QStringLiteral("链接页")); }, 5000))
        << window->windowTitle().toStdString();

    // The main window moves on; the window keeps its page and its links
    // still jump in the main window.
    select(Cover);
    EXPECT_TRUE(QFileInfo::exists(shown));
    click(window->browser()->view(), QStringLiteral("jump"));
    EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == Third; }, 5000));

    window->close();
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(shown));

    // No web page shown: a notice, no window.
    select(Third);
    newWindow->trigger();
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("当前没有可以在新窗口中打开的网页!"));
}

}  // namespace
}  // namespace tavlo
