#include <QAudioOutput>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "platform_services.h"

namespace tavlo {

namespace {

// The program's filters use the "description|pattern" form; Qt wants
// "description (pattern)".
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const int paren = description.indexOf(QLatin1Char('('));
        if (paren > 0) description = description.left(paren);
        out << description + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

class BoxPrompts : public UserPrompts {
public:
    void showNotice(const QString& title, const QString& text) override {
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
};

class DesktopShell : public ShellService {
public:
    bool openWithDefaultApplication(const QString& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

// LibreOffice headless; one conversion at a time since runs sharing a
// profile fail, and its own profile so the user's is never touched.
class LibreOfficeConverter : public OfficeConverter {
public:
    explicit LibreOfficeConverter(QObject* owner) : m_owner(owner) {
        m_program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    }
    bool isAvailable() const override { return !m_program.isEmpty(); }
    void convert(const QString& source, const QString& outputFolder, Done done) override {
        if (!isAvailable()) {
            done({}, QStringLiteral("LibreOffice is not installed"));
            return;
        }
        if (m_running) m_running->kill();
        auto* process = new QProcess(m_owner);
        m_running = process;
        const QString profile = QUrl::fromLocalFile(m_profile.path()).toString();
        process->setProgram(m_program);
        process->setArguments({QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=") + profile,
                               QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                               outputFolder, source});
        const QString output =
            QDir(outputFolder).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"));
        QObject::connect(process, &QProcess::finished, process, [process, output, done](int code, QProcess::ExitStatus st) {
            process->deleteLater();
            if (st == QProcess::NormalExit && code == 0 && QFileInfo::exists(output))
                done(output, {});
            else
                done({}, QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart) return;
            process->deleteLater();
            done({}, process->errorString());
        });
        process->start();
    }

private:
    QObject* m_owner;
    QString m_program;
    QTemporaryDir m_profile;
    QPointer<QProcess> m_running;
};

class QtMedia : public MediaService {
public:
    explicit QtMedia(QObject* owner) {
        m_player = new QMediaPlayer(owner);
        m_audio = new QAudioOutput(owner);
        m_player->setAudioOutput(m_audio);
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
        return m_player->error() != QMediaPlayer::NoError ||
               m_player->mediaStatus() == QMediaPlayer::InvalidMedia;
    }
    void setFailureHandler(std::function<void()> handler) override { m_failed = std::move(handler); }
    void setVideoOutput(QObject* output) override { m_player->setVideoOutput(output); }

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
};

}  // namespace

DesktopServices DesktopServices::real(QObject* owner) {
    DesktopServices s;
    s.prompts = std::make_unique<BoxPrompts>();
    s.shell = std::make_unique<DesktopShell>();
    s.office = std::make_unique<LibreOfficeConverter>(owner);
    s.media = std::make_unique<QtMedia>(owner);
    return s;
}

}  // namespace tavlo
