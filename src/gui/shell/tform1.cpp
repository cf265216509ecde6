/*
 * Runs the main window. It builds the catalogue tree, side tabs, page stack and status bar, ties
 * the menu actions to them, installs opened documents into run directories under the workspace,
 * shows catalogue entries through the page views and saves through SaveRunner. Two flags keep the
 * window's own changes from echoing: m_selecting makes the tree's currentChanged handler ignore
 * moves the window makes itself, and m_showing makes currentEntryChanged ignore the controller's
 * news while the window sets the current entry. m_clickRelease starts when a page begins loading;
 * while it runs, selecting a different entry is refused, and a browser pageLoaded, a failed show
 * or a rich-text page stops it.
 */
#include "tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QEventLoop>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "annotations_setup.h"
#include "attachment_panel.h"
#include "bookmark_panel.h"
#include "catalogue_delegate.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "index_panel.h"
#include "location_line.h"
#include "music_player.h"
#include "page_finder.h"
#include "page_links.h"
#include "page_printer.h"
#include "qt_text.h"
#include "reader_options.h"
#include "save_target.h"
#include "search_panel.h"
#include "separate_pictures.h"
#include "settings/settings_choices.h"
#include "steady_scroll_bar.h"
#include "text_copy_guard.h"
#include "tools_commands.h"
#include "webfolder/packed_folder.h"
#include "window_save_context.h"
#include "window_skin.h"
#include "workspace/journal.h"

namespace tavlo {

namespace {

const QString kProduct = QStringLiteral("Tavlo文书");
const QString kFilter = QStringLiteral("Tavlo格式文件(*.tdk)|*.tdk");
const QString kNotice = QStringLiteral("提示");
const QString kLocationPrefix = QStringLiteral("  当前目录：");
// Upper bound on how long one page load holds the catalogue: after it, the single-shot timer fires
// releaseClicks even if the browser never reports the page.
constexpr int kClickReleaseMs = 3000;

}  // namespace

TForm1::TForm1(const PlatformPaths& paths, Services services, QWidget* parent)
    : QMainWindow(parent), m_paths(paths), m_services(services), m_workspace(paths) {
    setObjectName(QStringLiteral("TForm1"));
    try {
        m_workspace.create();
    } catch (const std::exception&) {
        // Pages that need files will fail one by one with their own notices.
    }
    m_settings = loadSettings(m_paths.settingsFile());
    m_recent = RecentFiles::load(m_paths.recentFilesFile());
    // Run directories left by earlier runs that nobody needs any more.
    Journal(m_paths.journalFile())
        .cleanUp(localToday(), [](int64_t owner) { return owner != 0 && processAlive(owner); },
                 m_workspace.removalRoots());
    removeStaleStagingFolders(m_workspace);
    m_actions = new ActionRegistry(this);
    m_messages = new PendingMessages(*m_services.prompts, this);
    m_messages->setErrorLog(m_paths.errorLogFile());
    // The model first: it has followed a change before anyone reacts to it.
    m_catalogue = new CatalogueModel(m_controller, this);
    m_signals = new DocumentSignals(m_controller, this);
    m_events = new WindowEvents(this);
    connect(this, &TForm1::documentOpened, m_events, &WindowEvents::documentOpened);
    connect(this, &TForm1::leavingDocument, m_events, &WindowEvents::leavingDocument);
    connect(this, &TForm1::pageShown, m_events, &WindowEvents::pageShown);
    // The caption reads the settings' display title, so a settings change redraws it.
    connect(m_events, &WindowEvents::settingsChanged, this, &TForm1::updateCaption);
    m_saveRunner = std::make_unique<SaveRunner>(m_controller, *this, *m_services.prompts, *m_messages);
    connect(m_signals, &DocumentSignals::currentChanged, this, &TForm1::currentEntryChanged);
    connect(m_signals, &DocumentSignals::documentStateChanged, this, &TForm1::documentStateChanged);
    m_music = new MusicPlayer(*this, *m_services.media, *m_services.prompts);
    m_skin = new WindowSkin(*this, *m_services.prompts);
    // buildWindow must come before everything below: wireActions, the helpers and the search
    // connection use the widgets and m_searchPanel it creates, and connect with a null object does
    // not connect.
    buildWindow();
    wireActions();
    new PageFinder(*this, *m_services.prompts, this);
    m_pageLinks = new PageLinks(*this, *m_services.prompts, *m_services.shell, this);
    // A link whose target is a word searches the document for it.
    connect(m_pageLinks, &PageLinks::keywordSearchRequested, m_searchPanel, &SearchPanel::searchFor);
    new TextCopyGuard(*this, this);
    m_separatePictures = new SeparatePictures(*this, *m_services.prompts, this);
    installAnnotations(*this, *m_services.prompts);
    // The tools are only installed when a shell service exists.
    if (m_services.shell)
        installTools(*this, *m_services.prompts, *m_services.shell,
                     pathFromUtf8(QCoreApplication::applicationFilePath().toStdString()), m_paths.systemDir.parent_path());
    installPagePrinter(*this, *m_services.prompts);
    rebuildRecentMenu();

    m_clickRelease.setSingleShot(true);
    m_clickRelease.setInterval(kClickReleaseMs);
    connect(&m_clickRelease, &QTimer::timeout, this, &TForm1::releaseClicks);

    connect(m_messages, &PendingMessages::closeMainWindowRequested, this, &QWidget::close);
    // Once a pending message has been shown while the side tabs are hidden, the application quits.
    connect(m_messages, &PendingMessages::shown, this, [this](uint8_t) {
        if (m_sideTabs->isHidden()) qApp->quit();
    });
    // PendingMessages reads the open document's embedded() state through this callback; it gets
    // false when no document is open.
    m_messages->setDocumentIsRunningProgram([this] { return m_document && m_document->document().embedded(); });
    updateCaption();
}

TForm1::~TForm1() {
    // Blocks until a running loader has finished, so no load is in progress while the window's
    // members are destroyed.
    if (m_loader) m_loader->waitForFinished();
    // The controller's direct observers go while it is still there.
    delete m_catalogue;
    m_catalogue = nullptr;
    delete m_signals;
    m_signals = nullptr;
}

void TForm1::buildWindow() {
    resize(1100, 760);
    m_actions->buildMenus(menuBar());
    auto* toolbar = addToolBar(QStringLiteral("main"));
    m_toolBar = toolbar;
    toolbar->setObjectName(QStringLiteral("mainToolBar"));
    toolbar->setMovable(false);
    // A null entry in the toolbar list stands for a separator.
    for (QAction* a : m_actions->toolbarActions()) {
        if (a)
            toolbar->addAction(a);
        else
            toolbar->addSeparator();
    }

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter = splitter;
    splitter->setObjectName(QStringLiteral("mainSplitter"));

    // The tab order (catalogue, search, bookmarks, index) is the order applyReaderOptions walks by
    // index 0 to 3 when it hides side tabs.
    m_sideTabs = new QTabWidget(splitter);
    m_sideTabs->setObjectName(QStringLiteral("PageControl1"));
    m_tree = new CatalogueView(m_sideTabs);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setModel(m_catalogue);
    m_tree->setItemDelegate(new CatalogueDelegate(m_tree));
    m_tree->setCursor(Qt::PointingHandCursor);
    // A jump to a far entry moves the bar: only its slider is drawn again.
    useSteadyScrollBars(m_tree);
    m_sideTabs->addTab(m_tree, QStringLiteral("目录"));
    m_searchPanel = new SearchPanel(*this, *m_services.prompts, m_sideTabs);
    m_sideTabs->addTab(m_searchPanel, QStringLiteral("搜索"));
    m_sideTabs->addTab(new BookmarkPanel(*this, *m_services.prompts, m_sideTabs), QStringLiteral("书签"));
    m_sideTabs->addTab(new IndexPanel(*this, *m_services.prompts, m_sideTabs), QStringLiteral("索引"));

    auto* pageArea = new QWidget(splitter);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_location = new QLabel(pageArea);
    m_location->setObjectName(QStringLiteral("locationLabel"));
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location->setContentsMargins(4, 3, 4, 3);
    // The prefix serves as the sample, so the line is one label line tall whatever the location
    // text.
    pageLayout->addWidget(new LocationLine(m_location, kLocationPrefix, pageArea));

    m_pageStack = new QStackedWidget(pageArea);
    m_richEdit = new QTextEdit(m_pageStack);
    m_richEdit->setObjectName(QStringLiteral("RichEdit1"));
    m_browser = new BrowserPane(m_pageStack);
    // Rich text first, browser second; showWidget below switches between these two.
    m_pageStack->addWidget(m_richEdit);
    m_pageStack->addWidget(m_browser);

    // Panel2: the password panel.
    m_passwordPanel = new PasswordPanel(m_pageStack);
    m_pageStack->addWidget(m_passwordPanel);
    connect(m_passwordPanel, &PasswordPanel::entered, this, &TForm1::onPasswordEntered);
    // Cancelling drops the pending path, so a later installDocument does not put an unopened file
    // on the recent list.
    connect(m_passwordPanel, &PasswordPanel::cancelled, this, [this] {
        closePasswordPanel();
        m_pendingPath.clear();
    });

    // The attachment panel lies below the page, behind a splitter.
    auto* pageSplitter = new QSplitter(Qt::Vertical, pageArea);
    pageSplitter->setHandleWidth(3);
    pageSplitter->addWidget(m_music->wrapPage(m_pageStack));
    pageSplitter->addWidget(new AttachmentPanel(*this, *m_services.prompts, *m_services.shell, pageSplitter));
    pageSplitter->setStretchFactor(0, 1);
    // The page side cannot be collapsed; the attachment panel keeps the splitter's default.
    pageSplitter->setCollapsible(0, false);
    pageLayout->addWidget(pageSplitter, 1);
    splitter->addWidget(m_sideTabs);
    splitter->addWidget(pageArea);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 840});
    setCentralWidget(splitter);

    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    statusBar()->addPermanentWidget(m_statusLine, 1);
    m_progress = new QLabel(this);
    statusBar()->addPermanentWidget(m_progress);

    PageViewHost host;
    host.richEdit = m_richEdit;
    host.browser = m_browser;
    host.shell = m_services.shell;
    host.office = m_services.office;
    host.prompts = m_services.prompts;
    host.extracted = &m_extracted;
    host.counters = &m_counters;
    host.showWidget = [this](bool richText) {
        m_pageStack->setCurrentWidget(richText ? static_cast<QWidget*>(m_richEdit) : m_browser);
    };
    host.progress = [this](const QString& text) { m_progress->setText(text); };
    // showBlankPage passes an empty PageData to the last of these views.
    m_views = makePageViews(host);

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Moves made by the window itself (m_selecting set) must not reselect an entry;
                // only a non-negative entryOf result selects one.
                if (m_selecting) return;
                const int entry = CatalogueModel::entryOf(current);
                if (entry >= 0) selectEntry(entry);
            });
    connect(m_browser, &BrowserPane::pageLoaded, this, [this](const QString& file, bool) {
        releaseClicks();
        // The page shown before is no longer needed in the run folder.
        if (!m_previousFile.isEmpty() && m_previousFile != file && m_document) {
            const QString run = qpath(m_document->run().dir);
            const QFileInfo prev(m_previousFile);
            const QString suffix = prev.suffix().toLower();
            // The pages of one web site keep their files: they link to each other.
            if (m_previousFile.startsWith(run) && !pagesFormOneSite(m_document->document()) &&
                suffix != QLatin1String("chm") &&
                suffix != QLatin1String("pdf") && prev.fileName() != QLatin1String("htmblank.htm")) {
                // Removal errors are ignored. The file only goes when it lies in the run folder,
                // and never when its suffix is chm or pdf or its name is htmblank.htm.
                QFile::remove(m_previousFile);
            }
        }
        // Remembered even when nothing was removed, so the next load compares against this page.
        m_previousFile = file;
    });
}

void TForm1::wireActions() {
    // Connects an action's triggered signal to a slot; the slot may take the checked state, as
    // WordWrap's does.
    auto on = [this](ActionId id, auto slot) { connect(m_actions->action(id), &QAction::triggered, this, slot); };
    on(act::Open, [this] {
        const QString path = m_services.prompts->openFileName(QStringLiteral("打开文件"), kFilter, dialogFolder());
        if (!path.isEmpty()) openFile(path);
    });
    on(act::New, [this] { newDocument(); });
    on(act::Save, [this] { save(); });
    on(act::SaveAs, [this] { saveAs(); });
    on(act::Exit, [this] { close(); });
    on(act::ClearRecent, [this] { clearRecent(); });
    on(act::Back, [this] { goBack(); });
    on(act::Forward, [this] { goForward(); });
    // Browser text sizes run from 3 (largest) down to 0 (smallest).
    on(act::FontLarger, [this] { m_browser->setTextSize(3); });
    on(act::FontMedium, [this] { m_browser->setTextSize(2); });
    on(act::FontSmaller, [this] { m_browser->setTextSize(1); });
    on(act::FontSmallest, [this] { m_browser->setTextSize(0); });
    on(act::ZoomIn, [this] { m_browser->zoomPicture(PictureZoom::Enlarge); });
    on(act::ZoomOut, [this] { m_browser->zoomPicture(PictureZoom::Reduce); });
    on(act::ZoomFit, [this] { m_browser->zoomPicture(PictureZoom::Fit); });
    on(act::WordWrap, [this](bool on) {
        m_richEdit->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
    on(act::EnterModifyPassword, [this] {
        // Only a document opened read-only asks for its modify password; the caption names the
        // document.
        if (!m_document || !m_controller.readOnly()) return;
        showPasswordPanel(m_document->title() + QStringLiteral("-修改文书"));
    });
    on(act::SettingsDocument, [this] {
        // The settings of a document read-only for want of its modify password.
        if (!m_document || !m_controller.readOnly() || m_document->document().passwords.modify.empty()) return;
        showPasswordPanel(m_document->title() + QStringLiteral("-设置"));
    });
    on(act::PageUndo, [this] { m_richEdit->undo(); });
    on(act::PageCut, [this] { m_richEdit->cut(); });
    on(act::PageCopy, [this] { m_richEdit->copy(); });
    on(act::PagePaste, [this] { m_richEdit->paste(); });
    on(act::PageSelectAll, [this] { m_richEdit->selectAll(); });
    on(act::MlExpandAll, [this] { m_tree->expandAll(); });
    on(act::MlCollapseAll, [this] { m_tree->collapseAll(); });
}

// ---- opening ----

void TForm1::setStatusLine(const QString& text) { m_statusLine->setText(text); }
QString TForm1::statusLine() const { return m_statusLine->text(); }

// Makes the session the open document. The previous run's music and scratch files go, a run
// directory is opened (a relocated one in browse mode) and the scratch files move into it.
// Per-document state is then reset, the controller installs the session, the run is journaled, and
// the first entry is shown before documentOpened.
void TForm1::installDocument(DocumentSession session) {
    const bool fromProgram = session.document().embedded();
    // Taken before a browse-mode document moves the workspace.
    const fs::path staging = session.scratch().page.parent_path();
    // The previous document's music stops before its files go.
    m_music->turnOff();
    // The previous document's scratch files go before the new run starts.
    m_workspace.removeRunFiles();
    RunDirectory run;
    // A browse-mode document's workspace moves to a folder of its own; the
    // journal lists that folder so a start after a crash removes it.
    fs::path relocatedTop;
    try {
        // A browse-mode document gets a randomly placed run folder, and the journal lists that
        // folder's top instead of the run directory itself.
        run = session.document().openingMode == OpeningMode::Browse
                  ? [&] {
                        std::mt19937 random(std::random_device{}());
                        Relocation moved = m_workspace.relocateForBrowsing(RunTime::now(), random);
                        relocatedTop = moved.journalDir;
                        return moved.run;
                    }()
                  : m_workspace.openRunDirectory(RunTime::now());
        // The session's scratch files go into the run directory.
        session.moveScratchFiles(scratchFilesOf(run));
    } catch (const std::exception&) {
        // On failure, run stays default-constructed; its empty name keeps it out of the journal
        // below.
        m_workspace.markError();
    }
    std::error_code ec;
    // The staging folder is removed only when the scratch files actually moved away; after a
    // failed move they still live there.
    if (session.scratch().page.parent_path() != staging) fs::remove_all(staging, ec);
    // A document carried by the program starts untitled, so a save after a change asks for a file
    // name (see save).
    session.setChangeState(fromProgram ? ChangeState::UntitledUnchanged : ChangeState::NamedUnchanged);
    if (m_openingSteps) m_openingSteps(session);
    // The path set by the opener is taken once and cleared, so a later install does not reuse it.
    const QString path = m_pendingPath;
    m_pendingPath.clear();
    if (!fromProgram) {
        m_recent.put(path.toStdString(), true);
        rebuildRecentMenu();
    }
    const bool journaled = !run.name.empty() && session.document().openingMode == OpeningMode::Normal;
    // Per-document state is cleared before the new session is installed, so nothing of the
    // previous document is read for the new one.
    m_document.reset();
    m_shownEntry = -1;
    m_counters = {};
    m_previousFile.clear();
    m_history.reset();
    m_document = std::make_unique<OpenDocument>(m_controller, run);
    {
        // The first page is shown below, once.
        const QScopedValueRollback<bool> showing(m_showing, true);
        // m_selecting keeps the tree's currentChanged, fired while the model resets and expands,
        // from selecting an entry.
        const QScopedValueRollback<bool> selecting(m_selecting, true);
        m_controller.install(std::move(session));
        m_tree->expandToDepth(0);
    }
    // Normal documents journal their run directory with mode 1; browse-mode ones journal the
    // relocated top folder with the Browse mode value; any other case is not journaled.
    if (journaled) {
        Journal journal(m_paths.journalFile());
        journal.append(run.dir, QCoreApplication::applicationPid(), 1, localToday());
    } else if (!relocatedTop.empty()) {
        Journal journal(m_paths.journalFile());
        journal.append(relocatedTop, QCoreApplication::applicationPid(), static_cast<int>(OpeningMode::Browse),
                       localToday());
    }
    m_richEdit->setReadOnly(m_controller.readOnly());
    applyMenuPermissions();
    updateCaption();
    m_music->followDocumentDefault();
    // The history starts at entry 0 when there is one; an empty document shows the blank page.
    if (m_controller.entryCount() > 0) {
        m_history.reset(0);
        showEntry(0);
    } else {
        showBlankPage();
    }
    Q_EMIT documentOpened();
}

void TForm1::newDocument() {
    // Refused while a load or save is running; leaveDocument returning false stops it too.
    if (m_loading || isSaving()) return;
    QString name = m_document ? m_document->path() : QString();
    if (name.isEmpty()) name = QStringLiteral("无标题");
    if (!leaveDocument(QStringLiteral("文件“") + name + QStringLiteral("”已修改，是否保存?"))) return;
    m_music->turnOff();
    m_workspace.removeRunFiles();
    // Closing the controller changes the tree; m_selecting keeps that from selecting an entry.
    m_selecting = true;
    m_controller.close();
    m_selecting = false;
    m_document.reset();
    m_shownEntry = -1;
    m_history.reset();
    m_richEdit->clear();
    // The editor stays writable with no document; ensureDocument creates one when it is needed.
    m_richEdit->setReadOnly(false);
    m_pageStack->setCurrentWidget(m_richEdit);
    m_location->clear();
    updateCaption();
}

void TForm1::selectEntryByName(const QString& title) {
    // The window is raised even when no entry has that title.
    if (const auto entry = m_catalogue->findByName(title)) selectEntry(*entry);
    raise();
    activateWindow();
}

// ---- pages ----

void TForm1::selectEntry(int index) {
    if (isSaving() || !m_document || index < 0 || index >= m_document->entryCount()) return;
    const int current = currentEntry();
    // While a page is still loading, a click on another entry is undone by moving the tree back to
    // the current one.
    if (m_clickRelease.isActive() && index != current) {
        // A page is still loading: the catalogue goes back to it.
        m_selecting = true;
        m_tree->setCurrentIndex(m_catalogue->indexOfEntry(current));
        m_selecting = false;
        return;
    }
    // Reselecting the entry already shown does nothing.
    if (index == current && index == m_shownEntry) return;
    // A picture shown apart opens its window; the page shown stays.
    const bool apart = m_separatePictures && m_separatePictures->showApart(index);
    // A refused leave, or a picture opened apart, puts the tree back on the current entry.
    if (apart || !leaveShownPage(index)) {
        m_selecting = true;
        m_tree->setCurrentIndex(m_catalogue->indexOfEntry(current));
        m_selecting = false;
        return;
    }
    m_controller.setCurrentEntry(static_cast<size_t>(index));
    // showEntry is skipped when the entry is already shown; the history records the selection
    // either way.
    if (m_shownEntry != index) showEntry(index);
    m_history.push(index);
}

std::shared_ptr<const SaveContext> TForm1::saveContext() const {
    // A snapshot of the window's state, copied into a shared object that outlives this call.
    return std::make_shared<WindowSaveContext>(WindowSaveContext::capture(*this));
}

void TForm1::showEntryAgain(int index) {
    // Shows the page even when it is already the shown one, unlike selectEntry.
    if (!m_document || index < 0 || index >= m_document->entryCount()) return;
    showEntry(index);
}

void TForm1::currentEntryChanged(int index) {
    // Another entry became current through an edit, undo or redo: its page
    // is shown; the tree follows.
    if (m_showing || !m_document || !m_controller.hasDocument()) return;
    // A negative index means no entry is current: the location and editor are emptied and the
    // blank page is shown.
    if (index < 0) {
        m_shownEntry = -1;
        m_location->clear();
        m_richEdit->clear();
        showBlankPage();
        return;
    }
    showEntry(index);
}

void TForm1::documentStateChanged() {
    // A data error marks the workspace; the menus are only rebuilt when the permissions changed
    // since the last apply.
    if (m_controller.dataError()) m_workspace.markError();
    // The modify password given, a document option changed: the commands follow.
    if (m_controller.permissions() != m_appliedPermissions) applyMenuPermissions();
    updateCaption();
}

PageContext TForm1::pageContext() const {
    // Callers must have an open document: m_document is dereferenced without a check.
    PageContext ctx;
    const Document& doc = m_document->document();
    ctx.runFolder = qpath(m_document->run().dir) + QLatin1Char('/');
    ctx.workspaceRoot = qpath(m_workspace.root());
    if (doc.backgroundPicture.present()) {
        static const char* ext[] = {"", ".bmp", ".jpg", ".gif"};
        const uint8_t f = doc.backgroundPicture.format;
        // Formats 1 to 3 pick an extension (format 2 gives ".jpg"); any other format leaves it
        // empty.
        if (f >= 1 && f <= 3) ctx.backgroundExtension = QString::fromLatin1(ext[f]);
    }
    ctx.readingMode = m_document->readOnly();
    ctx.autoScroll = doc.extension.doubleClickAutoScroll();
    ctx.scrollSpeed = doc.extension.autoScrollSpeed();
    ctx.copyForbidden = doc.copyForbidden;
    ctx.versionText = QString::fromStdString(doc.version);
    // Unpacking errors become an empty page path instead of an exception.
    ctx.unpackFolder = [](const QByteArray& packed, const QString& folder) -> QString {
        try {
            const UnpackResult r = tavlo::unpackFolder(
                ByteView(reinterpret_cast<const uint8_t*>(packed.constData()), static_cast<size_t>(packed.size())),
                fspath(folder));
            return qpath(r.pagePath);
        } catch (const std::exception&) {
            return {};
        }
    };
    return ctx;
}

void TForm1::showBlankPage() {
    if (!m_document || !m_controller.hasDocument()) return;
    PageData none;
    m_views.back()->show(none, pageContext());
}

void TForm1::showEntry(int index) {
    if (!m_document || index < 0 || index >= m_document->entryCount()) return;
    const CatalogueEntry& entry = m_document->session().catalogue().entry(static_cast<size_t>(index));
    // Recorded before anything else, so selectEntry later treats this entry as shown even when
    // loading fails.
    m_shownEntry = index;
    {
        // Showing makes the entry current; that is no news to react to.
        const QScopedValueRollback<bool> showing(m_showing, true);
        m_controller.setCurrentEntry(static_cast<size_t>(index));
    }
    m_selecting = true;
    m_tree->setCurrentIndex(m_catalogue->indexOfEntry(index));
    m_selecting = false;
    // The location line shows the prefix followed by the entry's catalogue path.
    m_location->setText(kLocationPrefix + m_catalogue->path(index));
    // An entry without page data shows the blank page without blocking clicks.
    if (entry.pageLength == 0) {
        m_richEdit->clear();
        showBlankPage();
        Q_EMIT pageShown(index);
        return;
    }
    // An unknown page kind gets the higher-version notice and returns before clicks are blocked or
    // pageShown is emitted.
    if (!isKnownPageKind(entry.pageKind)) {
        m_services.prompts->showNotice(kNotice, higherVersionText(QString::fromStdString(m_document->document().version)));
        return;
    }
    // Clicks on other entries are blocked from here until the page is shown or the timer runs out.
    blockClicks();
    PageData page;
    // A page that cannot be read leaves an empty page, never the previous
    // entry's page under this entry's name.
    const auto unreadable = [this] {
        releaseClicks();
        m_richEdit->clear();
        showBlankPage();
    };
    try {
        page = m_document->fetchPage(index);
    } catch (const TavloError& e) {
        unreadable();
        // A deleted data file is posted as its own message. Any other read failure is reported to
        // the controller as a data error, which save checks before writing.
        if (e.code() == MessageCode::DataFileDeleted) {
            m_messages->post(e.code());
        } else {
            m_controller.reportDataError();
            m_messages->showError(70, QStringLiteral("读取页面"), e.what());
        }
        return;
    } catch (const std::exception& e) {
        unreadable();
        m_controller.reportDataError();
        m_messages->showError(70, QStringLiteral("读取页面"), e.what());
        return;
    }
    // The word-wrap action follows the page's own setting.
    m_actions->action(act::WordWrap)->setChecked(!page.wordWrapOff);
    bool shown = false;
    // The first view that accepts the page kind shows it; if no view accepts it, shown stays
    // false.
    for (const auto& view : m_views) {
        if (view->accepts(page.kind)) {
            shown = view->show(page, pageContext());
            break;
        }
    }
    // Only browser loads report pageLoaded, which releases clicks; a rich-text page or a failed
    // show releases them here.
    if (!shown || m_pageStack->currentWidget() == m_richEdit) releaseClicks();
    Q_EMIT pageShown(index);
}

void TForm1::blockClicks() { m_clickRelease.start(); }
void TForm1::releaseClicks() { m_clickRelease.stop(); }

bool TForm1::leaveShownPage(int to) {
    // With no editing hook installed, leaving is always allowed.
    return !m_editingHooks.leavePage || m_editingHooks.leavePage(currentEntry(), to);
}

void TForm1::goBack() {
    if (isSaving()) return;
    const auto entry = m_history.back();
    if (!entry) return;
    // Staying on the page keeps the history where it was.
    if (!leaveShownPage(*entry)) {
        m_history.forward();
        return;
    }
    // showEntry, not selectEntry, is used, so the step is not pushed onto the history again.
    showEntry(*entry);
}

void TForm1::goForward() {
    if (isSaving()) return;
    const auto entry = m_history.forward();
    if (!entry) return;
    if (!leaveShownPage(*entry)) {
        m_history.back();
        return;
    }
    showEntry(*entry);
}

// ---- saving ----

void TForm1::applyMenuPermissions() {
    // The applied set is kept, so documentStateChanged only reapplies when the permissions differ.
    m_appliedPermissions = m_controller.permissions();
    m_actions->applyPermissions(m_appliedPermissions);
}

bool TForm1::writeDocument(const QString& path, SaveMode mode, bool backup) {
    SaveRequest request;
    request.mode = mode;
    // No file named: "保存" of the document's own file, which refuses when
    // that file changed on disk since it was opened.
    if (!path.isEmpty()) request.target = fspath(path);
    request.backup = backup;
    // Taken here: the writer runs off the GUI thread and must not ask widgets.
    request.context = saveContext();
    // The progress label names the target file, or the document's own file when path is empty.
    m_progress->setText(QStringLiteral("正在保存 ") + QFileInfo(path.isEmpty() ? m_document->path() : path).fileName() +
                        QStringLiteral("..."));
    const SaveResult result = m_saveRunner->save(std::move(request));
    m_progress->clear();
    // The four refusals listed fall through to saveAs, which asks for another file and returns its
    // result; other refusals and failures return false.
    if (result.status == SaveStatus::Refused) {
        // A target that cannot be written or a document changed on disk: the
        // user picks another file.
        switch (result.reason) {
            case SaveRefusal::ReadOnlyTarget:
            case SaveRefusal::SourceChanged:
            case SaveRefusal::TargetIsFolder:
            case SaveRefusal::TargetFolderNotWritable:
                return saveAs();
            default:
                return false;
        }
        return false;
    }
    if (result.status == SaveStatus::Failed) return false;
    // After a save, the document's path as it now stands goes to the recent list and the caption
    // is redrawn.
    m_recent.put(m_document->path().toStdString(), true);
    rebuildRecentMenu();
    updateCaption();
    return true;
}

QString TForm1::dialogFolder() const {
    // The folder of the open document, else the settings' default folder (stored as GBK).
    if (m_document && !m_document->path().isEmpty()) return QFileInfo(m_document->path()).absolutePath();
    return fromGbk(m_settings.defaultFolder());
}

bool TForm1::save() {
    if (isSaving()) return false;
    // Nothing is written for an empty document or one with a data error; each case gets its own
    // notice.
    if (!m_document || m_document->entryCount() == 0) {
        m_services.prompts->showNotice(kNotice, QString::fromStdString(saveRefusalText(SaveRefusal::NothingToSave)));
        return false;
    }
    if (m_controller.dataError()) {
        m_services.prompts->showNotice(kNotice, QString::fromStdString(saveRefusalText(SaveRefusal::DataError)));
        return false;
    }
    const ChangeState state = m_controller.changeState();
    // A changed untitled document asks for a file; ".tdk" is appended unless the name already ends
    // with it.
    if (state == ChangeState::UntitledChanged) {
        const QString path = chooseSaveTarget(*m_services.prompts, QStringLiteral("保存文件"), kFilter, dialogFolder(),
                                              appendUnlessEndsWith(QStringLiteral(".tdk")));
        return !path.isEmpty() && writeDocument(path, SaveMode::InPlace);
    }
    // An edited page makes the document changed once it is stored; one that
    // cannot be stored stops the save (and so a closing or leaving).
    if (!m_controller.flushPage()) return false;
    if (m_controller.changeState() != ChangeState::NamedChanged) return true;  // unchanged: nothing is written
    // With the setting on, the writer first keeps the previous file as "name#.bak".
    return writeDocument(QString(), SaveMode::InPlace, m_settings.backupOnSave());
}

bool TForm1::saveAs() {
    if (isSaving()) return false;
    if (!m_document || m_document->entryCount() == 0) {
        m_services.prompts->showNotice(kNotice, QStringLiteral("没数据可保存!"));
        return false;
    }
    // A read-only document is refused without a notice.
    if (m_controller.readOnly()) return false;
    const QString path = chooseSaveTarget(*m_services.prompts, QStringLiteral("文件另存为"), kFilter, dialogFolder(),
                                          appendUnlessEndsWith(QStringLiteral(".tdk")));
    return !path.isEmpty() && writeDocument(path, SaveMode::SaveAs);
}

// ---- catalogue edits ----

OpenDocument* TForm1::ensureDocument() {
    // Returns the open document, or creates an empty one in a new run directory; returns null when
    // the run directory or the session cannot be made.
    if (m_document) return m_document.get();
    RunDirectory run;
    try {
        run = m_workspace.openRunDirectory(RunTime::now());
    } catch (const std::exception&) {
        m_workspace.markError();
        return nullptr;
    }
    try {
        // A new document's default text format is the settings' one.
        struct SettingsFormat : SaveContext {
            Bytes format;
            // The new session reads its default page formatting from this context, built from the
            // settings.
            std::optional<Bytes> defaultFormatting() const override { return format; }
        } context;
        context.format = writeDefaultPageFormat(defaultPageFormatOf(m_settings));
        DocumentSession session = DocumentSession::createNew(scratchFilesOf(run), &context);
        m_document = std::make_unique<OpenDocument>(m_controller, run);
        // The text typed into the empty editor stays: it becomes the first page.
        const QScopedValueRollback<bool> showing(m_showing, true);
        m_controller.install(std::move(session));
    } catch (const std::exception&) {
        // A failed creation leaves no half-made document behind.
        m_document.reset();
        m_workspace.markError();
        return nullptr;
    }
    m_richEdit->setReadOnly(false);
    applyMenuPermissions();
    updateCaption();
    return m_document.get();
}

void TForm1::updateCaption() {
    // A caption of the document's own stays through saves and renames.
    if (m_document && m_controller.hasDocument())
        if (const auto caption = customCaption(m_document->document())) {
            setWindowTitle(*caption);
            return;
        }
    // A document opened for browsing goes by its own title.
    // The program's own title: the floating-window text of the settings.
    QString title = QString::fromStdString(gbkToUtf8(m_settings.displayTitle())).trimmed();
    if (title.isEmpty()) title = kProduct;
    if (m_document && m_controller.hasDocument() && m_document->document().openingMode == OpeningMode::Browse &&
        !m_document->title().isEmpty())
        title = m_document->title();
    if (!m_document || m_controller.changeState() == ChangeState::UntitledUnchanged ||
        m_controller.changeState() == ChangeState::UntitledChanged)
        setWindowTitle(title + QStringLiteral("-无标题"));
    else
        setWindowTitle(title + QLatin1Char('-') + m_document->path());
}

}  // namespace tavlo
