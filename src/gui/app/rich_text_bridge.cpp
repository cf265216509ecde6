#include "rich_text_bridge.h"

#include "common/gbk.h"
#include "richtext/rtf_plain_text.h"

namespace tavlo {

void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf) {
    // The page's text until the rich-text engine's Qt side is linked here.
    edit->setPlainText(QString::fromStdString(rtfPlainTextUtf8(rtf.toStdString())));
}

void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText) {
    edit->setPlainText(QString::fromStdString(gbkToUtf8(gbkText.toStdString())));
}

}  // namespace tavlo
