#pragma once
// The main window. It composes the document controller (which owns the
// document, its state and its history), the catalogue model that follows
// it, the workspace, the pending messages, the page history and the page
// views, and wires the commands; the rules live in the controller and the
// core. Features get the controller and the services they need, never this
// window.

#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "action_registry.h"
#include "browser_pane.h"
#include "catalogue_model.h"
#include "catalogue_view.h"
#include "document_signals.h"
#include "open_document.h"
#include "save_runner.h"
#include "password_panel.h"
#include "window_parts.h"
#include "page_history.h"
#include "page_view.h"
#include "page_views.h"
#include "pending_messages.h"
#include "platform_services.h"
#include "settings/recent_files.h"
#include "settings/settings_record.h"
#include "store/document_reader.h"
#include "workspace/platform_paths.h"
#include "workspace/workspace.h"

namespace tavlo {

class EbookPasswordWindow;
class MusicPlayer;
class PageLinks;
class SearchPanel;
class SeparatePictures;
class WindowSkin;

class TForm1 : public QMainWindow, public WindowParts {
    Q_OBJECT
public:
    struct Services {
        UserPrompts* prompts = nullptr;
        ShellService* shell = nullptr;
        OfficeConverter* office = nullptr;
        MediaService* media = nullptr;
    };

    TForm1(const PlatformPaths& paths, Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    // opentdkfile: header checks, then the password panel or loading. A
    // refused document posts its message and leaves the current one shown.
    // Loading runs off the GUI thread; documentOpened() follows.
    void openFile(const QString& path);
    // The document in the running program's own tail (an executable e-book)
    // or its help document. False when the program carries none.
    bool openProgramDocument(const QString& programPath, bool help);
    // The document's own status line: it stays while menus are hovered,
    // which only pass their (temporary) tips.
    void setStatusLine(const QString& text) override;
    QString statusLine() const;
    // Selects the first entry with this caption (the instance hand-over).
    void selectEntryByName(const QString& title);
    // TreeChange: shows entry index and records it in the history.
    void selectEntry(int index) override;
    void newDocument();
    // Shows the entry's page anew (after its page was replaced).
    void showEntryAgain(int index) override;
    bool save();
    bool saveAs();

    // State for tests and for the floating window.
    PendingMessages& messages() override { return *m_messages; }
    ActionRegistry& actions() override { return *m_actions; }
    DocumentController& controller() override { return m_controller; }
    DocumentSignals& documentSignals() override { return *m_signals; }
    SaveRunner& saver() override { return *m_saveRunner; }
    std::shared_ptr<const SaveContext> saveContext() const override;
    QMainWindow& mainWindow() override { return *this; }
    WindowEvents& events() override { return *m_events; }
    OpenDocument* document() const override { return m_document.get(); }
    int currentEntry() const override { return m_controller.currentEntry() ? static_cast<int>(*m_controller.currentEntry()) : -1; }
    QTextEdit* richEdit() const override { return m_richEdit; }
    BrowserPane* browser() const override { return m_browser; }
    QWidget* currentPageWidget() const override { return m_pageStack->currentWidget(); }
    CatalogueView* tree() const override { return m_tree; }
    // The side tabs (catalogue, search, bookmarks, index), the splitter
    // between them and the page, and the main toolbar.
    QTabWidget* sideTabs() const override { return m_sideTabs; }
    QSplitter* mainSplitter() const { return m_splitter; }
    QToolBar* mainToolBar() const override { return m_toolBar; }
    CatalogueModel* catalogue() const override { return m_catalogue; }
    QWidget* passwordPanel() const { return m_passwordPanel; }
    // The e-book's own password window (null until an e-book asked).
    EbookPasswordWindow* ebookPasswordWindow() const { return m_ebookPassword; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_controller.saving(); }
    // True while a page loads and catalogue clicks are held back.
    bool clicksBlocked() const { return m_clickRelease.isActive(); }
    const Workspace& workspace() const override { return m_workspace; }
    QString locationText() const { return m_location->text(); }
    RecentFiles& recentFiles() { return m_recent; }
    SettingsRecord& settings() override { return m_settings; }

    void setEditingHooks(EditingHooks hooks) override { m_editingHooks = std::move(hooks); }
    // Steps of opening that change the loaded document before it is shown
    // (entries of upgrade files, the reader's bookmarks); not undoable.
    void setOpeningSteps(std::function<void(DocumentSession&)> steps) { m_openingSteps = std::move(steps); }
    // The open document, created empty (untitled, with its run directory)
    // when the editor starts without one.
    OpenDocument* ensureDocument() override;
    const PlatformPaths& paths() const override { return m_paths; }
    PageHistory& history() override { return m_history; }
    // The text page's links: their list, the hand pointer and following them.
    PageLinks* pageLinks() const override { return m_pageLinks; }
    QLabel* locationLabel() const override { return m_location; }
    // The entry's music and the start-up music.
    MusicPlayer* music() const { return m_music; }
    // The window skins ("皮肤设置(&P)").
    WindowSkin* skin() const { return m_skin; }

Q_SIGNALS:
    void documentOpened();
    // The running program's own document (e-book or help) cannot be read;
    // the window closes.
    void programDocumentUnreadable();
    // The open document is about to be left (closing, opening another,
    // "新建(&N)"), before any save question.
    void leavingDocument();
    void pageShown(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void wireActions();
    // Leaving a changed document before open or new; false = cancelled.
    bool leaveDocument(const QString& question,
                       QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No |
                                                              QMessageBox::Cancel);
    // Opening once the current document was left.
    void openFileAfterLeaving(const QString& path);
    // The document, or the text page shown, holds changes not yet saved.
    bool hasUnsavedChanges() const;
    void startLoading(const QString& path, const OpenOptions& options);
    void finishLoading();
    void installDocument(DocumentSession session);
    // Where a document is opened before its run directory is known.
    fs::path stagingFolder() const;
    // The panel asks for a password; the open password's panel also holds
    // the document commands back until it closes.
    void showPasswordPanel(const QString& caption, const QByteArray& descriptionRtf = {});
    // An executable e-book asks for its open password in a window of its
    // own; cancelling it ends the run.
    void showEbookPasswordWindow(const QString& caption, const QByteArray& descriptionRtf);
    void closePasswordPanel();
    // The panel or the e-book's window, whichever asks now.
    PasswordPanel* askingPanel() const;
    void onPasswordEntered();
    void showEntry(int index);
    void showBlankPage();
    PageContext pageContext() const;
    void blockClicks();
    void releaseClicks();
    void goBack();
    void goForward();
    // Every way of leaving the shown page for entry `to` comes here: an
    // edited page is offered for saving; false keeps it (Cancel, or it could
    // not be stored).
    bool leaveShownPage(int to);
    void rebuildRecentMenu();
    void openRecent(const QString& path);
    void clearRecent();
    void updateCaption();
    void applyMenuPermissions();
    bool writeDocument(const QString& path, SaveMode mode, bool backup = false);
    // The controller's facts the window itself follows.
    void currentEntryChanged(int index);
    void documentStateChanged();
    // The folder the file dialogs start in.
    QString dialogFolder() const;
    void endRun();

    PlatformPaths m_paths;
    Services m_services;
    Workspace m_workspace;
    RecentFiles m_recent;
    SettingsRecord m_settings;
    // Features follow the controller through m_signals; the model and the
    // signals are the only direct observers and go before the controller.
    DocumentController m_controller;
    DocumentSignals* m_signals = nullptr;
    WindowEvents* m_events = nullptr;
    std::unique_ptr<SaveRunner> m_saveRunner;
    ExtractedFiles m_extracted;
    std::unique_ptr<OpenDocument> m_document;
    ScratchCounters m_counters;

    ActionRegistry* m_actions = nullptr;
    PendingMessages* m_messages = nullptr;
    CatalogueModel* m_catalogue = nullptr;
    QTabWidget* m_sideTabs = nullptr;
    QSplitter* m_splitter = nullptr;
    QToolBar* m_toolBar = nullptr;
    CatalogueView* m_tree = nullptr;
    QLabel* m_location = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QTextEdit* m_richEdit = nullptr;
    BrowserPane* m_browser = nullptr;
    PasswordPanel* m_passwordPanel = nullptr;
    EbookPasswordWindow* m_ebookPassword = nullptr;
    QPointer<QWidget> m_beforePasswordPanel;  // the page the modify-password prompt covers
    QLabel* m_progress = nullptr;
    QLabel* m_statusLine = nullptr;
    std::vector<std::unique_ptr<PageView>> m_views;

    PageHistory m_history;
    PageLinks* m_pageLinks = nullptr;
    SearchPanel* m_searchPanel = nullptr;
    SeparatePictures* m_separatePictures = nullptr;
    MusicPlayer* m_music = nullptr;
    WindowSkin* m_skin = nullptr;
    EditingHooks m_editingHooks;
    Permissions m_appliedPermissions;
    std::function<void(DocumentSession&)> m_openingSteps;
    // The entry whose page is shown (-1: none).
    int m_shownEntry = -1;
    bool m_showing = false;
    bool m_selecting = false;
    QTimer m_clickRelease;
    QString m_previousFile;

    // The document being opened off the GUI thread.
    struct Loaded;
    QFutureWatcher<std::shared_ptr<Loaded>>* m_loader = nullptr;
    bool m_loading = false;
    QString m_pendingPath;
    OpenOptions m_pendingOptions;
};

}  // namespace tavlo
