/*
 * Connects the tools menu's actions to handlers for six jobs: page and document statistics,
 * clearing the embedded browser profile, opening a web search or the workspace folder through the
 * shell, saving a page's stored bytes to a file, and registering the program as the desktop's
 * default for documents. The constructor wires every action. After that, the page-saving action
 * stays enabled only while the current entry's page kind is 5 or 6. It is rechecked whenever a
 * page is shown, a document is opened or the current entry changes. Statistics and the association
 * setup go through runInBackground, so the window waits for their results. Failures end in notices
 * or in the window's message log.
 */
#include "tools_commands.h"

#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QTextEdit>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

#include "action_registry.h"
#include "background_work.h"
#include "browser_pane.h"
#include "common/file_io.h"
#include "document_signals.h"
#include "open_document.h"
#include "platform_services.h"
#include "qt_text.h"
#include "save_target.h"
#include "search/page_source.h"
#include "tools/desktop_association.h"
#include "tools/document_statistics.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

// Characters of the editor's text as the editor counts them: a line break
// (CR LF in the page) and a character outside the basic plane are one each.
qsizetype editorCharacters(const QString& text) {
    // Counts every QChar except low surrogates, so a surrogate pair counts once: "ab" followed by
    // one character outside the basic plane is four QChars but gives 3.
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

// False for a null document or an index out of range, including -1 when no entry is current. Only
// kinds 5 and 6 pass, the two kinds savePageFile can write: 5 as .chm, 6 as .exe.
bool isFilePage(const OpenDocument* doc, int index) {
    if (!doc || index < 0 || index >= doc->entryCount()) return false;
    const uint8_t kind = doc->session().catalogue().entry(static_cast<size_t>(index)).pageKind;
    return kind == 5 || kind == 6;
}

}  // namespace

ToolsCommands::ToolsCommands(WindowParts& window, UserPrompts& prompts, ShellService& shell,
                             std::filesystem::path program, std::filesystem::path dataHome, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_prompts(prompts),
      m_shell(shell),
      m_program(std::move(program)),
      m_dataHome(std::move(dataHome)) {
    ActionRegistry& reg = m_window.actions();
    // Every wired action is enabled here, the page-saving one included; updateEnabled below
    // narrows that one again.
    auto wire = [&](ActionId id, auto slot) {
        QAction* a = reg.action(id);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, slot);
    };
    wire(act::ToolsStatistics, [this] { m_prompts.showNotice(kNotice, statisticsText()); });
    wire(act::ToolsClearTraces, [this] { clearTraces(); });
    wire(act::ToolsWebSearch, [this] { webSearch(); });
    wire(act::ToolsTempFolder, [this] { browseTemporaryFolder(); });
    wire(act::ToolsSavePageFile, [this] { savePageFile(); });
    wire(act::DefaultProgram, [this] { makeDefaultProgram(); });
    // Any of these three events can change which entry is current or what kind its page is, so
    // each one re-evaluates the save action.
    connect(&m_window.events(), &WindowEvents::pageShown, this, [this] { updateEnabled(); });
    connect(&m_window.events(), &WindowEvents::documentOpened, this, [this] { updateEnabled(); });
    connect(&m_window.documentSignals(), &DocumentSignals::currentChanged, this, [this] { updateEnabled(); });
    // Runs after the wiring has enabled every action, so the save action is already correct before
    // the first signal arrives.
    updateEnabled();
}

void ToolsCommands::updateEnabled() {
    m_window.actions().action(act::ToolsSavePageFile)->setEnabled(isFilePage(m_window.document(), m_window.currentEntry()));
}

QString ToolsCommands::statisticsText() {
    QTextEdit* edit = m_window.richEdit();
    // The page counts come from the rich editor alone, so they cover only the page being shown.
    // Without a document, the document-wide figures stay at DocumentStatistics's default values.
    const qsizetype pageCharacters = editorCharacters(edit->toPlainText());
    const int lines = edit->document()->lineCount();
    DocumentStatistics s;
    const DocumentController& controller = m_window.controller();
    if (controller.hasDocument()) {
        const DocumentSession& session = controller.session();
        // Pages are read from a view of their own, so the count runs off the
        // window's thread while the window waits.
        auto pages = std::make_shared<search::ReaderPageSource>(
            session.reader(), DataSources{session.scratch(), session.upgradeSources(), nullptr});
        // The worker counts from this copy of the catalogue's first size() entries rather than
        // from the session's own catalogue.
        const std::vector<CatalogueEntry> entries(session.catalogue().entries().begin(),
                                                  session.catalogue().entries().begin() +
                                                      static_cast<std::ptrdiff_t>(session.catalogue().size()));
        // The lambda captures locals by reference; that holds only because runInBackground returns
        // the count before this function goes on.
        s = runInBackground<DocumentStatistics>(&m_window.mainWindow(), QStringLiteral("正在统计..."),
                                                [&] { return countDocument(*pages, entries); });
    }
    QString text = QStringLiteral("当前文档字数大约：%1\n当前文档行数：%2\n文书总目录数：%3\n文书总字数：%4")
                       .arg(pageCharacters)
                       .arg(lines)
                       .arg(s.entries)
                       .arg(s.characters);
    // The unreadable-page line is added only when at least one page could not be read.
    if (s.unreadablePages > 0) text += QStringLiteral("\n（有%1个文本页面不能读取，没有计入）").arg(s.unreadablePages);
    return text;
}

bool ToolsCommands::clearTraces() {
    // Any answer other than Yes leaves everything untouched and returns false.
    if (m_prompts.ask(kNotice, QStringLiteral("是否清除上网记录并把网页默认值设为空?"),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The program's own browser profile: its cache, cookies, visited links
    // and the page view's history.
    QWebEngineView* view = m_window.browser()->view();
    QWebEngineProfile* profile = view->page()->profile();
    profile->clearHttpCache();
    profile->cookieStore()->deleteAllCookies();
    profile->clearAllVisitedLinks();
    view->history()->clear();
    return true;
}

void ToolsCommands::webSearch() {
    // The callback holds only the prompts object, not this command, and shows a notice only when
    // the shell reports failure.
    UserPrompts* prompts = &m_prompts;
    m_shell.openAndReport(webSearchAddress(), [prompts](bool ok) {
        if (!ok) prompts->showNotice(kNotice, QStringLiteral("不能打开网页浏览器!"));
    });
}

void ToolsCommands::browseTemporaryFolder() {
    // The warning is shown every time, before the folder is opened.
    m_prompts.showNotice(kNotice,
                         QStringLiteral("如果要删除临时文件夹的文件，请关闭用软件打开的所有图书!!!\n\n注意：保存当前文件并退出"
                                        "程序!!!，然后再手动删除临时文件!"));
    UserPrompts* prompts = &m_prompts;
    m_shell.openAndReport(qpath(m_window.workspace().root()), [prompts](bool ok) {
        if (!ok) prompts->showNotice(kNotice, QStringLiteral("不能打开临时文件夹!"));
    });
}

// Returns false without any notice in two cases: the current entry is not a file page, or the save
// dialog is cancelled. If fetching or writing throws, the failure is reported through the window's
// messages and false is returned. The dialog starts in the document's own folder and adds the
// suffix when the name has none.
bool ToolsCommands::savePageFile() {
    OpenDocument* doc = m_window.document();
    const int index = m_window.currentEntry();
    if (!isFilePage(doc, index)) return false;
    const bool help = doc->session().catalogue().entry(static_cast<size_t>(index)).pageKind == 5;
    const QString path = chooseSaveTarget(
        m_prompts, QStringLiteral("文件另存为"),
        help ? QStringLiteral("chm文件(*.chm)|*.CHM") : QStringLiteral("exe文件(*.exe)|*.EXE"),
        QFileInfo(doc->path()).absolutePath(), appendWhenNoSuffix(help ? QStringLiteral(".chm") : QStringLiteral(".exe")));
    if (path.isEmpty()) return false;
    try {
        // The page's bytes are written unchanged to the chosen path.
        const PageData page = doc->fetchPage(index);
        writeFileAtomic(pathFromUtf8(path.toStdString()),
                        ByteView(reinterpret_cast<const uint8_t*>(page.bytes.constData()),
                                 static_cast<size_t>(page.bytes.size())));
    } catch (const std::exception& e) {
        m_window.messages().reportFailure(QStringLiteral("文件另存为"), e);
        return false;
    }
    return true;
}

bool ToolsCommands::makeDefaultProgram() {
    // The background lambda reads these local copies; dataHome is used again in the failure
    // notice.
    const std::filesystem::path dataHome = m_dataHome;
    const std::filesystem::path program = m_program;
    const AssociationResult result = runInBackground<AssociationResult>(
        &m_window.mainWindow(), QStringLiteral("正在设置..."),
        [&] { return installDocumentAssociation(dataHome, program); });
    // Only Done returns true. The three failure cases each show their own notice, then log the
    // numeric result with code 0. A value outside the four cases is logged the same way but
    // without a notice.
    switch (result) {
        case AssociationResult::Done:
            m_prompts.showNotice(kNotice, QStringLiteral("设置成功！"));
            return true;
        case AssociationResult::CannotWrite:
            m_prompts.showNotice(kNotice, QStringLiteral("设置失败：不能写入 ") + qpath(dataHome) +
                                              QStringLiteral(" 中的程序和文件类型设置!"));
            break;
        case AssociationResult::MimeDatabaseFailed:
            m_prompts.showNotice(kNotice, QStringLiteral("设置失败：不能更新文件类型数据库(update-mime-database)!"));
            break;
        case AssociationResult::DefaultNotSet:
            m_prompts.showNotice(kNotice, QStringLiteral("设置失败：不能设置默认程序(xdg-mime)!"));
            break;
    }
    m_window.messages().logFailure(QStringLiteral("设置默认调用程序"), 0,
                                   "association result " + std::to_string(static_cast<int>(result)));
    return false;
}

ToolsCommands* installTools(WindowParts& window, UserPrompts& prompts, ShellService& shell,
                            const std::filesystem::path& program, const std::filesystem::path& dataHome) {
    // The window is the parent, so Qt deletes the commands object together with the window.
    return new ToolsCommands(window, prompts, shell, program, dataHome, &window.mainWindow());
}

}  // namespace tavlo
