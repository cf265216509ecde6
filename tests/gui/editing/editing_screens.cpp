// Pictures of the editing parts of the window for the documentation: the
// formatting bar on a text page, the paragraph dialog, the properties panel
// and the tree icons. Renders offscreen; run by scripts/screenshots_editing.sh.
//   tavlo_editing_screens DOCUMENT OUTPUT_DIR

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QTextEdit>

#include "catalogue_editor.h"
#include "catalogue_view.h"
#include "common/error.h"
#include "common/file_io.h"
#include "editing_setup.h"
#include "gui_fakes.h"
#include "window_harness.h"
#include "link_editor.h"
#include "page_buttons.h"
#include "page_editor.h"
#include "paragraph_dialog.h"
#include "properties_panel.h"
#include "tform1.h"
#include "tree_icons.h"

using namespace tavlo;

int main(int argc, char** argv) {
    // Qt WebEngine reads this variable when it starts, so it must be set before QApplication is
    // built; a value the caller already set is left as it is.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // QApplication removes the Qt options it recognises from argc and argv, so the count is
    // checked after it is built and only the two positional arguments are counted.
    if (argc < 3) {
        qWarning("usage: tavlo_editing_screens DOCUMENT OUTPUT_DIR");
        // Exit code 2 means wrong usage, 1 means the document did not open and 0 means success.
        return 2;
    }
    const QString document = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    test::FakeDesktop desktop;
    test::FakePrompts& prompts = desktop.prompts;
    test::FakeShell& shell = desktop.shell;
    TForm1 window(test::pictureHome(QStringLiteral("tavlo-screens-home")), desktop.services());
    Editing editing = installEditing(window, prompts, shell);
    // A fixed size keeps every whole-window picture the same size from run to run.
    window.resize(1200, 800);
    window.show();
    if (!test::openAndWait(window, document, 20000)) {
        qWarning("the document did not open");
        return 1;
    }
    // Expanding every node and showing entry 0 puts content in the tree and the editor; settle
    // lets pending events run before anything is grabbed.
    window.tree()->expandAll();
    window.selectEntry(0);
    test::settle(800);

    // Some formatting on the first page, the caret in the bold word.
    QTextEdit* edit = window.richEdit();
    QTextCursor c(edit->document());
    // From the start of the document, two word moves with KeepAnchor select across the first two
    // word boundaries, and bold and colour then apply to that selection.
    c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor, 2);
    edit->setTextCursor(c);
    editing.page->toggleBold();
    // chooseColour is replaced by a function that always answers QColor(192, 0, 0), so the colour
    // colourDialog works with is fixed.
    editing.page->chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(192, 0, 0)); };
    editing.page->colourDialog();
    c.clearSelection();
    edit->setTextCursor(c);
    test::settle(300);
    test::savePicture(window.grab(), out.filePath(QStringLiteral("editing-formatting-bar.png")));

    // The link editor over a selected word, beside the window.
    c.movePosition(QTextCursor::NextWord);
    c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    // The panel is filled, grabbed and accepted only when showEditor reports success; otherwise
    // this picture is skipped.
    if (editing.links->showEditor()) {
        editing.links->targetField()->setText(QStringLiteral("http://www.example.com"));
        editing.links->setKind(2);
        test::settle(300);
        test::savePicture(editing.links->panel()->grab(), out.filePath(QStringLiteral("editing-link-dialog.png")));
        editing.links->acceptEditor();
    }
    c.clearSelection();
    edit->setTextCursor(c);
    // The page button bar with the "新建" menu open under its button.
    if (QWidget* bar = window.findChild<QWidget*>(QStringLiteral("Panel6"))) {
        QMenu* menu = editing.buttons->newMenu();
        menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
        test::settle(300);
        // The canvas is at least 400 wide and tall enough for the bar, the menu below it and 4
        // spare pixels. A 300 by 30 bar with a 120 high menu gives 400 by 154.
        QPixmap shot(std::max(bar->width(), 400), bar->height() + menu->height() + 4);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, bar->grab());
        // The menu is drawn below the bar at the x of ColorButton6 within the bar; without that
        // button only the bar appears.
        if (QWidget* button = window.findChild<QWidget*>(QStringLiteral("ColorButton6")))
            painter.drawPixmap(button->mapTo(bar, QPoint(0, 0)).x(), bar->height(), menu->grab());
        painter.end();
        test::savePicture(shot, out.filePath(QStringLiteral("editing-page-buttons.png")));
        // Hiding the menu keeps it out of the later pictures.
        menu->hide();
    }

    ParagraphDialog* form = editing.page->paragraphDialog();
    if (form) {
        form->field(0)->setText(QStringLiteral("20"));
        form->field(4)->setText(QStringLiteral("6"));
        test::settle(300);
        test::savePicture(form->grab(), out.filePath(QStringLiteral("editing-paragraph-dialog.png")));
        // Rejecting closes the dialog without applying the typed values.
        form->reject();
    }

    editing.catalogue->openProperties();
    test::settle(300);
    test::savePicture(window.grab(), out.filePath(QStringLiteral("editing-properties-panel.png")));
    // The central widget is disabled while the panel is open, so the panel is closed before the
    // later steps.
    editing.catalogue->properties()->close();

    // The tree icons at tree size and doubled.
    QPixmap strip(kTreeImageCount * 40 + 8, 80);
    strip.fill(Qt::white);
    QPainter p(&strip);
    // Column i starts at x = 8 + (i - 1) * 40. The 16 pixel icon sits 8 pixels further in, centred
    // above the 32 pixel one, with the number below both. For i = 1 the small icon is at x 16, the
    // large one at x 8 and the label spans 8 to 40. Image 0 is never drawn.
    for (int i = 1; i < kTreeImageCount; ++i) {
        p.drawPixmap(8 + i * 40 - 40 + 8, 8, paintTreeImage(i, 16));
        p.drawPixmap(8 + i * 40 - 40, 32, paintTreeImage(i, 32));
        p.drawText(QRect(8 + i * 40 - 40, 66, 32, 14), Qt::AlignCenter, QString::number(i));
    }
    p.end();
    test::savePicture(strip, out.filePath(QStringLiteral("editing-tree-icons.png")));

    // The notices of a failed save and of a save-as target that is a folder,
    // as the user sees them.
    auto showNotice = [&](const QString& file) {
        // The last notice the fake prompts recorded is rebuilt as a real message box, so an
        // earlier step must have recorded one. show is used instead of exec so the lambda returns,
        // and the box is destroyed when it does.
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), prompts.notices.last(), QMessageBox::Ok,
                        &window);
        box.show();
        test::settle(300);
        test::savePicture(box.grab(), out.filePath(file));
    };
    window.selectEntry(0);
    test::settle(300);
    edit->textCursor().insertText(QStringLiteral("改"));
    // The typed character gives the page a change, and flushPage hands it to the controller before
    // the save.
    window.controller().flushPage();
    // The hook throws IoError when it is called with step 25, so the save stops part way and the
    // failure notice is produced.
    window.controller().setSaveFaultHook([](int step) {
        if (step == 25) throw IoError("disk went away while writing");
    });
    prompts.fileNames = {QDir::temp().filePath(QStringLiteral("tavlo-screens-copy.tdk"))};
    window.saveAs();
    showNotice(QStringLiteral("message-save-failed.png"));
    // An empty hook lets the next save run without the fault.
    window.controller().setSaveFaultHook({});
    // A folder whose name ends as a document's does.
    const QString folder = QDir::temp().filePath(QStringLiteral("tavlo-screens-文件夹.tdk"));
    // The folder exists before saveAs picks it, so the save target is a directory where a file is
    // expected.
    QDir().mkpath(folder);
    prompts.fileNames = {folder};
    window.saveAs();
    showNotice(QStringLiteral("message-save-target-folder.png"));
    QDir(folder).removeRecursively();

    // Four No answers cover the questions that closing may ask, so the window closes without
    // saving.
    prompts.answers.assign(4, QMessageBox::No);
    window.close();
    return 0;
}
