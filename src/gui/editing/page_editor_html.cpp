// The HTML side of the page editor: source memo, design mode, outside editor.

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

#include "common/file_io.h"
#include "common/gbk.h"
#include "page_editor.h"
#include "page_store.h"
#include "settings/line_file.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// This is the upper bound on how long runScript blocks waiting for an answer; after it the result
// stays an invalid QVariant, which reads as an empty string or false.
constexpr int kScriptWaitMs = 5000;

// The browser runs scripts asynchronously; editing needs the answer now.
QVariant runScript(QWebEnginePage* page, const QString& script) {
    // The state lives in a shared_ptr captured by the callback, so a reply that arrives after the
    // timeout has ended the loop still writes into live memory.
    struct State {
        QVariant result;
        bool done = false;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& v) {
        state->result = v;
        state->done = true;
        state->loop.quit();
    });
    // The callback may already have run; the nested event loop is entered only when it has not,
    // and it ends on the reply or after kScriptWaitMs, whichever comes first.
    if (!state->done) {
        QTimer::singleShot(kScriptWaitMs, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return state->result;
}

// Only the first 4096 bytes are examined, lowercased, for one of the listed charset declarations;
// any other page is taken as UTF-8.
bool isGbkPage(const QByteArray& bytes) {
    const QByteArray head = bytes.left(4096).toLower();
    return head.contains("charset=gb2312") || head.contains("charset=gbk") ||
           head.contains("charset=gb18030") || head.contains("charset=\"gb2312\"") ||
           head.contains("charset=\"gbk\"");
}

// The bytes are decoded for the source memo with the same charset test that writeHtml uses, so a
// page declared GBK is shown correctly and written back in GBK.
QString decodePage(const QByteArray& bytes) {
    if (isGbkPage(bytes)) {
        QStringDecoder gbk("GBK");
        return gbk(bytes);
    }
    return QString::fromUtf8(bytes);
}

}  // namespace

QString PageEditor::currentHtml() const {
    const QVariant html =
        runScript(m_window.browser()->view()->page(), QStringLiteral("document.documentElement.outerHTML"));
    return html.toString();
}

// Reads the flag that the design-mode script sets on each input event; outside design mode no
// script is run and the answer is false.
bool PageEditor::designChanged() const {
    if (!m_designMode) return false;
    return runScript(m_window.browser()->view()->page(), QStringLiteral("window.__tvEdited === true"))
        .toBool();
}

// Refuses with the given notice unless a document is open, an entry is selected, the browser or
// source memo is the shown page and its file exists. Kinds 10 to 12 and empty pages pass the kind
// test; kinds 14 to 16 pass only when designModeKinds is set. A read-only document is refused
// without a notice.
bool PageEditor::htmlEditable(bool designModeKinds, const QString& refusal) {
    OpenDocument* doc = m_window.document();
    const QString file = m_window.browser()->currentFile();
    const int index = currentIndex();
    const bool shown =
        m_window.currentPageWidget() == m_window.browser() || m_window.currentPageWidget() == m_source;
    if (!doc || index < 0 || !shown || file.isEmpty() || !QFileInfo::exists(file)) {
        m_prompts.showNotice(kNotice, refusal);
        return false;
    }
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
    const bool kindOk = e.pageKind == 10 || e.pageKind == 11 || e.pageKind == 12 || e.pageLength == 0 ||
                        (designModeKinds && (e.pageKind == 14 || e.pageKind == 15 || e.pageKind == 16));
    if (!kindOk) {
        m_prompts.showNotice(kNotice, refusal);
        return false;
    }
    if (m_window.settings().importedWebNotEditable()) {
        m_prompts.showNotice(kNotice, QStringLiteral("软件设置网页不可编辑!"));
        return false;
    }
    return !doc->readOnly();
}

// The shared blank page is never written over: an edited blank page gets a
// file of its own.
QString PageEditor::writableFile() {
    const QString file = m_window.browser()->currentFile();
    if (QFileInfo(file).fileName() != QLatin1String("htmblank.htm")) return file;
    // Example: entry 3 edited at 12345 ms since the epoch gives tvedit3_12345.htm in the same
    // folder as htmblank.htm.
    return QFileInfo(file).absolutePath() +
           QStringLiteral("/tvedit%1_%2.htm").arg(currentIndex()).arg(QDateTime::currentMSecsSinceEpoch());
}

bool PageEditor::writeHtml(const QString& file, const QString& html) {
    // Kept in the page's own encoding: GBK pages stay GBK.
    QByteArray original;
    // The head of the file now shown and the head of the new markup decide the encoding together,
    // so a page declared GBK on either side is written as GBK.
    QFile in(m_window.browser()->currentFile());
    if (in.open(QIODevice::ReadOnly)) original = in.read(4096);
    QByteArray bytes;
    if (isGbkPage(original) || isGbkPage(html.left(4096).toUtf8())) {
        // A character GBK cannot hold becomes a character reference, which
        // the browser shows as that character.
        bytes = QByteArray::fromStdString(utf8ToGbkWithReferences(html.toStdString()));
    } else {
        bytes = html.toUtf8();
    }
    try {
        // A write failure is caught here and shown as a notice; callers see only false, and their
        // && chains then skip the store.
        writeFileAtomic(
            pathFromUtf8(file.toStdString()),
            ByteView(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    } catch (const std::exception&) {
        m_prompts.showNotice(kNotice, QStringLiteral("文件保存失败!"));
        return false;
    }
    return true;
}

// Hands the written file to storeWebPage for the current entry; a failure in the store becomes a
// notice and false.
bool PageEditor::storeHtmlFile(const QString& file) {
    OpenDocument* doc = m_window.document();
    const int index = currentIndex();
    if (!doc || index < 0) return false;
    try {
        storeWebPage(doc->controller(), static_cast<size_t>(index), pathFromUtf8(file.toStdString()));
    } catch (const std::exception&) {
        m_prompts.showNotice(kNotice, QStringLiteral("保存网页出错!"));
        return false;
    }
    return true;
}

void PageEditor::htmlSource() {
    if (!htmlEditable(false, QStringLiteral("打开的是网页文档才可编辑源码!"))) return;
    if (m_window.currentPageWidget() == m_source) return;
    QString file = m_window.browser()->currentFile();
    if (m_designMode) {
        // Edits made in design mode reach the file before its source is shown.
        const QString target = writableFile();
        // Only a successful write switches to the written file and reloads it; otherwise the memo
        // shows the file's former content.
        if (writeHtml(target, currentHtml())) {
            file = target;
            m_window.browser()->loadFile(file);
        }
        runScript(m_window.browser()->view()->page(), QStringLiteral("document.designMode='off'"));
        m_designMode = false;
        m_designButton->setText(QStringLiteral("编辑网页"));
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    // m_updating is held while the memo is filled, and the modified flag is cleared afterwards, so
    // the fresh text counts as unchanged until the user types.
    m_updating = true;
    m_source->setPlainText(decodePage(f.readAll()));
    m_updating = false;
    m_sourceModified = false;
    auto* stack = qobject_cast<QStackedWidget*>(m_source->parentWidget());
    if (stack) stack->setCurrentWidget(m_source);
    m_confirmButton->setEnabled(true);
}

void PageEditor::closeSource(bool store) {
    auto* stack = qobject_cast<QStackedWidget*>(m_source->parentWidget());
    // Unchanged source is not written. The browser reloads only when both the write and the store
    // succeed; in every case the modified flag is cleared and the browser is brought back.
    if (store && m_sourceModified) {
        const QString file = writableFile();
        if (writeHtml(file, m_source->toPlainText()) && storeHtmlFile(file))
            m_window.browser()->loadFile(file);
    }
    m_sourceModified = false;
    if (stack && stack->currentWidget() == m_source) stack->setCurrentWidget(m_window.browser());
}

void PageEditor::confirmChanges() {
    OpenDocument* doc = m_window.document();
    const int index = currentIndex();
    if (!doc || doc->entryCount() == 0 || index < 0) return;
    if (m_window.currentPageWidget() == m_source) {
        closeSource(true);
    } else if (m_designMode) {
        const QString file = writableFile();
        if (writeHtml(file, currentHtml()) && storeHtmlFile(file)) {
            // Clearing the edit flag makes designChanged report false until the next input.
            runScript(m_window.browser()->view()->page(), QStringLiteral("window.__tvEdited = false"));
        }
    }
}

void PageEditor::toggleDesignMode() {
    if (!htmlEditable(true, QStringLiteral("打开的是网页文档才可编辑!"))) return;
    if (m_window.currentPageWidget() == m_source) closeSource(true);
    QWebEnginePage* page = m_window.browser()->view()->page();
    QFont font = m_designButton->font();
    if (!m_designMode) {
        // The input listener marks the page as edited for designChanged; the flag starts false
        // each time design mode is entered.
        runScript(page, QStringLiteral(
                            "document.designMode='on'; window.__tvEdited = false;"
                            "document.addEventListener('input', function(){ window.__tvEdited = true; });"));
        m_designMode = true;
        m_designButton->setText(QStringLiteral("浏览网页"));
        font.setBold(false);
        m_designButton->setFont(font);
        m_confirmButton->setEnabled(true);
        return;
    }
    // Leaving design mode stores the page with its pictures.
    const QString file = writableFile();
    // The browser reloads only when the page went to a new file, as when htmblank.htm was copied;
    // otherwise it already shows the written file.
    if (writeHtml(file, currentHtml()) && storeHtmlFile(file) && file != m_window.browser()->currentFile())
        m_window.browser()->loadFile(file);
    runScript(page, QStringLiteral("document.designMode='off'"));
    m_designMode = false;
    m_designButton->setText(QStringLiteral("编辑网页"));
    font.setBold(true);
    m_designButton->setFont(font);
    m_confirmButton->setEnabled(false);
}

// Drops unsaved source edits and turns design mode off without writing anything, returning the
// buttons to their browsing state.
void PageEditor::leaveHtmlEditing() {
    if (m_window.currentPageWidget() == m_source) closeSource(false);
    if (m_designMode)
        runScript(m_window.browser()->view()->page(), QStringLiteral("document.designMode='off'"));
    m_designMode = false;
    m_designButton->setText(QStringLiteral("编辑网页"));
    m_confirmButton->setEnabled(false);
}

void PageEditor::outsideEditor() {
    OpenDocument* doc = m_window.document();
    const int index = currentIndex();
    const QString file = m_window.browser()->currentFile();
    const int kind = doc && index >= 0 && index < doc->entryCount()
                         ? doc->session().catalogue().entry(static_cast<size_t>(index)).pageKind
                         : -1;
    // Word and Excel pages are edited in their own application.
    if ((kind == 2 || kind == 3) && editOfficePage) {
        editOfficePage();
        return;
    }
    if (kind != 10 || !QFileInfo::exists(file)) {
        m_prompts.showNotice(kNotice, QStringLiteral("打开的是网页文档才可操作!"));
        return;
    }
    // The editor named in the settings list, else the desktop's application.
    const LineFileResult line = readLine(m_window.workspace().pageOptionsList(), 11);
    // The settings line is GBK and is converted before use; a blank line, or one that does not
    // name an existing file, falls through to the desktop opener.
    const QString editor = QString::fromStdString(gbkToUtf8(line.line)).trimmed();
    const QString failed = QStringLiteral("调用外部程序失败，可能是本机没有装网页编辑软件!");
    if (!editor.isEmpty() && QFileInfo(editor).isFile()) {
        if (!startEditor || !startEditor(editor, QStringList{file})) {
            m_prompts.showNotice(kNotice, failed);
            return;
        }
    } else {
        // The desktop's opener reports when it has exited.
        m_shell.openAndReport(file, [prompts = &m_prompts, failed](bool ok) {
            if (!ok) prompts->showNotice(kNotice, failed);
        });
    }
    // The file, its modification time and the entry are recorded after either start path, so that
    // checkOutsideEdit has something to compare against.
    m_outsideFile = file;
    m_outsideTime = QFileInfo(file).lastModified();
    m_outsideEntry = index;
}

void PageEditor::checkOutsideEdit() {
    if (m_outsideFile.isEmpty() || m_outsideEntry != currentIndex()) return;
    const QFileInfo info(m_outsideFile);
    if (!info.exists() || info.lastModified() == m_outsideTime) return;
    // The time is updated before storing, so a failed store is not retried until the file changes
    // again.
    m_outsideTime = info.lastModified();
    if (storeHtmlFile(m_outsideFile)) m_window.browser()->loadFile(m_outsideFile);
}

}  // namespace tavlo
