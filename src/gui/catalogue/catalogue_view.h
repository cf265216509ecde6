#pragma once
// The catalogue tree on screen. A document may hold ten thousand entries with
// every one of them open; QTreeView keeps a persistent index for each open
// row and lays out every row again after an insert or a removal, which made a
// one-entry edit cost milliseconds. This view keeps its open flags by the
// model's node keys (which move with their nodes, so expansion survives every
// edit, undo and redo without bookkeeping) and its rows as one flat list of
// positions, rebuilt in a single pass over the shape when it changed. Only the
// rows on screen are painted.
//
// It looks and behaves like the tree view it replaces: branch arrows, indent,
// click on the arrow or double-click to open and close, arrow keys, "*", "+"
// and "-", in-place editing through the delegate, and scrolling to the
// current row (opening its ancestors).

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <cstdint>
#include <vector>

namespace tavlo {

class CatalogueModel;

class CatalogueView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CatalogueView(QWidget* parent = nullptr);

    // The view shows a CatalogueModel and nothing else.
    void setModel(QAbstractItemModel* model) override;

    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool open);
    void expand(const QModelIndex& index) { setExpanded(index, true); }
    void collapse(const QModelIndex& index) { setExpanded(index, false); }
    void expandAll();
    void collapseAll();
    // Opens every node at depth <= depth (0 = the top level) and closes the rest.
    void expandToDepth(int depth);
    int indentation() const { return m_indent; }
    // The number of rows shown (the nodes whose ancestors are all open).
    int visibleRowCount() const;
    // The index shown on a row, and the row of an index (-1 when hidden).
    QModelIndex indexAtRow(int row) const;
    int rowOfIndex(const QModelIndex& index) const;

    // QAbstractItemView
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;
    void reset() override;
    void doItemsLayout() override;

Q_SIGNALS:
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void shapeChanged();
    // What the rows in the viewport show (node, depth, arrow), to repaint
    // only when a change reached them.
    std::vector<uint64_t> rowsOnScreen() const;
    // Rebuilds the row list when the shape or an open flag changed.
    void ensureRows() const;
    int rowOf(int pos) const;
    int rowAt(int y) const;
    int rowHeight() const;
    bool hasChildrenAt(int pos) const;
    bool openAt(int pos) const;
    void setOpenAt(int pos, bool open);
    // The arrow's square left of a row's item.
    QRect branchRect(int row) const;
    QRect itemRect(int row) const;
    void toggle(int pos);
    // Tells screen readers that a row opened or closed.
    void announceOpenState(const QModelIndex& index);
    void paintRow(QPainter& painter, int row, const QStyleOptionViewItem& base, const QModelIndex& current);

    CatalogueModel* m_catalogue = nullptr;
    int m_indent = 20;
    std::vector<uint8_t> m_open;  // by node key
    mutable bool m_rowsValid = false;
    mutable std::vector<int> m_rows;      // row -> position
    mutable std::vector<int> m_rowOfPos;  // position -> row, -1 when hidden
    mutable int m_rowHeight = 0;
    std::vector<uint64_t> m_painted;  // rowsOnScreen() at the last paint
    // What was typed for the keyboard search, and when.
    QString m_typed;
    QElapsedTimer m_typedAt;
};

}  // namespace tavlo
