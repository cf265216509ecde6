/*
 * Loads stored pages into a QTextEdit. RTF pages go through a replaceable loader held in a
 * function-local static, and fall back to the RTF's plain text when no loader is set. Plain pages
 * are converted from GBK to UTF-8.
 */
#include "rich_text_bridge.h"

#include "common/gbk.h"
#include "richtext/rtf_plain_text.h"

namespace tavlo {

namespace {
std::function<void(QTextEdit*, const QByteArray&)>& richTextLoader() {
    static std::function<void(QTextEdit*, const QByteArray&)> loader;
    return loader;
}
}  // namespace

void setRichTextLoader(std::function<void(QTextEdit*, const QByteArray&)> loader) {
    richTextLoader() = std::move(loader);
}

void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf) {
    if (richTextLoader()) {
        richTextLoader()(edit, rtf);
        return;
    }
    // The page's text until the rich-text engine's Qt side is linked here.
    edit->setPlainText(QString::fromStdString(rtfPlainTextUtf8(rtf.toStdString())));
}

void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText) {
    edit->setPlainText(QString::fromStdString(gbkToUtf8(gbkText.toStdString())));
}

}  // namespace tavlo
