/*
 * Implements the main window: the catalogue tree, the page stack with its password panel, the menu
 * actions, and the opening, showing and saving of one document. Opening detects the file type on
 * the GUI thread, then a worker opens a session into a per-process staging folder. finishLoading
 * then asks for a password, reports the refusal, or hands the session to installDocument, which
 * moves the scratch files into a run directory. Pages are fetched on selection and shown by the
 * first page view that accepts their kind, while a timer holds the catalogue on a page that is
 * still loading. Saving runs on a worker inside a local event loop, and m_loading, m_saving and
 * m_selecting stop opens, selections and programmatic tree moves from overlapping.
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
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "common/file_io.h"
#include "common/gbk.h"
#include "music_player.h"
#include "page_links.h"
#include "window_save_context.h"
#include "webfolder/packed_folder.h"
#include "workspace/journal.h"

namespace tavlo {

namespace {

const QString kProduct = QStringLiteral("Tavlo文书");
const QString kFilter = QStringLiteral("Tavlo格式文件(*.tdk)|*.tdk");
const QString kNotice = QStringLiteral("提示");
// How long, in milliseconds, the catalogue is held on a page that has started loading, unless the
// browser reports the load sooner.
constexpr int kClickReleaseMs = 3000;

QString qpath(const fs::path& p) { return QString::fromStdString(pathToUtf8(p)); }
fs::path fspath(const QString& p) { return pathFromUtf8(p.toStdString()); }
QString utf8(const std::string& gbkText) { return QString::fromStdString(gbkToUtf8(gbkText)); }

// The save dialog of the desktop does not add the filter's extension itself.
QString withTdkSuffix(const QString& path) {
    // The test ignores case: "a.TDK" is kept and "a" becomes "a.tdk".
    return path.endsWith(QLatin1String(".tdk"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".tdk");
}

}  // namespace

// What the loading thread hands back.
struct TForm1::Loaded {
    std::optional<DocumentSession> session;  // scratch files in the staging folder
    // Stays 0 when the session opened or a password is needed.
    uint8_t code = 0;          // pending message to post when refused
    bool silent = false;       // refused without a notice
    bool needsPassword = false;
    QString title;             // for the password panel
    QString error;             // unexpected failure text
};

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
    // With no saver among the services, the window owns a core saver; writeDocument uses whichever
    // of the two is set.
    if (!m_services.saver) m_ownSaver = makeCoreDocumentSaver();
    m_actions = new ActionRegistry(this);
    m_messages = new PendingMessages(*m_services.prompts, this);
    m_catalogue = new CatalogueModel(this);
    m_music = new MusicPlayer(*this, *m_services.media, *m_services.prompts);
    // buildWindow uses m_actions, m_catalogue and m_music, so they are created first; wireActions
    // then looks up the actions that buildMenus created.
    buildWindow();
    wireActions();
    m_pageLinks = new PageLinks(*this, *m_services.prompts, *m_services.shell, this);
    rebuildRecentMenu();

    m_clickRelease.setSingleShot(true);
    m_clickRelease.setInterval(kClickReleaseMs);
    connect(&m_clickRelease, &QTimer::timeout, this, &TForm1::releaseClicks);

    connect(m_messages, &PendingMessages::closeMainWindowRequested, this, &QWidget::close);
    connect(m_messages, &PendingMessages::shown, this, [this](uint8_t) {
        // A message shown while the side tabs are hidden ends the application.
        if (m_sideTabs->isHidden()) qApp->quit();
    });
    // Messages ask through this whether the open document is embedded; with no document the answer
    // is false.
    m_messages->setDocumentIsRunningProgram([this] { return m_document && m_document->document().embedded(); });
    updateCaption();
}

TForm1::~TForm1() {
    // Blocks until a load still running on the worker has finished, before the window's members
    // are destroyed.
    if (m_loader) m_loader->waitForFinished();
}

void TForm1::buildWindow() {
    resize(1100, 760);
    m_actions->buildMenus(menuBar());
    auto* toolbar = addToolBar(QStringLiteral("main"));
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
    splitter->setObjectName(QStringLiteral("mainSplitter"));

    m_sideTabs = new QTabWidget(splitter);
    m_sideTabs->setObjectName(QStringLiteral("PageControl1"));
    m_tree = new QTreeView(m_sideTabs);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setModel(m_catalogue);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setCursor(Qt::PointingHandCursor);
    m_sideTabs->addTab(m_tree, QStringLiteral("目录"));
    // Filled by their own commands later.
    m_sideTabs->addTab(new QWidget(m_sideTabs), QStringLiteral("搜索"));
    m_sideTabs->addTab(new QWidget(m_sideTabs), QStringLiteral("书签"));
    m_sideTabs->addTab(new QWidget(m_sideTabs), QStringLiteral("索引"));

    auto* pageArea = new QWidget(splitter);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_location = new QLabel(pageArea);
    m_location->setObjectName(QStringLiteral("locationLabel"));
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location->setContentsMargins(4, 3, 4, 3);
    pageLayout->addWidget(m_location);

    m_pageStack = new QStackedWidget(pageArea);
    m_richEdit = new QTextEdit(m_pageStack);
    m_richEdit->setObjectName(QStringLiteral("RichEdit1"));
    m_browser = new BrowserPane(m_pageStack);
    m_pageStack->addWidget(m_richEdit);
    m_pageStack->addWidget(m_browser);

    // Panel2: the open-password panel.
    m_passwordPanel = new QWidget(m_pageStack);
    m_passwordPanel->setObjectName(QStringLiteral("Panel2"));
    auto* pw = new QVBoxLayout(m_passwordPanel);
    pw->addStretch();
    m_passwordCaption = new QLabel(m_passwordPanel);
    m_passwordCaption->setObjectName(QStringLiteral("Label3"));
    m_passwordCaption->setAlignment(Qt::AlignCenter);
    QFont big = m_passwordCaption->font();
    big.setPointSize(big.pointSize() + 4);
    m_passwordCaption->setFont(big);
    pw->addWidget(m_passwordCaption);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new QLabel(QStringLiteral("密码："), m_passwordPanel));
    m_passwordEdit = new QLineEdit(m_passwordPanel);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaxLength(10);
    row->addWidget(m_passwordEdit);
    auto* ok = new QPushButton(QStringLiteral("确定"), m_passwordPanel);
    ok->setObjectName(QStringLiteral("passwordOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), m_passwordPanel);
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch();
    pw->addLayout(row);
    pw->addStretch();
    m_pageStack->addWidget(m_passwordPanel);
    connect(ok, &QPushButton::clicked, this, &TForm1::onPasswordEntered);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &TForm1::onPasswordEntered);
    // Cancel returns the stack to the widget shown before the panel, or to the rich edit when none
    // was recorded. It also forgets the path waiting for a password, so a later Enter in the panel
    // does nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_passwordEdit->clear();
        m_pageStack->setCurrentWidget(m_beforePasswordPanel ? m_beforePasswordPanel.data() : m_richEdit);
        m_pendingPath.clear();
    });

    // The music player wraps the page stack, and the wrapper takes the stretch so the location
    // label keeps its own height.
    pageLayout->addWidget(m_music->wrapPage(m_pageStack), 1);
    splitter->addWidget(m_sideTabs);
    splitter->addWidget(pageArea);
    splitter->setStretchFactor(1, 1);
    // The starting widths 260 and 840 add up to the 1100-pixel window width set above.
    splitter->setSizes({260, 840});
    setCentralWidget(splitter);

    m_progress = new QLabel(this);
    statusBar()->addPermanentWidget(m_progress);

    // The page views reach the widgets and services only through this host: showWidget switches
    // the stack between the rich edit and the browser, and progress writes to the status bar
    // label.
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
    m_views = makePageViews(host);

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The window sets m_selecting around its own tree moves, so only the user's moves
                // reach selectEntry.
                if (m_selecting) return;
                const int entry = CatalogueModel::entryOf(current);
                if (entry >= 0) selectEntry(entry);
            });
    // Each browser load ends the click hold. The file shown before is then deleted when it lies
    // under the run folder and is not a chm, a pdf or htmblank.htm, so files already shown do not
    // build up there.
    connect(m_browser, &BrowserPane::pageLoaded, this, [this](const QString& file, bool) {
        releaseClicks();
        // The page shown before is no longer needed in the run folder.
        if (!m_previousFile.isEmpty() && m_previousFile != file && m_document) {
            const QString run = qpath(m_document->run().dir);
            const QFileInfo prev(m_previousFile);
            const QString suffix = prev.suffix().toLower();
            // A plain string-prefix test on the run directory's path.
            if (m_previousFile.startsWith(run) && suffix != QLatin1String("chm") &&
                suffix != QLatin1String("pdf") && prev.fileName() != QLatin1String("htmblank.htm")) {
                QFile::remove(m_previousFile);
            }
        }
        m_previousFile = file;
    });
}

void TForm1::wireActions() {
    // Connects an action by id; a slot that takes a bool gets the checked state, as WordWrap does.
    auto on = [this](const char* id, auto slot) { connect(m_actions->action(QString::fromLatin1(id)), &QAction::triggered, this, slot); };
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
    // Text sizes go from 3 for the largest down to 0 for the smallest.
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
    // Only a read-only document offers this prompt; onPasswordEntered tells it from the
    // open-password prompt by the caption's suffix.
    on(act::EnterModifyPassword, [this] {
        if (!m_document || !m_document->readOnly()) return;
        showPasswordPanel(m_document->title() + QStringLiteral("-修改文书"));
    });
    on("page.undo", [this] { m_richEdit->undo(); });
    on("page.cut", [this] { m_richEdit->cut(); });
    on("page.copy", [this] { m_richEdit->copy(); });
    on("page.paste", [this] { m_richEdit->paste(); });
    on("page.selectAll", [this] { m_richEdit->selectAll(); });
    on("ml.expandAll", [this] { m_tree->expandAll(); });
    on("ml.collapseAll", [this] { m_tree->collapseAll(); });
}

// ---- opening ----

void TForm1::openFile(const QString& path) {
    // Ignored while a load or save runs; a false result from leaveDocument stops the open.
    if (m_loading || m_saving) return;
    if (!leaveDocument(QStringLiteral("文件已修改，是否保存?"))) return;
    openFileAfterLeaving(path);
}

void TForm1::openFileAfterLeaving(const QString& path) {
    OpenOptions options;
    try {
        options = detectDocument(fspath(path));
    } catch (const TavloError& e) {
        // A TavloError with no code, or any other failure, is posted as a bad format, and nothing
        // is loaded.
        m_messages->post(e.code() != MessageCode::None ? e.code() : MessageCode::BadFormat);
        return;
    } catch (const std::exception&) {
        m_messages->post(MessageCode::BadFormat);
        return;
    }
    startLoading(path, options);
}

// Returns false unless the file is detected as a program's main or help document. Such a document
// loads with runningProgram set and without the leave-document prompt.
bool TForm1::openProgramDocument(const QString& programPath, bool help) {
    OpenOptions options;
    try {
        options = detectDocument(fspath(programPath), help);
    } catch (const std::exception&) {
        return false;
    }
    if (options.origin != DocumentOrigin::ExecutableMain && options.origin != DocumentOrigin::ExecutableHelp)
        return false;
    options.runningProgram = true;
    startLoading(programPath, options);
    return true;
}

// The path and options are kept for finishLoading and for a retry with a typed password. The
// watcher is created once and reused for later loads.
void TForm1::startLoading(const QString& path, const OpenOptions& options) {
    m_loading = true;
    m_pendingPath = path;
    m_pendingOptions = options;
    m_progress->setText(QStringLiteral("正在打开 ") + QFileInfo(path).fileName() + QStringLiteral("..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!m_loader) {
        m_loader = new QFutureWatcher<std::shared_ptr<Loaded>>(this);
        connect(m_loader, &QFutureWatcherBase::finished, this, &TForm1::finishLoading);
    }
    const fs::path file = fspath(path);
    const fs::path staging = stagingFolder();
    // The worker captures only copies of the path, options and staging folder, and returns every
    // outcome in a Loaded instead of throwing.
    m_loader->setFuture(QtConcurrent::run([file, options, staging]() {
        auto result = std::make_shared<Loaded>();
        try {
            fs::create_directories(staging);
            const ScratchFiles scratch{staging / "page.tmp", staging / "link.tmp", staging / "music.tmp",
                                       staging / "attachment.tmp"};
            result->session = DocumentSession::open(file, scratch, options);
        } catch (const OpenRefused& e) {
            // A wrong-password refusal with no password given means the file needs one: the panel
            // is shown, and the title is read only for its caption. When a password was already
            // given, the same refusal goes to the silent or code branch below.
            if (e.code() == MessageCode::WrongOpenPassword && !options.password) {
                result->needsPassword = true;
                try {
                    // Only the title is wanted for the panel's caption.
                    result->title = utf8(loadDocument(file, options).title());
                } catch (const std::exception&) {
                }
            } else if (e.check() == HeaderCheck::Silent) {
                result->silent = true;
            } else {
                result->code = static_cast<uint8_t>(e.code());
            }
        } catch (const TavloError& e) {
            // A TavloError with no code is reported as a bad format.
            result->code = static_cast<uint8_t>(e.code() != MessageCode::None ? e.code() : MessageCode::BadFormat);
            result->error = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            result->code = static_cast<uint8_t>(MessageCode::BadFormat);
            result->error = QString::fromStdString(e.what());
        }
        return result;
    }));
}

void TForm1::finishLoading() {
    // The cursor and progress text set in startLoading are undone first, so every outcome restores
    // them.
    QApplication::restoreOverrideCursor();
    m_progress->clear();
    m_loading = false;
    std::shared_ptr<Loaded> result = m_loader->result();
    if (result->needsPassword) {
        // Only a program's main document gets the dash in the caption.
        const bool fromProgram = m_pendingOptions.origin == DocumentOrigin::ExecutableMain;
        showPasswordPanel((fromProgram ? QStringLiteral("打开-") : QStringLiteral("打开")) + result->title);
        return;
    }
    // Any failed open empties the staging folder so that no partial scratch files remain.
    if (!result->session) {
        std::error_code ec;
        fs::remove_all(stagingFolder(), ec);
        if (m_pendingOptions.password) {
            // A wrong password typed in the panel.
            const bool fromProgram = m_pendingOptions.origin == DocumentOrigin::ExecutableMain;
            m_pageStack->setCurrentWidget(m_richEdit);
            // A wrong password for a program's document posts WrongOpenPassword; for any other
            // document it posts code 0.
            m_messages->post(fromProgram ? static_cast<uint8_t>(MessageCode::WrongOpenPassword) : 0);
        } else if (!result->silent) {
            m_messages->post(result->code);
        }
        m_pendingPath.clear();
        return;
    }
    installDocument(std::move(*result->session));
}

void TForm1::showPasswordPanel(const QString& caption) {
    // The earlier widget is remembered only when the panel is not already showing, so a second
    // prompt does not make the panel return to itself.
    if (m_pageStack->currentWidget() != m_passwordPanel) m_beforePasswordPanel = m_pageStack->currentWidget();
    m_passwordCaption->setText(caption);
    m_passwordEdit->clear();
    m_pageStack->setCurrentWidget(m_passwordPanel);
    m_passwordEdit->setFocus();
}

void TForm1::onPasswordEntered() {
    // The typed text is converted to GBK, the encoding in which it is compared with the stored
    // modify password.
    const std::string typed = utf8ToGbk(m_passwordEdit->text().toStdString());
    m_passwordEdit->clear();
    // The suffix set by the modify-password action tells the two uses of the panel apart.
    if (m_passwordCaption->text().endsWith(QStringLiteral("-修改文书"))) {
        m_pageStack->setCurrentWidget(m_beforePasswordPanel ? m_beforePasswordPanel.data() : m_richEdit);
        if (m_document && typed == m_document->document().passwords.modify) {
            m_document->setModifyPasswordGiven(true);
            // Read-only mode ends: the page becomes editable and the commands
            // hidden for reading come back.
            m_richEdit->setReadOnly(m_document->readOnly());
            applyMenuPermissions();
            m_messages->post(MessageCode::ModifyAllowed);
        } else {
            m_messages->post(static_cast<uint8_t>(0));
        }
        return;
    }
    // With no pending path, as after cancel, there is nothing to retry.
    if (m_pendingPath.isEmpty()) return;
    OpenOptions options = m_pendingOptions;
    options.password = typed;
    startLoading(m_pendingPath, options);
}

// A folder under the workspace, keyed by this process's pid.
fs::path TForm1::stagingFolder() const {
    return stagingFolderFor(m_workspace, QCoreApplication::applicationPid());
}

void TForm1::installDocument(DocumentSession session) {
    const Document& document = session.document();
    const bool fromProgram = document.embedded();
    // Taken before a browse-mode document moves the workspace.
    const fs::path staging = session.scratch().page.parent_path();
    // The previous document's music stops before its files go.
    m_music->turnOff();
    // The previous document's scratch files go before the new run starts.
    m_workspace.removeRunFiles();
    RunDirectory run;
    // Browse mode relocates the workspace with a freshly seeded random generator; other modes open
    // a run directory for the current time. When this throws, the workspace is marked as in error
    // and run stays default-built, so scratch files that were not moved remain in staging.
    try {
        run = document.openingMode == OpeningMode::Browse
                  ? [&] {
                        std::mt19937 random(std::random_device{}());
                        return m_workspace.relocateForBrowsing(RunTime::now(), random).run;
                    }()
                  : m_workspace.openRunDirectory(RunTime::now());
        // The session's scratch files go into the run directory.
        session.moveScratchFiles(scratchFilesOf(run));
    } catch (const std::exception&) {
        m_workspace.markError();
    }
    m_document = std::make_unique<OpenDocument>(std::move(session), run);
    std::error_code ec;
    // Staging is removed only when the scratch files have left it; otherwise it still holds the
    // live files.
    if (m_document->session().scratch().page.parent_path() != staging) fs::remove_all(staging, ec);
    const QString path = m_pendingPath;
    m_pendingPath.clear();
    // An embedded document opens untitled, so saving it once changed asks for a file name, and it
    // is never added to the recent files.
    if (fromProgram) {
        m_document->session().setChangeState(ChangeState::UntitledUnchanged);
    } else {
        m_document->session().setChangeState(ChangeState::NamedUnchanged);
        m_recent.put(path.toStdString(), true);
        rebuildRecentMenu();
    }
    // Only a normal-mode document with a named run directory is journalled with this pid; the
    // start-up clean-up asks whether that process is still alive.
    if (!run.name.empty() && m_document->document().openingMode == OpeningMode::Normal) {
        Journal journal(m_paths.journalFile());
        journal.append(run.dir, QCoreApplication::applicationPid(), 1, localToday());
    }
    // Per-document view state is reset, and m_selecting is held while the model is rebuilt so that
    // selection changes do not open pages.
    m_counters = {};
    m_previousFile.clear();
    m_selecting = true;
    m_catalogue->setTree(m_document->session().catalogue().tree());
    m_tree->expandToDepth(0);
    m_selecting = false;
    m_richEdit->setReadOnly(m_document->readOnly());
    applyMenuPermissions();
    updateCaption();
    m_currentEntry = -1;
    m_history.reset();
    // History restarts at entry 0 and the first page is shown; an empty catalogue gets the blank
    // page.
    if (m_document->entryCount() > 0) {
        m_history.reset(0);
        showEntry(0);
    } else {
        showBlankPage();
    }
    Q_EMIT documentOpened();
}

void TForm1::newDocument() {
    if (m_loading || m_saving) return;
    // Ignored while a load or save runs. Afterwards m_document is null until an open or
    // ensureDocument creates one.
    QString name = m_document ? m_document->path() : QString();
    if (name.isEmpty()) name = QStringLiteral("无标题");
    if (!leaveDocument(QStringLiteral("文件“") + name + QStringLiteral("”已修改，是否保存?"))) return;
    m_music->turnOff();
    m_workspace.removeRunFiles();
    m_document.reset();
    m_selecting = true;
    m_catalogue->setTree(CatalogueTree());
    m_selecting = false;
    m_currentEntry = -1;
    m_history.reset();
    m_richEdit->clear();
    m_richEdit->setReadOnly(false);
    m_pageStack->setCurrentWidget(m_richEdit);
    m_location->clear();
    updateCaption();
}

void TForm1::selectEntryByName(const QString& title) {
    // Selects the first entry whose caption matches exactly, if any, and brings the window forward
    // in either case.
    if (const auto entry = m_catalogue->findByName(title)) selectEntry(*entry);
    raise();
    activateWindow();
}

// ---- pages ----

void TForm1::selectEntry(int index) {
    // Ignored during a save, with no document, or for an out-of-range index.
    if (m_saving || !m_document || index < 0 || index >= m_document->entryCount()) return;
    // While the hold timer runs, a different entry cannot be chosen: the tree is put back on the
    // current entry under m_selecting, so the move back does not call selectEntry again.
    if (m_clickRelease.isActive() && index != m_currentEntry) {
        // A page is still loading: the catalogue goes back to it.
        m_selecting = true;
        m_tree->setCurrentIndex(m_catalogue->indexOfEntry(m_currentEntry));
        m_selecting = false;
        return;
    }
    if (index == m_currentEntry) return;
    // An editing hook may refuse to leave the current page; the tree then snaps back in the same
    // way.
    if (m_editingHooks.leavePage && !m_editingHooks.leavePage(m_currentEntry, index)) {
        m_selecting = true;
        m_tree->setCurrentIndex(m_catalogue->indexOfEntry(m_currentEntry));
        m_selecting = false;
        return;
    }
    showEntry(index);
    // Only selections are pushed; back and forward call showEntry directly and keep the history's
    // position.
    m_history.push(index);
}

PageContext TForm1::pageContext() const {
    PageContext ctx;
    const Document& doc = m_document->document();
    // The trailing slash lets the views append file names directly.
    ctx.runFolder = qpath(m_document->run().dir) + QLatin1Char('/');
    ctx.workspaceRoot = qpath(m_workspace.root());
    if (doc.backgroundPicture.present()) {
        // Formats 1 to 3 index this table; any other value leaves backgroundExtension empty.
        static const char* ext[] = {"", ".bmp", ".jpg", ".gif"};
        const uint8_t f = doc.backgroundPicture.format;
        if (f >= 1 && f <= 3) ctx.backgroundExtension = QString::fromLatin1(ext[f]);
    }
    ctx.readingMode = m_document->readOnly();
    ctx.autoScroll = doc.extension.doubleClickAutoScroll();
    ctx.scrollSpeed = doc.extension.autoScrollSpeed();
    ctx.copyForbidden = doc.copyForbidden;
    ctx.versionText = QString::fromStdString(doc.version);
    // Gives the unpacked page's path, or an empty string when unpacking throws.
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
    if (!m_document) return;
    PageData none;
    // An empty PageData is handed to the last page view in the list.
    m_views.back()->show(none, pageContext());
}

void TForm1::showEntry(int index) {
    if (!m_document || index < 0 || index >= m_document->entryCount()) return;
    const CatalogueEntry& entry = m_document->session().catalogue().entry(static_cast<size_t>(index));
    m_currentEntry = index;
    // The tree follows the shown entry under m_selecting, so back, forward and reloads keep it in
    // step without calling selectEntry again.
    m_selecting = true;
    m_tree->setCurrentIndex(m_catalogue->indexOfEntry(index));
    m_selecting = false;
    m_location->setText(QStringLiteral("  当前目录：") + m_catalogue->path(index));
    // An entry with no page data clears the editor and shows the blank page without reading any
    // file.
    if (entry.pageLength == 0) {
        m_richEdit->clear();
        showBlankPage();
        Q_EMIT pageShown(index);
        return;
    }
    // An unknown page kind shows a notice with the document's version and leaves the page widget
    // as it was, although m_currentEntry and the location label already name the new entry.
    if (!isKnownPageKind(entry.pageKind)) {
        m_services.prompts->showNotice(kNotice, higherVersionText(QString::fromStdString(m_document->document().version)));
        return;
    }
    // The hold starts before the fetch and each failure path releases it. A successful show
    // releases it at once, unless the browser is loading, in which case pageLoaded releases it.
    blockClicks();
    PageData page;
    try {
        page = m_document->fetchPage(index);
    } catch (const TavloError& e) {
        releaseClicks();
        // A deleted data file only posts its message. Any other read error marks the workspace and
        // sets m_dataError, which makes Save refuse until a save succeeds.
        if (e.code() == MessageCode::DataFileDeleted) {
            m_messages->post(e.code());
        } else {
            m_workspace.markError();
            m_dataError = true;
            m_messages->showError(70, QString::fromStdString(e.what()));
        }
        return;
    } catch (const std::exception& e) {
        releaseClicks();
        m_workspace.markError();
        m_dataError = true;
        m_messages->showError(70, QString::fromStdString(e.what()));
        return;
    }
    // setChecked does not emit triggered, so only the action's check mark follows the page's
    // stored setting; the editor's wrap mode is not changed here.
    m_actions->action(QString::fromLatin1(act::WordWrap))->setChecked(!page.wordWrapOff);
    bool shown = false;
    // The first view that accepts the kind shows the page; when none accepts it, shown stays false
    // and the hold is released.
    for (const auto& view : m_views) {
        if (view->accepts(page.kind)) {
            shown = view->show(page, pageContext());
            break;
        }
    }
    if (!shown || m_pageStack->currentWidget() == m_richEdit) releaseClicks();
    Q_EMIT pageShown(index);
}

void TForm1::blockClicks() { m_clickRelease.start(); }
void TForm1::releaseClicks() { m_clickRelease.stop(); }

// Back and forward show the entry without pushing it, so the history keeps its position.
void TForm1::goBack() {
    if (const auto entry = m_history.back()) showEntry(*entry);
}

void TForm1::goForward() {
    if (const auto entry = m_history.forward()) showEntry(*entry);
}

// ---- saving ----

void TForm1::applyMenuPermissions() {
    // Every action is made visible first, then hidden by permission codes, by read-only mode, and
    // for top menus by caption; each later step only hides, so the order is safe to keep.
    const Document& doc = m_document->document();
    // Permission codes of the document and the commands they hide.
    static const struct {
        int code;
        const char* id;
    } byCode[] = {{2, "file.makeExe"},
                  {3, "settings.openPassword"},
                  {3, "settings.modifyPassword"},
                  {5, "file.print"},
                  {6, "help.help"},
                  {7, "help.about"},
                  {9, act::New},
                  {10, act::Open},
                  {11, act::Save},
                  {12, act::SaveAs},
                  {13, "file.merge"},
                  {14, "file.exportText"}};
    for (const QString& id : m_actions->ids()) m_actions->action(id)->setVisible(true);
    for (const auto& item : byCode)
        if (doc.isMenuHidden(item.code)) m_actions->action(QString::fromLatin1(item.id))->setVisible(false);
    // Read-only documents lose every command that would change them.
    if (m_document->readOnly()) {
        for (const char* id : {"file.makeExe", "settings.openPassword", "settings.modifyPassword",
                               "settings.document", act::Save, "file.merge", "file.exportText", act::SaveAs,
                               "file.batchImport"})
            m_actions->action(QString::fromLatin1(id))->setVisible(false);
    }
    QMenu* recent = m_actions->submenu(QString::fromLatin1(menu::Recent));
    // Code 15 hides the recent-files submenu.
    if (recent && doc.isMenuHidden(15)) recent->menuAction()->setVisible(false);
    const QString topMenus[] = {QStringLiteral("文件(&F)"), QStringLiteral("设置(&S)"), QStringLiteral("文书助手(&G) "),
                                QStringLiteral("使用帮助(&H)")};
    const int topCodes[] = {1, 4, 8, 6};
    // Top menus are matched by exact caption, including the trailing space of the third one; a
    // menu whose caption differs is left untouched.
    for (QAction* a : menuBar()->actions()) {
        // In browse mode the file, assistant and help menus are hidden whatever their codes say.
        for (int i = 0; i < 4; ++i)
            if (a->text() == topMenus[i]) a->setVisible(!doc.isMenuHidden(topCodes[i]));
        // Browse mode also hides the file and help menus.
        if (doc.openingMode == OpeningMode::Browse &&
            (a->text() == topMenus[0] || a->text() == topMenus[3] || a->text() == topMenus[2]))
            a->setVisible(false);
    }
}

bool TForm1::writeDocument(const QString& path, int mode) {
    // A saver from the services takes precedence over the window's own core saver.
    DocumentSaver* saver = m_services.saver ? m_services.saver : m_ownSaver.get();
    // The writer runs off the GUI thread; the modal progress box keeps the
    // window painting and holds back every edit until it is done.
    QProgressDialog progress(QStringLiteral("正在保存 ") + QFileInfo(path).fileName() + QStringLiteral("..."),
                             QString(), 0, 0, this);
    progress.setObjectName(QStringLiteral("saveProgress"));
    progress.setWindowTitle(kNotice);
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    // The box appears only if the save takes more than 400 ms; the status bar shows the same text
    // at once.
    progress.setMinimumDuration(400);
    m_progress->setText(progress.labelText());
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The local event loop below still delivers commands, so m_saving makes open, new, selection,
    // save and save-as return early until the save ends.
    m_saving = true;
    QFutureWatcher<DocumentSaveResult> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // The worker gets a raw pointer, so m_document must stay in place until the loop returns.
    OpenDocument* document = m_document.get();
    // Taken here: the writer runs off the GUI thread and must not ask widgets.
    const auto context = std::make_shared<WindowSaveContext>(WindowSaveContext::capture(*this));
    // The lambda holds the context through a shared pointer, so the context lives as long as the
    // worker's copy.
    watcher.setFuture(QtConcurrent::run(
        [saver, document, path, mode, context] { return saver->save(*document, path, mode, context.get()); }));
    // If the save has already finished, exec is skipped; otherwise the loop runs until finished
    // quits it.
    if (!watcher.isFinished()) loop.exec();
    m_saving = false;
    QApplication::restoreOverrideCursor();
    m_progress->clear();
    progress.reset();
    const DocumentSaveResult result = watcher.result();

    if (result.refused) {
        m_services.prompts->showNotice(kNotice, result.error);
        // A read-only target: the user picks another file.
        if (result.error == QStringLiteral("该文件的属性是只读或不可写！请另存一文件!")) return saveAs();
        return false;
    }
    if (!result.ok) {
        // The previous file is intact; "保存(&S)" refuses until a save-as works.
        m_dataError = true;
        m_workspace.markError();
        m_messages->showError(result.step, result.error);
        return false;
    }
    m_dataError = false;
    // On success the document becomes named and unchanged, its path goes into the recent files,
    // and the caption is updated.
    m_document->session().setChangeState(ChangeState::NamedUnchanged);
    m_recent.put(path.toStdString(), true);
    rebuildRecentMenu();
    updateCaption();
    return true;
}

QString TForm1::dialogFolder() const {
    if (m_document && !m_document->path().isEmpty()) return QFileInfo(m_document->path()).absolutePath();
    return utf8(m_settings.defaultFolder());
}

bool TForm1::save() {
    // beforeSave runs before the m_saving check, so the editing hooks are called even when this
    // save then returns early.
    if (m_editingHooks.beforeSave) m_editingHooks.beforeSave();
    if (m_saving) return false;
    if (m_dataError) {
        m_services.prompts->showNotice(kNotice, QStringLiteral("数据出错不能进保存，请用另存为一文件!"));
        return false;
    }
    if (!m_document || m_document->entryCount() == 0) {
        m_services.prompts->showNotice(kNotice, QStringLiteral("没数据可保存，请先导入数据!"));
        return false;
    }
    const ChangeState state = m_document->session().changeState();
    // An untitled, changed document asks for a file name and is written with mode 0; a cancelled
    // dialog returns false.
    if (state == ChangeState::UntitledChanged) {
        const QString path = m_services.prompts->saveFileName(QStringLiteral("保存文件"), kFilter, dialogFolder());
        return !path.isEmpty() && writeDocument(withTdkSuffix(path), 0);
    }
    // Both unchanged states land here and report success.
    if (state != ChangeState::NamedChanged) return true;  // unchanged: nothing is written
    // With the setting on, the writer first keeps the previous file as "name#.bak".
    return writeDocument(m_document->path(), m_settings.backupOnSave() ? kSaveInPlaceWithBackup : 0);
}

bool TForm1::saveAs() {
    if (m_editingHooks.beforeSave) m_editingHooks.beforeSave();
    if (m_saving) return false;
    if (!m_document || m_document->entryCount() == 0) {
        m_services.prompts->showNotice(kNotice, QStringLiteral("没数据可保存!"));
        return false;
    }
    // A read-only document returns false without a notice.
    if (m_document->readOnly()) return false;
    const QString path = m_services.prompts->saveFileName(QStringLiteral("文件另存为"), kFilter, dialogFolder());
    return !path.isEmpty() && writeDocument(withTdkSuffix(path), 1);
}

// ---- catalogue edits ----

void TForm1::reloadCatalogue(int current, bool showPage) {
    if (!m_document) return;
    m_selecting = true;
    // The model is rebuilt under m_selecting, and the ancestors of the current entry are expanded
    // so that its row can be shown.
    m_catalogue->setTree(m_document->session().catalogue().tree());
    if (current >= 0 && current < m_document->entryCount()) {
        const QModelIndex index = m_catalogue->indexOfEntry(current);
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) m_tree->expand(p);
        m_tree->setCurrentIndex(index);
    }
    m_selecting = false;
    // An out-of-range current, -1 included, leaves nothing selected and shows the blank page.
    if (current < 0 || current >= m_document->entryCount()) {
        m_currentEntry = -1;
        m_location->clear();
        m_richEdit->clear();
        showBlankPage();
        return;
    }
    // With showPage false, only m_currentEntry and the location text change, and the page widget
    // keeps what it shows.
    if (showPage) {
        showEntry(current);
    } else {
        m_currentEntry = current;
        m_location->setText(QStringLiteral("  当前目录：") + m_catalogue->path(current));
    }
}

OpenDocument* TForm1::ensureDocument() {
    // Creates an empty session in a fresh run directory when no document exists; returns nullptr,
    // with the workspace marked as in error, when either step throws.
    if (m_document) return m_document.get();
    RunDirectory run;
    try {
        run = m_workspace.openRunDirectory(RunTime::now());
    } catch (const std::exception&) {
        m_workspace.markError();
        return nullptr;
    }
    try {
        m_document = std::make_unique<OpenDocument>(DocumentSession::createNew(scratchFilesOf(run)), run);
    } catch (const std::exception&) {
        m_workspace.markError();
        return nullptr;
    }
    m_richEdit->setReadOnly(false);
    updateCaption();
    return m_document.get();
}

void TForm1::updateCaption() {
    // With no document or an untitled state the caption shows the untitled name; otherwise it
    // shows the product name and the document's path.
    if (!m_document || m_document->session().changeState() == ChangeState::UntitledUnchanged ||
        m_document->session().changeState() == ChangeState::UntitledChanged)
        setWindowTitle(kProduct + QStringLiteral("-无标题"));
    else
        setWindowTitle(kProduct + QLatin1Char('-') + m_document->path());
}

}  // namespace tavlo
