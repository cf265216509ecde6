// Pictures of the window in each of the five skins and without one, for the
// documentation. Run by scripts/screenshots_skins.sh.
//   tavlo_skin_screens DOCUMENT OUTPUT_DIR PROGRAM
// PROGRAM is a shipped program (one that carries the skin pack).

#include <QApplication>
#include <QDir>

#include "common/file_io.h"
#include "gui_fakes.h"
#include "tform1.h"
#include "window_harness.h"
#include "window_skin.h"

using namespace tavlo;

int main(int argc, char** argv) {
    // Set before the QApplication is built, and only when the caller has not set it already, so a
    // value from the environment stays as it is.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // Exit codes: 2 for wrong usage, 1 when the document does not open or any picture fails, 0
    // when every picture is saved.
    if (argc < 4) {
        qWarning("usage: tavlo_skin_screens DOCUMENT OUTPUT_DIR PROGRAM");
        return 2;
    }
    const QString document = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    test::FakeDesktop desktop;
    test::FakePrompts& prompts = desktop.prompts;
    TForm1 window(test::pictureHome(QStringLiteral("tavlo-skin-screens-home")), desktop.services());
    window.skin()->setProgramFile(QString::fromLocal8Bit(argv[3]));
    window.resize(1000, 680);
    window.show();
    if (!test::openAndWait(window, document, 20000)) {
        qWarning("the document did not open");
        return 1;
    }
    // The first entry is selected only when the document has entries, so an empty document still
    // gets its pictures.
    if (window.document() && window.document()->entryCount() > 0) window.selectEntry(0);
    test::settle(2500);

    bool ok = true;
    // Skins are numbered 1 to kSkinCount. A skin that fails is reported with the notices the fake
    // prompts collected and then skipped. The loop goes on, but the run still ends with 1.
    for (int number = 1; number <= WindowSkin::kSkinCount; ++number) {
        if (!window.skin()->apply(number, false)) {
            qWarning("skin %d could not be applied: %s", number, qPrintable(prompts.notices.join('|')));
            ok = false;
            continue;
        }
        // The size is set again after each skin so every picture is grabbed at 1000 by 680.
        window.resize(1000, 680);
        test::settle(600);
        ok &= test::savePicture(window.grab(), out.filePath(QStringLiteral("skin-%1.png").arg(number)));
    }
    // Number 0 gives the window without a skin, saved as skin-none.png. The result of this apply
    // is not checked.
    window.skin()->apply(0, false);
    window.resize(1000, 680);
    test::settle(600);
    ok &= test::savePicture(window.grab(), out.filePath(QStringLiteral("skin-none.png")));
    window.close();
    return ok ? 0 : 1;
}
