/*
 * Presents the catalogue tree view to accessibility clients once installFactory has registered the
 * factory, which gives each CatalogueView a CatalogueAccessible whose children are the view's
 * shown rows in order. Each row is a CatalogueRowAccessible made on first request, registered with
 * QAccessible and kept in m_rows under its index's internal id. A kept row is reused while its
 * persistent index still equals the one asked for and is replaced otherwise. Rows read their name,
 * rectangle and state straight from the view and drive it through their press and toggle actions.
 * The tree interface deletes every kept row when it goes.
 */
#include "catalogue_accessible.h"

#include <QPointer>
#include <QWindow>

#include "catalogue_view.h"

namespace tavlo {

namespace {

// The QPointer turns null when the view is destroyed and the persistent index goes invalid when
// its entry is removed; either makes the row invalid.
class CatalogueRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CatalogueRowAccessible(CatalogueView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    QModelIndex index() const { return m_index; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        // Only the Name text is given, taken from the index's display data; any other kind is
        // empty.
        return isValid() && t == QAccessible::Name ? m_index.data().toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = m_view->visualRect(m_index);
        // visualRect is in viewport coordinates, so it is mapped to screen coordinates; an invalid
        // rectangle, for a row not laid out, yields an empty one.
        return r.isValid() ? QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        // Only rows with children are expandable, so leaves report neither expanded nor collapsed.
        if (m_view->model()->hasChildren(m_index)) {
            s.expandable = true;
            s.expanded = m_view->isExpanded(m_index);
            s.collapsed = !s.expanded;
        }
        const QRect shown = m_view->visualRect(m_index);
        // A row scrolled outside the viewport, or with no rectangle at all, counts as offscreen.
        s.offscreen = !shown.isValid() || !m_view->viewport()->rect().intersects(shown);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // QAccessibleActionInterface: select the row; open or close it.
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        // Toggle is listed only for rows with children; press is always listed.
        if (isValid() && m_view->model()->hasChildren(m_index)) names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == pressAction()) m_view->setCurrentIndex(m_index);
        if (name == toggleAction()) m_view->setExpanded(m_index, !m_view->isExpanded(m_index));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CatalogueView> m_view;
    QPersistentModelIndex m_index;
};

QAccessibleInterface* catalogueFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("tavlo::CatalogueView"))
        if (auto* view = qobject_cast<CatalogueView*>(object)) return new CatalogueAccessible(view);
    return nullptr;
}

}  // namespace

CatalogueAccessible::CatalogueAccessible(CatalogueView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

CatalogueAccessible::~CatalogueAccessible() {
    // Each id came from registerAccessibleInterface in rowInterface; deleting by id frees those
    // rows.
    for (QAccessible::Id id : std::as_const(m_rows)) QAccessible::deleteAccessibleInterface(id);
}

void CatalogueAccessible::installFactory() {
    QAccessible::installFactory(catalogueFactory);
}

CatalogueView* CatalogueAccessible::view() const {
    return static_cast<CatalogueView*>(object());
}

int CatalogueAccessible::childCount() const {
    return view()->visibleRowCount();
}

QAccessibleInterface* CatalogueAccessible::rowInterface(const QModelIndex& index) const {
    // A row not among those shown gets no interface.
    if (!index.isValid() || view()->rowOfIndex(index) < 0) return nullptr;
    const quintptr key = index.internalId();
    // A kept row is returned only while its persistent index still equals the one asked for.
    if (auto kept = m_rows.constFind(key); kept != m_rows.cend()) {
        auto* row = static_cast<CatalogueRowAccessible*>(QAccessible::accessibleInterface(*kept));
        if (row && row->index() == index) return row;
        // The entry went and its key was handed out again.
        QAccessible::deleteAccessibleInterface(*kept);
        m_rows.remove(key);
    }
    auto* row = new CatalogueRowAccessible(view(), index);
    // The registry takes the new row and its id is kept for reuse and deletion.
    m_rows.insert(key, QAccessible::registerAccessibleInterface(row));
    return row;
}

QAccessibleInterface* CatalogueAccessible::child(int index) const {
    return rowInterface(view()->indexAtRow(index));
}

int CatalogueAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only a TreeItem-role child is cast to a row.
    if (!child || child->role() != QAccessible::TreeItem) return -1;
    // The view's row number, or -1 when that row is no longer shown.
    return view()->rowOfIndex(static_cast<const CatalogueRowAccessible*>(child)->index());
}

QAccessibleInterface* CatalogueAccessible::childAt(int x, int y) const {
    // Accessibility clients pass screen coordinates, which indexAt needs in viewport coordinates.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    return rowInterface(view()->indexAt(at));
}

QAccessibleInterface* CatalogueAccessible::focusChild() const {
    return rowInterface(view()->currentIndex());
}

}  // namespace tavlo
