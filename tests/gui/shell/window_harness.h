#pragma once
// Driving the real main window from tests and picture programs.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

#include "common/file_io.h"
#include "gui_fakes.h"
#include "tform1.h"

namespace tavlo::test {

// The stand-ins for the desktop that a window of a test or picture program is
// given.
struct FakeDesktop {
    FakePrompts prompts;
    FakeShell shell;
    FakeOffice office;
    FakeMedia media;
    TForm1::Services services() { return TForm1::Services{&prompts, &shell, &office, &media}; }
};

// A picture program's home, a folder of that name in the temporary folder.
inline PlatformPaths pictureHome(const QString& name) {
    return PlatformPaths::under(pathFromUtf8(QDir::temp().filePath(name).toStdString()));
}

// Opens path in the window and runs the event loop until the document is
// shown or ms pass. The connection ends with the call, so a later open never
// reaches this call's (gone) flag.
inline bool openAndWait(TForm1& window, const QString& path, int ms = 10000) {
    bool opened = false;
    const auto connection = QObject::connect(&window, &TForm1::documentOpened, [&opened] { opened = true; });
    window.openFile(path);
    const bool ok = waitUntil([&opened] { return opened; }, ms);
    QObject::disconnect(connection);
    return ok;
}

// Runs a script in the page and waits for its result as text (empty after
// ms). The answer lands in shared state, so a late one never writes to a
// gone frame.
inline QString runScript(QWebEnginePage* page, const QString& code, int ms = 5000) {
    struct Answer {
        QString text;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(code, QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
        answer->text = v.toString();
        answer->done = true;
    });
    waitUntil([&answer] { return answer->done; }, ms);
    return answer->text;
}

// Runs the event loop for ms.
inline void settle(int ms) {
    waitUntil([] { return false; }, ms);
}

// Writes a picture for the documentation; false (with a warning) when it
// cannot be written.
inline bool savePicture(const QPixmap& pixmap, const QString& file) {
    const bool ok = pixmap.save(file);
    if (!ok) qWarning("cannot write %s", qPrintable(file));
    return ok;
}

}  // namespace tavlo::test
