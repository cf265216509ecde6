#include "pending_messages.h"

namespace tavlo {

PendingMessages::PendingMessages(MessageSink& sink, QObject* parent) : QObject(parent), m_sink(sink) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &PendingMessages::fire);
}

void PendingMessages::post(uint8_t code) {
    m_code = code;
    m_timer.start();
}

QString PendingMessages::supportAddress() { return QStringLiteral("support@tavlo.example"); }

void PendingMessages::fire() {
    // Stopped before anything is shown, so a modal box never re-enters here.
    m_timer.stop();
    const uint8_t code = m_code;
    m_code = 0;
    const bool runningProgram = m_isRunningProgram && m_isRunningProgram();
    const QString text = QString::fromStdString(messageText(code, runningProgram));
    m_sink.showNotice(QStringLiteral("提示"), text);
    if (code == static_cast<uint8_t>(MessageCode::WrongOpenPassword)) Q_EMIT closeMainWindowRequested();
    Q_EMIT shown(code);
}

void PendingMessages::showError(int step, const QString& extra) {
    const std::string text =
        errorReportText(step, extra.toStdString(), supportAddress().toStdString());
    m_sink.showNotice(QStringLiteral("提示"), QString::fromStdString(text));
}

}  // namespace tavlo
