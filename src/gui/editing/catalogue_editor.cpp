/*
 * Adds catalogue editing to the window's tree: a toolbar, context menus, renaming, drag-and-drop
 * moves, sub-tree copy and paste, and catalogue undo and redo. Registry actions are wired to
 * methods that check editable(), take the selected entry and pass a DocumentController call
 * through run(), which turns refusals and failures into a false result. Event filters on the tree,
 * its viewport and the application handle the Delete key, right clicks, a hand-started drag and
 * drops. They also keep the catalogue's shortcuts working while a web page has the focus.
 * m_dragState and m_renaming are shared between the signal handlers and eventFilter.
 */
#include "catalogue_editor.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalogue/entry_naming.h"
#include "catalogue_view.h"
#include "common/gbk.h"
#include "export/document_export.h"
#include "properties_panel.h"
#include "qt_text.h"
#include "window_parts.h"
#include "document_signals.h"
#include "tree_icons.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// A private MIME type whose data is the dragged entry's index as decimal text. eventFilter ignores
// drags and drops that do not carry it.
const char kEntryMime[] = "application/x-tavlo-catalogue-entry";

// A stored text: a character GBK cannot hold is refused, never replaced.
std::string gbk(const QString& s) { return utf8ToGbkChecked(s.toStdString()); }

}  // namespace

CatalogueEditor::CatalogueEditor(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
    // Starts a move drag of the selected entry. exec runs until the drop, and the Drop case of
    // eventFilter moves the entry that is selected, not the index in the data.
    m_startDrag = [this] {
        const int node = selected();
        if (node < 0) return;
        auto* drag = new QDrag(m_window.tree());
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kEntryMime), QByteArray::number(node));
        drag->setMimeData(mime);
        drag->setPixmap(paintTreeImage(2, 16));
        drag->exec(Qt::MoveAction);
    };
    buildWidgets();
    wireActions();
    CatalogueView* tree = m_window.tree();
    tree->setIconSize(QSize(16, 16));
    tree->viewport()->setAcceptDrops(true);
    // The viewport gets the mouse and drag events and the tree gets the key events, so both are
    // filtered.
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    // For the catalogue keys pressed while a web page has the focus. The
    // window's widgets go before this object: the filter goes with the tree,
    // and the tree is known by guarded pointers, so no event sent while the
    // widgets are torn down reaches a deleted tree.
    qApp->installEventFilter(this);
    m_tree = tree;
    m_treeViewport = tree->viewport();
    // When the tree is destroyed, the application-wide filter is removed; the destructor removing
    // it again is harmless.
    connect(tree, &QObject::destroyed, this, [this] { qApp->removeEventFilter(this); });
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // A click that changed the selection does not arm a drag.
        m_dragState = 5;
        refreshPathLabel();
    });
    connect(m_window.catalogue(), &CatalogueModel::renameRequested, this, [this](int entry, const QString& text) {
        m_renaming = false;
        m_window.catalogue()->setRenamingAllowed(false);
        // The model is not touched again inside its own setData.
        QTimer::singleShot(0, this, [this, entry, text] { rename(entry, text); });
    });
    // Closing the name editor without committing, for example with Escape, also switches renaming
    // off.
    connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        m_renaming = false;
        m_window.catalogue()->setRenamingAllowed(false);
    });
    connect(&m_window.events(), &WindowEvents::documentOpened, this, [this] {
        refreshPathLabel();
        updateEditable();
    });
    DocumentSignals& signals = m_window.documentSignals();
    connect(&signals, &DocumentSignals::documentStateChanged, this, &CatalogueEditor::updateEditable);
    connect(&signals, &DocumentSignals::entryNameChanged, this, [this] { refreshPathLabel(); });
    connect(&signals, &DocumentSignals::shapeChanged, this, [this] { refreshPathLabel(); });
    connect(&m_window.events(), &WindowEvents::pageShown, this, [this] { refreshPathLabel(); });
}

CatalogueEditor::~CatalogueEditor() {
    qApp->removeEventFilter(this);
}

// True when the pressed combination equals the shortcut of any enabled add, insert or rename
// action. Disabled actions do not count, so in a read-only document these keys stay with the web
// page.
bool CatalogueEditor::isCatalogueKey(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (ActionId id : {act::MlAddSibling, act::MlAddChild, act::MlInsertBefore, act::MlRename}) {
        const QAction* a = m_window.actions().action(id);
        if (a && a->isEnabled() && a->shortcut() == pressed) return true;
    }
    return false;
}

// Wraps the tree in a "TabSheet1" box with the toolbar above and the path label below. The box
// takes the tree's tab position and title. When the tree was not a tab, the box is inserted at
// index 0 with the title "目录".
void CatalogueEditor::buildWidgets() {
    CatalogueView* tree = m_window.tree();
    QTabWidget* tabs = m_window.sideTabs();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Panel15: ten buttons in two rows, so they fit a narrow catalogue pane.
    m_toolbar = new QWidget(box);
    m_toolbar->setObjectName(QStringLiteral("Panel15"));
    auto* grid = new QGridLayout(m_toolbar);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    layout->addWidget(m_toolbar);
    if (tabs) {
        const int at = tabs->indexOf(tree);
        const QString title = at >= 0 ? tabs->tabText(at) : QStringLiteral("目录");
        if (at >= 0) tabs->removeTab(at);
        layout->addWidget(tree, 1);
        // The tab widget hid it while taking it out.
        tree->show();
        tabs->insertTab(at < 0 ? 0 : at, box, title);
        tabs->setCurrentIndex(at < 0 ? 0 : at);
    } else {
        layout->addWidget(tree, 1);
    }
    m_pathLabel = new QLabel(box);
    m_pathLabel->setObjectName(QStringLiteral("Label22"));
    m_pathLabel->setWordWrap(true);
    m_pathLabel->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_pathLabel);

    m_menu = new QMenu(tree);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // The properties panel is parented to the main window, and its notices are shown through the
    // same prompts as the editor's own.
    m_properties = new PropertiesPanel(m_window, &m_window.mainWindow());
    connect(m_properties, &PropertiesPanel::notice, this,
            [this](const QString& text) { m_prompts.showNotice(kNotice, text); });
}

void CatalogueEditor::wireActions() {
    ActionRegistry& reg = m_window.actions();
    auto action = [&](ActionId id) { return reg.action(id); };
    // wire enables each action unconditionally; updateEditable later sets the enabled states from
    // the document's state.
    auto wire = [&](QAction* a, auto slot) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* addSibling = wire(action(act::MlAddSibling), [this] { add(AddMode::Sibling); });
    QAction* addChild = wire(action(act::MlAddChild), [this] { add(AddMode::Child); });
    QAction* insert = wire(action(act::MlInsertBefore), [this] { add(AddMode::Before); });
    QAction* renameAct = wire(action(act::MlRename), [this] { startRename(); });
    QAction* del = wire(action(act::MlDelete), [this] { remove(true); });
    // The Delete key belongs to the text while typing; the tree handles it itself.
    del->setShortcutContext(Qt::WidgetShortcut);
    QAction* props = wire(action(act::MlProperties), [this] { openProperties(); });
    QAction* up = wire(reg.addAction(act::MlMoveUp, QStringLiteral("前移")), [this] { toolbarMove(ToolbarMove::Up); });
    QAction* down = wire(reg.addAction(act::MlMoveDown, QStringLiteral("后移")), [this] { toolbarMove(ToolbarMove::Down); });
    QAction* left = wire(reg.addAction(act::MlMoveLeft, QStringLiteral("左移")), [this] { toolbarMove(ToolbarMove::Left); });
    QAction* right = wire(reg.addAction(act::MlMoveRight, QStringLiteral("右移")), [this] { toolbarMove(ToolbarMove::Right); });
    QAction* asc = wire(reg.addAction(act::MlSortAscending, QStringLiteral("升序")), [this] { sort(SortOrder::Ascending); });
    QAction* desc = wire(reg.addAction(act::MlSortDescending, QStringLiteral("降序")), [this] { sort(SortOrder::Descending); });
    QAction* copy = wire(reg.addAction(act::MlCopy, QStringLiteral("复制目录")), [this] { copySubtree(); });
    QAction* paste = wire(reg.addAction(act::MlPaste, QStringLiteral("粘贴目录")), [this] { pasteSubtree(); });
    QAction* moveKey = wire(reg.addAction(act::MlDrag, QStringLiteral("移动目录(&M)")), [this] {
        if (m_startDrag && editable()) m_startDrag();
    });
    moveKey->setVisible(false);
    QAction* undoAct = wire(reg.addAction(act::MlUndo, QStringLiteral("撤消目录修改")), [this] { undo(); });
    QAction* redoAct = wire(reg.addAction(act::MlRedo, QStringLiteral("重做目录修改")), [this] { redo(); });

    m_menu->addAction(addSibling);
    m_menu->addAction(addChild);
    m_menu->addAction(insert);
    m_menu->addAction(renameAct);
    m_menu->addAction(del);
    m_menu->addSeparator();
    QMenu* sortMenu = m_menu->addMenu(QStringLiteral("同级目录排序"));
    sortMenu->addAction(asc);
    sortMenu->addAction(desc);
    m_menu->addAction(copy);
    m_menu->addAction(paste);
    m_menu->addAction(moveKey);
    m_menu->addAction(undoAct);
    m_menu->addAction(redoAct);
    m_menu->addSeparator();
    // Import and export: the transfer part wires them.
    QAction* batchImport = action(act::FileBatchImport);
    m_menu->addAction(batchImport);
    m_menu->addAction(action(act::FileImportFolder));
    m_menu->addAction(reg.addAction(act::MlExportTree, QStringLiteral("导出目录(&L)")));
    m_menu->addAction(reg.addAction(act::MlSaveSubtree, QStringLiteral("目录另存为文书")));
    m_menu->addAction(reg.addAction(act::MlTidyAll, QStringLiteral("整理全部文档(&Q)")));
    m_menu->addAction(reg.addAction(act::MlTidySubtree, QStringLiteral("整理当前目录下文档(&P)")));
    m_menu->addAction(reg.addAction(act::MlPlainTextSubtree, QStringLiteral("当前目录下文档->纯文本(&T)")));
    m_menu->addSeparator();
    // The window's music command, in the entry's own menu as well.
    if (QAction* music = action(act::EntryMusic)) m_menu->addAction(music);
    m_menu->addAction(props);
    if (QAction* bookmark = reg.action(act::BookmarkAddInTree)) m_menu->addAction(bookmark);

    // The reader's menu in a read-only document.
    m_readerMenu = new QMenu(m_window.tree());
    m_readerMenu->setObjectName(QStringLiteral("readerMenu"));
    m_readerMenu->addAction(action(act::MlExpandAll));
    m_readerMenu->addAction(action(act::MlCollapseAll));

    // Toolbar buttons carry the short captions and hints of Panel15 and
    // trigger the registry's actions.
    struct Button {
        const char* text;
        const char* hint;
        QAction* action;
        bool focusTree;
    } buttons[] = {{"N", "添加新目录", addSibling, true},
                   {"C", "添加子目录", addChild, true},
                   {"I", "插入目录", insert, true},
                   {"R", "重命名目录", renameAct, false},
                   {"D", "删除目录", del, false},
                   {"前移", "前移", up, false},
                   {"后移", "后移", down, false},
                   {"左移", "左移", left, false},
                   {"右移", "右移", right, false},
                   {"S", "目录属性", props, false}};
    auto* grid = static_cast<QGridLayout*>(m_toolbar->layout());
    auto* moves = new QHBoxLayout;
    moves->setSpacing(1);
    grid->addLayout(moves, 1, 0, 1, 6);
    int column = 0;
    for (const Button& b : buttons) {
        auto* tb = new QToolButton(m_toolbar);
        tb->setText(QString::fromUtf8(b.text));
        tb->setToolTip(QString::fromUtf8(b.hint));
        tb->setObjectName(QStringLiteral("tool_") + QString::fromUtf8(b.hint));
        tb->setAutoRaise(true);
        QAction* a = b.action;
        const bool focus = b.focusTree;
        // The button never takes the focus, and the tree has it before the
        // name editor opens there: moving it afterwards would close the editor.
        tb->setFocusPolicy(Qt::NoFocus);
        connect(tb, &QToolButton::clicked, this, [this, a, focus] {
            if (focus) m_window.tree()->setFocus();
            a->trigger();
        });
        tb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // N C I R D S on the first row, the four moves on the second.
        const bool move = column >= 5 && column <= 8;
        if (move)
            moves->addWidget(tb);
        else
            grid->addWidget(tb, 0, column == 9 ? 5 : column);
        ++column;
    }
    auto* importButton = new QToolButton(m_toolbar);
    importButton->setText(QStringLiteral("P"));
    importButton->setToolTip(QStringLiteral("批量导入文档"));
    importButton->setObjectName(QStringLiteral("tool_批量导入文档"));
    importButton->setAutoRaise(true);
    importButton->setFocusPolicy(Qt::NoFocus);
    importButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The import button follows the batch-import action's enabled state now and on each change of
    // that action.
    importButton->setEnabled(batchImport->isEnabled());
    connect(importButton, &QToolButton::clicked, batchImport, &QAction::trigger);
    connect(batchImport, &QAction::changed, importButton,
            [batchImport, importButton] { importButton->setEnabled(batchImport->isEnabled()); });
    moves->addWidget(importButton);
}

// Prefers the entry currently shown. When none is shown, it uses the tree's current index, which
// gives -1 when nothing is current.
int CatalogueEditor::selected() const {
    const int current = m_window.currentEntry();
    if (current >= 0) return current;
    return CatalogueModel::entryOf(m_window.tree()->currentIndex());
}

bool CatalogueEditor::editable() const {
    // No document yet: the first edit makes a new one.
    const DocumentController& d = m_window.controller();
    return !d.hasDocument() || !d.readOnly();
}

// A read-only document hides the toolbar and disables the six editing actions. Undo and redo
// always follow the controller's own state.
void CatalogueEditor::updateEditable() {
    const bool on = editable();
    m_toolbar->setVisible(on);
    for (ActionId id : {act::MlAddSibling, act::MlAddChild, act::MlInsertBefore, act::MlRename, act::MlDelete, act::MlProperties})
        m_window.actions().action(id)->setEnabled(on);
    const DocumentController& d = m_window.controller();
    m_window.actions().action(act::MlUndo)->setEnabled(d.canUndo());
    m_window.actions().action(act::MlRedo)->setEnabled(d.canRedo());
}

// Shows the entry's name followed by each ancestor up to the root. Example: entry "C" under "B"
// under "A" gives "C ->B ->A".
void CatalogueEditor::refreshPathLabel() {
    const OpenDocument* od = m_window.document();
    const int index = CatalogueModel::entryOf(m_window.tree()->currentIndex());
    if (!od || index < 0 || index >= od->entryCount()) {
        m_pathLabel->clear();
        return;
    }
    const CatalogueTree& tree = od->session().catalogue().tree();
    QString text = fromGbk(tree.name(static_cast<size_t>(index)));
    for (auto p = tree.parent(static_cast<size_t>(index)); p; p = tree.parent(*p))
        text += QStringLiteral(" ->") + fromGbk(tree.name(*p));
    m_pathLabel->setText(QStringLiteral("  当前目录：") + text);
}

// Without a document the edit is not called at all. EditRefused gives false silently; any other
// exception is reported first.
bool CatalogueEditor::run(const std::function<bool(DocumentController&)>& edit) {
    if (!m_window.document()) return false;
    try {
        return edit(m_window.controller());
    } catch (const EditRefused&) {
        return false;
    } catch (const std::exception& e) {
        m_window.messages().reportFailure(QStringLiteral("修改目录"), e);
        return false;
    }
}

bool CatalogueEditor::add(AddMode mode) {
    return addEntry(mode, false, {});
}

bool CatalogueEditor::addWithPage(AddMode mode,
                                  const std::function<void(DocumentSession&, size_t)>& storePage) {
    return addEntry(mode, true, storePage);
}

bool CatalogueEditor::addEntry(AddMode mode, bool ownPage,
                               const std::function<void(DocumentSession&, size_t)>& storePage) {
    if (!editable()) return false;
    OpenDocument* od = m_window.ensureDocument();
    if (!od) return false;
    // The catalogue cannot grow beyond Catalogue::kMaxEntries; the notice includes that number.
    if (static_cast<size_t>(od->entryCount()) >= Catalogue::kMaxEntries) {
        m_prompts.showNotice(kNotice, QStringLiteral("已达到最大目录数，%1\n另新建一文件吧!").arg(Catalogue::kMaxEntries));
        return false;
    }
    // A page of its own is shown in the web surface, like a loaded page:
    // the editor's text neither names it nor becomes its page.
    const bool web = ownPage || (m_hooks.webSurface && m_hooks.webSurface());
    const bool blank = m_window.settings().newEntriesBlank();
    // A blank new entry only clears the editor. Otherwise the changed page must be dealt with
    // first, and the hook can refuse the whole add.
    if (blank) {
        if (m_hooks.blankEditor) m_hooks.blankEditor();
    } else if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) {
        return false;
    }
    NewEntryNaming naming;
    naming.webSurface = web;
    naming.blankNewEntry = blank;
    if (!web && m_hooks.editorText) {
        // The page's first words propose the name; a text GBK cannot hold
        // proposes none (the default name is taken) rather than a changed one.
        try {
            naming.editorText = gbk(m_hooks.editorText());
        } catch (const GbkUnrepresentable&) {
        }
    }
    const std::string name = proposeEntryName(naming);
    NewEntryOptions options;
    // The configured default icon number is capped at 10.
    options.defaultIcon = std::min<int>(m_window.settings().defaultIconNumber(), 10);
    options.wordWrapOff = m_hooks.wordWrapOff && m_hooks.wordWrapOff();
    options.webSurface = web;
    const CatalogueEntry record = newEntryRecord(options);
    const int sel = selected();
    // The selection is passed as the anchor only when it is a valid entry; otherwise nullopt, and
    // myaddml chooses the place.
    const std::optional<size_t> at = sel >= 0 && sel < od->entryCount() ? std::optional<size_t>(sel) : std::nullopt;
    // The editor's text is the new entry's page, stored in the same step.
    std::optional<RichTextPage> page;
    if (!web && m_hooks.editorPage) page = m_hooks.editorPage();
    // done is true only when myaddml returned an index. The returned index is also what d.edit
    // receives from the last lambda.
    const bool done = run([&](DocumentController& d) {
        std::optional<size_t> added;
        d.edit(
            "添加目录", {},
            [&](DocumentSession& s) {
                added = s.catalogue().myaddml(at, mode, name, record);
                if (page) s.savedata(*added, *page);
                if (storePage) storePage(s, *added);
            },
            [&] { return added; });
        return added.has_value();
    });
    if (!done) return false;
    // Renaming starts on the tree's current index, so the name editor opens straight after the
    // add.
    startRename();
    return true;
}

void CatalogueEditor::startRename() {
    if (!editable()) return;
    CatalogueView* tree = m_window.tree();
    const QModelIndex index = tree->currentIndex();
    if (!index.isValid()) return;
    // Renaming is allowed on the model only for one edit; the renameRequested and closeEditor
    // handlers switch it off again.
    m_window.catalogue()->setRenamingAllowed(true);
    m_renaming = true;
    tree->edit(index);
    // The name editor did not open (the view refused): renaming is off again.
    if (!tree->indexWidget(index) && !tree->viewport()->findChild<QLineEdit*>()) {
        m_renaming = false;
        m_window.catalogue()->setRenamingAllowed(false);
    }
}

bool CatalogueEditor::rename(int index, const QString& name) {
    m_renaming = false;
    OpenDocument* od = m_window.document();
    if (!od || index < 0 || index >= od->entryCount()) return false;
    std::string stored;
    try {
        // The name is converted before anything changes, so a name GBK cannot hold leaves the
        // stored name untouched.
        stored = gbk(name);
    } catch (const GbkUnrepresentable& e) {
        // The name stays as it was; the user is told which character cannot be kept.
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("目录名称")));
        return false;
    }
    // The tree shows the name as stored (trimmed, "未命名" for nothing).
    run([&](DocumentController& d) { return d.renameEntry(static_cast<size_t>(index), stored); });
    refreshPathLabel();
    // The window's location label is refreshed only when the renamed entry is the one shown.
    if (index == m_window.currentEntry())
        m_window.locationLabel()->setText(QStringLiteral("  当前目录：") + m_window.catalogue()->path(index));
    return true;
}

bool CatalogueEditor::remove(bool askFirst) {
    OpenDocument* od = m_window.document();
    if (!editable() || !od || od->entryCount() == 0) return false;
    const int index = selected();
    if (index < 0) return false;
    if (askFirst && m_prompts.ask(kNotice, QStringLiteral("是否删除当前目录及子目录??"),
                                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    const int current = m_window.currentEntry();
    // subtreeEnd is one past the sub-tree's last entry. Example: index 3 with entries 3 to 5 below
    // it gives 6; a current entry 4 is deleted with it, so its changed page is not offered for
    // keeping.
    const size_t last = od->session().catalogue().tree().subtreeEnd(static_cast<size_t>(index));
    const bool currentGoes = current >= index && static_cast<size_t>(current) < last;
    if (!currentGoes && m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    const bool done = run([&](DocumentController& d) { return d.deleteEntry(static_cast<size_t>(index)); });
    // After a deletion the history restarts from the entry now shown, or empty when none is shown.
    if (done) m_window.history().reset(m_window.currentEntry() >= 0 ? std::optional<int>(m_window.currentEntry()) : std::nullopt);
    return done;
}

bool CatalogueEditor::toolbarMove(ToolbarMove move) {
    OpenDocument* od = m_window.document();
    if (!editable() || !od || od->entryCount() == 0) return false;
    const int sel = selected();
    if (sel < 0) return false;
    return run([&](DocumentController& d) { return d.toolbarMove(static_cast<size_t>(sel), move); });
}

bool CatalogueEditor::move(int node, std::optional<int> target, AttachMode mode) {
    OpenDocument* od = m_window.document();
    if (!editable() || !od || od->entryCount() == 0 || node < 0 || node >= od->entryCount()) return false;
    const std::optional<size_t> t = target ? std::optional<size_t>(static_cast<size_t>(*target)) : std::nullopt;
    return run([&](DocumentController& d) { return d.moveEntry(static_cast<size_t>(node), t, mode); });
}

bool CatalogueEditor::sort(SortOrder order) {
    OpenDocument* od = m_window.document();
    // Sorting needs at least two entries.
    if (!editable() || !od || od->entryCount() < 2) return false;
    const int sel = selected();
    if (sel < 0) return false;
    // run catches every exception, so the wait cursor is always restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = run([&](DocumentController& d) { return d.sortSiblings(static_cast<size_t>(sel), order); });
    QApplication::restoreOverrideCursor();
    return done;
}

fs::path CatalogueEditor::pasteBuffer() const { return m_window.workspace().root() / kPasteBufferName; }

bool CatalogueEditor::hasPasteBuffer() const {
    std::error_code ec;
    return fs::is_regular_file(pasteBuffer(), ec);
}

bool CatalogueEditor::copySubtree() {
    OpenDocument* od = m_window.document();
    if (!od || od->entryCount() == 0) return false;
    const int sel = selected();
    if (sel < 0) return false;
    // The buffer is a document file of its own, so a paste works in another
    // document and in a later run.
    return run([&](DocumentController& d) {
        // The selected sub-tree is written as a document file to the paste buffer in the workspace
        // root.
        d.writeOut([&](DocumentSession& s) { tavlo::copySubtree(s, static_cast<size_t>(sel), pasteBuffer()); });
        return true;
    });
}

bool CatalogueEditor::pasteSubtree() {
    if (!editable() || !hasPasteBuffer()) return false;
    OpenDocument* od = m_window.ensureDocument();
    if (!od) return false;
    if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    const int sel = selected();
    const std::optional<size_t> before =
        sel >= 0 && sel < od->entryCount() ? std::optional<size_t>(sel) : std::nullopt;
    const bool done = run([&](DocumentController& d) {
        std::optional<size_t> pasted;
        d.edit("粘贴目录", {}, [&](DocumentSession& s) { pasted = tavlo::pasteSubtree(s, before, pasteBuffer()); },
               [&] { return pasted; });
        return pasted.has_value();
    });
    // A copied sub-tree is pasted once.
    std::error_code ec;
    // The buffer is removed only after a successful paste; after a failed paste it is kept for
    // another try.
    if (done) fs::remove(pasteBuffer(), ec);
    return done;
}

bool CatalogueEditor::undo() {
    if (!m_window.controller().canUndo() || !editable()) return false;
    // The changed page is dealt with first, and the hook can cancel the undo; the same holds for
    // redo.
    if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    return stepHistory([](DocumentController& d) { return d.undo(); });
}

bool CatalogueEditor::redo() {
    if (!m_window.controller().canRedo() || !editable()) return false;
    if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    return stepHistory([](DocumentController& d) { return d.redo(); });
}

bool CatalogueEditor::stepHistory(const std::function<bool(DocumentController&)>& step) {
    // The entry shown may keep its place while its page goes back: its page
    // is shown again whenever it stays current.
    bool pageChanged = false;
    const auto connection = connect(&m_window.documentSignals(), &DocumentSignals::entryRecordChanged, this,
                                    [&](int index) { pageChanged = pageChanged || index == m_window.currentEntry(); });
    const int before = m_window.currentEntry();
    const bool done = run(step);
    disconnect(connection);
    // Example: entry 4 is shown and the undo changes its record but leaves it current, so entry
    // 4's page is shown again.
    if (done && pageChanged && m_window.currentEntry() == before) m_window.showEntryAgain(before);
    return done;
}

CatalogueEditor::DropTarget CatalogueEditor::dropTargetAt(const QPoint& pos) const {
    CatalogueView* tree = m_window.tree();
    const QModelIndex index = tree->indexAt(pos);
    // A drop on empty space has no target and attaches the node as a last sibling.
    if (!index.isValid()) return {std::nullopt, AttachMode::LastSibling};
    const int target = CatalogueModel::entryOf(index);
    const QRect rect = tree->visualRect(index);
    // Left of the label (indent, expand button, icon): before the node;
    // on the label or right of it: its last child.
    const int labelLeft = rect.left() + tree->iconSize().width() + 4;
    if (pos.x() < labelLeft) return {target, AttachMode::Before};
    return {target, AttachMode::LastChild};
}

// The entry moved is the selected one, not the index carried in the drag data.
bool CatalogueEditor::dropAt(const QPoint& pos) {
    const int node = selected();
    if (node < 0) return false;
    const DropTarget t = dropTargetAt(pos);
    return move(node, t.target, t.mode);
}

void CatalogueEditor::openProperties() {
    OpenDocument* od = m_window.document();
    if (!od || od->entryCount() == 0 || !editable()) return;
    m_properties->open();
}

bool CatalogueEditor::unlockableByModifyPassword() const {
    const DocumentController& d = m_window.controller();
    // True when the controller reports the document read-only but the document's readOnly(true)
    // does not.
    return d.hasDocument() && d.readOnly() && !d.session().document().readOnly(true);
}

void CatalogueEditor::showContextMenu(const QPoint& globalPos) {
    // Paste, undo and redo are refreshed at each popup, because the buffer file and the history
    // can change between popups.
    m_window.actions().action(act::MlPaste)->setEnabled(hasPasteBuffer());
    m_window.actions().action(act::MlUndo)->setEnabled(m_window.controller().canUndo());
    m_window.actions().action(act::MlRedo)->setEnabled(m_window.controller().canRedo());
    m_menu->popup(globalPos);
}

bool CatalogueEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // A web page with the focus claims the keys it might use; the
        // catalogue's keys stay the catalogue's whatever page is shown.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QWidget* view = m_window.browser() ? m_window.browser()->view() : nullptr;
        // Ignoring the override and returning true stops the web view from claiming the key, so
        // the catalogue action's shortcut can fire.
        if (widget && view && view->isAncestorOf(widget) && isCatalogueKey(*static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        return false;
    }
    // m_tree is empty once the tree is gone, so events arriving during teardown are passed on
    // untouched.
    CatalogueView* tree = m_tree;
    if (!tree || !watched) return false;
    if (watched == tree) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // While a name is edited the keys go to the editor, not here.
            if (key->key() == Qt::Key_Delete) {
                // Delete is always consumed on the tree, even when the document is read-only and
                // nothing is removed.
                if (editable()) remove(true);
                return true;
            }
        }
        return false;
    }
    if (watched != m_treeViewport) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        // The toolbar and action states are refreshed on every press, before the click is judged.
        updateEditable();
        if (editable() && (mouse->modifiers() & Qt::ControlModifier)) {
            m_ctrlMark = selected();
        } else {
            m_ctrlMark = -1;
        }
        if (mouse->button() == Qt::RightButton) {
            m_dragState = 0;
            // Without a document a right click is consumed and no menu appears.
            if (!m_window.document()) return true;
            if (editable())
                showContextMenu(mouse->globalPosition().toPoint());
            else if (unlockableByModifyPassword())
                m_window.actions().action(act::EnterModifyPassword)->trigger();
            else
                m_readerMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = tree->indexAt(pos);
            const bool onLabel = index.isValid() && tree->visualRect(index).contains(pos) &&
                                 pos.x() >= tree->visualRect(index).left() + tree->iconSize().width() + 4;
            // A press on the label of the current entry arms a drag (state 1) unless the selection
            // has just changed (state 5). A press in state 5 only resets the state to 0, so the
            // next press can arm.
            if (m_dragState < 5 && onLabel && editable()) {
                m_dragState = 1;
                m_dragStart = pos;
            } else if (m_dragState == 5) {
                m_dragState = 0;
            }
            // A press on an entry other than the one shown never leaves a drag armed.
            if (CatalogueModel::entryOf(index) != m_window.currentEntry()) m_dragState = 0;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only vertical movement of more than 5 pixels from the press starts the drag; horizontal
        // movement does not.
        if (m_dragState == 1 && std::abs(mouse->position().toPoint().y() - m_dragStart.y()) > 5) {
            m_dragState = 0;
            if (m_startDrag) m_startDrag();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_dragState = 0;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasFormat(QString::fromLatin1(kEntryMime))) return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasFormat(QString::fromLatin1(kEntryMime))) return false;
        // The history is reset before the move, whether or not the move succeeds.
        m_window.history().reset();
        dropAt(drop->position().toPoint());
        // The drop is accepted even when the move was refused, so the drag always ends as handled.
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace tavlo
