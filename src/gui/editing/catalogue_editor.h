#pragma once
// Catalogue editing on the window: the "目录" commands, the tree toolbar
// (Panel15), the tree context menu, in-place renaming, drag and drop, copy
// and paste of a sub-tree and the path label Label22. Every change goes
// through a core command object applied to the document's tree and entry
// table together, so record i stays with node i; the last changes can be
// undone.

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue_core.h"
#include "controller/document_controller.h"
#include "platform_services.h"

namespace tavlo {

class CatalogueView;
class WindowParts;
class PropertiesPanel;

class CatalogueEditor : public QObject {
    Q_OBJECT
public:
    // What the editor needs from the page editor.
    struct PageHooks {
        // Plain text of RichEdit1 (UTF-8), for the name of a new entry.
        std::function<QString()> editorText;
        // True while the web surface is shown instead of RichEdit1 ("COM").
        std::function<bool()> webSurface;
        // The editor's content as a page, for a new entry.
        std::function<std::optional<RichTextPage>()> editorPage;
        // "新建目录为空白": saves a changed page, then empties the editor.
        std::function<void()> blankEditor;
        // Asks about a changed page before the catalogue changes; false = cancelled.
        std::function<bool()> leaveChangedPage;
        std::function<bool()> wordWrapOff;
    };

    CatalogueEditor(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);
    ~CatalogueEditor() override;
    void setPageHooks(PageHooks hooks) { m_hooks = std::move(hooks); }

    // The commands; false when nothing changed.
    bool add(AddMode mode);
    // A new entry with a page of its own (a new Word or Excel page), named
    // "未命名" and stored by storePage(session, index) in the same undoable
    // step; the editor's text is neither its name nor its page.
    bool addWithPage(AddMode mode, const std::function<void(DocumentSession&, size_t)>& storePage);
    void startRename();
    bool rename(int index, const QString& name);
    bool remove(bool askFirst = true);
    bool toolbarMove(ToolbarMove move);
    bool move(int node, std::optional<int> target, AttachMode mode);
    bool sort(SortOrder order);
    bool copySubtree();
    bool pasteSubtree();
    bool undo();
    bool redo();
    // The paste buffer file "copytvfile.da" in the workspace.
    bool hasPasteBuffer() const;
    std::filesystem::path pasteBuffer() const;

    // Drag and drop. The drop attach mode and target for a point of the tree's
    // viewport (nullopt target = below the last node).
    struct DropTarget {
        std::optional<int> target;
        AttachMode mode = AttachMode::LastSibling;
    };
    DropTarget dropTargetAt(const QPoint& viewportPos) const;
    bool dropAt(const QPoint& viewportPos);
    int dragState() const { return m_dragState; }
    // Starts the drag of the selected node; replaceable so tests need no
    // platform drag loop.
    void setDragStarter(std::function<void()> starter) { m_startDrag = std::move(starter); }

    // Label22: the selected name, then " ->" and each ancestor upward.
    void refreshPathLabel();
    QLabel* pathLabel() const { return m_pathLabel; }
    QWidget* toolbar() const { return m_toolbar; }
    QMenu* contextMenu() const { return m_menu; }
    PropertiesPanel* properties() const { return m_properties; }
    void openProperties();
    // Read-only documents: no toolbar, no editing.
    void updateEditable();


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool addEntry(AddMode mode, bool ownPage, const std::function<void(DocumentSession&, size_t)>& storePage);
    // Runs one edit on the controller; a failure's message is shown.
    bool run(const std::function<bool(DocumentController&)>& edit);
    // Undo or redo, showing the current page again when it changed.
    bool stepHistory(const std::function<bool(DocumentController&)>& step);
    bool editable() const;
    int selected() const;
    void buildWidgets();
    void wireActions();
    void showContextMenu(const QPoint& globalPos);
    // Read-only only for want of the modify password: a right-click asks for it.
    bool unlockableByModifyPassword() const;
    // One of the catalogue's own keys (Ctrl+N, Ctrl+L, Ctrl+I, F2), enabled.
    bool isCatalogueKey(const QKeyEvent& key) const;

    WindowParts& m_window;
    UserPrompts& m_prompts;
    PageHooks m_hooks;
    QWidget* m_toolbar = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<CatalogueView> m_tree;
    QPointer<QWidget> m_treeViewport;
    QMenu* m_readerMenu = nullptr;
    QLabel* m_pathLabel = nullptr;
    PropertiesPanel* m_properties = nullptr;
    int m_dragState = 0;
    QPoint m_dragStart;
    int m_ctrlMark = -1;
    bool m_renaming = false;
    std::function<void()> m_startDrag;
};

}  // namespace tavlo
