/*
 * Runs a save in three steps on the controller: beginSave on the GUI thread, the job's run()
 * through runInBackground under a progress label, then finishSave, whose refused or failed result
 * becomes a notice.
 */
#include "save_runner.h"

#include <QFileInfo>
#include <memory>

#include "common/file_io.h"

namespace tavlo {

SaveResult SaveRunner::save(SaveRequest request) {
    // An empty target saves over the open document, so its path names the progress label; the
    // request itself goes to the controller unchanged.
    const fs::path target = request.target.empty() && m_document.hasDocument() ? m_document.document().path
                                                                                  : request.target;
    std::unique_ptr<SaveJob> job = m_document.beginSave(std::move(request));
    const QString name = QFileInfo(QString::fromStdString(pathToUtf8(target))).fileName();
    runInBackground<int>(&m_window, QStringLiteral("正在保存 ") + name + QStringLiteral("..."), [&] {
        job->run();
        return 0;
    });
    // Reached only after runInBackground returns, so the job captured by reference has finished.
    const SaveResult result = m_document.finishSave(*job);
    report(result);
    return result;
}

void SaveRunner::report(const SaveResult& result) {
    // Saved and Unchanged show nothing.
    switch (result.status) {
        case SaveStatus::Saved:
        case SaveStatus::Unchanged:
            return;
        case SaveStatus::Refused:
            m_prompts.showNotice(QStringLiteral("提示"), QString::fromStdString(saveRefusalText(result.reason)));
            return;
        case SaveStatus::Failed:
            // The previous file is intact; the details go to the error log.
            m_messages.showError(result.step, QStringLiteral("保存"), result.detail);
            return;
    }
}

}  // namespace tavlo
