#pragma once
// The catalogue as a Qt item model for TreeView1. Each item carries its entry
// index (the node's pre-order position); names are shown in UTF-8.

#include <QStandardItemModel>
#include <QString>
#include <optional>
#include <vector>

#include "catalogue/catalogue_tree.h"

namespace tavlo {

class CatalogueModel : public QStandardItemModel {
    Q_OBJECT
public:
    static constexpr int kEntryRole = Qt::UserRole + 1;

    explicit CatalogueModel(QObject* parent = nullptr);

    void setTree(const CatalogueTree& tree);
    int entryCount() const { return static_cast<int>(m_items.size()); }

    QModelIndex indexOfEntry(int entry) const;
    // -1 for an invalid index.
    static int entryOf(const QModelIndex& index);
    QString name(int entry) const;
    // The captions from the root down to the entry, joined by " ->".
    QString path(int entry) const;
    // The first entry (pre-order) whose caption equals title exactly.
    std::optional<int> findByName(const QString& title) const;

private:
    std::vector<QStandardItem*> m_items;  // by entry index
};

}  // namespace tavlo
