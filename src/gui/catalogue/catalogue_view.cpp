/*
 * Shows the catalogue model as a flat list of equal-height visible rows, built lazily from the
 * model's pre-order depths and an open flag per stable node key. Model signals only mark the rows
 * stale; the delayed layout rebuilds them and repaints only when the signature of the rows on
 * screen differs from the one recorded at the last paint. Each row is painted as a style branch
 * arrow in the indent plus the item delegate's item. Scrolling is by pixel over the row list, and
 * the mouse, key, search and accessibility handlers all work in visible rows mapped back to model
 * positions.
 */
#include "catalogue_view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "catalogue_accessible.h"
#include "catalogue_model.h"

namespace tavlo {

// One row is selected at a time, as a whole row; the horizontal bar stays off because items
// stretch to the viewport's width.
CatalogueView::CatalogueView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_indent = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
    // A function-local static installs the accessibility factory once per process, however many
    // views are made.
    static const bool accessible = (CatalogueAccessible::installFactory(), true);
    Q_UNUSED(accessible);
    // A new icon size can change the row height, so the cached height is dropped and the scroll
    // range recomputed.
    connect(this, &QAbstractItemView::iconSizeChanged, this, [this] {
        m_rowHeight = 0;
        updateGeometries();
        viewport()->update();
    });
}

// Open flags, rows and row height belong to one model's keys and are dropped on any change of
// model.
void CatalogueView::setModel(QAbstractItemModel* model) {
    if (model == this->model()) return;
    if (m_catalogue) disconnect(m_catalogue, nullptr, this, nullptr);
    m_catalogue = qobject_cast<CatalogueModel*>(model);
    Q_ASSERT(model == nullptr || m_catalogue != nullptr);
    m_open.clear();
    m_rowsValid = false;
    m_rowHeight = 0;
    QAbstractItemView::setModel(m_catalogue);
    if (!m_catalogue) return;
    // Inserts and removals come through the virtual slots below.
    connect(m_catalogue, &QAbstractItemModel::rowsRemoved, this, &CatalogueView::shapeChanged);
    connect(m_catalogue, &QAbstractItemModel::rowsMoved, this, &CatalogueView::shapeChanged);
    // layoutChanged covers the model's child reorders and depth-only moves, which keep keys but
    // change positions.
    connect(m_catalogue, &QAbstractItemModel::layoutChanged, this, &CatalogueView::shapeChanged);
}

// --- rows ---

void CatalogueView::shapeChanged() {
    m_rowsValid = false;
    // The rows on screen are compared when the layout runs: an edit far
    // from them repaints nothing but the scroll bar.
    scheduleDelayedItemsLayout();
}

// A signature of what the viewport shows: per visible row the key (bit 8 up), depth masked to 6
// bits (bits 2..7), has-children (bit 0) and open (bit 1), then one word with first row and row
// height. A key 5 node at depth 2, open with children, gives 5<<8 | 2<<2 | 3 = 1291.
std::vector<uint64_t> CatalogueView::rowsOnScreen() const {
    ensureRows();
    std::vector<uint64_t> shown;
    const int h = rowHeight();
    if (h <= 0 || !m_catalogue) return shown;
    const int first = verticalOffset() / h;
    const int last =
        std::min(static_cast<int>(m_rows.size()) - 1, (verticalOffset() + viewport()->height()) / h);
    for (int row = std::max(0, first); row <= last; ++row) {
        const int pos = m_rows[row];
        const uint64_t flags = (hasChildrenAt(pos) ? 1u : 0u) | (openAt(pos) ? 2u : 0u);
        shown.push_back(uint64_t(m_catalogue->keyAt(pos)) << 8 |
                        uint64_t(m_catalogue->depthAt(pos) & 0x3f) << 2 | flags);
    }
    // The trailing word makes a scroll or a height change count as different even when the rows
    // match.
    shown.push_back(uint64_t(first) << 32 | uint32_t(h));
    return shown;
}

// Depths [0,1,2,0] with node 0 closed show positions 0 and 3; with 0 open and 1 closed they show
// 0, 1 and 3. m_rowOfPos gives -1 for every hidden position.
void CatalogueView::ensureRows() const {
    if (m_rowsValid) return;
    m_rowsValid = true;
    m_rows.clear();
    const int n = m_catalogue ? m_catalogue->entryCount() : 0;
    m_rowOfPos.assign(static_cast<size_t>(n), -1);
    // A closed node hides the nodes after it that are deeper than it.
    int hiddenBelow = INT_MAX;
    for (int p = 0; p < n; ++p) {
        const int depth = m_catalogue->depthAt(p);
        if (depth > hiddenBelow) continue;
        // Reached only for a shown node, so a hidden closed node never hides anything itself.
        hiddenBelow = INT_MAX;
        m_rowOfPos[p] = static_cast<int>(m_rows.size());
        m_rows.push_back(p);
        if (!openAt(p)) hiddenBelow = depth;
    }
}

int CatalogueView::visibleRowCount() const {
    ensureRows();
    return static_cast<int>(m_rows.size());
}

QModelIndex CatalogueView::indexAtRow(int row) const {
    ensureRows();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_catalogue->indexAtPosition(m_rows[row])
                                                             : QModelIndex();
}

int CatalogueView::rowOfIndex(const QModelIndex& index) const {
    return m_catalogue ? rowOf(m_catalogue->positionOf(index)) : -1;
}

int CatalogueView::rowOf(int pos) const {
    ensureRows();
    return pos >= 0 && pos < static_cast<int>(m_rowOfPos.size()) ? m_rowOfPos[pos] : -1;
}

// y is in viewport coordinates and the scroll offset makes it a content pixel: y=15 at offset 700
// with height 20 is row 35.
int CatalogueView::rowAt(int y) const {
    ensureRows();
    const int h = rowHeight();
    const int offset = y + verticalOffset();
    if (offset < 0 || h <= 0) return -1;
    const int row = offset / h;
    return row < static_cast<int>(m_rows.size()) ? row : -1;
}

// The larger of font height plus 2 and icon height (16 when none is set), raised to the delegate's
// hint for the first entry; it is cached only when that hint was taken, so an empty model measures
// on each call. Zeroing m_rowHeight forces a new measurement.
int CatalogueView::rowHeight() const {
    if (m_rowHeight > 0) return m_rowHeight;
    int h = std::max(fontMetrics().height() + 2, iconSize().isValid() ? iconSize().height() : 16);
    if (m_catalogue && m_catalogue->entryCount() > 0 && itemDelegate()) {
        // Every row is as tall as the first (one font, one icon size).
        QStyleOptionViewItem option;
        const_cast<CatalogueView*>(this)->initViewItemOption(&option);
        h = std::max(h, itemDelegate()->sizeHint(option, m_catalogue->indexAtPosition(0)).height());
        m_rowHeight = h;
    }
    return h;
}

bool CatalogueView::hasChildrenAt(int pos) const {
    return m_catalogue->childCountAt(pos) > 0;
}

bool CatalogueView::openAt(int pos) const {
    // Keys past the end of m_open read as closed, so a node with a newly handed-out key starts
    // collapsed.
    const uint32_t key = m_catalogue->keyAt(pos);
    return key < m_open.size() && m_open[key];
}

// Growing to keyLimit at once spares later resizes; closing a key outside the table changes
// nothing, and rows are invalidated only on a real change.
void CatalogueView::setOpenAt(int pos, bool open) {
    const uint32_t key = m_catalogue->keyAt(pos);
    if (key >= m_open.size()) {
        if (!open) return;
        m_open.resize(std::max<size_t>(key + 1, m_catalogue->keyLimit()), 0);
    }
    if (static_cast<bool>(m_open[key]) == open) return;
    m_open[key] = open;
    m_rowsValid = false;
}

// Each depth level indents by m_indent, with one more indent kept for the arrow: depth 2, indent
// 20 puts the item at x=60 and the arrow at 40..60.
QRect CatalogueView::itemRect(int row) const {
    const int pos = m_rows[row];
    const int h = rowHeight();
    const int left = (m_catalogue->depthAt(pos) + 1) * m_indent;
    return {left - horizontalOffset(), row * h - verticalOffset(), std::max(0, viewport()->width() - left),
            h};
}

QRect CatalogueView::branchRect(int row) const {
    const QRect item = itemRect(row);
    return {item.left() - m_indent, item.top(), m_indent, item.height()};
}

// --- opening and closing ---

bool CatalogueView::isExpanded(const QModelIndex& index) const {
    const int pos = m_catalogue ? m_catalogue->positionOf(index) : -1;
    return pos >= 0 && openAt(pos);
}

void CatalogueView::setExpanded(const QModelIndex& index, bool open) {
    const int pos = m_catalogue ? m_catalogue->positionOf(index) : -1;
    if (pos < 0 || openAt(pos) == open) return;
    setOpenAt(pos, open);
    // The rows are rebuilt and the scroll range fitted before the state is announced and the
    // signals go out.
    updateGeometries();
    viewport()->update();
    announceOpenState(index);
    if (open)
        Q_EMIT expanded(index);
    else
        Q_EMIT collapsed(index);
}

void CatalogueView::announceOpenState(const QModelIndex& index) {
    if (!QAccessible::isActive()) return;
    // Both state bits are reported as changed; the child number is the visible row.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(rowOfIndex(index));
    QAccessible::updateAccessibility(&event);
}

void CatalogueView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    // Focus is announced only while the view has focus and the new index is valid.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(rowOfIndex(current));
        QAccessible::updateAccessibility(&event);
    }
}

void CatalogueView::toggle(int pos) {
    setExpanded(m_catalogue->indexAtPosition(pos), !openAt(pos));
}

void CatalogueView::expandAll() {
    if (!m_catalogue) return;
    // Leaves are marked too; a leaf's flag changes no rows, as no deeper node follows it in
    // pre-order.
    m_open.assign(m_catalogue->keyLimit(), 1);
    m_rowsValid = false;
    updateGeometries();
    viewport()->update();
}

void CatalogueView::collapseAll() {
    // Keeps the table's size, so every known key reads closed.
    m_open.assign(m_open.size(), 0);
    m_rowsValid = false;
    updateGeometries();
    viewport()->update();
}

void CatalogueView::expandToDepth(int depth) {
    if (!m_catalogue) return;
    m_open.assign(m_catalogue->keyLimit(), 0);
    // Opens exactly the nodes of depth at most depth: 0 opens the top level and so shows two
    // levels.
    for (int p = 0; p < m_catalogue->entryCount(); ++p)
        if (m_catalogue->depthAt(p) <= depth) m_open[m_catalogue->keyAt(p)] = 1;
    m_rowsValid = false;
    updateGeometries();
    viewport()->update();
}

// --- geometry ---

QRect CatalogueView::visualRect(const QModelIndex& index) const {
    if (!m_catalogue || index.column() != 0) return {};
    const int row = rowOf(m_catalogue->positionOf(index));
    return row < 0 ? QRect() : itemRect(row);
}

QModelIndex CatalogueView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    // Any x across the viewport hits the row, the indent and arrow area included.
    if (row < 0 || point.x() < 0 || point.x() >= viewport()->width()) return {};
    return m_catalogue->indexAtPosition(m_rows[row]);
}

void CatalogueView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int pos = m_catalogue ? m_catalogue->positionOf(index) : -1;
    if (pos < 0) return;
    // A row under a closed node is shown by opening its ancestors.
    for (int p = m_catalogue->parentAt(pos); p >= 0; p = m_catalogue->parentAt(p))
        if (!openAt(p)) {
            setOpenAt(p, true);
            Q_EMIT expanded(m_catalogue->indexAtPosition(p));
        }
    updateGeometries();
    const int row = rowOf(pos);
    if (row < 0) return;
    const int h = rowHeight();
    const int top = row * h;
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    // PositionAtCenter with row 10, height 20 and a 100-pixel viewport: top=200, value=200-40=160,
    // which places the row at 40..60; the scroll bar keeps the value within its range.
    switch (hint) {
        case PositionAtTop:
            value = top;
            break;
        case PositionAtBottom:
            value = top + h - height;
            break;
        case PositionAtCenter:
            value = top - (height - h) / 2;
            break;
        case EnsureVisible:
        default:
            if (top < value)
                value = top;
            else if (top + h > value + height)
                value = top + h - height;
            break;
    }
    bar->setValue(value);
    viewport()->update();
}

int CatalogueView::horizontalOffset() const {
    return 0;
}

int CatalogueView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Every shown position has a row, so hidden means under a closed ancestor.
bool CatalogueView::isIndexHidden(const QModelIndex& index) const {
    return !m_catalogue || rowOf(m_catalogue->positionOf(index)) < 0;
}

void CatalogueView::updateGeometries() {
    ensureRows();
    const int h = rowHeight();
    const int total = static_cast<int>(m_rows.size()) * h;
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(h);
    bar->setPageStep(viewport()->height());
    // The range ends with a full last page: 50 rows of 20 pixels in a 300-pixel viewport scroll
    // over 0..700.
    bar->setRange(0, std::max(0, total - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

QSize CatalogueView::viewportSizeHint() const {
    ensureRows();
    return {QAbstractItemView::viewportSizeHint().width(), static_cast<int>(m_rows.size()) * rowHeight()};
}

// The rows the rectangle crosses, clamped to the shown rows, are selected index by index; a
// rectangle wholly outside them still applies the command with an empty selection, so a clearing
// command clears.
void CatalogueView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!m_catalogue || !selectionModel()) return;
    const QRect r = rect.normalized();
    int first = rowAt(std::max(0, r.top()));
    int last = rowAt(r.bottom());
    if (first < 0 && last < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    if (first < 0) first = 0;
    if (last < 0) last = static_cast<int>(m_rows.size()) - 1;
    QItemSelection selection;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_catalogue->indexAtPosition(m_rows[row]);
        selection.select(index, index);
    }
    selectionModel()->select(selection, command);
}

QRegion CatalogueView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        for (const QModelIndex& index : range.indexes()) region += visualRect(index);
    return region;
}

// Runs after a scheduled delayed layout: rows are rebuilt and the viewport repainted only when the
// on-screen signature differs from the last paint's.
void CatalogueView::doItemsLayout() {
    m_rowsValid = false;
    updateGeometries();
    if (rowsOnScreen() != m_painted) viewport()->update();
}

void CatalogueView::reset() {
    // Open flags are dropped because keys of the reset model restart from positions.
    m_open.clear();
    m_rowsValid = false;
    m_rowHeight = 0;
    // Another document may have the same shape and keys: paint it anyway.
    m_painted.clear();
    viewport()->update();
    QAbstractItemView::reset();
}

// --- model changes ---

void CatalogueView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // shapeChanged marked the rows stale, so the rowOfIndex calls below see the new rows.
    shapeChanged();
    // A new node may take the key of one removed in the same change, at the
    // same place on screen: comparing keys would miss it, so a row shown new
    // is painted whatever it replaces.
    const int h = rowHeight();
    // One repaint covers all, so the loop stops at the first inserted row overlapping the
    // viewport.
    for (int r = start; r <= end; ++r) {
        const int row = rowOfIndex(m_catalogue->index(r, 0, parent));
        if (row < 0) continue;
        const int top = row * h - verticalOffset();
        if (top < viewport()->height() && top + h > 0) {
            viewport()->update();
            break;
        }
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void CatalogueView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The keys of the removed nodes are handed out again: they go closed.
    for (int r = start; r <= end; ++r) {
        const int pos = m_catalogue->positionOf(m_catalogue->index(r, 0, parent));
        if (pos < 0) continue;
        // Runs before removal, while positions still hold; the subtree is the run of deeper nodes
        // after the top row, and p == pos keeps the row itself.
        const int depth = m_catalogue->depthAt(pos);
        for (int p = pos; p < m_catalogue->entryCount() && (p == pos || m_catalogue->depthAt(p) > depth);
             ++p) {
            const uint32_t key = m_catalogue->keyAt(p);
            if (key < m_open.size()) m_open[key] = 0;
        }
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void CatalogueView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A range of indexes repaints the whole viewport.
    if (topLeft != bottomRight) viewport()->update();
}

// --- painting ---

void CatalogueView::paintEvent(QPaintEvent* event) {
    if (!m_catalogue) return;
    ensureRows();
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    // Focus and hover are cleared in the shared option; paintRow adds focus back only for the
    // current row.
    base.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    const int h = rowHeight();
    const QRect area = event->rect();
    // Only rows crossing the exposed rectangle are drawn: rect 0..299 at offset 700 with height 20
    // gives rows 35..49.
    const int first = std::max(0, (area.top() + verticalOffset()) / h);
    const int last = std::min(static_cast<int>(m_rows.size()) - 1, (area.bottom() + verticalOffset()) / h);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) paintRow(painter, row, base, current);
    // This is the signature doItemsLayout compares against.
    m_painted = rowsOnScreen();
}

void CatalogueView::paintRow(QPainter& painter, int row, const QStyleOptionViewItem& base,
                             const QModelIndex& current) {
    const int pos = m_rows[row];
    const QModelIndex index = m_catalogue->indexAtPosition(pos);
    const bool children = hasChildrenAt(pos);
    const bool open = openAt(pos);

    // The style draws the arrow in the indent left of the item, then the delegate draws the item
    // with selection, focus, children and open states.
    QStyleOption branch;
    branch.initFrom(this);
    branch.rect = branchRect(row);
    branch.state = QStyle::State_Item | (base.state & QStyle::State_Enabled);
    if (children) branch.state |= QStyle::State_Children;
    if (open) branch.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);

    QStyleOptionViewItem option = base;
    option.rect = itemRect(row);
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (index == current && hasFocus()) option.state |= QStyle::State_HasFocus;
    if (children) option.state |= QStyle::State_Children;
    if (open) option.state |= QStyle::State_Open;
    itemDelegateForIndex(index)->paint(&painter, option, index);
}

// --- mouse and keys ---

void CatalogueView::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    // A left press on the arrow of a node with children returns before the base class, so current
    // index and selection stay.
    if (row >= 0 && event->button() == Qt::LeftButton && hasChildrenAt(m_rows[row]) &&
        branchRect(row).contains(event->position().toPoint())) {
        // The arrow opens and closes; the selection stays.
        toggle(m_rows[row]);
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void CatalogueView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    // A double click on an arrow or below the rows is handled as a press, so a quick second click
    // on an arrow toggles it again.
    if (row < 0 || branchRect(row).contains(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    // Persistent, because the base double-click may open an editor or change the model; the
    // position is looked up again afterwards.
    const QPersistentModelIndex index = m_catalogue->indexAtPosition(m_rows[row]);
    QAbstractItemView::mouseDoubleClickEvent(event);
    // Once an editor is open the double click is spent; otherwise a left double click on a node
    // with children toggles it.
    if (state() == EditingState || !index.isValid() || event->button() != Qt::LeftButton) return;
    const int pos = m_catalogue->positionOf(index);
    if (pos >= 0 && hasChildrenAt(pos)) toggle(pos);
}

QModelIndex CatalogueView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    // Steps count visible rows, clamped to the first and last; a current index that is not shown
    // moves to the first row.
    ensureRows();
    if (!m_catalogue || m_rows.empty()) return {};
    const QModelIndex current = currentIndex();
    const int pos = m_catalogue->positionOf(current);
    const int row = rowOf(pos);
    const int last = static_cast<int>(m_rows.size()) - 1;
    if (row < 0) return m_catalogue->indexAtPosition(m_rows[0]);
    // A page is the number of whole rows in the viewport, at least 1.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight()));
    auto at = [&](int r) { return m_catalogue->indexAtPosition(m_rows[std::clamp(r, 0, last)]); };
    switch (action) {
        case MoveUp:
        case MovePrevious:
            return at(row - 1);
        case MoveDown:
        case MoveNext:
            return at(row + 1);
        case MovePageUp:
            return at(row - page);
        case MovePageDown:
            return at(row + page);
        case MoveHome:
            return at(0);
        case MoveEnd:
            return at(last);
        // Left closes an open node in place, else goes to its parent; Right opens a closed node in
        // place, else goes to row+1, its first child since it is open.
        case MoveLeft:
            if (hasChildrenAt(pos) && openAt(pos)) {
                toggle(pos);
                return current;
            }
            return m_catalogue->parentAt(pos) >= 0 ? m_catalogue->indexAtPosition(m_catalogue->parentAt(pos))
                                                   : current;
        case MoveRight:
            if (!hasChildrenAt(pos)) return current;
            if (!openAt(pos)) {
                toggle(pos);
                return current;
            }
            return at(row + 1);
    }
    return current;
}

void CatalogueView::keyPressEvent(QKeyEvent* event) {
    const int pos = m_catalogue ? m_catalogue->positionOf(currentIndex()) : -1;
    // Handled only with a shown current index and no editor open; other keys go to the base class.
    if (pos >= 0 && state() != EditingState) {
        switch (event->key()) {
            case Qt::Key_Asterisk: {
                // The current node and everything under it open.
                const int depth = m_catalogue->depthAt(pos);
                // Opens the node and every deeper position after it; the rows are rebuilt once, by
                // updateGeometries after the loop.
                for (int p = pos;
                     p < m_catalogue->entryCount() && (p == pos || m_catalogue->depthAt(p) > depth); ++p)
                    setOpenAt(p, true);
                updateGeometries();
                viewport()->update();
                return;
            }
            case Qt::Key_Plus:
                expand(currentIndex());
                return;
            case Qt::Key_Minus:
                collapse(currentIndex());
                return;
            default:
                break;
        }
    }
    QAbstractItemView::keyPressEvent(event);
}

void CatalogueView::keyboardSearch(const QString& search) {
    ensureRows();
    if (!m_catalogue || m_rows.empty() || search.isEmpty()) return;
    const int rows = static_cast<int>(m_rows.size());
    // Characters typed within the application's keyboard input interval build one prefix; a longer
    // pause starts a new one.
    if (!m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval()) m_typed.clear();
    m_typedAt.restart();
    m_typed += search;
    const int from = std::max(0, rowOf(m_catalogue->positionOf(currentIndex())));
    // A first character moves on to the next match; the characters typed
    // quickly after it refine the match from the current row.
    const int start = m_typed.size() == search.size() ? from + 1 : from;
    // The search wraps: with 10 rows and start 8 it tries rows 8, 9, 0, 1 and so on, taking the
    // first case-insensitive prefix match.
    for (int k = 0; k < rows; ++k) {
        const int row = (start + k) % rows;
        if (m_catalogue->name(m_rows[row]).startsWith(m_typed, Qt::CaseInsensitive)) {
            setCurrentIndex(m_catalogue->indexAtPosition(m_rows[row]));
            return;
        }
    }
}

bool CatalogueView::event(QEvent* event) {
    // Font and style changes alter row height and indent, so both are measured again before the
    // base handles the event.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        m_indent = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
        updateGeometries();
        viewport()->update();
    }
    return QAbstractItemView::event(event);
}

}  // namespace tavlo
