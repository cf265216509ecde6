/*
 * Implements four export commands along one path: check the document, ask for a target file, then
 * call a writer inside run. run hands the writer to the window's saver as an exclusive write and
 * turns each kind of failure into a notice or a log entry. The text and EPUB exports refuse a
 * read-only document, while the catalogue export accepts one. The subtree save skips
 * checkExportable altogether and silently returns false for an empty or saving document. A target
 * that resolves to the open document's own file is refused.
 */
#include "export_commands.h"

#include <QFileInfo>
#include <system_error>

#include "common/file_io.h"
#include "export/document_export.h"
#include "export/epub_writer.h"
#include "save_target.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
const QString kTextFilter = QStringLiteral("文本文件(*.txt)|*.TXT");

}  // namespace

ExportCommands::ExportCommands(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {}

bool ExportCommands::checkExportable(bool refuseReadOnly) {
    const DocumentController& document = m_window.controller();
    // A save in progress refuses silently; only the empty and read-only cases show a notice.
    if (document.saving()) return false;
    if (document.entryCount() == 0) {
        m_prompts.showNotice(kNotice, QStringLiteral("没数据可导出!"));
        return false;
    }
    if (refuseReadOnly && document.readOnly()) {
        m_prompts.showNotice(kNotice, QStringLiteral("当前文件要处于可修改模式下才可导出文件!"));
        return false;
    }
    return true;
}

QString ExportCommands::chooseTarget(const QString& title, const QString& filter,
                                     const NameCompletion& complete) {
    const OpenDocument* open = m_window.document();
    const QString folder =
        open && !open->path().isEmpty() ? QFileInfo(open->path()).absolutePath() : QString();
    const QString target = chooseSaveTarget(m_prompts, title, filter, folder, complete);
    if (target.isEmpty()) return {};
    std::error_code ec;
    const fs::path own = m_window.controller().document().path;
    // equivalent needs both files to exist. A target not yet on disk sets ec and yields false, so
    // a new file always passes.
    if (!own.empty() && fs::equivalent(pathFromUtf8(target.toStdString()), own, ec)) {
        m_prompts.showNotice(kNotice, QStringLiteral("不能导出到正在打开的文书文件!"));
        return {};
    }
    return target;
}

bool ExportCommands::run(const QString& operation, const std::function<void(DocumentSession&)>& write) {
    try {
        // The writer's int result is only a placeholder and is discarded; success means no
        // exception.
        m_window.saver().writeExclusively<int>(QStringLiteral("正在") + operation + QStringLiteral("..."),
                                               [&](DocumentSession& session) {
                                                   write(session);
                                                   return 0;
                                               });
        return true;
    } catch (const EditRefused&) {
        // The edited page could not be stored: its editor has said why.
        return false;
    } catch (const EpubPageError& e) {
        // The notice names the entry; the reason goes to the error log.
        m_window.messages().logFailure(operation, 0, e.detail());
        m_prompts.showNotice(kNotice, QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        m_window.messages().reportFailure(operation, e);
        return false;
    }
}

bool ExportCommands::exportText() {
    if (!checkExportable(true)) return false;
    const QString target =
        chooseTarget(QStringLiteral("导出文件"), kTextFilter, appendWhenNoSuffix(QStringLiteral(".txt")));
    if (target.isEmpty()) return false;
    const fs::path out = pathFromUtf8(target.toStdString());
    return run(QStringLiteral("导出文本文件"),
               [&](DocumentSession& session) { tavlo::exportText(session, out); });
}

bool ExportCommands::exportCatalogue() {
    if (!checkExportable(false)) return false;
    const QString target =
        chooseTarget(QStringLiteral("导出目录"), kTextFilter, appendWhenNoSuffix(QStringLiteral(".txt")));
    if (target.isEmpty()) return false;
    const fs::path out = pathFromUtf8(target.toStdString());
    return run(QStringLiteral("导出目录"),
               [&](DocumentSession& session) { exportTree(session.catalogue(), out); });
}

bool ExportCommands::saveSubtreeAsDocument() {
    // Only with entries: there is no sub-tree otherwise.
    const DocumentController& document = m_window.controller();
    if (document.entryCount() == 0 || document.saving()) return false;
    const int current = m_window.currentEntry();
    // Without a valid current entry, the subtree starting at entry 0 is saved.
    const size_t index = current >= 0 && static_cast<size_t>(current) < document.entryCount() ? current : 0;
    const QString target =
        chooseTarget(QStringLiteral("文件另存为"), QStringLiteral("Tavlo格式文件(*.tdk)|*.TDK"),
                     appendUnlessEndsWith(QStringLiteral(".tdk")));
    if (target.isEmpty()) return false;
    const fs::path out = pathFromUtf8(target.toStdString());
    return run(QStringLiteral("目录另存为文书"),
               [&](DocumentSession& session) { saveSubtree(session, index, out); });
}

bool ExportCommands::exportEpubBook() {
    if (!checkExportable(true)) return false;
    const QString target =
        chooseTarget(QStringLiteral("导出为EPUB电子书"), QStringLiteral("EPUB电子书(*.epub)|*.epub"),
                     appendUnlessEndsWith(QStringLiteral(".epub")));
    if (target.isEmpty()) return false;
    const fs::path out = pathFromUtf8(target.toStdString());
    return run(QStringLiteral("导出为EPUB电子书"), [&](DocumentSession& session) {
        // The session is passed as const, so the EPUB writer receives a read-only view of it.
        exportEpub(static_cast<const DocumentSession&>(session), out);
    });
}

}  // namespace tavlo
