#pragma once
// The main window. It composes the state objects (the open document, the
// catalogue model, the workspace, the pending messages, the history) and the
// page views, and wires the commands; the rules live in those objects and in
// the core.

#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

#include "action_registry.h"
#include "browser_pane.h"
#include "catalogue_model.h"
#include "open_document.h"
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

class MusicPlayer;
class PageLinks;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        UserPrompts* prompts = nullptr;
        ShellService* shell = nullptr;
        OfficeConverter* office = nullptr;
        MediaService* media = nullptr;
        DocumentSaver* saver = nullptr;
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
    // Selects the first entry with this caption (the instance hand-over).
    void selectEntryByName(const QString& title);
    // TreeChange: shows entry index and records it in the history.
    void selectEntry(int index);
    void newDocument();
    bool save();
    bool saveAs();

    // State for tests and for the floating window.
    PendingMessages& messages() { return *m_messages; }
    ActionRegistry& actions() { return *m_actions; }
    OpenDocument* document() const { return m_document.get(); }
    int currentEntry() const { return m_currentEntry; }
    QTextEdit* richEdit() const { return m_richEdit; }
    BrowserPane* browser() const { return m_browser; }
    QWidget* currentPageWidget() const { return m_pageStack->currentWidget(); }
    QTreeView* tree() const { return m_tree; }
    CatalogueModel* catalogue() const { return m_catalogue; }
    QWidget* passwordPanel() const { return m_passwordPanel; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    // True while a page loads and catalogue clicks are held back.
    bool clicksBlocked() const { return m_clickRelease.isActive(); }
    const Workspace& workspace() const { return m_workspace; }
    QString locationText() const { return m_location->text(); }
    RecentFiles& recentFiles() { return m_recent; }
    SettingsRecord& settings() { return m_settings; }

    // Hooks of the editing part; empty functions do nothing.
    struct EditingHooks {
        // Before another entry is shown: false keeps the current page.
        std::function<bool(int from, int to)> leavePage;
        // Before the document is written: the edited page goes to the scratch files.
        std::function<void()> beforeSave;
    };
    void setEditingHooks(EditingHooks hooks) { m_editingHooks = std::move(hooks); }
    // After the catalogue changed shape: rebuilds the tree from the document,
    // makes `current` the current entry and shows its page when showPage.
    void reloadCatalogue(int current, bool showPage);
    // The open document, created empty (untitled, with its run directory)
    // when the editor starts without one.
    OpenDocument* ensureDocument();
    const PlatformPaths& paths() const { return m_paths; }
    PageHistory& history() { return m_history; }
    // The text page's links: their list, the hand pointer and following them.
    PageLinks* pageLinks() const { return m_pageLinks; }
    QLabel* locationLabel() const { return m_location; }
    // The entry's music and the start-up music.
    MusicPlayer* music() const { return m_music; }

Q_SIGNALS:
    void documentOpened();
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
    void showPasswordPanel(const QString& caption);
    void onPasswordEntered();
    void showEntry(int index);
    void showBlankPage();
    PageContext pageContext() const;
    void blockClicks();
    void releaseClicks();
    void goBack();
    void goForward();
    void rebuildRecentMenu();
    void openRecent(const QString& path);
    void clearRecent();
    void updateCaption();
    void applyMenuPermissions();
    bool writeDocument(const QString& path, int mode);
    // The folder the file dialogs start in.
    QString dialogFolder() const;
    void endRun();

    PlatformPaths m_paths;
    Services m_services;
    Workspace m_workspace;
    RecentFiles m_recent;
    SettingsRecord m_settings;
    // A failed save or page read in this run: "保存(&S)" refuses until a
    // save-as succeeds.
    bool m_dataError = false;
    // A save is running off the GUI thread: the document is not to be touched.
    bool m_saving = false;
    std::unique_ptr<DocumentSaver> m_ownSaver;
    ExtractedFiles m_extracted;
    std::unique_ptr<OpenDocument> m_document;
    ScratchCounters m_counters;

    ActionRegistry* m_actions = nullptr;
    PendingMessages* m_messages = nullptr;
    CatalogueModel* m_catalogue = nullptr;
    QTabWidget* m_sideTabs = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_location = nullptr;
    QStackedWidget* m_pageStack = nullptr;
    QTextEdit* m_richEdit = nullptr;
    BrowserPane* m_browser = nullptr;
    QWidget* m_passwordPanel = nullptr;
    QLabel* m_passwordCaption = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPointer<QWidget> m_beforePasswordPanel;  // the page the modify-password prompt covers
    QLabel* m_progress = nullptr;
    std::vector<std::unique_ptr<PageView>> m_views;

    PageHistory m_history;
    PageLinks* m_pageLinks = nullptr;
    MusicPlayer* m_music = nullptr;
    EditingHooks m_editingHooks;
    int m_currentEntry = -1;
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
