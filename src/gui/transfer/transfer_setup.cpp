/*
 * Creates the four command objects with the main window as their QObject parent and connects menu
 * actions to them. Actions for the file commands are looked up in the registry, while the
 * catalogue's commands are added to it with their captions. The pointers are returned in a
 * Transfer, but ownership stays with the window.
 */
#include "transfer_setup.h"

#include <QAction>

#include "batch_import_command.h"
#include "export_commands.h"
#include "merge_command.h"
#include "tidy_command.h"
#include "window_parts.h"

namespace tavlo {

Transfer installTransfer(WindowParts& window, UserPrompts& prompts) {
    QObject* owner = &window.mainWindow();
    Transfer transfer;
    transfer.import = new BatchImportCommand(window, prompts, owner);
    transfer.merge = new MergeCommand(window, prompts, owner);
    transfer.exports = new ExportCommands(window, prompts, owner);
    transfer.tidy = new TidyCommand(window, prompts, owner);
    ActionRegistry& actions = window.actions();
    // A missing action is skipped. Each wired action is enabled, and its receiver is the
    // connection's context, so the connection ends when the command object is destroyed.
    auto wire = [](QAction* action, QObject* receiver, auto slot) {
        if (!action) return;
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, receiver, slot);
    };
    BatchImportCommand* import = transfer.import;
    ExportCommands* exports = transfer.exports;
    MergeCommand* merge = transfer.merge;
    // The lambdas call the command and ignore anything it returns.
    wire(actions.action(act::FileBatchImport), import, [import] { import->chooseFiles(); });
    wire(actions.action(act::FileImportFolder), import, [import] { import->chooseFolder(); });
    wire(actions.action(act::FileMerge), merge, [merge] { merge->chooseFile(); });
    wire(actions.action(act::FileExportText), exports, [exports] { exports->exportText(); });
    wire(actions.action(act::FileExportEpub), exports, [exports] { exports->exportEpubBook(); });
    // The catalogue's own commands (its context menu holds them).
    wire(actions.addAction(act::MlExportTree, QStringLiteral("导出目录(&L)")), exports,
         [exports] { exports->exportCatalogue(); });
    wire(actions.addAction(act::MlSaveSubtree, QStringLiteral("目录另存为文书")), exports,
         [exports] { exports->saveSubtreeAsDocument(); });
    TidyCommand* tidy = transfer.tidy;
    // All three tidy actions go to the same TidyCommand.
    wire(actions.addAction(act::MlTidyAll, QStringLiteral("整理全部文档(&Q)")), tidy,
         [tidy] { tidy->tidyAll(); });
    wire(actions.addAction(act::MlTidySubtree, QStringLiteral("整理当前目录下文档(&P)")), tidy,
         [tidy] { tidy->tidySubtree(); });
    wire(actions.addAction(act::MlPlainTextSubtree, QStringLiteral("当前目录下文档->纯文本(&T)")), tidy,
         [tidy] { tidy->plainTextSubtree(); });
    return transfer;
}

}  // namespace tavlo
