#pragma once
// Every command of the main window is one QAction made here from one table:
// caption, shortcut and the place in the menus. Menus and toolbars are built
// from the same actions, so a caption or shortcut is written once.

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QString>
#include <QToolBar>

#include "controller/permissions.h"

namespace tavlo {

// The id of a command: only the constants below are ids, so a misspelt or
// unknown command does not compile. The name is the action's object name.
struct ActionId {
    const char* name;
    QString text() const { return QString::fromLatin1(name); }
};

// Every command of the window, in one place.
namespace act {
inline constexpr ActionId New{"file.new"};
inline constexpr ActionId Open{"file.open"};
inline constexpr ActionId Save{"file.save"};
inline constexpr ActionId SaveAs{"file.saveAs"};
inline constexpr ActionId FileMerge{"file.merge"};
inline constexpr ActionId FileBatchImport{"file.batchImport"};
inline constexpr ActionId FileImportFolder{"file.importFolder"};
inline constexpr ActionId FileExportText{"file.exportText"};
inline constexpr ActionId FileExportEpub{"file.exportEpub"};
inline constexpr ActionId FileMakeExe{"file.makeExe"};
inline constexpr ActionId FilePrint{"file.print"};
inline constexpr ActionId FilePrintPdf{"file.printPdf"};
inline constexpr ActionId PrintButton{"file.printButton"};
inline constexpr ActionId ClearRecent{"file.clearRecent"};
inline constexpr ActionId Exit{"file.exit"};
inline constexpr ActionId MlAddSibling{"ml.addSibling"};
inline constexpr ActionId MlAddChild{"ml.addChild"};
inline constexpr ActionId MlInsertBefore{"ml.insertBefore"};
inline constexpr ActionId MlRename{"ml.rename"};
inline constexpr ActionId MlDelete{"ml.delete"};
inline constexpr ActionId MlExpandAll{"ml.expandAll"};
inline constexpr ActionId MlCollapseAll{"ml.collapseAll"};
inline constexpr ActionId MlProperties{"ml.properties"};
inline constexpr ActionId MlExportTree{"ml.exportTree"};
inline constexpr ActionId MlSaveSubtree{"ml.saveSubtree"};
inline constexpr ActionId MlTidyAll{"ml.tidyAll"};
inline constexpr ActionId MlTidySubtree{"ml.tidySubtree"};
inline constexpr ActionId MlPlainTextSubtree{"ml.plainTextSubtree"};
inline constexpr ActionId MlMoveUp{"ml.moveUp"};
inline constexpr ActionId MlMoveDown{"ml.moveDown"};
inline constexpr ActionId MlMoveLeft{"ml.moveLeft"};
inline constexpr ActionId MlMoveRight{"ml.moveRight"};
inline constexpr ActionId MlSortAscending{"ml.sortAscending"};
inline constexpr ActionId MlSortDescending{"ml.sortDescending"};
inline constexpr ActionId MlCopy{"ml.copy"};
inline constexpr ActionId MlPaste{"ml.paste"};
inline constexpr ActionId MlDrag{"ml.drag"};
inline constexpr ActionId MlUndo{"ml.undo"};
inline constexpr ActionId MlRedo{"ml.redo"};
inline constexpr ActionId EntryMusic{"ml.music"};
inline constexpr ActionId PageFind{"page.find"};
inline constexpr ActionId PageFindPopup{"page.findPopup"};
inline constexpr ActionId PageUndo{"page.undo"};
inline constexpr ActionId PageCut{"page.cut"};
inline constexpr ActionId PageCopy{"page.copy"};
inline constexpr ActionId PagePaste{"page.paste"};
inline constexpr ActionId PageSelectAll{"page.selectAll"};
inline constexpr ActionId PageFont{"page.font"};
inline constexpr ActionId PageColor{"page.color"};
inline constexpr ActionId PageLink{"page.link"};
inline constexpr ActionId PagePicture{"page.picture"};
inline constexpr ActionId WordWrap{"page.wordWrap"};
inline constexpr ActionId PageCommit{"page.commit"};
inline constexpr ActionId PageExport{"page.export"};
inline constexpr ActionId PageTidy{"page.tidy"};
inline constexpr ActionId PagePrint{"page.print"};
inline constexpr ActionId Back{"view.back"};
inline constexpr ActionId Forward{"view.forward"};
inline constexpr ActionId FontLarger{"view.font3"};
inline constexpr ActionId FontMedium{"view.font2"};
inline constexpr ActionId FontSmaller{"view.font1"};
inline constexpr ActionId FontSmallest{"view.font0"};
inline constexpr ActionId ZoomIn{"picture.zoomIn"};
inline constexpr ActionId ZoomOut{"picture.zoomOut"};
inline constexpr ActionId ZoomFit{"picture.fit"};
inline constexpr ActionId ViewAttachments{"view.attachments"};
inline constexpr ActionId BookmarkAdd{"bookmark.add"};
inline constexpr ActionId BookmarkAddInTree{"bookmark.addInTree"};
inline constexpr ActionId NoteAdd{"note.add"};
inline constexpr ActionId NoteAddSelection{"note.addSelection"};
inline constexpr ActionId ReadingNotes{"view.readingNotes"};
inline constexpr ActionId Music{"view.music"};
inline constexpr ActionId LinksOff{"links.off"};
inline constexpr ActionId PageNewWindow{"links.pageNewWindow"};
inline constexpr ActionId SettingsOpenPassword{"settings.openPassword"};
inline constexpr ActionId SettingsModifyPassword{"settings.modifyPassword"};
inline constexpr ActionId EnterModifyPassword{"doc.enterModifyPassword"};
inline constexpr ActionId SettingsDocument{"settings.document"};
inline constexpr ActionId SettingsSkin{"settings.skin"};
inline constexpr ActionId SettingsProgram{"settings.program"};
inline constexpr ActionId ToolsStatistics{"tools.statistics"};
inline constexpr ActionId ToolsClearTraces{"tools.clearTraces"};
inline constexpr ActionId ToolsWebSearch{"tools.webSearch"};
inline constexpr ActionId ToolsIcon{"tools.icon"};
inline constexpr ActionId DefaultProgram{"N55"};
inline constexpr ActionId ToolsTempFolder{"tools.tempFolder"};
inline constexpr ActionId ToolsSavePageFile{"tools.savePageFile"};
inline constexpr ActionId HelpHelp{"help.help"};
inline constexpr ActionId HelpAbout{"help.about"};
}  // namespace act

// Names of submenus that are filled at run time.
namespace menu {
inline constexpr const char* Recent = "menu.recent";
}

class ActionRegistry : public QObject {
    Q_OBJECT
public:
    explicit ActionRegistry(QObject* parent = nullptr);

    // The action of an id; null when its part (editing, e-books) is not
    // installed in this build.
    QAction* action(ActionId id) const { return m_actions.value(id.text()); }
    QList<QString> ids() const { return m_order; }

    // Fills the menu bar in the order of the table. Commands whose behaviour
    // does not exist yet are shown but disabled.
    void buildMenus(QMenuBar* bar);
    QMenu* submenu(const QString& name) const { return m_submenus.value(name); }
    // A command of a later part that has no menu line here (tree toolbar,
    // context menus); the same id returns the same action.
    QAction* addAction(ActionId id, const QString& caption, const QKeySequence& shortcut = {});
    // The actions of the main toolbar, in order (null entries are separators).
    QList<QAction*> toolbarActions() const;

    // Shows the commands and menus the document allows and hides the rest:
    // each row's menu code, the write commands of read-only documents, and
    // whole menus.
    void applyPermissions(const Permissions& permissions);

private:
    QHash<QString, QAction*> m_actions;
    // The menu code that hides an action or a whole menu (menus by their action).
    QHash<QAction*, MenuCode> m_codes;
    QList<QAction*> m_writeCommands;
    QList<QString> m_order;
    QHash<QString, QMenu*> m_submenus;
};

}  // namespace tavlo
