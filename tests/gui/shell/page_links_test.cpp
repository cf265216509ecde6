// Following links on a text page in the plain viewer (the reader build has
// no editing part): the anchor is known by its colour, its target by the
// page's link list.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "common/file_io.h"
#include "common/gbk.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "page_links.h"
#include "richtext/link_list.h"
#include "support/document_builder.h"
#include "tform1.h"

namespace tavlo {
namespace {

using test::waitUntil;

// RTF text in \'hh form for a UTF-8 string.
std::string rtfText(const std::string& utf8) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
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

class PageLinksTest : public ::testing::Test {
protected:
    void open(const test::DocumentSpec& spec) {
        ASSERT_TRUE(m_root.isValid());
        const QString path = m_root.filePath(QStringLiteral("链接.tdk"));
        writeFile(pathFromUtf8(path.toStdString()), test::buildDocument(spec));
        m_window = std::make_unique<TForm1>(
            PlatformPaths::under(pathFromUtf8(m_root.filePath(QStringLiteral("home")).toStdString())),
            TForm1::Services{&m_prompts, &m_shell, &m_office, &m_media});
        m_window->pageLinks()->openUrl = [this](const QUrl& url) {
            m_urls << url.toString();
            return true;
        };
        m_window->resize(900, 600);
        m_window->show();
        ASSERT_TRUE(test::openAndWait(*m_window, path));
        waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
    }
    void TearDown() override {
        if (!m_window) return;
        m_prompts.answers.assign(8, QMessageBox::No);
        m_window->close();
        m_window.reset();
    }
    int positionOf(const QString& text) const {
        return static_cast<int>(m_window->richEdit()->toPlainText().indexOf(text));
    }

    QTemporaryDir m_root;
    test::FakePrompts m_prompts;
    test::FakeShell m_shell;
    test::FakeOffice m_office;
    test::FakeMedia m_media;
    std::unique_ptr<TForm1> m_window;
    QStringList m_urls;
};

TEST_F(PageLinksTest, ViewerFollowsEntryAndInternetLinksWithoutTheEditingPart) {
    test::DocumentSpec spec;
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
    const auto list = storeLink("", utf8ToGbk("官网"), "www.example.com");
    ASSERT_TRUE(list);
    spec.entries[1].plainText = false;
    spec.entries[1].page = pageWithLink("官网", 2);
    spec.entries[1].links = Bytes(list->begin(), list->end());
    open(spec);
    PageLinks* links = m_window->pageLinks();

    const int anchor = positionOf(QStringLiteral("第三章"));
    ASSERT_GT(anchor, 0);
    EXPECT_FALSE(links->pageHasLinks());
    EXPECT_EQ(links->linkKindAt(anchor + 1), 1);
    EXPECT_EQ(links->linkKindAt(positionOf(QStringLiteral("请看"))), 0);
    EXPECT_EQ(links->anchorAt(anchor + 1), QStringLiteral("第三章"));
    ASSERT_TRUE(links->followAt(anchor + 1));
    EXPECT_TRUE(waitUntil([&] { return m_window->currentEntry() == 2; }));

    // The list is the one of the page shown.
    m_window->selectEntry(1);
    ASSERT_TRUE(waitUntil([&] { return m_window->currentEntry() == 1; }));
    waitUntil([&] { return !m_window->clicksBlocked(); }, 5000);
    EXPECT_TRUE(links->pageHasLinks());
    ASSERT_TRUE(links->followAt(positionOf(QStringLiteral("官网")) + 1));
    EXPECT_EQ(m_urls, QStringList{QStringLiteral("http://www.example.com")});
}

}  // namespace
}  // namespace tavlo
