// Following links on a text page in the plain viewer (the reader build has
// no editing part): the anchor is known by its colour, its target by the
// page's link list.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "action_registry.h"
#include "page_links.h"
#include "richtext/link_list.h"
#include "richtext/page_format.h"
#include "search_panel.h"
#include "support/document_builder.h"
#include "tform1.h"

namespace tavlo {
namespace {

using test::waitUntil;

// RTF text in \'hh form for a UTF-8 string.
std::string rtfText(const std::string& utf8) {
    // Lower-case hex digits: each GBK byte becomes \'hh, its high nibble (c >> 4) then its low
    // nibble (c & 15), both always in 0..15.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The text goes to GBK first because the pages built below declare code page 936
    // (\ansicpg936); the escaped bytes are GBK bytes, never UTF-8 ones.
    for (unsigned char c : utf8ToGbk(utf8)) {
        out += "\\'";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// A page whose second line holds an anchor in the colour of the given link kind.
Bytes pageWithLink(const std::string& anchor, int kind) {
    const Rgb c = linkColourOfKind(kind);
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
        "{\\colortbl ;\\red" +
        std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" + std::to_string(c.b) +
        ";}\\f0\\fs24 " + rtfText("目录页") + "\\par " + rtfText("请看") + " \\cf1\\ul " + rtfText(anchor) +
        "\\ulnone\\cf0  \\par}";
    return Bytes(rtf.begin(), rtf.end());
}

// A page that starts with link text (the editor's caret takes its format).
Bytes pageStartingWithLink(const std::string& anchor) {
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
        "{\\colortbl ;\\red3\\green3\\blue253;}\\f0\\fs24\\cf1\\ul " +
        rtfText(anchor) + "\\ulnone\\cf0  " + rtfText("正文") + "\\par}";
    return Bytes(rtf.begin(), rtf.end());
}

Bytes textPage(const std::string& utf8) {
    const std::string rtf = test::richEditRtf(utf8ToGbk(utf8));
    return Bytes(rtf.begin(), rtf.end());
}

test::EntrySpec entryOf(const char* name, Bytes page) {
    test::EntrySpec e;
    e.name = name;
    e.page = std::move(page);
    return e;
}

class PageLinksTest : public ::testing::Test {
protected:
    // Writes the spec to a new file, builds a new main window with its home folder inside the
    // temporary directory, and opens the file. Any earlier window must be closed first with
    // closeWindow.
    void open(const test::DocumentSpec& spec) {
        ASSERT_TRUE(m_root.isValid());
        // The counter gives each call its own name (链接1.tdk, then 链接2.tdk), so the previous file
        // is never overwritten.
        const QString path = m_root.filePath(QStringLiteral("链接%1.tdk").arg(++m_opened));
        writeFile(pathFromUtf8(path.toStdString()), test::buildDocument(spec));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            m_desktop.services());
        // URLs are recorded instead of being handed to the desktop. Returning true reports the
        // open as done, and the tests compare m_urls afterwards.
        m_window->pageLinks()->openUrl = [this](const QUrl& url) {
            m_urls << url.toString();
            return true;
        };
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, path));
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
    }
    void TearDown() override { closeWindow(); }
    void closeWindow() {
        // Returns at once when no window is open, so TearDown may follow a test that has already
        // closed its window.
        if (!m_window) return;
        // Queues No as the answer to up to eight prompts that closing may raise.
        m_desktop.prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }
    void select(int entry) {
        m_window->selectEntry(entry);
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
        QTest::qWait(20);
    }
    // The viewport point in the middle of the character at position.
    QPoint pointAt(int position) const {
        QTextEdit* edit = m_window->richEdit();
        QTextCursor c(edit->document());
        c.setPosition(position);
        // cursorRect is a thin caret box: at position it sits on the character's left edge, at
        // position + 1 on its right edge.
        const QRect left = edit->cursorRect(c);
        c.setPosition(position + 1);
        const QRect right = edit->cursorRect(c);
        // The result is the midpoint of the two caret x values: carets at x 100 and 116 give 108.
        // The y value comes from the left caret, so the character must not end its line.
        return QPoint((left.center().x() + right.center().x()) / 2, left.center().y());
    }
    // The pointer comes to rest over a viewport point.
    void hover(const QPoint& at) {
        QWidget* viewport = m_window->richEdit()->viewport();
        // A move with no button pressed, sent straight to the viewport. Only the editor's move
        // handling runs, and it sets the viewport's cursor shape.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(viewport, &move);
    }
    int positionOf(const QString& text) const {
        // The index in the plain text, used as a document position. It is -1 when the text is
        // absent, so callers assert it or rely on the page they built.
        return static_cast<int>(m_window->richEdit()->toPlainText().indexOf(text));
    }

    QTemporaryDir m_root;
    test::FakeDesktop m_desktop;
    std::unique_ptr<TForm1> m_window;
    QStringList m_urls;
    int m_opened = 0;
};

TEST_F(PageLinksTest, ViewerFollowsEntryAndInternetLinksWithoutTheEditingPart) {
    test::DocumentSpec spec;
    // Three plain entries with a one-byte page. The first two become rich pages below; the third
    // stays plain as the entry link's target.
    for (const char* name : {"目录", "第二章", "第三章"}) {
        test::EntrySpec e;
        e.name = name;
        e.page = Bytes{'x'};
        e.plainText = true;
        spec.entries.push_back(e);
    }
    // Entry 0: "第三章" names its target itself. Entry 1: its link list
    // sends "官网" to an Internet address.
    spec.entries[0].plainText = false;
    spec.entries[0].page = pageWithLink("第三章", 1);
    // Builds a link list mapping the GBK anchor to the address. The optional must hold a value
    // before its bytes become entry 1's list.
    const auto list = storeLink("", utf8ToGbk("官网"), "www.example.com");
    ASSERT_TRUE(list);
    spec.entries[1].plainText = false;
    spec.entries[1].page = pageWithLink("官网", 2);
    spec.entries[1].links = Bytes(list->begin(), list->end());
    open(spec);
    PageLinks* links = m_window->pageLinks();

    const int anchor = positionOf(QStringLiteral("第三章"));
    ASSERT_GT(anchor, 0);
    // Entry 0 has no link list, yet its kind-1 anchor is still found by its colour.
    EXPECT_FALSE(links->pageHasLinks());
    // anchor + 1 lies inside the three-character anchor; the uncoloured word before the anchor
    // gives kind 0.
    EXPECT_EQ(links->linkKindAt(anchor + 1), 1);
    EXPECT_EQ(links->linkKindAt(positionOf(QStringLiteral("请看"))), 0);
    EXPECT_EQ(links->anchorAt(anchor + 1), QStringLiteral("第三章"));
    // Following a kind-1 anchor selects the entry named by the anchor text, here index 2. The
    // selection finishes later, hence the wait.
    ASSERT_TRUE(links->followAt(anchor + 1));
    EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == 2; }));

    // The list is the one of the page shown.
    m_window->selectEntry(1);
    ASSERT_TRUE(waitUntil([&] { return m_window->currentEntry() == 1; }));
    waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
    // Once entry 1 is shown, its link list is loaded in place of entry 0's empty one.
    EXPECT_TRUE(links->pageHasLinks());
    ASSERT_TRUE(links->followAt(positionOf(QStringLiteral("官网")) + 1));
    EXPECT_EQ(m_urls, QStringList{QStringLiteral("http://www.example.com")});
}

TEST_F(PageLinksTest, AddressesWrittenInTextAreLinksAndWordTargetsSearch) {
    test::DocumentSpec spec;
    spec.entries.push_back(entryOf("网址", textPage("网址 http://example.com/a 和 www.example.org。结束")));
    spec.entries.push_back(entryOf("长城", pageWithLink("长城", 2)));
    spec.entries.push_back(entryOf("第三章", textPage("长城在北方")));
    open(spec);
    QTextEdit* edit = m_window->richEdit();
    PageLinks* links = m_window->pageLinks();
    // One highlight for each address written in the text: the http one and the www one.
    EXPECT_EQ(edit->extraSelections().size(), 2);

    const int web = positionOf(QStringLiteral("example.com"));
    const int www = positionOf(QStringLiteral("www."));
    const int plain = positionOf(QStringLiteral("结束"));
    // web points inside the address, not at its start; addressAt still returns the whole address
    // around the position.
    EXPECT_EQ(links->addressAt(web), QStringLiteral("http://example.com/a"));
    EXPECT_EQ(links->addressAt(plain), QString());
    hover(pointAt(web + 2));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::PointingHandCursor);
    hover(pointAt(plain));
    EXPECT_NE(edit->viewport()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(web + 2));
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(www + 6));
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(plain));
    // After two URLs arrive, a 100 ms settle gives any stray URL from the plain-text click time to
    // show up before the exact list is compared.
    EXPECT_TRUE(waitUntil([&] { return m_urls.size() == 2; }, 2000));
    test::settle(100);
    EXPECT_EQ(m_urls, (QStringList{QStringLiteral("http://example.com/a"), QStringLiteral("http://www.example.org")}));

    // "关闭超链接(&Q)": shown as text and not followed.
    links->linksOffAction()->setChecked(true);
    EXPECT_TRUE(edit->extraSelections().isEmpty());
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, pointAt(web + 2));
    test::settle(100);
    EXPECT_EQ(m_urls.size(), 2);
    links->linksOffAction()->setChecked(false);
    EXPECT_EQ(edit->extraSelections().size(), 2);

    // An Internet link whose target is a word searches the document for it.
    select(1);
    // Entry 1's anchor has kind 2 and no link list, so its target is the anchor word itself.
    // Following it opens the search tab with that word instead of a URL.
    ASSERT_TRUE(links->followAt(positionOf(QStringLiteral("长城")) + 1));
    auto* search = m_window->findChild<SearchPanel*>();
    ASSERT_TRUE(search);
    EXPECT_EQ(m_window->sideTabs()->currentWidget(), search);
    EXPECT_EQ(search->keywordField()->text(), QStringLiteral("长城"));
    ASSERT_TRUE(waitUntil([&] { return !search->searching() && !search->resultEntries().empty(); }, 10000));
    // Entries 1 and 2 contain the word; entry 0 does not.
    EXPECT_EQ(search->resultEntries(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(m_urls.size(), 2);
}

TEST_F(PageLinksTest, ForbiddenCopyingLeavesNothingToSelectOrCopy) {
    struct Case {
        const char* what;
        int openingMode;
        bool documentForbids;
        uint8_t entryForbids;
        bool copies;
    };
    // Mode 1 copies even when both the document and the entry forbid it; in modes 2 and 3 either
    // forbid flag stops copying.
    const Case cases[] = {
        {"read-only, document forbids", 2, true, 0, false},
        {"read-only, entry forbids", 2, false, 1, false},
        {"browse mode, document forbids", 3, true, 0, false},
        {"read-only, allowed", 2, false, 0, true},
        {"editable: the author copies", 1, true, 1, true},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeWindow();
        test::DocumentSpec spec;
        spec.openingMode = c.openingMode;
        spec.copyForbidden = c.documentForbids;
        spec.entries.push_back(entryOf("正文", textPage("不许复制的正文内容")));
        spec.entries.back().noCopy = c.entryForbids;
        open(spec);
        QTextEdit* edit = m_window->richEdit();
        edit->setFocus();

        // The clipboard moves off this sentinel only if something was really copied.
        clipboard->setText(QStringLiteral("before"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(edit->textCursor().hasSelection(), c.copies);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text() != QStringLiteral("before"), c.copies) << clipboard->text().toStdString();

        // The menu commands and a mouse drag select nothing either.
        clipboard->setText(QStringLiteral("before"));
        m_window->actions().action(act::PageSelectAll)->trigger();
        m_window->actions().action(act::PageCopy)->trigger();
        EXPECT_EQ(clipboard->text() != QStringLiteral("before"), c.copies);
        // Clears any selection left by Select All, so the drag below is judged on its own.
        QTextCursor none = edit->textCursor();
        none.clearSelection();
        edit->setTextCursor(none);
        const int from = positionOf(QStringLiteral("复制"));
        // Presses, moves and releases across four characters, starting at the word 复制.
        QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, pointAt(from));
        QTest::mouseMove(edit->viewport(), pointAt(from + 4));
        QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, pointAt(from + 4));
        EXPECT_EQ(edit->textCursor().hasSelection(), c.copies);
    }
}

TEST_F(PageLinksTest, PlainTextPagesTakeTheDocumentFormatNotThePreviousPages) {
    DefaultPageFormat format;
    format.colour = Rgb{200, 0, 0};
    format.fontSize = 14;
    struct Case {
        const char* what;
        std::optional<DefaultPageFormat> documentFormat;
        QColor colour;
    };
    const Case cases[] = {
        {"no format block: black", std::nullopt, QColor(0, 0, 0)},
        {"the document's format", format, QColor(200, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeWindow();
        test::DocumentSpec spec;
        // Only the second case stores a default-format block in the document.
        if (c.documentFormat) spec.defaultFormatting = writeDefaultPageFormat(*c.documentFormat);
        spec.entries.push_back(entryOf("链接开头", pageStartingWithLink("第二章")));
        test::EntrySpec txt = entryOf("第二章", Bytes{});
        // The plain-text page holds raw GBK bytes with a CRLF line break.
        const std::string gbk = utf8ToGbk("纯文本页面\r\n第二行");
        txt.page = Bytes(gbk.begin(), gbk.end());
        txt.plainText = true;
        spec.entries.push_back(txt);
        open(spec);
        QTextEdit* edit = m_window->richEdit();
        // The caret of the first page sits in link text.
        EXPECT_EQ(textColourAt(edit->document(), 0), (Rgb{3, 3, 253}));
        select(1);
        ASSERT_EQ(m_window->currentEntry(), 1);
        // The CRLF becomes one paragraph break, so 第二行 starts at position 6.
        ASSERT_EQ(edit->toPlainText(), QStringLiteral("纯文本页面\n第二行"));
        for (int position : {0, 3, 7}) {
            QTextCursor at(edit->document());
            // charFormat reports the character before the cursor, so position + 1 reads the
            // character at position: 0 and 3 on the first line, 7 on the second.
            at.setPosition(position + 1);
            EXPECT_EQ(at.charFormat().foreground().color(), c.colour) << position;
            EXPECT_FALSE(at.charFormat().fontUnderline()) << position;
            EXPECT_EQ(m_window->pageLinks()->linkKindAt(position), 0) << position;
        }
        if (c.documentFormat) {
            QTextCursor at(edit->document());
            at.setPosition(1);
            EXPECT_EQ(at.charFormat().fontPointSize(), 14);
        }
        // Typing goes on in the page's format.
        EXPECT_EQ(edit->currentCharFormat().foreground().color(), c.colour);
    }
}

}  // namespace
}  // namespace tavlo
