/*
 * Wires three main-window actions to the packaging panel, the icon dialog and the settings dialog,
 * enabling each action it finds. The dialogs are not stored: EbookTools' accessors and the show
 * functions look them up with findChild on the main window. The accessors return null when no
 * dialog of that type is currently a child, for example after a settings dialog has been deleted
 * on close.
 */
#include "ebook_setup.h"

#include <QAction>
#include <QToolBar>

#include "document_settings_dialog.h"
#include "icon_dialog.h"
#include "package_panel.h"
#include "window_parts.h"
#include "upgrade_page.h"

namespace tavlo {

namespace {

// A missing action yields null, and the caller skips its wiring.
QAction* wire(WindowParts& window, ActionId id) {
    QAction* action = window.actions().action(id);
    if (action) action->setEnabled(true);
    return action;
}

}  // namespace

IconDialog* EbookTools::icon() const {
    return window ? window->mainWindow().findChild<IconDialog*>() : nullptr;
}
SettingsDialog* EbookTools::settings() const {
    return window ? window->mainWindow().findChild<SettingsDialog*>() : nullptr;
}

IconDialog* showIconDialog(WindowParts& window, UserPrompts& prompts) {
    auto* dialog = window.mainWindow().findChild<IconDialog*>();
    // An existing icon dialog is reused and brought to the front.
    if (!dialog) dialog = new IconDialog(window, prompts);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

SettingsDialog* showSettingsDialog(WindowParts& window, UserPrompts& prompts) {
    // One dialog at a time, made afresh from the document's values.
    if (auto* old = window.mainWindow().findChild<SettingsDialog*>()) {
        old->raise();
        return old;
    }
    auto* dialog = new SettingsDialog(window, prompts);
    // Deleted on close, so the next command builds a new dialog that is filled from the document
    // again.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

EbookTools installEbookTools(WindowParts& window, UserPrompts& prompts) {
    EbookTools tools;
    tools.window = &window;
    tools.prompts = &prompts;
    tools.panel = new PackagePanel(window, prompts);
    PackagePanel* panel = tools.panel;
    if (QAction* a = wire(window, act::FileMakeExe)) {
        QObject::connect(a, &QAction::triggered, panel, &PackagePanel::showPanel);
        // The toolbar button "Exe" follows the menu line (hidden with it).
        if (QToolBar* toolbar = window.mainToolBar()) {
            QAction* button = toolbar->addAction(QStringLiteral("Exe"), panel, &PackagePanel::showPanel);
            button->setObjectName(QStringLiteral("exeButton"));
            button->setToolTip(a->text());
            // changed fires for other property changes as well; the button copies only the
            // action's visibility.
            QObject::connect(a, &QAction::changed, button,
                             [a, button] { button->setVisible(a->isVisible()); });
        }
    }
    if (QAction* a = wire(window, act::ToolsIcon))
        QObject::connect(a, &QAction::triggered, &window.mainWindow(),
                         [&window, &prompts] { showIconDialog(window, prompts); });
    // A document read-only for want of its modify password asks for it first
    // (the window's "-设置" prompt), then the command comes again.
    if (QAction* a = wire(window, act::SettingsDocument))
        QObject::connect(a, &QAction::triggered, &window.mainWindow(), [&window, &prompts] {
            if (window.document() && !window.controller().canEdit()) return;
            showSettingsDialog(window, prompts);
        });
    return tools;
}

}  // namespace tavlo
