// The multi-entry tidy commands from the real window: every rich-text page
// of the document or of the selected entry's descendants loses the line
// breaks and blanks that split its sentences, in one undoable step.

#include <QAction>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>

#include "richtext/rtf_reader.h"
#include "tidy_command.h"
#include "transfer_fixture.h"

namespace tavlo::test {
namespace {

// A title, a blank line and a paragraph broken over three lines.
const char kBroken[] = "标题\r\n\r\n这是一段\r\n被断开的\r\n文字。\r\n下一句";
const char kTidied[] = "标题\n这是一段被断开的文字。\n下一句";

class TidyTest : public TransferWindowTest {
protected:
    DocumentSpec spec() const override {
        DocumentSpec s;
        s.entries = {richEntry("第一章", kBroken), richEntry("第一节", kBroken, 1),
                     richEntry("第二章", kBroken)};
        EntrySpec picture;
        picture.name = "图片";
        picture.pageKind = 11;
        picture.page = bytesOf("GIF89a");
        s.entries.push_back(picture);
        return s;
    }
    std::string text(size_t entry) const {
        const Bytes page = m_window->controller().session().readPage(entry);
        std::string t = parseRtf(std::string(page.begin(), page.end())).plainText();
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }
};

TEST_F(TidyTest, SubTreeCommandTidiesOnlyTheDescendants) {
    m_window->selectEntry(0);
    m_prompts.answers.push_back(QMessageBox::Yes);
    trigger(act::MlTidySubtree);
    EXPECT_EQ(m_prompts.questions, QStringList{QStringLiteral("是否删除当前目录下的文档硬回车和空格?")});
    EXPECT_EQ(text(1), kTidied);
    EXPECT_NE(text(0), kTidied);
    EXPECT_NE(text(2), kTidied);
    EXPECT_EQ(m_window->currentEntry(), 0);
}

TEST_F(TidyTest, AllCommandTidiesEveryTextPageAsOneStep) {
    m_window->selectEntry(2);
    const Bytes picture = m_window->controller().session().readPage(3);
    m_prompts.answers.push_back(QMessageBox::Yes);
    trigger(act::MlTidyAll);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(text(i), kTidied) << i;
    EXPECT_EQ(m_window->controller().session().readPage(3), picture);
    EXPECT_EQ(m_window->currentEntry(), 0);
    trigger(act::MlUndo);
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(text(i), kTidied) << i;
}

TEST_F(TidyTest, NoAnswerChangesNothingAndCancelKeepsWhatWasDone) {
    m_prompts.answers.push_back(QMessageBox::No);
    trigger(act::MlTidyAll);
    EXPECT_FALSE(m_window->controller().canUndo());

    m_transfer.tidy->setBeforePageHook([&](size_t k) {
        if (k != 1) return;
        QMetaObject::invokeMethod(
            m_window.get(),
            [&] {
                auto* box = m_window->findChild<QProgressDialog*>(QStringLiteral("workProgress"));
                ASSERT_NE(box, nullptr);
                box->findChild<QPushButton*>()->click();
            },
            Qt::BlockingQueuedConnection);
    });
    m_prompts.answers.push_back(QMessageBox::Yes);
    trigger(act::MlTidyAll);
    EXPECT_EQ(text(0), kTidied);
    EXPECT_NE(text(1), kTidied);
    EXPECT_TRUE(m_window->isEnabled());
}

// "第一章" with three children: a rich-text page, a page with a picture and
// one already stored as plain text; then "第二章".
class PlainTextTest : public TransferWindowTest {
protected:
    DocumentSpec spec() const override {
        DocumentSpec s;
        s.entries = {richEntry("第一章", "第一章的正文"), richEntry("第一节", "第一行\r\n第二行", 1)};
        EntrySpec picture = richEntry("图片节", "", 1);
        const std::string rtf =
            "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
            "\\pard\\f0 " +
            utf8ToGbk("看图") + "{\\pict\\pngblip\\picw1\\pich1\\picwgoal15\\pichgoal15 89504e47}\\par}";
        picture.page = bytesOf(rtf);
        s.entries.push_back(picture);
        EntrySpec plain;
        plain.name = "纯文本节";
        plain.depth = 1;
        plain.page = bytesOf(utf8ToGbk("已经是纯文本"));
        plain.plainText = true;
        s.entries.push_back(plain);
        s.entries.push_back(richEntry("第二章", "第二章的正文"));
        return s;
    }
    const CatalogueEntry& entry(size_t i) const { return m_window->controller().catalogue().entry(i); }
    Bytes page(size_t i) const { return m_window->controller().session().readPage(i); }
};

TEST_F(PlainTextTest, ConvertsTheDescendantsTextPagesAsOneStep) {
    const Bytes before[] = {page(0), page(1), page(2), page(3), page(4)};
    m_window->selectEntry(0);
    m_prompts.answers.push_back(QMessageBox::Yes);
    trigger(act::MlPlainTextSubtree);
    EXPECT_EQ(m_prompts.questions,
              QStringList{QStringLiteral("是否将当前目录下的文本格式文档转换成纯文本格式?")});
    // The descendant's text, stored as plain GBK text.
    EXPECT_TRUE(entry(1).hasPlainTextPage());
    EXPECT_EQ(page(1), bytesOf(utf8ToGbk("第一行\r\n第二行\r\n")));
    // Not the selected entry itself, not an entry outside its sub-tree; the
    // page with a picture keeps it, and the user is told.
    for (size_t i : {size_t(0), size_t(2), size_t(4)}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(entry(i).hasPlainTextPage());
        EXPECT_EQ(page(i), before[i]);
    }
    EXPECT_EQ(page(3), before[3]);
    EXPECT_EQ(m_prompts.notices.size(), 1);
    EXPECT_EQ(m_window->currentEntry(), 0);
    trigger(act::MlUndo);
    EXPECT_FALSE(entry(1).hasPlainTextPage());
    EXPECT_EQ(page(1), before[1]);
}

TEST_F(PlainTextTest, NoAnswerChangesNothing) {
    m_window->selectEntry(0);
    m_prompts.answers.push_back(QMessageBox::No);
    trigger(act::MlPlainTextSubtree);
    EXPECT_FALSE(entry(1).hasPlainTextPage());
    EXPECT_FALSE(m_window->controller().canUndo());
}

}  // namespace
}  // namespace tavlo::test
