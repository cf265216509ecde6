#include "app_shell.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include "background_work.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/version.h"
#include "floating_commands.h"
#include "help_request.h"
#include "import/batch_import.h"
#include "import/word_text.h"
#include "music_player.h"
#include "reader_options.h"
#include "tform1.h"
#include "upgrade/upgrade_session.h"
#include "window_skin.h"

namespace tavlo {

AppShell::AppShell(TForm1& window, FloatingWindow& floating, const QString& programPath)
    : QObject(&window), m_window(window), m_floating(floating), m_programPath(programPath) {
    m_decor = new WindowDecor(window);
    m_bookmarks = new BookmarkKeeper(window, programPath);
    // Skins come from the running program's own skin pack.
    window.skin()->setProgramFile(programPath);
    m_floating.setMainWindow(&window);
    // The tile never keeps the program running: closing the main window ends it.
    m_floating.setAttribute(Qt::WA_QuitOnClose, false);
    connect(&window, &TForm1::documentOpened, this, &AppShell::documentOpened);
    // Before a loaded document is shown: the entries of upgrade files and the
    // reader's bookmarks go into it (part of opening, not undoable edits).
    window.setOpeningSteps([this](DocumentSession& session) {
        mergeUpgrades(session);
        m_bookmarks->applySideFile(session);
    });
    connect(&window, &TForm1::leavingDocument, m_bookmarks, &BookmarkKeeper::leaving);
    window.installEventFilter(this);
    m_floating.setDropHandler([this](const QStringList& files) { importDropped(files); });
    // The tile's menu and its text drops.
    new FloatingCommands(window, floating, this);
    connect(&m_floating, &FloatingWindow::helpRequested, this, &AppShell::help);
    connect(&window.events(), &WindowEvents::helpRequested, this, &AppShell::help);
    connect(&window.events(), &WindowEvents::settingsChanged, this, &AppShell::settingsChanged);

    if (QAction* a = window.actions().action(act::HelpHelp)) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] { help({}); });
    }
    if (QAction* a = window.actions().action(act::HelpAbout)) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] {
            QMessageBox::about(
                &m_window, QStringLiteral("软件信息"),
                QStringLiteral("Tavlo文书软件 ") + QString::fromStdString(std::string(kProgramVersion)));
        });
    }
}

void AppShell::start(ShellStart kind) {
    m_kind = kind;
    const SettingsRecord& settings = m_window.settings();
    m_decor->applySettings(settings);
    m_window.skin()->applyStored();
    m_floating.setTile(QString::fromStdString(gbkToUtf8(settings.floatingWindowText())),
                       QString::fromStdString(gbkToUtf8(settings.floatingWindowPicture())));
    // A help-slot name in the workspace is never a document of its own.
    std::error_code ec;
    fs::remove(m_window.workspace().root() / pathFromUtf8("Tavlo文书帮助.tdk"), ec);
    // The help document is kept beside the lasting state for later help
    // requests.
    const fs::path shipped =
        pathFromUtf8(QFileInfo(m_programPath).absolutePath().toStdString()) / "tvhelp.tdk";
    const fs::path copy = m_window.paths().helpDocumentCopy();
    if (!fs::exists(copy, ec) && fs::is_regular_file(shipped, ec)) {
        fs::create_directories(copy.parent_path(), ec);
        fs::copy_file(shipped, copy, fs::copy_options::overwrite_existing, ec);
    }
    // Only the plain editor offers itself as the program for documents.
    if (QAction* n55 = m_window.actions().action(act::DefaultProgram))
        n55->setVisible(kind == ShellStart::Editor);
    if (kind == ShellStart::Editor) {
        // The empty editor wears the settings' pictures; a document start
        // waits for the document's opening mode.
        m_decor->applyProgramPictures(m_window.workspace());
        m_floating.showTile();
        // The empty editor's start-up music, looped, when it ships beside the program.
        m_window.music()->startBackgroundMusic(QFileInfo(m_programPath).absolutePath() +
                                               QStringLiteral("/bgmusic.mid"));
    }
}

void AppShell::settingsChanged() {
    const SettingsRecord& settings = m_window.settings();
    m_decor->applyProgramPictures(m_window.workspace());
    m_decor->applySettings(settings);
    m_floating.setTile(QString::fromStdString(gbkToUtf8(settings.floatingWindowText())),
                       QString::fromStdString(gbkToUtf8(settings.floatingWindowPicture())));
}

void AppShell::documentOpened() {
    OpenDocument* open = m_window.document();
    if (!open) return;
    const Document& doc = open->document();
    const bool first = m_firstDocument;
    m_firstDocument = false;
    if (first && m_kind == ShellStart::Document && doc.openingMode != OpeningMode::Browse)
        m_decor->applyProgramPictures(m_window.workspace());
    m_decor->applyDocument(*open);
    applyReaderOptions(m_window, doc);
    // A document published in browse mode brings its start-up skin.
    if (doc.openingMode == OpeningMode::Browse && doc.header.startupSkin() > 0)
        m_window.skin()->applyDocumentSkin(doc.header.startupSkin());
    else
        m_window.skin()->restoreUserSkin();
    if (m_upgradeCaption) {
        m_window.setWindowTitle(QString::fromStdString(gbkToUtf8(m_upgradeCaption->first)));
        m_window.setStatusLine(QString::fromStdString(gbkToUtf8(m_upgradeCaption->second)));
        m_upgradeCaption.reset();
    }
    m_bookmarks->opened();
    // Opening shows every command the document allows; "N55" stays the
    // plain editor's.
    if (QAction* n55 = m_window.actions().action(act::DefaultProgram))
        n55->setVisible(m_kind == ShellStart::Editor);

    const std::string title = doc.title();
    if (versionNewer(doc.version, "3.2") && !title.empty())
        m_floating.setTile(QString::fromStdString(gbkToUtf8(title)));
    m_floating.setDocumentPath(open->path());
    bool showTile = false;
    if (doc.openingMode == OpeningMode::Normal)
        showTile = !doc.extension.noFloatingWindowInNormalMode();
    else
        showTile = versionNewer(doc.version, "4.9.2") && doc.header.floatingWindowWhenReadOnly();
    if (showTile)
        m_floating.showTile();
    else if (!m_floating.isTileHidden())
        m_floating.hide();
}

// The Word documents among files are turned into text by LibreOffice before
// the import, off the GUI thread (it takes a second or more); the import then
// takes the texts from here.
WordTextSource AppShell::wordTextsOffTheWindow(const std::vector<fs::path>& files) {
    std::vector<fs::path> documents;
    for (const fs::path& f : files)
        if (const auto kind = importFileKind(f); kind && kind->pageKind == PageKind::Word) documents.push_back(f);
    if (documents.empty() || !libreOfficeInstalled()) return {};
    const fs::path root = m_window.workspace().root();
    auto texts = runInBackground<std::vector<std::optional<std::string>>>(
        &m_window, QStringLiteral("正在读取Word文档的文字..."), [&] {
            QTemporaryDir folder(QString::fromStdString(pathToUtf8(root / "wordtext-XXXXXX")));
            if (!folder.isValid()) return std::vector<std::optional<std::string>>(documents.size());
            return wordTextsByLibreOffice(documents, pathFromUtf8(folder.path().toStdString())).texts;
        });
    return [texts = std::move(texts)](const std::vector<fs::path>&) { return texts; };
}

void AppShell::importDropped(const QStringList& files) {
    if (m_window.isLoading() || m_window.isSaving() || !m_window.isEnabled()) return;
    if (m_window.document() && m_window.document()->readOnly()) return;
    OpenDocument* open = m_window.ensureDocument();
    if (!open) return;
    std::vector<fs::path> paths;
    for (const QString& f : files) paths.push_back(pathFromUtf8(f.toStdString()));
    ImportOptions options;
    const SettingsRecord& settings = m_window.settings();
    options.position = settings.importPosition();
    options.titleFromFirstLine = settings.textImportFirstLineTitle();
    options.webSearchText = !settings.importedWebWithoutSearch();
    options.newEntry.defaultIcon = std::min<int>(settings.defaultIconNumber(), 10);
    if (const auto& block = m_window.controller().document().defaultFormatting)
        options.textFormat = readDefaultPageFormat(*block);
    if (!m_window.settings().importedWordWithoutSearch()) options.wordText = wordTextsOffTheWindow(paths);
    const int current = m_window.currentEntry();
    std::optional<size_t> selected;
    if (current >= 0) selected = static_cast<size_t>(current);
    DocumentController& document = m_window.controller();
    try {
        // The page being edited is stored first: the import may move entries.
        if (!document.flushPage()) return;
        std::vector<size_t> added;
        // One undoable step: undo takes back exactly these entries.
        document.edit("拖入文件", {}, [&](DocumentSession& session) {
            PageScratchFile scratch(session.scratch().page);
            added = importFiles(session.catalogue(), selected, paths, options, scratch);
        }, [&]() -> std::optional<size_t> {
            if (added.empty()) return document.currentEntry();
            return added.back();
        });
    } catch (const EditRefused&) {
    } catch (const std::exception& e) {
        // Nothing was added: the notice says why.
        m_window.messages().reportFailure(QStringLiteral("导入文件"), e);
    }
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::WindowStateChange && m_window.isMinimized() &&
        !m_floating.isTileHidden()) {
        // After the state change is handled: hiding inside it would undo it.
        QMetaObject::invokeMethod(
            &m_window,
            [this] {
                if (m_window.isMinimized()) m_window.hide();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void AppShell::mergeUpgrades(DocumentSession& session) {
    // getsjdata: upgrade files lie beside the running program, wherever the
    // document came from.
    m_upgradeCaption.reset();
    try {
        const SessionUpgrade merged =
            mergeUpgradeFiles(session, pathFromUtf8(QFileInfo(m_programPath).absolutePath().toStdString()));
        if (merged.addedEntries > 0) m_upgradeCaption = merged.caption;
    } catch (const std::exception&) {
        // an unreadable folder merges nothing
    }
}

bool AppShell::help(const QString& topic) {
    const PlatformPaths& paths = m_window.paths();
    return requestHelp(helpLaunch(m_programPath, QString::fromStdString(pathToUtf8(paths.systemDir)),
                                  QString::fromStdString(pathToUtf8(m_window.workspace().root())), topic));
}

}  // namespace tavlo
