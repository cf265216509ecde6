#include "merge_command.h"

#include "background_work.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "import/merge_document.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kOperation = QStringLiteral("合并导入文件");

}  // namespace

MergeCommand::MergeCommand(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {}

void MergeCommand::chooseFile() {
    const QString folder = QString::fromStdString(gbkToUtf8(m_window.settings().defaultFolder()));
    const QString path = m_prompts.openFileName(QStringLiteral("添加文件"),
                                                QStringLiteral("Tavlo格式文件(*.tdk)|*.tdk"), folder);
    if (!path.isEmpty()) merge(pathFromUtf8(path.toStdString()));
}

bool MergeCommand::merge(const std::filesystem::path& other) {
    DocumentController& document = m_window.controller();
    if (document.hasDocument() && document.readOnly()) {
        m_prompts.showNotice(QStringLiteral("提示"),
                             QStringLiteral("当前文件要处于可修改模式下才可添加另一文件!"));
        return false;
    }
    if (document.saving() || !m_window.ensureDocument()) return false;
    try {
        // The other file is read and its data copied off the GUI thread
        // while the document takes no edits (the edited page is stored
        // first); the entries are then added as one undoable step.
        MergePlan plan;
        {
            const DocumentSession& session = document.beginExclusiveWrite();
            struct End {
                DocumentController& d;
                ~End() { d.endExclusiveWrite(); }
            } end{document};
            plan = runInBackground<MergePlan>(&m_window.mainWindow(), QStringLiteral("正在合并导入文件..."),
                                              [this, &session, &other] {
                                                  if (m_beforeRead) m_beforeRead();
                                                  return prepareMerge(session, other);
                                              });
        }
        bool merged = false;
        document.edit(
            kOperation.toStdString(), {},
            [&](DocumentSession& session) {
                commitMerge(session, plan);
                merged = true;
            },
            [] { return std::optional<size_t>(0); });
        return merged;
    } catch (const EditRefused&) {
        return false;
    } catch (const std::exception& e) {
        // A refusal or a read error: the document is as it was.
        m_window.messages().reportFailure(kOperation, e);
        return false;
    }
}

}  // namespace tavlo
