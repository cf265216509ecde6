// Pictures of the e-book commands for the documentation: the packaging panel
// over the main window, the icon replacement dialog, every page of the
// document settings and the start cover. Run by scripts/screenshots_ebook.sh.
//   tavlo_ebook_screens DOCUMENT OUTPUT_DIR [EBOOK ICON]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "common/file_io.h"
#include "cover_page.h"
#include "cover_window.h"
#include "document_settings_dialog.h"
#include "ebook_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "icon_dialog.h"
#include "package_panel.h"
#include "tform1.h"

using namespace tavlo;

// Opens DOCUMENT in a real main window, selects its first entry and lets it render, then writes
// PNG pictures into OUTPUT_DIR: the packaging panel over the window, the icon dialog, each
// settings page and the cover preview. Exits with 2 on missing arguments, and with 1 when the
// document does not open or any picture cannot be written.
int main(int argc, char** argv) {
    // Set only when the caller has not set it, and before QApplication exists, because Qt
    // WebEngine reads it at start-up.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: tavlo_ebook_screens DOCUMENT OUTPUT_DIR [EBOOK ICON]");
        return 2;
    }
    const QString document = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    test::FakeDesktop desktop;
    test::FakePrompts& prompts = desktop.prompts;
    TForm1 window(test::pictureHome(QStringLiteral("tavlo-ebook-screens-home")), desktop.services());
    EbookTools tools = installEbookTools(window, prompts);
    window.resize(1100, 720);
    window.show();
    // Waits up to 20 s for the document instead of the default 10 s.
    if (!test::openAndWait(window, document, 20000)) {
        qWarning("the document did not open");
        return 1;
    }
    // An entry is selected only when the document has one, and the 2.5 s settle gives its page
    // time to render before the first picture.
    if (window.document() && window.document()->entryCount() > 0) window.selectEntry(0);
    test::settle(2500);

    // Pictures are combined with &=, so a failed save does not stop the later pictures but still
    // makes the exit code 1.
    bool ok = true;
    tools.panel->showPanel();
    test::settle(300);
    ok &= test::savePicture(window.grab(), out.filePath(QStringLiteral("ebook-packaging-panel.png")));
    tools.panel->hide();

    IconDialog* dialog = showIconDialog(window, prompts);
    // Only with both EBOOK and ICON given, five arguments in all, is the dialog aimed at the
    // e-book and given an icon.
    if (argc >= 5) {
        dialog->setTarget(QString::fromLocal8Bit(argv[3]));
        // The new icon: the given one with red and blue swapped in its
        // palette, so the two previews differ.
        Bytes icon = readFile(pathFromUtf8(argv[4]));
        // Swaps the bytes at at and at+2 in each four-byte group from offset 62 up to 126. The
        // loop stops earlier for a file shorter than that, and the copy goes to the temporary
        // directory so the given icon is left untouched.
        for (size_t at = 62; at + 4 <= 126 && at + 4 <= icon.size(); at += 4)
            std::swap(icon[at], icon[at + 2]);
        const QString recoloured = QDir::temp().filePath(QStringLiteral("tavlo-ebook-screens.ico"));
        writeFile(pathFromUtf8(recoloured.toStdString()), icon);
        dialog->loadIcon(recoloured);
    }
    test::settle(300);
    ok &= test::savePicture(dialog->grab(), out.filePath(QStringLiteral("ebook-icon-dialog.png")));
    dialog->close();

    // The document settings, one picture per page, with some choices made.
    window.actions().action(act::SettingsDocument)->trigger();
    if (SettingsDialog* settings = tools.settings()) {
        settings->resize(640, 480);
        settings->titleEdit()->setText(QStringLiteral("示例电子书"));
        settings->statusEdit()->setText(QStringLiteral("欢迎阅读示例电子书"));
        for (const char* control : {"CheckBox20", "CheckBox36", "CheckBox31", "CheckBox3", "CheckBox8", "CheckBox40"})
            if (QCheckBox* box = settings->optionBox(QLatin1String(control))) box->setChecked(true);
        settings->skinCombo()->setCurrentIndex(1);
        // A cover picture drawn here: a gradient with the book's name.
        QImage picture(360, 240, QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            QLinearGradient gradient(0, 0, 360, 240);
            gradient.setColorAt(0, QColor(40, 90, 160));
            gradient.setColorAt(1, QColor(200, 220, 240));
            painter.fillRect(picture.rect(), gradient);
            painter.setPen(Qt::white);
            QFont font = painter.font();
            font.setPointSize(22);
            painter.setFont(font);
            painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("示例电子书"));
        }
        const QString coverFile = QDir::temp().filePath(QStringLiteral("tavlo-ebook-screens-cover.jpg"));
        picture.save(coverFile, "JPG");
        settings->coverPage()->choosePicture(coverFile);
        settings->show();
        const char* names[] = {"basic", "opening", "permissions", "cover", "skin", "upgrade"};
        // The tab count is capped at 6 so that names is never read past its end.
        for (int tab = 0; tab < settings->tabs()->count() && tab < 6; ++tab) {
            settings->tabs()->setCurrentIndex(tab);
            test::settle(200);
            ok &= test::savePicture(settings->grab(), out.filePath(QStringLiteral("document-options-%1.png")
                                                                       .arg(QLatin1String(names[tab]))));
        }
        // A preview window exists only if the cover page started one after the picture was chosen.
        // It is closed before the dialog is rejected.
        if (CoverWindow* cover = settings->coverPage()->preview()) {
            test::settle(300);
            ok &= test::savePicture(cover->grab(), out.filePath(QStringLiteral("cover.png")));
            cover->close();
        }
        // Rejecting the dialog keeps the choices made for the pictures out of the document before
        // the window closes.
        settings->reject();
    }
    window.close();
    return ok ? 0 : 1;
}
