#pragma once
// Deferred notices: an operation posts a message code and returns; 600 ms
// later, once the event loop runs again, the notice is shown. Only the last
// post before the timer fires is shown.

#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "common/message_codes.h"

namespace tavlo {

// Shows a message box; a fake in tests.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showNotice(const QString& title, const QString& text) = 0;
};

class PendingMessages : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 600;

    PendingMessages(MessageSink& sink, QObject* parent = nullptr);

    void post(MessageCode code) { post(static_cast<uint8_t>(code)); }
    void post(uint8_t code);
    uint8_t pendingCode() const { return m_code; }
    bool isPending() const { return m_timer.isActive(); }

    // Asked when a notice is built: code 14 gets its second line when the
    // open document is the running program itself.
    void setDocumentIsRunningProgram(std::function<bool()> query) { m_isRunningProgram = std::move(query); }

    // The error log every report below appends to (none when empty).
    void setErrorLog(std::filesystem::path file) { m_errorLog = std::move(file); }
    const std::filesystem::path& errorLog() const { return m_errorLog; }

    // The immediate numbered report for failures in long file operations.
    // The technical detail goes to the error log, not into the notice; the
    // notice shows shownExtra (in the user's words, a path) and where the
    // log is.
    void showError(int step, const QString& operation, const std::string& detail, const QString& shownExtra = {});
    // A failure of a command the user gave, said at once in the user's
    // language: the core's own notice when the failure carries one (a
    // refusal, a message code), else "<operation>失败!"; the detail goes to
    // the error log.
    void reportFailure(const QString& operation, const std::exception& error);
    // The text reportFailure shows for an error.
    static QString failureText(const QString& operation, const std::exception& error);
    // Appends a line to the error log; false when there is none or it
    // cannot be written.
    bool logFailure(const QString& operation, int step, const std::string& detail);

    // The address shown in error reports.
    static QString supportAddress();

Q_SIGNALS:
    // After the wrong-open-password notice: the main window closes.
    void closeMainWindowRequested();
    // After any notice while the catalogue is hidden: the program ends.
    void shown(uint8_t code);

private:
    void fire();

    MessageSink& m_sink;
    QTimer m_timer;
    uint8_t m_code = 0;
    std::function<bool()> m_isRunningProgram;
    std::filesystem::path m_errorLog;
};

}  // namespace tavlo
