#include "rich_text_bridge.h"

#include "common/gbk.h"

namespace tavlo {

void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf) {
    // Until the engine is linked the page shows as text.
    edit->setPlainText(QString::fromStdString(gbkToUtf8(rtf.toStdString())));
}

void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText) {
    edit->setPlainText(QString::fromStdString(gbkToUtf8(gbkText.toStdString())));
}

}  // namespace tavlo
