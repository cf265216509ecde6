/*
 * Lists the bookmarked entries of the open document's catalogue and lets the user jump to one, add
 * the current entry or remove the selected one. m_entries maps each list row to its catalogue
 * index and is rebuilt together with the list in rebuild. Adding and removing go through the
 * controller's setBookmark. The resulting document signals rebuild the list while the panel is
 * visible, and showEvent rebuilds it whenever the panel appears.
 */
#include "bookmark_panel.h"

#include <QAction>
#include <QVBoxLayout>

#include "common/gbk.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

}  // namespace

BookmarkPanel::BookmarkPanel(WindowParts& window, MessageSink& prompts, QWidget* parent)
    : QWidget(parent), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("TabSheet4"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox4"));
    layout->addWidget(m_list, 1);
    m_remove = new QPushButton(QStringLiteral("删除书签"), this);
    m_remove->setObjectName(QStringLiteral("Button5"));
    layout->addWidget(m_remove);

    // Clicking a row and activating it from the keyboard both jump to that row's entry.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showBookmark(m_list->row(item)); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showBookmark(m_list->row(item)); });
    connect(m_remove, &QPushButton::clicked, this, &BookmarkPanel::removeSelected);

    // The editor's menu lists the entry at once, the tree's only flags it; both
    // go through the controller, whose fact brings the list up to date.
    ActionRegistry& actions = m_window.actions();
    // The two actions share one caption and both run addCurrent.
    QAction* inEditor = actions.addAction(act::BookmarkAdd, QStringLiteral("添加到书签(&A)"));
    QAction* inTree = actions.addAction(act::BookmarkAddInTree, QStringLiteral("添加到书签(&A)"));
    connect(inEditor, &QAction::triggered, this, [this] { addCurrent(); });
    connect(inTree, &QAction::triggered, this, [this] { addCurrent(); });

    DocumentSignals& signals = m_window.documentSignals();
    // A hidden panel skips rebuilding; showEvent catches up when it appears.
    auto follow = [this] {
        if (isVisible()) rebuild();
    };
    // The list and the row mapping are cleared even while hidden, so no row can point into the
    // previous document.
    connect(&signals, &DocumentSignals::documentSwitched, this, [this] {
        m_list->clear();
        m_entries.clear();
        if (isVisible()) rebuild();
    });
    connect(&signals, &DocumentSignals::shapeChanged, this, follow);
    connect(&signals, &DocumentSignals::entryNameChanged, this, follow);
    connect(&signals, &DocumentSignals::entryRecordChanged, this, follow);
}

void BookmarkPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list is rebuilt on every show because changes made while hidden were skipped.
    rebuild();
    // Pages reached from the bookmarks are read, not edited.
    if (QTextEdit* edit = m_window.richEdit()) edit->setReadOnly(true);
}

// The selection is remembered by catalogue index, not by row, so the same entry stays selected
// when rows shift. E.g. bookmarks at entries 2, 5 and 9 with row 1 selected give selectedEntry 5;
// if entry 2 loses its mark, entry 5 moves to row 0 and is selected there. SIZE_MAX means no
// selection.
void BookmarkPanel::rebuild() {
    const int selected = m_list->currentRow();
    const size_t selectedEntry =
        selected >= 0 && static_cast<size_t>(selected) < m_entries.size() ? m_entries[selected] : SIZE_MAX;
    m_list->clear();
    m_entries.clear();
    const DocumentController& controller = m_window.controller();
    // Without a document the list stays empty.
    if (!controller.hasDocument()) return;
    const Catalogue& catalogue = controller.catalogue();
    for (size_t i = 0; i < catalogue.size(); ++i) {
        if (!catalogue.entry(i).bookmarked) continue;
        m_entries.push_back(i);
        m_list->addItem(QString::fromStdString(gbkToUtf8(catalogue.name(i))));
        if (i == selectedEntry) m_list->setCurrentRow(m_list->count() - 1);
    }
}

// The controller's result is passed on. A refusal while saving gives a notice; any other refusal
// just returns false.
bool BookmarkPanel::setBookmark(size_t index, bool on) {
    try {
        return m_window.controller().setBookmark(index, on);
    } catch (const EditRefused& refused) {
        if (refused.reason() == EditRefusal::Saving)
            m_prompts.showNotice(kNotice, QStringLiteral("文书正在保存，请保存完后再修改书签。"));
        return false;
    }
}

// Returns false without a current entry, or when that entry is already bookmarked, so a repeated
// add never reaches the controller.
bool BookmarkPanel::addCurrent() {
    const DocumentController& controller = m_window.controller();
    if (!controller.hasDocument() || !controller.currentEntry()) return false;
    const size_t index = *controller.currentEntry();
    if (controller.catalogue().entry(index).bookmarked) return false;
    return setBookmark(index, true);
}

// Switches only when the entry is not already current, then makes the rich editor read-only.
void BookmarkPanel::showBookmark(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_entries.size()) return;
    const int entry = static_cast<int>(m_entries[static_cast<size_t>(row)]);
    if (m_window.currentEntry() != entry) m_window.selectEntry(entry);
    if (QTextEdit* edit = m_window.richEdit()) edit->setReadOnly(true);
}

// The following bookmark is preferred, otherwise the preceding one; with a single bookmark nothing
// is selected afterwards.
void BookmarkPanel::removeSelected() {
    const int row = m_list->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= m_entries.size()) return;
    const size_t entry = m_entries[static_cast<size_t>(row)];
    // The neighbour to select afterwards, by entry: the list is rebuilt.
    std::optional<size_t> next;
    if (static_cast<size_t>(row) + 1 < m_entries.size())
        next = m_entries[static_cast<size_t>(row) + 1];
    else if (row > 0)
        next = m_entries[static_cast<size_t>(row) - 1];
    // A refused change leaves the list and its selection as they were.
    if (!setBookmark(entry, false)) return;
    rebuild();
    // Drops any selection rebuild restored, so only the chosen neighbour ends selected. E.g.
    // removing row 1 (entry 5) from bookmarks 2, 5 and 9 selects entry 9, which is now row 1.
    m_list->setCurrentRow(-1);
    for (size_t k = 0; next && k < m_entries.size(); ++k)
        if (m_entries[k] == *next) m_list->setCurrentRow(static_cast<int>(k));
}

}  // namespace tavlo
