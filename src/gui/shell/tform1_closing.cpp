// Leaving the open document: the save question of closing, opening another
// document or a new one, and the end of the run.

#include <QCloseEvent>
#include <QFileInfo>
#include <QTextDocument>

#include "music_player.h"
#include "tform1.h"
#include "workspace/journal.h"

namespace tavlo {

namespace {
const QString kNotice = QStringLiteral("提示");
}  // namespace

bool TForm1::hasUnsavedChanges() const {
    // An edited text page counts; pages of other kinds never hold unsaved text.
    const bool pageEdited = m_pageStack->currentWidget() == m_richEdit && !m_richEdit->isReadOnly() &&
                            m_richEdit->document()->isModified();
    return m_document && (m_controller.isChanged() || pageEdited);
}

bool TForm1::leaveDocument(const QString& question, QMessageBox::StandardButtons buttons) {
    // An unchanged document may still have bookmarks to keep.
    Q_EMIT leavingDocument();
    if (!m_document || m_document->entryCount() == 0 || !hasUnsavedChanges()) return true;
    const auto answer = m_services.prompts->ask(kNotice, question, buttons);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) return save();
    return true;
}

// ---- closing ----

void TForm1::closeEvent(QCloseEvent* event) {
    if (isSaving()) {
        event->ignore();
        return;
    }
    Q_EMIT leavingDocument();
    if (m_document && m_document->entryCount() > 0 && hasUnsavedChanges()) {
        QString name = QFileInfo(m_document->path()).fileName();
        if (name.isEmpty()) name = QStringLiteral("无标题");
        const auto answer = m_services.prompts->ask(
            kNotice, QStringLiteral("文件\"") + name + QStringLiteral("\"已修改，是否保存?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // A failed save keeps the window, so nothing is lost.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save())) {
            event->ignore();
            return;
        }
    }
    endRun();
    event->accept();
}

void TForm1::endRun() {
    m_services.media->stop();
    if (m_music) m_music->turnOff();
    try {
        m_recent.save(m_paths.recentFilesFile());
    } catch (const std::exception&) {
    }
    m_extracted.removeUnused(m_workspace.root(),
                             [](int64_t owner) { return owner != 0 && processAlive(owner); });
    Journal journal(m_paths.journalFile());
    m_workspace.endRun(journal);
}

}  // namespace tavlo
