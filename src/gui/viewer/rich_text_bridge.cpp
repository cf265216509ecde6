#include "rich_text_bridge.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

#include "common/gbk.h"
#include "richtext/rtf_plain_text.h"
#ifdef TAVLO_HAVE_RICHTEXT_QT
#include "richtext/rtf_reader.h"
#include "text_document_conversion.h"
#endif

namespace tavlo {

namespace {
// Pages longer than this are shown a part at a time; the first part is
// about this much of the page, enough for a screen.
constexpr size_t kProgressivePage = 1 << 20;
constexpr size_t kFirstPart = 32 * 1024;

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

#ifdef TAVLO_HAVE_RICHTEXT_QT
const char kLoadName[] = "tavloPageLoad";

// Where the first screen of a long page ends: after the first line end
// (plain text) or paragraph mark (RTF) past kFirstPart bytes; 0 when the
// page has none there.
size_t firstPartEnd(const QByteArray& bytes, bool plain) {
    const size_t size = static_cast<size_t>(bytes.size());
    if (size <= kFirstPart) return 0;
    const std::string_view text(bytes.constData(), size);
    if (plain) {
        // A line feed is never part of a GBK character.
        const size_t nl = text.find('\n', kFirstPart);
        return nl == std::string_view::npos ? 0 : nl + 1;
    }
    for (size_t at = text.find("\\par", kFirstPart); at != std::string_view::npos;
         at = text.find("\\par", at + 4)) {
        const size_t after = at + 4;
        if (after < size && !std::isalpha(static_cast<unsigned char>(text[after]))) return after;
    }
    return 0;
}

RichDocument parsePage(std::string_view bytes, bool plain, const DefaultPageFormat& format) {
    return plain ? plainTextPage(bytes, format) : parseRtf(bytes);
}

bool hasTable(const RichDocument& rich, size_t count) {
    for (size_t i = 0; i < count && i < rich.paragraphs.size(); ++i) {
        const Paragraph& p = rich.paragraphs[i];
        if (p.format.inTable || p.end == ParaEnd::Cell || p.rowEnd) return true;
    }
    return false;
}

// A long page going into the editor: its first screen at once, the rest
// parsed on a worker and appended from the event loop a slice at a time,
// so the window keeps answering. The editor stays read-only meanwhile. A
// new page, or any change of the text by someone else, ends the load.
class ProgressiveLoad : public QObject {
public:
    ProgressiveLoad(QTextEdit* edit, const QByteArray& bytes, bool plain, const DefaultPageFormat& format)
        : QObject(edit), m_edit(edit), m_readOnlyAfter(edit->isReadOnly()) {
        setObjectName(QLatin1String(kLoadName));
        m_loader = std::make_unique<RichDocumentLoader>(edit->document());
        const size_t cut = firstPartEnd(bytes, plain);
        if (cut > 0) {
            // The first part's last paragraph may be cut short: it waits for the whole page.
            m_first = parsePage(std::string_view(bytes.constData(), cut), plain, format);
            m_shown = m_first.paragraphs.empty() ? 0 : m_first.paragraphs.size() - 1;
            if (hasTable(m_first, m_shown)) m_shown = 0;
            m_loader->append(m_first, 0, m_shown, std::numeric_limits<size_t>::max());
        }
        edit->setReadOnly(true);
        m_length = edit->document()->characterCount();
        auto* watcher = new QFutureWatcher<std::shared_ptr<const RichDocument>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { parsed(watcher->result()); });
        watcher->setFuture(QtConcurrent::run([bytes, plain, format] {
            return std::make_shared<const RichDocument>(parsePage(
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), plain, format));
        }));
    }

    // The read-only state the page takes once it is whole.
    void setReadOnlyAfter(bool readOnly) { m_readOnlyAfter = readOnly; }

private:
    // The text is only ours to extend while nobody else changed its length
    // (a new page, the editor emptied); formats laid over it leave it whole.
    bool stillOurs() const { return m_edit && m_edit->document()->characterCount() == m_length; }

    void parsed(std::shared_ptr<const RichDocument> whole) {
        if (!stillOurs()) {
            giveUp();
            return;
        }
        m_whole = std::move(whole);
        m_next = m_shown;
        // The first screen must be the start of the whole page; otherwise
        // the page is loaded again from its start.
        const auto& all = m_whole->paragraphs;
        if (m_shown > all.size() ||
            !std::equal(m_first.paragraphs.begin(), m_first.paragraphs.begin() + m_shown, all.begin())) {
            m_loader.reset();
            m_loader = std::make_unique<RichDocumentLoader>(m_edit->document());
            m_length = m_edit->document()->characterCount();
            m_next = 0;
        }
        m_first = RichDocument();
        m_loader->setPageEnd(*m_whole);
        m_length = m_edit->document()->characterCount();
        step();
    }

    void step() {
        if (!stillOurs()) {
            giveUp();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const size_t end = m_whole->paragraphs.size();
        {
            // Someone may have made the editor writable: not before the page is whole.
            if (!m_edit->isReadOnly()) m_edit->setReadOnly(true);
            while (m_next < end && clock.elapsed() < kSliceMs)
                m_next = m_loader->append(*m_whole, m_next, end, kSliceCharacters);
            if (m_next >= end) m_loader->finish(*m_whole);
            m_length = m_edit->document()->characterCount();
        }
        if (m_next < end) {
            QTimer::singleShot(0, this, &ProgressiveLoad::step);
            return;
        }
        m_edit->setReadOnly(m_readOnlyAfter);
        m_edit->document()->setModified(false);
        stop();
    }

    // The editor holds someone else's text now: it edits as the page would have.
    void giveUp() {
        if (m_edit) m_edit->setReadOnly(m_readOnlyAfter);
        stop();
    }

    void stop() {
        setObjectName(QString());
        deleteLater();
    }

    // What one slice of the event loop takes.
    static constexpr size_t kSliceCharacters = 16 * 1024;
    static constexpr qint64 kSliceMs = 25;

    QPointer<QTextEdit> m_edit;
    bool m_readOnlyAfter = false;
    std::unique_ptr<RichDocumentLoader> m_loader;
    RichDocument m_first;
    size_t m_shown = 0;
    std::shared_ptr<const RichDocument> m_whole;
    size_t m_next = 0;
    int m_length = 0;  // the document's length after our last slice
};

ProgressiveLoad* runningLoad(QTextEdit* edit) {
    return edit->findChild<ProgressiveLoad*>(QLatin1String(kLoadName), Qt::FindDirectChildrenOnly);
}

// A load of another page is dropped before this one starts.
void dropRunningLoad(QTextEdit* edit) {
    if (ProgressiveLoad* load = runningLoad(edit)) {
        load->setObjectName(QString());
        delete load;
    }
}
#endif
}  // namespace

void setRichTextLoader(std::function<void(QTextEdit*, const QByteArray&)> loader) {
    richTextLoader() = std::move(loader);
}

bool textPageLoading(QTextEdit* edit) {
#ifdef TAVLO_HAVE_RICHTEXT_QT
    return runningLoad(edit) != nullptr;
#else
    return false;
#endif
}

void setTextPageReadOnly(QTextEdit* edit, bool readOnly) {
#ifdef TAVLO_HAVE_RICHTEXT_QT
    if (ProgressiveLoad* load = runningLoad(edit)) {
        load->setReadOnlyAfter(readOnly);
        return;
    }
#endif
    edit->setReadOnly(readOnly);
}

void loadRichTextPage(QTextEdit* edit, const QByteArray& rtf) {
    const ScrollBarHold hold(edit);
#ifdef TAVLO_HAVE_RICHTEXT_QT
    dropRunningLoad(edit);
    if (static_cast<size_t>(rtf.size()) > kProgressivePage) {
        new ProgressiveLoad(edit, rtf, false, {});
        return;
    }
#endif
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
    dropRunningLoad(edit);
    if (static_cast<size_t>(gbkText.size()) > kProgressivePage) {
        new ProgressiveLoad(edit, gbkText, true, format);
        QTextCursor start(edit->document());
        edit->setTextCursor(start);
        edit->setCurrentCharFormat(start.charFormat());
        return;
    }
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
