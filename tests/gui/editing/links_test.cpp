// Links in text pages made with the link editor: the anchor gets the kind's
// colour, the link list and the page agree after saving and reopening, and a
// click on the anchor follows it.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "common/file_io.h"
#include "common/gbk.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "link_editor.h"
#include "page_links.h"
#include "page_editor.h"
#include "richtext/link_list.h"
#include "support/document_builder.h"
#include "tform1.h"

namespace tavlo {
namespace {

using test::waitUntil;

// Copies each char of the string into Bytes unchanged, so GBK or RTF text can be handed to the
// document builder.
Bytes toBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// These names are also used as link targets, so a jump can be checked by entry index: 第三页 is entry
// 2.
const char* const kNames[] = {"第一页", "第二页", "第三页"};

class LinksTest : public ::testing::Test {
protected:
    // Builds three RTF entries whose text is 正文 plus the entry name, writes them as 链接.tdk and
    // opens the file on entry 0.
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        test::DocumentSpec spec;
        for (const char* name : kNames) {
            test::EntrySpec e;
            e.name = name;
            e.page = toBytes(test::richEditRtf(utf8ToGbk(std::string("正文") + name)));
            spec.entries.push_back(e);
        }
        m_path = m_root.filePath(QStringLiteral("链接.tdk"));
        writeFile(pathFromUtf8(m_path.toStdString()), test::buildDocument(spec));
        open(m_path);
    }
    void TearDown() override { closeWindow(); }

    // Can be called again after closeWindow to reopen the saved file in a new window. openUrl is
    // replaced, so followed web links are recorded in m_urls rather than opened.
    void open(const QString& path) {
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        m_editing = installEditing(*m_window, m_desktop.prompts, m_desktop.shell);
        m_window->pageLinks()->openUrl = [this](const QUrl& url) {
            m_urls << url.toString();
            return true;
        };
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, path));
        select(0);
    }
    void closeWindow() {
        if (!m_window) return;
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }
    void select(int entry) {
        // The first wait lets any earlier selection finish before the next one is asked for; the
        // second waits for the new page.
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        m_window->selectEntry(entry);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(20);
    }
    QTextEdit* edit() { return m_window->richEdit(); }
    // Selects the first occurrence of text in RichEdit1; returns its position.
    int selectText(const QString& text) {
        // Positions are QString offsets into the plain text, and only the first occurrence is
        // used.
        const int at = edit()->toPlainText().indexOf(text);
        QTextCursor c = edit()->textCursor();
        c.setPosition(at);
        c.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
        edit()->setTextCursor(c);
        return at;
    }
    // Selects the anchor, opens the link editor (which must succeed), sets the target and kind,
    // then accepts.
    void makeLink(const QString& anchor, const QString& target, int kind) {
        selectText(anchor);
        ASSERT_TRUE(m_editing.links->showEditor());
        m_editing.links->targetField()->setText(target);
        m_editing.links->setKind(kind);
        m_editing.links->acceptEditor();
    }
    QColor colourAt(int position) {
        QTextCursor c(edit()->document());
        // A cursor's char format is that of the character before it, so position + 1 gives the
        // format of the character at position.
        c.setPosition(position + 1);
        return c.charFormat().foreground().color();
    }

    QTemporaryDir m_root;
    QString m_path;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    Editing m_editing;
    QStringList m_urls;
};

TEST_F(LinksTest, LinksSurviveSavingAndReopeningAndAreFollowed) {
    edit()->setPlainText(QStringLiteral("请看 下一章 或者 官方网站 结束"));
    makeLink(QStringLiteral("下一章"), QStringLiteral("第三页"), 1);
    makeLink(QStringLiteral("官方网站"), QStringLiteral("www.example.com"), 2);
    const int anchor = static_cast<int>(edit()->toPlainText().indexOf(QStringLiteral("下一章")));
    EXPECT_EQ(colourAt(anchor), QColor(3, 3, 253));
    EXPECT_EQ(colourAt(static_cast<int>(edit()->toPlainText().indexOf(QStringLiteral("官方网站")))),
              QColor(3, 4, 252));
    QTextCursor c(edit()->document());
    c.setPosition(anchor + 1);
    EXPECT_TRUE(c.charFormat().fontUnderline());
    // "第三页" is six GBK bytes, "www.example.com" fifteen.
    EXPECT_EQ(m_window->pageLinks()->linkList(),
              utf8ToGbk("??link!!下一章!@006第三页!!end????link!!官方网站!@015www.example.com!!end??"));

    // The edited page is committed before saveAs, so the document holds the new text and links.
    m_editing.page->commitPage();
    m_desktop.prompts.fileNames = {m_path};
    ASSERT_TRUE(m_window->saveAs()) << m_desktop.prompts.notices.join('|').toStdString();
    closeWindow();

    open(m_path);
    EXPECT_EQ(m_window->pageLinks()->linkList(),
              utf8ToGbk("??link!!下一章!@006第三页!!end????link!!官方网站!@015www.example.com!!end??"));
    const QString text = edit()->toPlainText();
    const int link = static_cast<int>(text.indexOf(QStringLiteral("下一章")));
    ASSERT_GT(link, 0);
    EXPECT_EQ(m_window->pageLinks()->linkKindAt(link + 1), 1);
    EXPECT_EQ(m_window->pageLinks()->anchorAt(link + 1), QStringLiteral("下一章"));
    const int web = static_cast<int>(text.indexOf(QStringLiteral("官方网站")));
    ASSERT_TRUE(m_window->pageLinks()->followAt(web + 2));
    EXPECT_EQ(m_urls, QStringList{QStringLiteral("http://www.example.com")});

    // A real click on the anchor jumps to the entry named by the target.
    const QRect r = edit()->cursorRect([&] {
        QTextCursor at(edit()->document());
        at.setPosition(link + 1);
        return at;
    }());
    // With "关闭超链接(&Q)" on the click is only a click.
    m_window->pageLinks()->linksOffAction()->setChecked(true);
    // The click lands 2 px right of the cursor rectangle between the anchor's first and second
    // characters, so it falls inside the anchor.
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(2, 0));
    QTest::qWait(100);
    EXPECT_EQ(m_window->currentEntry(), 0);
    m_window->pageLinks()->linksOffAction()->setChecked(false);
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(2, 0));
    EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == 2; }, 3000));
}

TEST_F(LinksTest, PageTurnLinksAndJumps) {
    // Inserted page-turn links mark the list and jump relative to the entry.
    select(1);
    // A page-turn link placed at the end of the page makes the link list read just "haslink".
    edit()->setPlainText(QStringLiteral("内容"));
    QTextCursor end = edit()->textCursor();
    end.movePosition(QTextCursor::End);
    edit()->setTextCursor(end);
    m_editing.links->insertPageLink(QStringLiteral("后一页"));
    EXPECT_EQ(m_window->pageLinks()->linkList(), "haslink");
    const int next = static_cast<int>(edit()->toPlainText().indexOf(QStringLiteral("后一页")));
    EXPECT_EQ(colourAt(next), QColor(3, 3, 253));
    // The character before the link stays black, so the link colour does not spread onto earlier
    // text.
    EXPECT_EQ(colourAt(next - 1), QColor(Qt::black));

    struct Case {
        int from;
        const char* word;
        int expected;
    };
    // Each case gives a start entry, a word and the entry expected after it. From 1, 后一页 goes to
    // 2; from 0, 前一页 stays at 0; from 2, 首页 goes to 0. An unknown word leaves 1 as it is, and
    // --WEBBOT-NEXT-- moves forward like 后一页.
    const Case cases[] = {
        {0, "前一页", 0}, {2, "后一页", 2},   {1, "后一页", 2},          {1, "上一页", 0},
        {2, "首页", 0},   {1, "没有这页", 1}, {1, "--WEBBOT-NEXT--", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Drops the page changes and clears the modified flag, so no pending change is in play
        // when the next entry is selected.
        m_editing.page->leaveChangedPage();
        edit()->document()->setModified(false);
        select(c.from);
        const QString word = QString::fromUtf8(c.word);
        m_window->pageLinks()->gosuplink(word, word, 1);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 3000);
        EXPECT_EQ(m_window->currentEntry(), c.expected);
    }
    // A target naming an entry jumps there; "//" wrapping is dropped.
    select(0);
    m_window->pageLinks()->gosuplink(QStringLiteral("//第二页/"), QStringLiteral("看"), 1);
    EXPECT_EQ(m_window->currentEntry(), 1);
}

// A kind-3 link to a missing outside file reopens in the editor with its target and kind.
// Following it reports the missing name and opens nothing in the shell. An empty target then
// removes both the record and the formatting.
TEST_F(LinksTest, EditingRemovingAndRefusingLinks) {
    edit()->setPlainText(QStringLiteral("开头 文件 尾"));
    makeLink(QStringLiteral("文件"), QStringLiteral("/没有/这个.txt"), 3);
    EXPECT_EQ(
        m_window->pageLinks()->linkKindAt(static_cast<int>(edit()->toPlainText().indexOf(QStringLiteral("文件")))),
        3);

    // Reopening the editor on the anchor shows its target and kind.
    selectText(QStringLiteral("文件"));
    ASSERT_TRUE(m_editing.links->showEditor());
    EXPECT_EQ(m_editing.links->targetField()->text(), QStringLiteral("/没有/这个.txt"));
    EXPECT_EQ(m_editing.links->kind(), 3);
    m_editing.links->hideEditor();

    // A missing outside file is reported with its name.
    const int at = static_cast<int>(edit()->toPlainText().indexOf(QStringLiteral("文件")));
    ASSERT_TRUE(m_window->pageLinks()->followAt(at + 1));
    // The notice joins 不存在文件 and the target with no separator.
    EXPECT_EQ(m_desktop.prompts.notices.value(0), QStringLiteral("不存在文件/没有/这个.txt"));
    EXPECT_TRUE(m_desktop.shell.opened.isEmpty());

    // An empty target removes the record and the link formatting.
    selectText(QStringLiteral("文件"));
    ASSERT_TRUE(m_editing.links->showEditor());
    m_editing.links->targetField()->setText(QString());
    m_editing.links->acceptEditor();
    EXPECT_EQ(m_window->pageLinks()->linkList(), "");
    EXPECT_EQ(m_window->pageLinks()->linkKindAt(at + 1), 0);

    // Text at the very start is never a link; nothing selected opens nothing.
    makeLink(QStringLiteral("开头"), QStringLiteral("第二页"), 1);
    // Link kinds are read one past the anchor's start here as elsewhere, so 开头 at 0 shows kind 1
    // at position 1 but 0 at position 0.
    EXPECT_EQ(m_window->pageLinks()->linkKindAt(0), 0);
    EXPECT_EQ(m_window->pageLinks()->linkKindAt(1), 1);
    QTextCursor none = edit()->textCursor();
    none.clearSelection();
    edit()->setTextCursor(none);
    // With no selection the editor refuses to open and returns false.
    EXPECT_FALSE(m_editing.links->showEditor());
}

}  // namespace
}  // namespace tavlo
