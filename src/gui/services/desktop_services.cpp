/*
 * Desktop implementations of the program's service interfaces: dialogs and message boxes, opening
 * files with the system opener, PDF conversion with headless LibreOffice, and media playback
 * through QMediaPlayer. DesktopServices::real builds one of each. The owner object passed to it
 * parents the converter's processes and the media objects. The opener and the converter run
 * external programs through QProcess and report back through callbacks from the finished and
 * errorOccurred signals, so results arrive later on the event loop. The fallback opener and the
 * converter's early failures call back before returning.
 */
#include <QAudio>
#include <QAudioOutput>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

#include "common/file_io.h"
#include "common/gbk.h"
#include "office_profile.h"
#include "platform_services.h"
#include "settings/line_file.h"
#include "workspace/platform_paths.h"

namespace tavlo {

namespace {

// The program's filters use the "description|pattern" form; Qt wants
// "description (pattern)".
QString qtFilter(const QString& filter) {
    // Example: "文本文件(*.txt)|*.txt;*.text|所有文件|*.*" becomes "文本文件 (*.txt *.text);;所有文件 (*.*)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in description/pattern pairs; an odd trailing part without patterns is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const int paren = description.indexOf(QLatin1Char('('));
        // Only a parenthesis after the first character is cut off; a description starting with "("
        // is kept whole.
        if (paren > 0) description = description.left(paren);
        // Qt separates the patterns of one filter by spaces, the program by ";".
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

class BoxPrompts : public UserPrompts {
public:
    void showNotice(const QString& title, const QString& text) override {
        // Every box and dialog of this class has no parent, so each one opens as a top-level
        // window.
        QMessageBox::information(nullptr, title, text);
    }
    QMessageBox::StandardButton ask(const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) override {
        return QMessageBox::question(nullptr, title, text, buttons);
    }
    QString openFileName(const QString& title, const QString& filter, const QString& folder) override {
        return QFileDialog::getOpenFileName(nullptr, title, folder, qtFilter(filter));
    }
    QString saveFileName(const QString& title, const QString& filter, const QString& folder) override {
        return QFileDialog::getSaveFileName(nullptr, title, folder, qtFilter(filter));
    }
    QStringList openFileNames(const QString& title, const QString& filter, const QString& folder) override {
        return QFileDialog::getOpenFileNames(nullptr, title, folder, qtFilter(filter));
    }
    QString existingFolder(const QString& title, const QString& folder) override {
        return QFileDialog::getExistingDirectory(nullptr, title, folder);
    }
};

class DesktopShell : public ShellService {
public:
    explicit DesktopShell(const QString& opener)
        : m_opener(opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : opener) {}
    ~DesktopShell() override {
        // An opener may wait for the application it started (xdg-open does
        // without a desktop environment); deleting its QProcess would kill
        // it, so a running one is left to finish on its own.
        for (const QPointer<QProcess>& p : m_running) {
            // The QPointer is null once the process has deleted itself after finishing.
            if (!p) continue;
            // Disconnecting keeps the done callbacks from running after this shell is gone.
            QObject::disconnect(p, nullptr, nullptr, nullptr);
            if (p->state() == QProcess::NotRunning) delete p.data();
        }
    }
    bool openWithDefaultApplication(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    void openAndReport(const QString& path, Opened done) override {
        // In the fallback, done is called before openAndReport returns, with QDesktopServices'
        // result.
        if (m_opener.isEmpty()) {
            done(openWithDefaultApplication(path));
            return;
        }
        // The opener says it started even when nothing handles the type
        // (xdg-open then exits 3): only its exit status tells.
        auto* process = new QProcess;
        // Prunes the pointers to processes that have already deleted themselves, so the list does
        // not grow with every open.
        m_running.erase(std::remove_if(m_running.begin(), m_running.end(), [](const QPointer<QProcess>& p) { return !p; }),
                        m_running.end());
        m_running.push_back(process);
        process->setProgram(m_opener);
        process->setArguments({path});
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Standard output is discarded, while the error channel goes to the program's own stderr.
        process->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus st) {
            process->deleteLater();
            // Success needs a normal exit with code 0; e.g. xdg-open exiting with 3 reports false.
            done(st == QProcess::NormalExit && code == 0);
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
            // A crash is followed by finished, which reports it, so only FailedToStart, which has
            // no finished signal, reports here; this keeps done to a single call.
            if (e != QProcess::FailedToStart) return;
            process->deleteLater();
            done(false);
        });
        process->start();
    }

private:
    QString m_opener;
    std::vector<QPointer<QProcess>> m_running;
};

// LibreOffice headless; one conversion at a time since runs sharing a
// profile fail, and its own profile so the user's is never touched. The
// user gets a short reason; LibreOffice's own output goes to the error log.
class LibreOfficeConverter : public OfficeConverter {
public:
    LibreOfficeConverter(QObject* owner, const QString& program, const QString& errorLog)
        : m_owner(owner),
          m_program(program),
          m_errorLog(errorLog),
          m_profile(PlatformPaths::fromEnvironment().workspaceRoot(), "viewer") {}
    bool isAvailable() const override { return !m_program.isEmpty(); }
    void convert(const QString& source, const QString& outputFolder, Done done) override {
        if (!isAvailable()) {
            done({}, QStringLiteral("本机没有安装LibreOffice"));
            return;
        }
        // Killing a conversion that is still running makes its finished handler report a failure
        // to that conversion's own done.
        if (m_running) m_running->kill();
        auto* process = new QProcess(m_owner);
        m_running = process;
        const QString profileFolder = m_profile.path();
        // Without a profile folder, the conversion fails at once and nothing is started.
        if (profileFolder.isEmpty()) {
            done({}, QStringLiteral("不能建立LibreOffice的工作文件夹"));
            return;
        }
        // The profile is passed as a file URL, the form -env:UserInstallation takes.
        const QString profile = QUrl::fromLocalFile(profileFolder).toString();
        process->setProgram(m_program);
        process->setArguments({QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=") + profile,
                               QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                               outputFolder, source});
        const QString output =
            QDir(outputFolder).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"));
        const QString log = m_errorLog;
        QObject::connect(process, &QProcess::finished, process,
                         [process, source, output, log, done](int code, QProcess::ExitStatus st) {
                             process->deleteLater();
                             // Success needs a normal exit, code 0 and the expected PDF on disk;
                             // anything else is logged and reported as a failure.
                             if (st == QProcess::NormalExit && code == 0 && QFileInfo::exists(output)) {
                                 done(output, {});
                                 return;
                             }
                             // Stderr is read before logging because the process keeps separate
                             // output channels.
                             const QString details = QString::fromLocal8Bit(process->readAllStandardError());
                             logConversionFailure(log, source,
                                                  QStringLiteral("exit %1: %2").arg(code).arg(details));
                             done({}, QStringLiteral("LibreOffice不能转换该文档，文档可能已损坏或格式不受支持"));
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, source, log, done](QProcess::ProcessError e) {
                             // As with the opener, other errors are reported by the finished
                             // handler, so only a failure to start is handled here.
                             if (e != QProcess::FailedToStart) return;
                             process->deleteLater();
                             logConversionFailure(log, source, process->errorString());
                             done({}, QStringLiteral("不能启动LibreOffice"));
                         });
        process->start();
    }

private:
    // Line 8 of the error log holds the last conversion failure (lines 1 to
    // 7 belong to unpacking failures), on one line.
    static void logConversionFailure(const QString& log, const QString& source, const QString& details) {
        // With no error log path, nothing is written.
        if (log.isEmpty()) return;
        QString text = QStringLiteral("文档转换失败 ") + source + QStringLiteral(": ") + details.simplified();
        text.truncate(4000);
        replaceLine(pathFromUtf8(log.toStdString()), 8, utf8ToGbk(text.toStdString()));
    }

    QObject* m_owner;
    QString m_program;
    QString m_errorLog;
    OfficeProfile m_profile;
    // Becomes null once the process deletes itself, so only a live conversion is killed.
    QPointer<QProcess> m_running;
};

class QtMedia : public MediaService {
public:
    explicit QtMedia(QObject* owner) {
        // Both media objects are parented to the owner rather than to this object.
        m_player = new QMediaPlayer(owner);
        m_audio = new QAudioOutput(owner);
        m_player->setAudioOutput(m_audio);
        // The lambdas capture this; the destructor disconnects them because the player can outlive
        // this object.
        QObject::connect(m_player, &QMediaPlayer::errorOccurred, m_player, [this] { reportFailure(); });
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::InvalidMedia) reportFailure();
        });
    }
    ~QtMedia() override {
        // The player belongs to the owner and may outlive this object.
        QObject::disconnect(m_player, nullptr, m_player, nullptr);
    }
    void play(const QString& path) override {
        m_player->stop();
        // Reset for each new file, so a failure of that file can be reported once.
        m_reported = false;
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->setPosition(0);
        m_player->play();
    }
    void stop() override {
        m_player->stop();
        // Closed, so the extracted file can be deleted.
        m_player->setSource(QUrl());
    }
    qint64 position() const override { return m_player->position(); }
    qint64 length() const override { return m_player->duration(); }
    bool failed() const override {
        // True if the player has an error, or if the media is invalid without an error being set.
        return m_player->error() != QMediaPlayer::NoError ||
               m_player->mediaStatus() == QMediaPlayer::InvalidMedia;
    }
    void setFailureHandler(std::function<void()> handler) override { m_failed = std::move(handler); }
    void setVideoOutput(QObject* output) override { m_player->setVideoOutput(output); }
    void pause() override { m_player->pause(); }
    void resume() override {
        // After stop() the source is empty, so resume does nothing until play() is called again.
        if (!m_player->source().isEmpty()) m_player->play();
    }
    bool paused() const override { return m_player->playbackState() == QMediaPlayer::PausedState; }
    void seek(qint64 ms) override { m_player->setPosition(ms); }
    void setVolume(int volume) override {
        // Clamped, e.g. 150 becomes 100 and -5 becomes 0; volume() returns this stored value.
        m_volume = std::clamp(volume, 0, 100);
        // The slider is heard evenly; the output takes linear amplitude.
        const float perceived = static_cast<float>(m_volume) / 100.0f;
        // The slider fraction is treated as a logarithmic volume and converted to the linear gain
        // that QAudioOutput expects.
        m_audio->setVolume(QAudio::convertVolume(perceived, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
    }
    int volume() const override { return m_volume; }

private:
    void reportFailure() {
        // Once per file: an invalid file gives both an error and a status.
        if (m_reported || m_player->source().isEmpty()) return;
        m_reported = true;
        if (m_failed) m_failed();
    }

    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    std::function<void()> m_failed;
    bool m_reported = false;
    int m_volume = 100;
};

}  // namespace

std::unique_ptr<ShellService> makeDesktopShell(const QString& opener) {
    return std::make_unique<DesktopShell>(opener);
}

std::unique_ptr<OfficeConverter> makeLibreOfficeConverter(QObject* owner, const QString& program,
                                                          const QString& errorLog) {
    return std::make_unique<LibreOfficeConverter>(owner, program, errorLog);
}

DesktopServices DesktopServices::real(QObject* owner, const QString& errorLog) {
    DesktopServices s;
    s.prompts = std::make_unique<BoxPrompts>();
    // The default argument leaves the opener empty, so the shell looks up xdg-open itself.
    s.shell = makeDesktopShell();
    // findExecutable returns an empty string when soffice is not on PATH, which makes the
    // converter unavailable.
    s.office = makeLibreOfficeConverter(owner, QStandardPaths::findExecutable(QStringLiteral("soffice")), errorLog);
    s.media = std::make_unique<QtMedia>(owner);
    return s;
}

}  // namespace tavlo
