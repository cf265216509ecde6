#pragma once
// Driving the real main window from tests and picture programs.

#include <QPixmap>
#include <QString>

#include "gui_fakes.h"
#include "tform1.h"

namespace tavlo::test {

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
