/*
 * Turns a flat, pre-order catalogue with a depth per node into a Qt item tree, and keeps a vector
 * from entry index to item so lookups by entry, caption and path need no model walk. Every
 * entry-based lookup returns an empty or missing result until setTree has filled the vector.
 */
#include "catalogue_model.h"

#include "common/gbk.h"

namespace tavlo {

CatalogueModel::CatalogueModel(QObject* parent) : QStandardItemModel(parent) {}

void CatalogueModel::setTree(const CatalogueTree& tree) {
    // clear() deletes the previous items, so their pointers in m_items are dropped on the next
    // line.
    clear();
    m_items.clear();
    m_items.reserve(tree.size());
    std::vector<QStandardItem*> parents;  // the open ancestors by depth
    QStandardItem* root = invisibleRootItem();
    QList<QStandardItem*> topLevel;
    for (size_t i = 0; i < tree.size(); ++i) {
        const int depth = tree.depth(i);
        auto* item = new QStandardItem(QString::fromStdString(gbkToUtf8(tree.name(i))));
        item->setData(static_cast<int>(i), kEntryRole);
        item->setEditable(false);
        // Cuts the ancestor stack to the node's depth so that its last item is the parent. For
        // depths 0,1,2,1 the fourth node cuts the stack from three items to one and hangs under
        // the first; a depth deeper than the stack attaches to the deepest open item.
        parents.resize(std::min<size_t>(parents.size(), static_cast<size_t>(depth)));
        if (parents.empty())
            topLevel.append(item);
        else
            parents.back()->appendRow(item);
        parents.push_back(item);
        m_items.push_back(item);
    }
    // Top-level rows in one go: one model reset instead of one per row.
    for (QStandardItem* item : topLevel) root->appendRow(item);
}

QModelIndex CatalogueModel::indexOfEntry(int entry) const {
    if (entry < 0 || entry >= entryCount()) return {};
    return m_items[static_cast<size_t>(entry)]->index();
}

int CatalogueModel::entryOf(const QModelIndex& index) {
    if (!index.isValid()) return -1;
    return index.data(kEntryRole).toInt();
}

QString CatalogueModel::name(int entry) const {
    if (entry < 0 || entry >= entryCount()) return {};
    return m_items[static_cast<size_t>(entry)]->text();
}

QString CatalogueModel::path(int entry) const {
    if (entry < 0 || entry >= entryCount()) return {};
    QStringList parts;
    // Climbs parent() until a top-level item, whose parent is null, putting each caption in front:
    // an entry "B" under "A" gives "A ->B".
    for (QStandardItem* item = m_items[static_cast<size_t>(entry)]; item; item = item->parent())
        parts.prepend(item->text());
    return parts.join(QStringLiteral(" ->"));
}

std::optional<int> CatalogueModel::findByName(const QString& title) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->text() == title) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace tavlo
