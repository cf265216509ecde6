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

namespace tavlo {

// Stable ids of the commands the window wires.
namespace act {
inline constexpr const char* New = "file.new";
inline constexpr const char* Open = "file.open";
inline constexpr const char* Save = "file.save";
inline constexpr const char* SaveAs = "file.saveAs";
inline constexpr const char* ClearRecent = "file.clearRecent";
inline constexpr const char* Exit = "file.exit";
inline constexpr const char* Back = "view.back";
inline constexpr const char* Forward = "view.forward";
inline constexpr const char* FontLarger = "view.font3";
inline constexpr const char* FontMedium = "view.font2";
inline constexpr const char* FontSmaller = "view.font1";
inline constexpr const char* FontSmallest = "view.font0";
inline constexpr const char* WordWrap = "page.wordWrap";
inline constexpr const char* EnterModifyPassword = "doc.enterModifyPassword";
inline constexpr const char* ZoomIn = "picture.zoomIn";
inline constexpr const char* ZoomOut = "picture.zoomOut";
inline constexpr const char* ZoomFit = "picture.fit";
}  // namespace act

// Names of submenus that are filled at run time.
namespace menu {
inline constexpr const char* Recent = "menu.recent";
}

class ActionRegistry : public QObject {
    Q_OBJECT
public:
    explicit ActionRegistry(QObject* parent = nullptr);

    // The action of an id; null for an unknown id.
    QAction* action(const QString& id) const { return m_actions.value(id); }
    QList<QString> ids() const { return m_order; }

    // Fills the menu bar in the order of the table. Commands whose behaviour
    // does not exist yet are shown but disabled.
    void buildMenus(QMenuBar* bar);
    QMenu* submenu(const QString& name) const { return m_submenus.value(name); }
    // A command of a later part that has no menu line here (tree toolbar,
    // context menus); the same id returns the same action.
    QAction* addAction(const QString& id, const QString& caption, const QKeySequence& shortcut = {});
    // The actions of the main toolbar, in order (null entries are separators).
    QList<QAction*> toolbarActions() const;

private:
    QHash<QString, QAction*> m_actions;
    QList<QString> m_order;
    QHash<QString, QMenu*> m_submenus;
};

}  // namespace tavlo
