/*
 * Turns what the floating tile hands over into document edits in the main window. The constructor
 * gives the tile three hooks: a check that enables its menu commands, the signal that runs them,
 * and the handler for dropped text. A clipboard paste or a text drop becomes a RichTextPage
 * through pageOfPastedData or pageOfPlainText. addEntry then stores that page as a new sibling
 * entry in one controller edit. allowed() is checked again at each step, since the main window can
 * become busy or read-only between the right click and the command.
 */
#include "floating_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

#include "catalogue/catalogue.h"
#include "catalogue/entry_naming.h"
#include "catalogue_view.h"
#include "common/gbk.h"
#include "tform1.h"
#ifdef TAVLO_HAVE_RICHTEXT_QT
#include "text_document_conversion.h"
#endif

namespace tavlo {

namespace {

// A text box that takes pasted data as the page editor does.
class PasteBox : public QTextEdit {
public:
    // insertFromMimeData is protected in QTextEdit; this wrapper reaches it so pasted HTML and
    // images go through the same import as an editor paste.
    void take(const QMimeData& data) { insertFromMimeData(&data); }
};

}  // namespace

// Plain text is stored as GBK bytes with CRLF line ends; only text GBK cannot hold goes to rich
// text.
std::optional<RichTextPage> pageOfPlainText(const QString& text) {
    QString crlf = text;
    // Every line end becomes "\n" first, so the next step cannot double an existing "\r\n":
    // "a\rb\r\nc" gives "a\nb\nc", then "a\r\nb\r\nc".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    try {
        // Throws GbkUnrepresentable on the first character outside GBK; the catch below then falls
        // through to the rich-text page.
        const std::string gbk = utf8ToGbkChecked(crlf.toStdString());
        RichTextPage page;
        page.plainText = true;
        page.rtf.assign(gbk.begin(), gbk.end());
        return page;
    } catch (const GbkUnrepresentable&) {
    }
#ifdef TAVLO_HAVE_RICHTEXT_QT
    // Characters GBK cannot hold stay in a rich-text page.
    QTextDocument document;
    // Built from the original text, not the CRLF copy; the text document keeps its own paragraph
    // breaks.
    document.setPlainText(text);
    const std::string rtf = rtfOf(&document);
    RichTextPage page;
    page.rtf.assign(rtf.begin(), rtf.end());
    return page;
#else
    // Without the rich-text bridge, text GBK cannot hold makes no page at all, and callers add
    // nothing.
    return std::nullopt;
#endif
}

std::optional<RichTextPage> pageOfPastedData(const QMimeData& data, QString* plainText) {
#ifdef TAVLO_HAVE_RICHTEXT_QT
    // Formatting and pictures are kept only through the rich-text bridge; otherwise these fall
    // back to the data's plain text, if there is any.
    if (data.hasHtml() || data.hasImage()) {
        PasteBox box;
        box.take(data);
        // The plain text is the editor's view of the pasted content, so callers can name the entry
        // even when the data carries no text part.
        if (plainText) *plainText = box.toPlainText();
        const std::string rtf = rtfOf(box.document());
        RichTextPage page;
        page.rtf.assign(rtf.begin(), rtf.end());
        return page;
    }
#endif
    // Data that has no text and was not taken above, such as an image without the bridge, makes no
    // page.
    if (!data.hasText()) return std::nullopt;
    if (plainText) *plainText = data.text();
    return pageOfPlainText(data.text());
}

FloatingCommands::FloatingCommands(TForm1& window, FloatingWindow& floating, QObject* parent)
    : QObject(parent), m_window(window) {
    // The tile asks this check when its menu opens and again when a command is chosen; the lambdas
    // hold this object, so it has to live as long as the tile.
    floating.setCommandCheck([this](FloatingCommand command) { return allowed(command); });
    connect(&floating, &FloatingWindow::commandRequested, this, &FloatingCommands::run);
    floating.setTextDropHandler([this](const QString& text) { addEntryFromText(text); });
}

bool FloatingCommands::allowed(FloatingCommand command) const {
    // The main window and its panels take commands (no password asked, no
    // document loading or being saved).
    if (m_window.isLoading() || m_window.isSaving() || !m_window.isEnabled() ||
        !m_window.menuBar()->isEnabled() ||
        (m_window.centralWidget() && !m_window.centralWidget()->isEnabled()))
        return false;
    // With no document yet, the checks here are skipped: PasteNew stays allowed because addEntry
    // creates a document through ensureDocument.
    if (m_window.document() &&
        (m_window.document()->readOnly() || !m_window.controller().permissions().editable()))
        return false;
    switch (command) {
        case FloatingCommand::PasteNew:
            return true;
        // The paste goes through the main window's own paste action, so it needs the editor page
        // to be showing and writable.
        case FloatingCommand::PasteInto:
            // Into the text page shown, which must take typing.
            return m_window.currentPageWidget() == m_window.richEdit() && !m_window.richEdit()->isReadOnly();
        case FloatingCommand::BatchImport: {
            // Follows the main window's own import command, so the tile offers it only where the
            // menu bar would.
            const QAction* import = m_window.actions().action(act::FileBatchImport);
            return import && import->isEnabled() && import->isVisible();
        }
    }
    return false;
}

void FloatingCommands::run(FloatingCommand command) {
    // Checked again because the command arrives as a signal, after the menu's own check.
    if (!allowed(command)) return;
    switch (command) {
        case FloatingCommand::PasteNew:
            addEntryFromClipboard();
            break;
        case FloatingCommand::PasteInto:
            showCatalogueTab();
            // The editor takes focus first, so the PagePaste action pastes into it and not into
            // the widget that had focus.
            m_window.richEdit()->setFocus();
            m_window.actions().action(act::PagePaste)->trigger();
            break;
        case FloatingCommand::BatchImport:
            showCatalogueTab();
            m_window.actions().action(act::FileBatchImport)->trigger();
            break;
    }
}

void FloatingCommands::showCatalogueTab() {
    QTabWidget* tabs = m_window.sideTabs();
    CatalogueView* tree = m_window.tree();
    // Matches the tab that is the tree or holds it somewhere below; if no tab does, the current
    // tab is left as it is.
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        if (page == tree || page->isAncestorOf(tree)) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
}

bool FloatingCommands::addEntryFromClipboard() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return false;
    QString plain;
    const std::optional<RichTextPage> page = pageOfPastedData(*data, &plain);
    // An empty clipboard adds no empty entry.
    if (!page || (plain.trimmed().isEmpty() && !data->hasImage())) return false;
    return addEntry(*page, plain);
}

bool FloatingCommands::addEntryFromText(const QString& text) {
    // Checked before the page is built, so a drop on a busy or read-only window converts nothing.
    if (text.trimmed().isEmpty() || !allowed(FloatingCommand::PasteNew)) return false;
    const std::optional<RichTextPage> page = pageOfPlainText(text);
    if (!page) return false;
    return addEntry(*page, text);
}

bool FloatingCommands::addEntry(const RichTextPage& page, const QString& plainText) {
    if (!allowed(FloatingCommand::PasteNew)) return false;
    OpenDocument* open = m_window.ensureDocument();
    // ensureDocument may create a new document; a null return means there is none to add to.
    if (!open) return false;
    showCatalogueTab();
    DocumentController& document = m_window.controller();
    // The page being edited keeps its changes: it is stored first.
    if (!document.flushPage()) return false;
    // The entry is named after the text's first words.
    NewEntryNaming naming;
    try {
        naming.editorText = utf8ToGbkChecked(plainText.toStdString());
    } catch (const GbkUnrepresentable&) {
        // no name from the text: the default name
    }
    // When the text is not GBK, editorText keeps its default and the proposed name is the default
    // one.
    const std::string name = proposeEntryName(naming);
    NewEntryOptions options;
    // The configured icon number is capped at 10, so a setting of 14 gives icon 10.
    options.defaultIcon = std::min<int>(m_window.settings().defaultIconNumber(), 10);
    if (const QAction* wrap = m_window.actions().action(act::WordWrap))
        options.wordWrapOff = !wrap->isChecked();
    const CatalogueEntry record = newEntryRecord(options);
    const int current = m_window.currentEntry();
    std::optional<size_t> at;
    // Only a valid current entry becomes the anchor; -1 (no selection) or an index past the end
    // leaves at empty.
    if (current >= 0 && current < open->entryCount()) at = static_cast<size_t>(current);
    std::optional<size_t> added;
    try {
        document.edit(
            "新建目录粘贴", {},
            [&](DocumentSession& session) {
                // The entry and its page are added inside the same edit callback, so the
                // controller records them as one undoable step.
                added = session.catalogue().myaddml(at, AddMode::Sibling, name, record);
                session.savedata(*added, page);
            },
            [&] { return added; });
    } catch (const EditRefused&) {
        // A refused edit returns quietly, without the failure notice that other exceptions get.
        return false;
    } catch (const std::exception& e) {
        // Nothing was added: the notice says why (the entry limit, a full disk).
        m_window.messages().reportFailure(QStringLiteral("新建目录粘贴"), e);
        return false;
    }
    // True only when the callback ran far enough to add the entry.
    return added.has_value();
}

}  // namespace tavlo
