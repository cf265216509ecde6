// The pictures of the settings dialog's pages for the documentation, taken
// from the real window (offscreen) with a few choices made: a title-bar
// picture, a floating-window text and the catalogue pane in button style.
// Run by scripts/screenshots_settings.sh.
//   tavlo_settings_screens OUTPUT_DIR

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app_shell.h"
#include "common/file_io.h"
#include "editing_setup.h"
#include "floating_window.h"
#include "gui_fakes.h"
#include "program_settings_dialog.h"
#include "settings_setup.h"
#include "tform1.h"
#include "window_harness.h"

using namespace tavlo;

int main(int argc, char** argv) {
    // Set only when the caller has not set it, so a value given from outside is kept; either way
    // it is in place before the application object is made.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // The application is made first, so argv[1] is the output folder once Qt has taken its own
    // options out.
    if (argc < 2) {
        qWarning("usage: tavlo_settings_screens OUTPUT_DIR");
        // 2 for a usage mistake, 1 for a failed run.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir root;
    const fs::path dir = pathFromUtf8(root.path().toStdString());
    // A plain 90 x 30 picture in the scratch folder is the title-bar picture; its Chinese file
    // name goes through UTF-8.
    QImage title(90, 30, QImage::Format_RGB32);
    title.fill(QColor(90, 140, 200));
    const QString titleFile = QString::fromStdString(pathToUtf8(dir / "标题.bmp"));
    title.save(titleFile);

    test::FakeDesktop desktop;
    test::FakePrompts& prompts = desktop.prompts;
    test::FakeShell& shell = desktop.shell;
    FloatingWindow floating;
    TForm1 window(PlatformPaths::under(dir / "home"), desktop.services());
    installEditing(window, prompts, shell);
    installProgramSettings(window, prompts);
    AppShell appShell(window, floating, QString::fromStdString(pathToUtf8(dir / "tavlo")));
    appShell.start(ShellStart::Editor);
    window.resize(1000, 660);
    window.show();

    // The dialog opened through the menu action is a child of the window, which is where findChild
    // looks for it.
    window.actions().action(act::SettingsProgram)->trigger();
    auto* dialog = window.findChild<ProgramSettingsDialog*>();
    if (!dialog) {
        qWarning("no dialog");
        return 1;
    }
    dialog->findChild<QCheckBox*>(QStringLiteral("titleBarBox"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("titleBarPath"))->setText(titleFile);
    dialog->findChild<QLineEdit*>(QStringLiteral("floatingText"))->setText(QStringLiteral("我的文书"));
    dialog->findChild<QCheckBox*>(QStringLiteral("hideTab3"))->setChecked(true);
    // A fixed size gives every page's picture the same dimensions.
    dialog->resize(640, 460);
    // One file name per page, in page order.
    const char* names[] = {"colours", "fonts", "catalogue", "import", "pictures"};
    bool ok = true;
    for (int i = 0; i < dialog->pages()->count(); ++i) {
        dialog->pages()->setCurrentIndex(i);
        // Each page gets 200 ms to paint before it is grabbed.
        test::settle(200);
        // ok gathers every save; any failed save makes the program end with 1.
        ok &= test::savePicture(dialog->grab(),
                                out.filePath(QStringLiteral("settings-%1.png").arg(QLatin1String(names[i]))));
    }
    // The window wearing the choices: a background picture, the title-bar
    // picture, the catalogue pane in button style without the index.
    QImage tile(48, 48, QImage::Format_RGB32);
    tile.fill(QColor(236, 226, 206));
    // A diagonal line makes the tiling of the background visible in the picture.
    for (int i = 0; i < 48; ++i) tile.setPixelColor(i, i, QColor(210, 190, 160));
    const QString tileFile = QString::fromStdString(pathToUtf8(dir / "背景.bmp"));
    tile.save(tileFile);
    dialog->findChild<QCheckBox*>(QStringLiteral("windowBackgroundBox"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("windowBackgroundPath"))->setText(tileFile);
    dialog->findChild<QRadioButton*>(QStringLiteral("buttonsStyle"))->setChecked(true);
    // Confirming applies the choices to the window before it is grabbed.
    dialog->confirm();
    test::settle(300);
    ok &= test::savePicture(window.grab(), out.filePath(QStringLiteral("settings-applied.png")));
    return ok ? 0 : 1;
}
