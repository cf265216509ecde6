#include "rich_text_bridge.h"

#include "common/gbk.h"
#include "richtext/rtf_plain_text.h"
#ifdef TAVLO_HAVE_RICHTEXT_QT
#include "text_document_conversion.h"
#endif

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
#ifdef TAVLO_HAVE_RICHTEXT_QT
    // The page with its formatting, links and pictures (tavlo_richtext_qt).
    loadRtf(edit->document(), std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
#else
    edit->setPlainText(QString::fromStdString(rtfPlainTextUtf8(rtf.toStdString())));
#endif
}

void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText) {
    edit->setPlainText(QString::fromStdString(gbkToUtf8(gbkText.toStdString())));
}

}  // namespace tavlo
