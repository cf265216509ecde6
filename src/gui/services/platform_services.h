#pragma once
// The few services of the desktop the window leans on, behind small
// interfaces so tests can replace them.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "pending_messages.h"

namespace tavlo {

// Questions, notices and file dialogs.
class UserPrompts : public MessageSink {
public:
    virtual QMessageBox::StandardButton ask(const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons) = 0;
    virtual QString openFileName(const QString& title, const QString& filter, const QString& folder) = 0;
    virtual QString saveFileName(const QString& title, const QString& filter, const QString& folder) = 0;
    // Several existing files at once; without a dialog of its own, one.
    virtual QStringList openFileNames(const QString& title, const QString& filter, const QString& folder) {
        const QString one = openFileName(title, filter, folder);
        return one.isEmpty() ? QStringList{} : QStringList{one};
    }
    // An existing folder; empty when cancelled or without a dialog of its own.
    virtual QString existingFolder(const QString& title, const QString& folder) { return {}; }
};

// Hands a file to the desktop's default application.
class ShellService {
public:
    virtual ~ShellService() = default;
    // True once the desktop's opener has started; it may still fail.
    virtual bool openWithDefaultApplication(const QString& path) = 0;
    // Opens path without blocking and calls done with the opener's verdict
    // once it has exited (false: no application for the type, or the
    // opener could not run). done may run before this returns.
    using Opened = std::function<void(bool ok)>;
    virtual void openAndReport(const QString& path, Opened done) { done(openWithDefaultApplication(path)); }
};
// The desktop's opener run as a process whose exit status is watched;
// opener is its program ("xdg-open" when empty).
std::unique_ptr<ShellService> makeDesktopShell(const QString& opener = {});

// Converts an Office file into something the browser shows (PDF).
class OfficeConverter {
public:
    virtual ~OfficeConverter() = default;
    virtual bool isAvailable() const = 0;
    // Runs without blocking; done gets the converted file or an error text.
    using Done = std::function<void(const QString& output, const QString& error)>;
    virtual void convert(const QString& source, const QString& outputFolder, Done done) = 0;
};
// LibreOffice's soffice at program (none: not available); failures are
// written to the error log file errorLog (none: not logged).
std::unique_ptr<OfficeConverter> makeLibreOfficeConverter(QObject* owner, const QString& program,
                                                          const QString& errorLog);

// Plays an entry's music or video, and the start-up music.
class MediaService {
public:
    virtual ~MediaService() = default;
    // Opens the file, rewinds and plays it.
    virtual void play(const QString& path) = 0;
    // Stops and closes the file (it may then be deleted).
    virtual void stop() = 0;
    // Position and length of the open file in ms; the length is 0 until known.
    virtual qint64 position() const { return 0; }
    virtual qint64 length() const { return 0; }
    // The open file could not be played.
    virtual bool failed() const { return false; }
    // Called when the player gives up on the open file (unreadable or
    // unsupported media, no way to play it); an empty function stops calls.
    virtual void setFailureHandler(std::function<void()>) {}
    // Where video frames go (a QVideoSink); nullptr plays sound only.
    virtual void setVideoOutput(QObject*) {}
    // Holds the open file where it is, and goes on from there.
    virtual void pause() {}
    virtual void resume() {}
    virtual bool paused() const { return false; }
    // Moves the open file to ms.
    virtual void seek(qint64) {}
    // Loudness from 0 (silent) to 100 (full).
    virtual void setVolume(int) {}
    virtual int volume() const { return 100; }
};

// The real services: message boxes, QDesktopServices, LibreOffice, QtMultimedia.
struct DesktopServices {
    std::unique_ptr<UserPrompts> prompts;
    std::unique_ptr<ShellService> shell;
    std::unique_ptr<OfficeConverter> office;
    std::unique_ptr<MediaService> media;
    // errorLog: the error log file conversion failures are written to.
    static DesktopServices real(QObject* owner, const QString& errorLog = {});
};

}  // namespace tavlo
