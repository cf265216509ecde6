#include "rich_text_bridge.h"

#include <QScrollBar>
#include <QTextCursor>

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

// Loading clears the old page first, so a shown scroll bar would vanish and
// come back with the new text, and the page would be laid out twice, for two
// widths. Holding the bar while the text goes in lays it out once; when the
// bar is given back, it stays if the new page needs it.
class ScrollBarHold {
public:
    explicit ScrollBarHold(QTextEdit* edit) : m_edit(edit), m_policy(edit->verticalScrollBarPolicy()) {
        if (m_policy == Qt::ScrollBarAsNeeded && edit->verticalScrollBar()->isVisible())
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    ~ScrollBarHold() { m_edit->setVerticalScrollBarPolicy(m_policy); }
    ScrollBarHold(const ScrollBarHold&) = delete;
    ScrollBarHold& operator=(const ScrollBarHold&) = delete;

private:
    QTextEdit* m_edit;
    Qt::ScrollBarPolicy m_policy;
};
}  // namespace

void setRichTextLoader(std::function<void(QTextEdit*, const QByteArray&)> loader) {
    richTextLoader() = std::move(loader);
}

void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf) {
    const ScrollBarHold hold(edit);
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

void loadPlainTextPage(QTextEdit* edit, const QByteArray& gbkText, const DefaultPageFormat& format) {
    const ScrollBarHold hold(edit);
#ifdef TAVLO_HAVE_RICHTEXT_QT
    loadRichDocument(
        edit->document(),
        plainTextPage(std::string_view(gbkText.constData(), static_cast<size_t>(gbkText.size())), format));
#else
    // setPlainText keeps the caret's format: the previous page's colour.
    edit->setCurrentCharFormat(QTextCharFormat());
    edit->setPlainText(QString::fromStdString(gbkToUtf8(gbkText.toStdString())));
#endif
    QTextCursor start(edit->document());
    edit->setTextCursor(start);
    edit->setCurrentCharFormat(start.charFormat());
}

}  // namespace tavlo
