// A long text page goes into the editor a part at a time: its beginning at
// once, the rest from the event loop, the editor read-only until the page is
// whole; another page, or text replaced meanwhile, ends the load.

#include <gtest/gtest.h>

#include <QTextEdit>

#include "common/gbk.h"
#include "gui_fakes.h"
#include "rich_text_bridge.h"
#include "support/document_builder.h"

namespace tavlo {
namespace {

using test::waitUntil;

// GBK text of about `bytes` bytes: numbered lines, so a lost or doubled part shows.
std::string numberedLines(size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += utf8ToGbk("第" + std::to_string(i) + "行，长页面的正文。\r\n");
    return text;
}

QString expectedText(const std::string& gbk) {
    QString t = QString::fromStdString(gbkToUtf8(gbk));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

class LongPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_edit.resize(600, 400);
        m_edit.show();
    }
    bool waitWhole() {
        return waitUntil([&] { return !textPageLoading(&m_edit); }, 60000);
    }
    QTextEdit m_edit;
};

TEST_F(LongPageTest, BeginningFirstThenTheWholePageReadOnlyMeanwhile) {
    const std::string text = numberedLines(3 << 20);
    struct Case {
        const char* what;
        bool plain;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain text", true, QByteArray::fromStdString(text)},
        {"RTF", false, QByteArray::fromStdString(test::richEditRtf(text))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_edit.setReadOnly(false);
        if (c.plain)
            loadPlainTextPage(&m_edit, c.bytes);
        else
            loadRichTextPage(&m_edit, c.bytes);
        setTextPageReadOnly(&m_edit, false);
        ASSERT_TRUE(textPageLoading(&m_edit));
        const QString first = m_edit.toPlainText();
        EXPECT_TRUE(first.startsWith(QStringLiteral("第0行，长页面的正文。\n第1行")));
        EXPECT_LT(first.size(), expectedText(text).size() / 4);
        EXPECT_TRUE(m_edit.isReadOnly());

        ASSERT_TRUE(waitWhole());
        // The page's last line end is not a line of its own.
        QString whole = m_edit.toPlainText();
        if (whole.endsWith(QLatin1Char('\n'))) whole.chop(1);
        QString expected = expectedText(text);
        expected.chop(1);
        EXPECT_EQ(whole.size(), expected.size());
        EXPECT_TRUE(whole == expected);
        EXPECT_FALSE(m_edit.isReadOnly());
        EXPECT_FALSE(m_edit.document()->isModified());
        EXPECT_TRUE(m_edit.document()->isUndoRedoEnabled());
    }
}

TEST_F(LongPageTest, AnotherPageOrReplacedTextEndsTheLoad) {
    const QByteArray longPage = QByteArray::fromStdString(numberedLines(3 << 20));
    loadPlainTextPage(&m_edit, longPage);
    ASSERT_TRUE(textPageLoading(&m_edit));
    loadPlainTextPage(&m_edit, QByteArray::fromStdString(utf8ToGbk("短页")));
    EXPECT_FALSE(textPageLoading(&m_edit));
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(m_edit.toPlainText(), QStringLiteral("短页"));
    EXPECT_TRUE(m_edit.document()->isUndoRedoEnabled());

    loadPlainTextPage(&m_edit, longPage);
    setTextPageReadOnly(&m_edit, false);
    ASSERT_TRUE(textPageLoading(&m_edit));
    m_edit.clear();
    ASSERT_TRUE(waitWhole());
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(m_edit.toPlainText().isEmpty());
    EXPECT_FALSE(m_edit.isReadOnly());
}

}  // namespace
}  // namespace tavlo
