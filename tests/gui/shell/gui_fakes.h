#pragma once
// Stand-ins for the desktop services, and a wait that keeps the event loop running.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform_services.h"

namespace tavlo::test {

// Runs the event loop until pred holds or ms pass; returns pred().
inline bool waitUntil(const std::function<bool()>& pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

class FakePrompts : public UserPrompts {
public:
    QStringList notices;
    QStringList questions;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;

    void showNotice(const QString&, const QString& text) override { notices << text; }
    QMessageBox::StandardButton ask(const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        questions << text;
        if (answers.empty()) return QMessageBox::No;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return next(); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return next(); }

private:
    QString next() {
        if (fileNames.empty()) return {};
        QString f = fileNames.front();
        fileNames.pop_front();
        return f;
    }
};

class FakeShell : public ShellService {
public:
    QStringList opened;
    bool openerSucceeds = true;  // the verdict openAndReport gives
    bool openWithDefaultApplication(const QString& path) override {
        opened << path;
        return true;
    }
    void openAndReport(const QString& path, Opened done) override {
        opened << path;
        done(openerSucceeds);
    }
};

// An office converter that "converts" by copying a prepared PDF.
class FakeOffice : public OfficeConverter {
public:
    bool installed = false;
    QStringList converted;
    bool isAvailable() const override { return installed; }
    void convert(const QString& source, const QString&, Done done) override {
        converted << source;
        done({}, QStringLiteral("fake"));
    }
};

// Records what was played; position and length are set by the test (the
// end of a track is position == length).
class FakeMedia : public MediaService {
public:
    QStringList played;
    int stops = 0;
    qint64 pos = 0;
    qint64 len = 0;
    bool error = false;
    void play(const QString& path) override {
        played << path;
        pos = 0;
        isPaused = false;
        error = false;
    }
    void stop() override { ++stops; }
    qint64 position() const override { return pos; }
    qint64 length() const override { return len; }
    bool failed() const override { return error; }
    bool isPaused = false;
    QList<qint64> seeks;
    int vol = 100;
    void pause() override { isPaused = true; }
    void resume() override { isPaused = false; }
    bool paused() const override { return isPaused; }
    void seek(qint64 ms) override {
        seeks << ms;
        pos = ms;
    }
    void setVolume(int v) override { vol = v; }
    int volume() const override { return vol; }
    // Tells the player the open file cannot be played, as the backend does.
    void fail() {
        error = true;
        if (m_failed) m_failed();
    }
    void setFailureHandler(std::function<void()> handler) override { m_failed = std::move(handler); }

private:
    std::function<void()> m_failed;
};

}  // namespace tavlo::test
