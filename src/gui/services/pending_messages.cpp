/*
 * Shows notices through a MessageSink in two ways. post() stores a code and restarts a single-shot
 * timer, and fire() then builds and shows that code's text. showError and reportFailure show at
 * once, and also append a timestamped entry to the error log when one is set.
 */
#include "pending_messages.h"

#include <QDateTime>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "import/import_refused.h"
#include "export/document_export.h"
#include "import/merge_document.h"
#include "store/document_session.h"
#include "workspace/error_log.h"

namespace tavlo {

PendingMessages::PendingMessages(MessageSink& sink, QObject* parent) : QObject(parent), m_sink(sink) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &PendingMessages::fire);
}

void PendingMessages::post(uint8_t code) {
    // A later post overwrites the stored code and restarts the timer, so posts 300 ms apart show
    // only the second, 600 ms after it.
    m_code = code;
    m_timer.start();
}

QString PendingMessages::supportAddress() { return QStringLiteral("support@tavlo.example"); }

void PendingMessages::fire() {
    // Stopped before anything is shown, so a modal box never re-enters here.
    m_timer.stop();
    const uint8_t code = m_code;
    // Cleared before the notice, so pendingCode reads 0 while it is shown.
    m_code = 0;
    // Without a query, the document counts as not the running program.
    const bool runningProgram = m_isRunningProgram && m_isRunningProgram();
    const QString text = QString::fromStdString(messageText(code, runningProgram));
    m_sink.showNotice(QStringLiteral("提示"), text);
    if (code == static_cast<uint8_t>(MessageCode::WrongOpenPassword)) Q_EMIT closeMainWindowRequested();
    Q_EMIT shown(code);
}

bool PendingMessages::logFailure(const QString& operation, int step, const std::string& detail) {
    // With no log file nothing is written, and callers leave the log path out of the notice.
    if (m_errorLog.empty()) return false;
    ErrorLogEntry entry;
    entry.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    entry.operation = operation.toStdString();
    entry.step = step;
    entry.detail = detail;
    return appendErrorLog(m_errorLog, entry).ok();
}

void PendingMessages::showError(int step, const QString& operation, const std::string& detail,
                                const QString& shownExtra) {
    QString text = QString::fromStdString(
        errorReportText(step, shownExtra.toStdString(), supportAddress().toStdString()));
    // The log's location is named only when the entry was written.
    if (logFailure(operation, step, detail))
        text += QStringLiteral("\r\n详细情况已记入 ") + QString::fromStdString(pathToUtf8(m_errorLog));
    m_sink.showNotice(QStringLiteral("提示"), text);
}

QString PendingMessages::failureText(const QString& operation, const std::exception& error) {
    // Failures whose text is the program's own notice, in the user's words.
    if (const auto* refused = dynamic_cast<const SaveRefused*>(&error))
        return QString::fromStdString(saveRefusalText(refused->reason()));
    if (const auto* gbk = dynamic_cast<const GbkUnrepresentable*>(&error))
        return QString::fromStdString(gbk->messageFor("文字"));
    // These failures carry user-facing text in what(); the checks run in order and the first match
    // wins.
    if (dynamic_cast<const ImportRefused*>(&error) || dynamic_cast<const CatalogueLimitError*>(&error) ||
        dynamic_cast<const MergeRefused*>(&error) || dynamic_cast<const ExportRefused*>(&error))
        return QString::fromUtf8(error.what());
    // A TavloError whose code is None falls through to the generic text.
    if (const auto* own = dynamic_cast<const TavloError*>(&error); own && own->code() != MessageCode::None)
        return QString::fromStdString(messageText(static_cast<uint8_t>(own->code()), false));
    return operation + QStringLiteral("失败!");
}

void PendingMessages::reportFailure(const QString& operation, const std::exception& error) {
    QString text = failureText(operation, error);
    // Logging runs first, with step 0, for every failure; the log path is added only to the
    // generic text, since the program's own notices already say what went wrong.
    if (logFailure(operation, 0, error.what()) && text == operation + QStringLiteral("失败!"))
        text += QStringLiteral("\r\n详细情况已记入 ") + QString::fromStdString(pathToUtf8(m_errorLog));
    m_sink.showNotice(QStringLiteral("提示"), text);
}

}  // namespace tavlo
