/*
 * Wires the print commands and carries them out. The constructor hooks the file menu's print and
 * PDF actions, adds a toolbar button and a context-menu action for the text page, and calls
 * updateCommands() on each document event to show or hide them. Printing builds an A4 printer and
 * a preview dialog; the dialog's paint requests are answered either by the text document or by the
 * web engine, which is waited for in a nested event loop. PDF output is written at once for the
 * text page, and later, through the engine's callback, for a web page; both paths end in
 * finishPdf(), which gives a notice on failure and emits pdfWritten.
 */
#include "page_printer.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "action_registry.h"
#include "browser_pane.h"
#include "common/file_io.h"
#include "document_signals.h"
#include "open_document.h"
#include "platform_services.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// The engine prints in its own process; a page that never answers must not
// hold the window for ever.
constexpr int kEngineWaitMs = 60000;

// A4 portrait with 15 mm margins on every side. The preview, the text PDF and the web PDF all use
// this same layout.
QPageLayout a4Layout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

// An empty result counts as a failure, and nothing is written. Any exception from the atomic write
// also turns into false.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    if (bytes.isEmpty()) return false;
    try {
        writeFileAtomic(
            pathFromUtf8(path.toStdString()),
            ByteView(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The text page's own menu in a window without the page editor (which
// brings its own menu with the print command in it): the standard entries
// and "打印(&P)".
class ReaderTextMenu : public QObject {
public:
    // The filter sits on the viewport, where a text edit's context-menu events arrive. Its parent
    // is the edit, so it goes when the edit goes.
    ReaderTextMenu(QTextEdit* edit, QAction* print) : QObject(edit), m_edit(edit), m_print(print) {
        edit->viewport()->installEventFilter(this);
    }

protected:
    // Any other context-menu policy means another menu is in charge, so the event passes on.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu || m_edit->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QMenu* menu = m_edit->createStandardContextMenu(menuEvent->pos());
        // The menu deletes itself once closed. Returning true keeps the edit from showing its own
        // menu as well.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The print line is offered only while the action is visible, that is, while printing is
        // allowed.
        if (m_print->isVisible()) {
            menu->addSeparator();
            menu->addAction(m_print);
        }
        menu->popup(menuEvent->globalPos());
        return true;
    }

private:
    QTextEdit* m_edit;
    QAction* m_print;
};

}  // namespace

// By default the preview runs as a modal dialog. The file menu's print and PDF lines are enabled
// here, and their visibility is left to the other menus.
PagePrinter::PagePrinter(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
    m_runPreview = [](QPrintPreviewDialog& dialog) { dialog.exec(); };
    ActionRegistry& reg = m_window.actions();
    QAction* menuPrint = reg.action(act::FilePrint);
    menuPrint->setEnabled(true);
    connect(menuPrint, &QAction::triggered, this, &PagePrinter::printShownPage);
    QAction* pdf = reg.action(act::FilePrintPdf);
    pdf->setEnabled(true);
    connect(pdf, &QAction::triggered, this, &PagePrinter::printShownPageToPdf);
    // The button and the menu line are two actions: the author may hide the
    // button alone.
    QAction* button = reg.addAction(act::PrintButton, QStringLiteral("打印"));
    button->setToolTip(QStringLiteral("打印"));
    connect(button, &QAction::triggered, this, &PagePrinter::printShownPage);
    if (QToolBar* bar = m_window.mainToolBar()) {
        bar->addSeparator();
        bar->addAction(button);
    }
    QAction* pagePrint = reg.addAction(act::PagePrint, QStringLiteral("打印(&P)"));
    connect(pagePrint, &QAction::triggered, this, &PagePrinter::printTextPage);
    // The menu helper is owned by the rich edit, so no pointer to it is kept here.
    new ReaderTextMenu(m_window.richEdit(), pagePrint);

    // Opening, page changes, state changes and document switches all refresh the commands. The
    // call at the end sets them before any of these events.
    connect(&m_window.events(), &WindowEvents::documentOpened, this, &PagePrinter::updateCommands);
    connect(&m_window.events(), &WindowEvents::pageShown, this, &PagePrinter::updateCommands);
    connect(&m_window.documentSignals(), &DocumentSignals::documentStateChanged, this,
            &PagePrinter::updateCommands);
    connect(&m_window.documentSignals(), &DocumentSignals::documentSwitched, this,
            &PagePrinter::updateCommands);
    updateCommands();
}

// Sets only the toolbar button and the text-page line. With no document open, the button cannot be
// hidden by the author, only by the permission.
void PagePrinter::updateCommands() {
    ActionRegistry& reg = m_window.actions();
    // The menu lines follow the permissions with the rest of the menus.
    // Asked of the controller: while a document closes, the window's view of
    // it is already gone.
    const DocumentController& controller = m_window.controller();
    const bool buttonHidden = controller.hasDocument() && controller.document().extension.hidePrintButton();
    const bool allowed = controller.permissions().visible(MenuCode::Print);
    reg.action(act::PrintButton)->setVisible(allowed && !buttonHidden);
    reg.action(act::PagePrint)->setVisible(allowed);
}

// Whichever widget is current decides what gets printed. Any page that is neither the rich edit
// nor the browser gives Nothing.
PagePrinter::Shown PagePrinter::shownPage() const {
    QWidget* page = m_window.currentPageWidget();
    if (page == m_window.richEdit()) return Shown::Text;
    if (page == m_window.browser()) return Shown::Web;
    return Shown::Nothing;
}

// The permission is checked again at run time, so the command does nothing when printing is not
// allowed, even if it is triggered anyway.
void PagePrinter::printShownPage() {
    if (!m_window.controller().permissions().visible(MenuCode::Print)) return;
    preview(shownPage());
}

void PagePrinter::printTextPage() {
    if (!m_window.controller().permissions().visible(MenuCode::Print)) return;
    preview(Shown::Text);
}

// The lambda captures the view through a QPointer. If the browser view is gone by the time the
// dialog asks for pages, nothing is painted.
void PagePrinter::preview(Shown what) {
    if (what == Shown::Nothing) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobTitle());
    printer.setPageLayout(a4Layout());
    QPrintPreviewDialog dialog(&printer, &m_window.mainWindow());
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    QTextEdit* text = m_window.richEdit();
    QPointer<QWebEngineView> view = m_window.browser()->view();
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [what, text, view](QPrinter* target) {
        if (what == Shown::Text)
            paintText(*text->document(), target);
        else if (view)
            paintWeb(view, target);  // a page the engine cannot print stays blank
    });
    m_runPreview(dialog);
}

// The name is set again because the printer's dialog may hand over a different printer from the
// one preview() set up.
void PagePrinter::paintText(const QTextDocument& document, QPrinter* printer) {
    printer->setDocName(jobTitle());
    document.print(printer);
}

// Blocks in a nested loop until the engine reports, or until kEngineWaitMs passes. After a timeout
// `ok` stays false. The timer is a child of the loop, so it dies with it.
bool PagePrinter::paintWeb(QWebEngineView* view, QPrinter* printer) {
    QEventLoop loop;
    bool finished = false;
    bool ok = false;
    const auto connection = connect(view, &QWebEngineView::printFinished, &loop, [&](bool success) {
        finished = true;
        ok = success;
        loop.quit();
    });
    QTimer::singleShot(kEngineWaitMs, &loop, &QEventLoop::quit);
    printer->setDocName(jobTitle());
    view->print(printer);
    // A refusal may come before the wait starts.
    if (!finished) loop.exec();
    // Disconnecting keeps an answer that arrives late, after a timeout, from writing to locals
    // that no longer exist.
    disconnect(connection);
    return ok;
}

// The PDF is built in memory at 300 dpi. The inner block ends the writer and the buffer before the
// bytes are written out.
bool PagePrinter::writeTextPdf(const QTextDocument& document, const QString& path) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(jobTitle());
        writer.setCreator(jobTitle());
        writer.setPageLayout(a4Layout());
        writer.setResolution(300);
        document.print(&writer);
    }
    return writeBytes(path, bytes);
}

// The path and the callback are captured by value, because the engine answers after this returns.
// An empty answer reaches done() as false, through writeBytes().
void PagePrinter::writeWebPdf(QWebEnginePage* page, const QString& path, std::function<void(bool)> done) {
    page->printToPdf(
        [path, done = std::move(done)](const QByteArray& bytes) { done(writeBytes(path, bytes)); },
        a4Layout());
}

// The dialog opens in the document's folder when the document has a path. A cancelled dialog gives
// an empty name and stops here.
void PagePrinter::printShownPageToPdf() {
    if (!m_window.controller().permissions().visible(MenuCode::Print) || shownPage() == Shown::Nothing)
        return;
    QString folder;
    if (const OpenDocument* doc = m_window.document(); doc && !doc->path().isEmpty())
        folder = QFileInfo(doc->path()).absolutePath();
    QString path = m_prompts.saveFileName(QStringLiteral("打印到PDF文件"),
                                          QStringLiteral("PDF文件(*.pdf)|*.pdf"), folder);
    if (path.isEmpty()) return;
    // Only a name with no suffix gets ".pdf" added: "report" becomes "report.pdf", while
    // "report.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    writeShownPageToPdf(path);
}

void PagePrinter::writeShownPageToPdf(const QString& path) {
    switch (shownPage()) {
        case Shown::Text:
            finishPdf(path, writeTextPdf(*m_window.richEdit()->document(), path));
            break;
        case Shown::Web: {
            QPointer<PagePrinter> self(this);
            // The QPointer guard means a printer that is destroyed before the engine answers is
            // never called.
            writeWebPdf(m_window.browser()->view()->page(), path, [self, path](bool ok) {
                if (self) self->finishPdf(path, ok);
            });
            break;
        }
        // With nothing shown, the user still gets the failure notice and the signal, with false.
        case Shown::Nothing:
            finishPdf(path, false);
            break;
    }
}

// A failure gives a notice, and the signal is emitted in either case, so callers always learn how
// the write ended.
void PagePrinter::finishPdf(const QString& path, bool ok) {
    if (!ok) m_prompts.showNotice(kNotice, QStringLiteral("PDF文件写入失败：") + path);
    Q_EMIT pdfWritten(path, ok);
}

// The printer is parented to the main window, which owns it. The returned pointer is not owning.
PagePrinter* installPagePrinter(WindowParts& window, UserPrompts& prompts) {
    return new PagePrinter(window, prompts, &window.mainWindow());
}

}  // namespace tavlo
