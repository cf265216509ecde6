#pragma once
// What the features that extend the main window (editing, e-books) get from
// it: the document controller and the shell's services, the widgets they add
// to or act on, and the window's events. The shell implements it; features
// never see the main window's class.

#include <QLabel>
#include <QMainWindow>
#include <QObject>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <functional>
#include <memory>

#include "action_registry.h"
#include "browser_pane.h"
#include "catalogue_model.h"
#include "catalogue_view.h"
#include "document_signals.h"
#include "open_document.h"
#include "page_history.h"
#include "page_links.h"
#include "pending_messages.h"
#include "save_runner.h"
#include "settings/settings_record.h"
#include "workspace/platform_paths.h"
#include "workspace/workspace.h"

namespace tavlo {

// The window's own events, beside the document's (DocumentSignals).
class WindowEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A document was opened and shown.
    void documentOpened();
    // The open document is about to be left (closing, opening another,
    // "新建(&N)"), before any save question.
    void leavingDocument();
    // The page of an entry is shown.
    void pageShown(int index);
    // A feature asks for the help document at a topic (an entry title).
    void helpRequested(const QString& topic);
    // The program's settings (the record and its list files) were changed
    // and saved: colours, pictures, fonts and layouts are applied anew.
    void settingsChanged();
};

class WindowParts {
public:
    // Hooks of the editing part; empty functions do nothing.
    struct EditingHooks {
        // Before another entry is shown: false keeps the current page.
        std::function<bool(int from, int to)> leavePage;
    };

    virtual ~WindowParts() = default;

    // The window itself: the parent of dialogs and panels.
    virtual QMainWindow& mainWindow() = 0;
    virtual WindowEvents& events() = 0;

    // The document and the services.
    virtual DocumentController& controller() = 0;
    virtual DocumentSignals& documentSignals() = 0;
    virtual OpenDocument* document() const = 0;
    // The open document, a new untitled one when none is open.
    virtual OpenDocument* ensureDocument() = 0;
    virtual int currentEntry() const = 0;
    // The user goes to an entry: the edited page is left first, the entry's
    // page shown and recorded in the page history.
    virtual void selectEntry(int index) = 0;
    virtual ActionRegistry& actions() = 0;
    virtual PendingMessages& messages() = 0;
    virtual SaveRunner& saver() = 0;
    // What the window records in a saved file (placement, colours, fonts),
    // taken now on the GUI thread.
    virtual std::shared_ptr<const SaveContext> saveContext() const = 0;
    virtual SettingsRecord& settings() = 0;
    virtual const Workspace& workspace() const = 0;
    virtual const PlatformPaths& paths() const = 0;
    virtual void setEditingHooks(EditingHooks hooks) = 0;

    // The page area.
    virtual QTextEdit* richEdit() const = 0;
    virtual BrowserPane* browser() const = 0;
    virtual QWidget* currentPageWidget() const = 0;
    virtual QLabel* locationLabel() const = 0;
    // The document's own status line (it stays while menus are hovered).
    virtual void setStatusLine(const QString& text) = 0;
    // Shows the entry's page anew (after its page was replaced).
    virtual void showEntryAgain(int index) = 0;
    virtual PageHistory& history() = 0;
    virtual PageLinks* pageLinks() const = 0;

    // The catalogue pane and the toolbar.
    virtual CatalogueView* tree() const = 0;
    virtual CatalogueModel* catalogue() const = 0;
    virtual QTabWidget* sideTabs() const = 0;
    virtual QToolBar* mainToolBar() const = 0;
};

}  // namespace tavlo
