/*
 * Enables the "软件设置(&R)" action and makes it open the program settings dialog, and builds the
 * window's appearance object once at install. An existing dialog found among the main window's
 * children is raised and returned instead of a second one being made.
 */
#include "settings_setup.h"

#include <QAction>

#include "program_settings_dialog.h"
#include "window_appearance.h"
#include "window_parts.h"

namespace tavlo {

ProgramSettingsDialog* showProgramSettings(WindowParts& window, UserPrompts& prompts) {
    if (auto* open = window.mainWindow().findChild<ProgramSettingsDialog*>()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* dialog = new ProgramSettingsDialog(window, prompts);
    // Closing destroys the dialog, so the next request builds a fresh one from the current
    // settings.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

ProgramSettings installProgramSettings(WindowParts& window, UserPrompts& prompts) {
    ProgramSettings installed;
    installed.appearance = new WindowAppearance(window);
    if (QAction* a = window.actions().action(act::SettingsProgram)) {
        a->setEnabled(true);
        // The lambda holds window and prompts by reference, so both must outlive the action.
        QObject::connect(a, &QAction::triggered, &window.mainWindow(),
                         [&window, &prompts] { showProgramSettings(window, prompts); });
    }
    return installed;
}

}  // namespace tavlo
