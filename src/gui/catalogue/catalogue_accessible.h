#pragma once
// The catalogue tree as screen readers see it: a tree whose children are the
// rows shown, each with its name, its level and whether it is open, closed or
// a leaf. The view installs the factory; the rows are made on demand and
// kept while their entry lives.

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>

namespace tavlo {

class CatalogueView;

class CatalogueAccessible : public QAccessibleWidget {
public:
    explicit CatalogueAccessible(CatalogueView* view);
    ~CatalogueAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The interface of the row showing index, or null when it is not shown.
    QAccessibleInterface* rowInterface(const QModelIndex& index) const;

    static void installFactory();

private:
    CatalogueView* view() const;

    // By the model's internal id of the row's index.
    mutable QHash<quintptr, QAccessible::Id> m_rows;
};

}  // namespace tavlo
