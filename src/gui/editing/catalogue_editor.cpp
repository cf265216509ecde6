#include "catalogue_editor.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "catalogue/entry_naming.h"
#include "common/gbk.h"
#include "export/document_export.h"
#include "properties_panel.h"
#include "tform1.h"
#include "tree_icons.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
const char kEntryMime[] = "application/x-tavlo-catalogue-entry";

std::string gbk(const QString& s) { return utf8ToGbk(s.toStdString()); }
QString fromGbk(const std::string& s) { return QString::fromStdString(gbkToUtf8(s)); }

// "粘贴目录": the copied sub-tree with its records, inserted before an entry.
// The records keep pointing at the data of this document, which pages never
// overwrite, so the copy shows the same pages.
class PasteBlockCommand : public CatalogueCommand {
public:
    PasteBlockCommand(std::optional<size_t> before, CatalogueBlock block)
        : m_before(before), m_block(std::move(block)) {}
    bool apply(Catalogue& catalogue) override {
        if (m_block.nodes.empty()) return false;
        catalogue.checkMergeLimit(m_block.nodes.size());
        const size_t pos = m_before && *m_before < catalogue.size() ? *m_before : catalogue.size();
        const int depth = m_before && *m_before < catalogue.size() ? catalogue.tree().depth(pos) : 0;
        CatalogueBlock block = m_block;
        for (CatalogueNode& node : block.nodes) node.depth += depth;
        catalogue.insertBlock(pos, std::move(block));
        m_pos = pos;
        m_current = pos;
        return true;
    }
    void revert(Catalogue& catalogue) override { catalogue.eraseBlock(m_pos, m_block.nodes.size()); }

private:
    std::optional<size_t> m_before;
    CatalogueBlock m_block;
    size_t m_pos = 0;
};

}  // namespace

CatalogueEditor::CatalogueEditor(TForm1& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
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
    QTreeView* tree = m_window.tree();
    tree->setIconSize(QSize(16, 16));
    tree->viewport()->setAcceptDrops(true);
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // A click that changed the selection does not arm a drag.
        m_dragState = 5;
        refreshPathLabel();
    });
    connect(m_window.catalogue(), &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (m_applying || !m_renaming) return;
        m_renaming = false;
        item->setEditable(false);
        const int entry = item->data(CatalogueModel::kEntryRole).toInt();
        const QString text = item->text();
        // The model is not touched again inside its own change signal.
        QTimer::singleShot(0, this, [this, entry, text] { rename(entry, text); });
    });
    connect(&m_window, &TForm1::documentOpened, this, [this] {
        m_undo.clear();
        applyIcons();
        refreshPathLabel();
        updateEditable();
    });
    connect(&m_window, &TForm1::pageShown, this, [this] { refreshPathLabel(); });
}

CatalogueEditor::~CatalogueEditor() = default;

void CatalogueEditor::buildWidgets() {
    QTreeView* tree = m_window.tree();
    auto* tabs = m_window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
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
    m_properties = new PropertiesPanel(m_window, &m_window);
    connect(m_properties, &PropertiesPanel::entryChanged, this, &CatalogueEditor::entryFieldsChanged);
    connect(m_properties, &PropertiesPanel::notice, this,
            [this](const QString& text) { m_prompts.showNotice(kNotice, text); });
}

void CatalogueEditor::wireActions() {
    ActionRegistry& reg = m_window.actions();
    auto action = [&](const char* id) { return reg.action(QString::fromLatin1(id)); };
    auto wire = [&](QAction* a, auto slot) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* addSibling = wire(action("ml.addSibling"), [this] { add(AddMode::Sibling); });
    QAction* addChild = wire(action("ml.addChild"), [this] { add(AddMode::Child); });
    QAction* insert = wire(action("ml.insertBefore"), [this] { add(AddMode::Before); });
    QAction* renameAct = wire(action("ml.rename"), [this] { startRename(); });
    QAction* del = wire(action("ml.delete"), [this] { remove(true); });
    // The Delete key belongs to the text while typing; the tree handles it itself.
    del->setShortcutContext(Qt::WidgetShortcut);
    QAction* props = wire(action("ml.properties"), [this] { openProperties(); });
    QAction* up = wire(reg.addAction(QStringLiteral("ml.moveUp"), QStringLiteral("前移")), [this] { toolbarMove(ToolbarMove::Up); });
    QAction* down = wire(reg.addAction(QStringLiteral("ml.moveDown"), QStringLiteral("后移")), [this] { toolbarMove(ToolbarMove::Down); });
    QAction* left = wire(reg.addAction(QStringLiteral("ml.moveLeft"), QStringLiteral("左移")), [this] { toolbarMove(ToolbarMove::Left); });
    QAction* right = wire(reg.addAction(QStringLiteral("ml.moveRight"), QStringLiteral("右移")), [this] { toolbarMove(ToolbarMove::Right); });
    QAction* asc = wire(reg.addAction(QStringLiteral("ml.sortAscending"), QStringLiteral("升序")), [this] { sort(SortOrder::Ascending); });
    QAction* desc = wire(reg.addAction(QStringLiteral("ml.sortDescending"), QStringLiteral("降序")), [this] { sort(SortOrder::Descending); });
    QAction* copy = wire(reg.addAction(QStringLiteral("ml.copy"), QStringLiteral("复制目录")), [this] { copySubtree(); });
    QAction* paste = wire(reg.addAction(QStringLiteral("ml.paste"), QStringLiteral("粘贴目录")), [this] { pasteSubtree(); });
    QAction* moveKey = wire(reg.addAction(QStringLiteral("ml.drag"), QStringLiteral("移动目录(&M)")), [this] {
        if (m_startDrag && editable()) m_startDrag();
    });
    moveKey->setVisible(false);
    QAction* undoAct = wire(reg.addAction(QStringLiteral("ml.undo"), QStringLiteral("撤消目录修改")), [this] { undo(); });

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
    m_menu->addSeparator();
    // The window's music command, in the entry's own menu as well.
    if (QAction* music = action("ml.music")) m_menu->addAction(music);
    m_menu->addAction(props);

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
        connect(tb, &QToolButton::clicked, this, [this, a, focus] {
            a->trigger();
            if (focus) m_window.tree()->setFocus();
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
}

int CatalogueEditor::selected() const {
    const int current = m_window.currentEntry();
    if (current >= 0) return current;
    return CatalogueModel::entryOf(m_window.tree()->currentIndex());
}

bool CatalogueEditor::editable() const {
    const OpenDocument* doc = m_window.document();
    return !doc || !doc->readOnly();
}

void CatalogueEditor::updateEditable() {
    const bool on = editable();
    m_toolbar->setVisible(on);
    for (const char* id : {"ml.addSibling", "ml.addChild", "ml.insertBefore", "ml.rename", "ml.delete", "ml.properties"})
        m_window.actions().action(QString::fromLatin1(id))->setEnabled(on);
}

void CatalogueEditor::applyIcons() {
    const OpenDocument* od = m_window.document();
    if (!od || od->entryCount() == 0) return;
    const Catalogue& catalogue = od->session().catalogue();
    const bool was = m_applying;
    m_applying = true;
    for (int i = 0; i < od->entryCount(); ++i) {
        QStandardItem* item = m_window.catalogue()->itemFromIndex(m_window.catalogue()->indexOfEntry(i));
        if (item) item->setIcon(treeImageIcon(catalogue.treeinitb1(static_cast<size_t>(i))));
    }
    m_applying = was;
}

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

bool CatalogueEditor::run(const CommandFactory& make, bool showPage, std::optional<int> current,
                          const CommandFactory* tagMake) {
    OpenDocument* od = m_window.document();
    if (!od) return false;
    Catalogue& catalogue = od->session().catalogue();
    const size_t oldCount = catalogue.size();
    const int oldCurrent = m_window.currentEntry();
    std::vector<char> expanded(oldCount);
    for (size_t i = 0; i < oldCount; ++i)
        expanded[i] = m_window.tree()->isExpanded(m_window.catalogue()->indexOfEntry(static_cast<int>(i)));
    // The same command on a copy whose records carry their old index shows
    // where every node went, for the expanded state and the current entry.
    std::vector<CatalogueEntry> tags(oldCount);
    for (size_t i = 0; i < oldCount; ++i) tags[i].pageOffset = static_cast<int32_t>(i + 1);
    std::unique_ptr<CatalogueCommand> command;
    Catalogue tagged(catalogue.tree(), tags);
    try {
        // The tagged run refuses whatever the real one would, before the
        // document changes.
        if (!(tagMake ? (*tagMake)() : make())->apply(tagged)) return false;
        command = make();
        command->apply(catalogue);
    } catch (const CatalogueLimitError& e) {
        m_prompts.showNotice(kNotice, QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        m_prompts.showNotice(kNotice, QString::fromUtf8(e.what()));
        return false;
    }
    std::vector<int> newOf(oldCount, -1);
    for (size_t j = 0; j < tagged.size(); ++j) {
        const int32_t tag = tagged.entry(j).pageOffset;
        if (tag > 0 && static_cast<size_t>(tag) <= oldCount) newOf[static_cast<size_t>(tag - 1)] = static_cast<int>(j);
    }
    int target = -1;
    if (current)
        target = *current >= 0 && static_cast<size_t>(*current) < oldCount ? newOf[static_cast<size_t>(*current)] : -1;
    else if (command->current())
        target = static_cast<int>(*command->current());
    else if (oldCurrent >= 0 && static_cast<size_t>(oldCurrent) < oldCount)
        target = newOf[static_cast<size_t>(oldCurrent)];
    od->session().markChanged();
    m_undo.push_back(std::move(command));
    if (m_undo.size() > 100) m_undo.erase(m_undo.begin());

    m_applying = true;
    m_window.reloadCatalogue(target, showPage);
    for (size_t i = 0; i < oldCount; ++i)
        if (expanded[i] && newOf[i] >= 0) m_window.tree()->expand(m_window.catalogue()->indexOfEntry(newOf[i]));
    m_applying = false;
    applyIcons();
    refreshPathLabel();
    return true;
}

bool CatalogueEditor::add(AddMode mode) {
    if (!editable()) return false;
    OpenDocument* od = m_window.ensureDocument();
    if (!od) return false;
    if (static_cast<size_t>(od->entryCount()) >= Catalogue::kMaxEntries) {
        m_prompts.showNotice(kNotice, QStringLiteral("已达到最大目录数，%1\n另新建一文件吧!").arg(Catalogue::kMaxEntries));
        return false;
    }
    const bool web = m_hooks.webSurface && m_hooks.webSurface();
    const bool blank = m_window.settings().newEntriesBlank();
    if (blank) {
        if (m_hooks.blankEditor) m_hooks.blankEditor();
    } else if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) {
        return false;
    }
    NewEntryNaming naming;
    naming.webSurface = web;
    naming.blankNewEntry = blank;
    if (!web && m_hooks.editorText) naming.editorText = gbk(m_hooks.editorText());
    const std::string name = proposeEntryName(naming);
    NewEntryOptions options;
    options.defaultIcon = std::min<int>(m_window.settings().defaultIconNumber(), 10);
    options.wordWrapOff = m_hooks.wordWrapOff && m_hooks.wordWrapOff();
    options.webSurface = web;
    const CatalogueEntry record = newEntryRecord(options);
    const int sel = selected();
    const std::optional<size_t> at = sel >= 0 && sel < od->entryCount() ? std::optional<size_t>(sel) : std::nullopt;
    if (!run([&] { return std::make_unique<AddEntryCommand>(at, mode, name, record); }, web)) return false;
    const int index = m_window.currentEntry();
    // The editor's text is the new entry's page.
    if (!web && m_hooks.storeEditorPage) m_hooks.storeEditorPage(index);
    applyIcons();
    startRename();
    return true;
}

void CatalogueEditor::startRename() {
    if (!editable()) return;
    QTreeView* tree = m_window.tree();
    const QModelIndex index = tree->currentIndex();
    QStandardItem* item = m_window.catalogue()->itemFromIndex(index);
    if (!item) return;
    item->setEditable(true);
    m_renaming = true;
    tree->edit(index);
}

bool CatalogueEditor::rename(int index, const QString& name) {
    m_renaming = false;
    OpenDocument* od = m_window.document();
    if (!od || index < 0 || index >= od->entryCount()) return false;
    Catalogue& catalogue = od->session().catalogue();
    const std::string wanted = normaliseEntryName(gbk(name));
    if (wanted != catalogue.name(static_cast<size_t>(index))) {
        auto command = std::make_unique<RenameEntryCommand>(static_cast<size_t>(index), wanted);
        command->apply(catalogue);
        m_undo.push_back(std::move(command));
        od->session().markChanged();
    }
    // The tree shows the name as stored (trimmed, "未命名" for nothing).
    m_applying = true;
    if (QStandardItem* item = m_window.catalogue()->itemFromIndex(m_window.catalogue()->indexOfEntry(index))) {
        item->setText(fromGbk(catalogue.name(static_cast<size_t>(index))));
        item->setEditable(false);
    }
    m_applying = false;
    refreshPathLabel();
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
    const size_t last = od->session().catalogue().tree().subtreeEnd(static_cast<size_t>(index));
    const bool currentGoes = current >= index && static_cast<size_t>(current) < last;
    if (!currentGoes && m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    const bool done = run([&] { return std::make_unique<DeleteEntryCommand>(static_cast<size_t>(index)); }, true);
    if (done) m_window.history().reset(m_window.currentEntry() >= 0 ? std::optional<int>(m_window.currentEntry()) : std::nullopt);
    return done;
}

bool CatalogueEditor::toolbarMove(ToolbarMove move) {
    OpenDocument* od = m_window.document();
    if (!editable() || !od || od->entryCount() == 0) return false;
    const int sel = selected();
    if (sel < 0) return false;
    return run([&] { return std::make_unique<ToolbarMoveCommand>(static_cast<size_t>(sel), move); }, false);
}

bool CatalogueEditor::move(int node, std::optional<int> target, AttachMode mode) {
    OpenDocument* od = m_window.document();
    if (!editable() || !od || od->entryCount() == 0 || node < 0 || node >= od->entryCount()) return false;
    const std::optional<size_t> t = target ? std::optional<size_t>(static_cast<size_t>(*target)) : std::nullopt;
    // With a Ctrl-click mark the current entry stays what it was.
    const std::optional<int> keep = m_ctrlMark == -1 ? std::nullopt : std::optional<int>(m_window.currentEntry());
    return run([&] { return std::make_unique<MoveEntryCommand>(static_cast<size_t>(node), t, mode); }, false, keep);
}

bool CatalogueEditor::sort(SortOrder order) {
    OpenDocument* od = m_window.document();
    if (!editable() || !od || od->entryCount() < 2) return false;
    const int sel = selected();
    if (sel < 0) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done =
        run([&] { return std::make_unique<SortSiblingsCommand>(static_cast<size_t>(sel), order); }, false);
    QApplication::restoreOverrideCursor();
    return done;
}

fs::path CatalogueEditor::pasteBuffer() const { return m_window.workspace().root() / kPasteBufferName; }

bool CatalogueEditor::hasPasteBuffer() const {
    std::error_code ec;
    return fs::is_regular_file(pasteBuffer(), ec);
}

namespace {
// A paste, for undo: the pasted block sits at [first, first + count). Its
// data stays unused in the scratch files.
class PastedBlockCommand : public CatalogueCommand {
public:
    PastedBlockCommand(size_t first, size_t count) : m_first(first), m_count(count) {}
    bool apply(Catalogue&) override { return true; }  // the paste itself did it
    void revert(Catalogue& catalogue) override { catalogue.eraseBlock(m_first, m_count); }

private:
    size_t m_first;
    size_t m_count;
};
}  // namespace

bool CatalogueEditor::copySubtree() {
    OpenDocument* od = m_window.document();
    if (!od || od->entryCount() == 0) return false;
    const int sel = selected();
    if (sel < 0) return false;
    // The buffer is a document file of its own, so a paste works in another
    // document and in a later run.
    try {
        tavlo::copySubtree(od->session(), static_cast<size_t>(sel), pasteBuffer());
    } catch (const std::exception& e) {
        m_prompts.showNotice(kNotice, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool CatalogueEditor::pasteSubtree() {
    if (!editable() || !hasPasteBuffer()) return false;
    OpenDocument* od = m_window.ensureDocument();
    if (!od) return false;
    if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    const int sel = selected();
    const size_t oldCount = od->session().entryCount();
    const std::optional<size_t> before =
        sel >= 0 && static_cast<size_t>(sel) < oldCount ? std::optional<size_t>(sel) : std::nullopt;
    std::vector<char> expanded(oldCount);
    for (size_t i = 0; i < oldCount; ++i)
        expanded[i] = m_window.tree()->isExpanded(m_window.catalogue()->indexOfEntry(static_cast<int>(i)));
    size_t pasted = 0;
    try {
        pasted = tavlo::pasteSubtree(od->session(), before, pasteBuffer());
    } catch (const std::exception& e) {
        m_prompts.showNotice(kNotice, QString::fromUtf8(e.what()));
        return false;
    }
    const size_t count = od->session().entryCount() - oldCount;
    // A copied sub-tree is pasted once.
    std::error_code ec;
    fs::remove(pasteBuffer(), ec);
    m_undo.push_back(std::make_unique<PastedBlockCommand>(pasted, count));
    if (m_undo.size() > 100) m_undo.erase(m_undo.begin());

    m_applying = true;
    m_window.reloadCatalogue(static_cast<int>(pasted), true);
    for (size_t i = 0; i < oldCount; ++i)
        if (expanded[i]) m_window.tree()->expand(m_window.catalogue()->indexOfEntry(static_cast<int>(i < pasted ? i : i + count)));
    m_applying = false;
    applyIcons();
    refreshPathLabel();
    return true;
}

bool CatalogueEditor::undo() {
    OpenDocument* od = m_window.document();
    if (m_undo.empty() || !od || !editable()) return false;
    if (m_hooks.leaveChangedPage && !m_hooks.leaveChangedPage()) return false;
    std::unique_ptr<CatalogueCommand> command = std::move(m_undo.back());
    m_undo.pop_back();
    try {
        command->revert(od->session().catalogue());
    } catch (const std::exception& e) {
        m_prompts.showNotice(kNotice, QString::fromUtf8(e.what()));
        return false;
    }
    od->session().markChanged();
    const int current = std::min(std::max(m_window.currentEntry(), 0), od->entryCount() - 1);
    m_applying = true;
    m_window.reloadCatalogue(current, true);
    m_applying = false;
    applyIcons();
    refreshPathLabel();
    return true;
}

CatalogueEditor::DropTarget CatalogueEditor::dropTargetAt(const QPoint& pos) const {
    QTreeView* tree = m_window.tree();
    const QModelIndex index = tree->indexAt(pos);
    if (!index.isValid()) return {std::nullopt, AttachMode::LastSibling};
    const int target = CatalogueModel::entryOf(index);
    const QRect rect = tree->visualRect(index);
    // Left of the label (indent, expand button, icon): before the node;
    // on the label or right of it: its last child.
    const int labelLeft = rect.left() + tree->iconSize().width() + 4;
    if (pos.x() < labelLeft) return {target, AttachMode::Before};
    return {target, AttachMode::LastChild};
}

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

void CatalogueEditor::entryFieldsChanged(int) {
    if (OpenDocument* od = m_window.document()) od->session().markChanged();
    applyIcons();
}

void CatalogueEditor::showContextMenu(const QPoint& globalPos) {
    m_window.actions().action(QStringLiteral("ml.paste"))->setEnabled(hasPasteBuffer());
    m_window.actions().action(QStringLiteral("ml.undo"))->setEnabled(!m_undo.empty());
    m_menu->popup(globalPos);
}

bool CatalogueEditor::eventFilter(QObject* watched, QEvent* event) {
    QTreeView* tree = m_window.tree();
    if (watched == tree) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // While a name is edited the keys go to the editor, not here.
            if (key->key() == Qt::Key_Delete) {
                if (editable()) remove(true);
                return true;
            }
        }
        return false;
    }
    if (watched != tree->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        updateEditable();
        if (editable() && (mouse->modifiers() & Qt::ControlModifier)) {
            m_ctrlMark = selected();
        } else {
            m_ctrlMark = -1;
        }
        if (mouse->button() == Qt::RightButton) {
            m_dragState = 0;
            if (editable() && m_window.document()) showContextMenu(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = tree->indexAt(pos);
            const bool onLabel = index.isValid() && tree->visualRect(index).contains(pos) &&
                                 pos.x() >= tree->visualRect(index).left() + tree->iconSize().width() + 4;
            if (m_dragState < 5 && onLabel && editable()) {
                m_dragState = 1;
                m_dragStart = pos;
            } else if (m_dragState == 5) {
                m_dragState = 0;
            }
            if (CatalogueModel::entryOf(index) != m_window.currentEntry()) m_dragState = 0;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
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
        m_window.history().reset();
        dropAt(drop->position().toPoint());
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace tavlo
