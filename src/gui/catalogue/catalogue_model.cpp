/*
 * Keeps the model's own pre-order copy of the catalogue (depth, name, image number per node) and
 * derives parents, rows and child lists from the depths with rebuildLinks after every change. Each
 * node carries a stable id that serves as the QModelIndex internal id, so a node's index survives
 * moves and reorders and is remapped by id; ids of removed nodes are recycled through m_freeIds.
 * Each observer callback reads Qt row ranges from the shape the model still has, calls the
 * matching begin function, edits m_nodes, rebuilds the links and then calls the end function.
 * In-tree renames only emit renameRequested; the kept name changes in entryRenamed.
 */
#include "catalogue_model.h"

#include <functional>

#include "common/gbk.h"
#include "tree_icons.h"

namespace tavlo {

namespace {
// Names are converted once, when a node is built or renamed, so data() hands out the kept QString
// with no conversion.
QString utf8Name(std::string_view gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }
}  // namespace

CatalogueModel::CatalogueModel(DocumentController& document, QObject* parent)
    : QAbstractItemModel(parent), m_document(document) {
    // The shape is loaded before the observer is registered, so the model starts from the
    // document's whole state and only later changes arrive as facts.
    loadShape();
    m_document.addObserver(this);
}

CatalogueModel::~CatalogueModel() { m_document.removeObserver(this); }

// --- shape ---

uint32_t CatalogueModel::newId() {
    // A freed id is reused before the table grows; a new id's slot holds -1 until rebuildLinks
    // records its position.
    if (!m_freeIds.empty()) {
        const uint32_t id = m_freeIds.back();
        m_freeIds.pop_back();
        return id;
    }
    m_posOfId.push_back(-1);
    return static_cast<uint32_t>(m_posOfId.size() - 1);
}

// The id is left at 0; every caller sets it right after.
CatalogueModel::Node CatalogueModel::nodeAt(size_t index) const {
    const Catalogue& c = m_document.catalogue();
    return Node{0, c.tree().depth(index), utf8Name(c.name(index)), c.treeinitb1(index)};
}

// Ids start equal to positions (entry i gets id i) with none free; m_posOfId is only sized here
// and filled at the end of rebuildLinks.
void CatalogueModel::loadShape() {
    m_nodes.clear();
    m_posOfId.clear();
    m_freeIds.clear();
    if (m_document.hasDocument()) {
        const size_t n = m_document.entryCount();
        m_nodes.reserve(n);
        m_posOfId.resize(n);
        for (size_t i = 0; i < n; ++i) {
            m_nodes.push_back(nodeAt(i));
            m_nodes.back().id = static_cast<uint32_t>(i);
        }
    }
    rebuildLinks();
}

// Emits DecorationRole only when the document's image number differs from the kept one, so
// repeated notices for an unchanged icon cost nothing.
void CatalogueModel::refreshImage(int pos) {
    if (pos < 0 || pos >= entryCount()) return;
    const int image = m_document.catalogue().treeinitb1(static_cast<size_t>(pos));
    if (image == m_nodes[pos].image) return;
    m_nodes[pos].image = image;
    const QModelIndex at = indexAt(pos);
    Q_EMIT dataChanged(at, at, {Qt::DecorationRole});
}

// A node's parent is the nearest earlier node of smaller depth, found with a stack of open
// ancestors; children are counted per slot, slot n standing for the top level, and laid out with
// prefix sums. Depths [0,1,1,0] give parents -1,0,0,-1, rows 0,0,1,1, m_childStart [0,2,2,2,2,4]
// and m_children [1,2,0,3].
void CatalogueModel::rebuildLinks() {
    const int n = static_cast<int>(m_nodes.size());
    m_parent.assign(n, -1);
    m_row.assign(n, 0);
    std::vector<int> count(static_cast<size_t>(n) + 1, 0);
    std::vector<int> open;  // the ancestors of the node being placed
    // Nodes at least as deep as i can no longer be its ancestor and leave the stack before the
    // parent is read from its top.
    for (int i = 0; i < n; ++i) {
        while (!open.empty() && m_nodes[open.back()].depth >= m_nodes[i].depth) open.pop_back();
        m_parent[i] = open.empty() ? -1 : open.back();
        open.push_back(i);
        const int slot = m_parent[i] < 0 ? n : m_parent[i];
        m_row[i] = count[slot]++;
    }
    m_childStart.assign(static_cast<size_t>(n) + 2, 0);
    for (int p = 0; p <= n; ++p) m_childStart[p + 1] = m_childStart[p] + count[p];
    m_children.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const int slot = m_parent[i] < 0 ? n : m_parent[i];
        m_children[m_childStart[slot] + m_row[i]] = i;
    }
    // Runs last, so every live id, including ones newId just handed out, maps to its new position;
    // ids freed by a removal keep their -1.
    for (int i = 0; i < n; ++i) m_posOfId[m_nodes[i].id] = i;
}

// Climbs from the node before pos until one shallower than depth appears; the row follows the last
// earlier sibling. Depths [0,1,1,0], a depth-1 node at pos 3: the climb goes 2 to 0, so parent 0;
// q=2 is already a child of 0, so the row is m_row[2]+1 = 2.
std::pair<int, int> CatalogueModel::placeFor(int pos, int depth) const {
    int parent = pos - 1;
    while (parent >= 0 && m_nodes[parent].depth >= depth) parent = m_parent[parent];
    // q climbs to the node directly under parent; reaching parent itself or -1 means nothing
    // before pos shares the parent, so the row is 0.
    int q = pos - 1;
    while (q >= 0 && q != parent && m_parent[q] != parent) q = m_parent[q];
    const int row = (q < 0 || q == parent) ? 0 : m_row[q] + 1;
    return {parent, row};
}

// The row comes from the current shape, the internal id is the node's stable id rather than its
// position.
QModelIndex CatalogueModel::indexAt(int pos) const {
    if (pos < 0 || pos >= entryCount()) return {};
    return createIndex(m_row[pos], 0, quintptr(m_nodes[pos].id));
}

// An id past the table or one freed by a removal gives -1, so indexes of removed nodes read as
// invalid.
int CatalogueModel::posOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    const quintptr id = index.internalId();
    return id < m_posOfId.size() ? m_posOfId[id] : -1;
}

void CatalogueModel::iconMayChange(int pos) { refreshImage(pos); }

// --- the facts ---

void CatalogueModel::documentReplaced() {
    // A full reset: ids restart from positions, so no persistent index is carried over.
    beginResetModel();
    loadShape();
    endResetModel();
}

// The document already holds the new entries at first..first+count-1 while m_nodes still has the
// old shape: depths come from the document, the place from the model.
void CatalogueModel::entriesInserted(size_t first, size_t count) {
    const CatalogueTree& tree = m_document.catalogue().tree();
    const int pos = static_cast<int>(first);
    const int depth = tree.depth(first);
    int roots = 0;
    // Only entries at the first entry's depth become rows of the parent; the others are their
    // descendants. A block of depths [2,3,2] gives 2 rows.
    for (size_t i = first; i < first + count; ++i) roots += tree.depth(i) == depth;
    // Where the rows go, in the shape the model still has.
    const auto [parent, row] = placeFor(pos, depth);
    // Qt must hear of the rows before m_nodes changes; a parent of -1 gives the invalid root
    // index.
    beginInsertRows(indexAt(parent), row, row + roots - 1);
    std::vector<Node> added;
    added.reserve(count);
    for (size_t i = first; i < first + count; ++i) {
        added.push_back(nodeAt(i));
        added.back().id = newId();
    }
    m_nodes.insert(m_nodes.begin() + pos, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    rebuildLinks();
    endInsertRows();
    // The parent now has children, so its image number is read again; a top-level insert passes
    // -1, which refreshImage ignores.
    iconMayChange(parent);
}

// Works in the pre-removal shape: the rows removed are the block's entries at the depth of its
// first entry.
void CatalogueModel::entriesRemoved(size_t first, size_t count) {
    const int pos = static_cast<int>(first);
    const int end = pos + static_cast<int>(count);
    const int parent = m_parent[pos];
    int roots = 0;
    for (int i = pos; i < end; ++i) roots += m_nodes[i].depth == m_nodes[pos].depth;
    beginRemoveRows(indexAt(parent), m_row[pos], m_row[pos] + roots - 1);
    // Freed ids stop resolving at once and return to the pool for later inserts.
    for (int i = pos; i < end; ++i) {
        m_posOfId[m_nodes[i].id] = -1;
        m_freeIds.push_back(m_nodes[i].id);
    }
    m_nodes.erase(m_nodes.begin() + pos, m_nodes.begin() + end);
    rebuildLinks();
    endRemoveRows();
    iconMayChange(parent);
}

// m.from and m.count name the block in old positions, m.to its first position after the move;
// source parent and row are read before anything changes.
void CatalogueModel::entriesMoved(const BlockMove& m) {
    const int from = static_cast<int>(m.from);
    const int count = static_cast<int>(m.count);
    const int srcParent = m_parent[from];
    const int srcRow = m_row[from];
    int roots = 0;
    for (int i = from; i < from + count; ++i) roots += m_nodes[i].depth == m_nodes[from].depth;
    // Where the block went, in today's positions: its new parent is a node
    // outside the block, and the rows before it are the parent's children
    // that stay before the insertion point.
    const auto newParent = m_document.catalogue().tree().parent(m.to);
    const int toRest = static_cast<int>(m.to);
    // Maps a position among the nodes outside the block back to an old position: from `from` on it
    // skips the block's count nodes.
    auto oldOf = [&](int rest) { return rest < from ? rest : rest + count; };
    const int dstParent = newParent ? oldOf(static_cast<int>(*newParent)) : -1;
    // Where the block lands in old positions. With from=2, count=3: toRest=0 gives 0; toRest=4
    // gives 7, so it goes before old node 7.
    const int insertAt = toRest <= from ? toRest : toRest + count;
    int dstRow = 0;
    const int slot = dstParent < 0 ? entryCount() : dstParent;
    // Counts the destination parent's children that lie outside the block and before insertAt, the
    // block's row once it has left.
    for (int k = m_childStart[slot]; k < m_childStart[slot + 1]; ++k) {
        const int c = m_children[k];
        if ((c < from || c >= from + count) && c < insertAt) ++dstRow;
    }
    // Qt wants the destination row in pre-move numbering, where a block moving down under the same
    // parent still occupies its rows. Children 0..3, block = row 1, moving after row 3: dstRow = 3
    // (rows 0, 2, 3), dstChild = 4.
    const int dstChild = dstRow + ((dstParent == srcParent && from < insertAt) ? roots : 0);

    // The rotation brings the block to toRest in one pass; nodes keep their ids, and every moved
    // node shifts by the same depth difference, keeping the block's inner shape.
    auto reshape = [&] {
        auto rotate = [&](auto& v) {
            auto b = v.begin();
            if (m.to < m.from)
                std::rotate(b + toRest, b + from, b + from + count);
            else if (m.to > m.from)
                std::rotate(b + from, b + from + count, b + toRest + count);
        };
        rotate(m_nodes);
        const int delta = m.toDepth - m.fromDepth;
        for (int i = toRest; i < toRest + count; ++i) m_nodes[i].depth += delta;
        rebuildLinks();
    };
    const QModelIndex srcIndex = indexAt(srcParent);
    const QModelIndex dstIndex = indexAt(dstParent);
    // The source parent's position may shift in the rotation, so its id is kept to find it
    // afterwards.
    const uint32_t srcParentId = srcParent >= 0 ? m_nodes[srcParent].id : 0;
    if (beginMoveRows(srcIndex, srcRow, srcRow + roots - 1, dstIndex, dstChild)) {
        reshape();
        endMoveRows();
    } else {
        // A move Qt calls a no-op (same rows) that still changed depths.
        Q_EMIT layoutAboutToBeChanged();
        // Persistent indexes are remapped by id: each gets its node's new row; one whose id no
        // longer resolves becomes invalid.
        const QModelIndexList before = persistentIndexList();
        reshape();
        QModelIndexList after;
        for (const QModelIndex& i : before) {
            const int p = i.internalId() < m_posOfId.size() ? m_posOfId[i.internalId()] : -1;
            after.append(p < 0 ? QModelIndex() : createIndex(m_row[p], i.column(), i.internalId()));
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
    }
    if (srcParent >= 0) iconMayChange(m_posOfId[srcParentId]);
    // The new parent is a post-move document position, which the model shares now that it is
    // reshaped.
    if (newParent) iconMayChange(static_cast<int>(*newParent));
}

// order[j] is the old row of the child placed j-th. Each child's block (the child and its
// descendants, up to the next sibling or the subtree end) is copied in that order and written back
// from the first child's position. Children at 1 (with child 2) and 3, order {1,0}: the range
// becomes nodes 3, 1, 2.
void CatalogueModel::childrenReordered(std::optional<size_t> parent, const std::vector<size_t>& order) {
    const int slot = parent ? static_cast<int>(*parent) : entryCount();
    const int first = m_childStart[slot], last = m_childStart[slot + 1];
    // An order whose length differs from the model's child count, or an empty one, falls back to a
    // full reset.
    if (last - first != static_cast<int>(order.size()) || order.empty()) {
        documentReplaced();
        return;
    }
    const QModelIndex parentIndex = indexAt(parent ? static_cast<int>(*parent) : -1);
    Q_EMIT layoutAboutToBeChanged({parentIndex}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const int begin = m_children[first];
    const int end = parent ? static_cast<int>(m_document.catalogue().tree().subtreeEnd(*parent)) : entryCount();
    std::vector<Node> reordered;
    reordered.reserve(static_cast<size_t>(end - begin));
    for (size_t k : order) {
        const int c = m_children[first + static_cast<int>(k)];
        const int blockEnd = first + static_cast<int>(k) + 1 < last ? m_children[first + static_cast<int>(k) + 1] : end;
        for (int i = c; i < blockEnd; ++i) reordered.push_back(std::move(m_nodes[i]));
    }
    // Ids travel with the nodes, so rebuildLinks gives each id its new position and the persistent
    // indexes below follow by id.
    std::move(reordered.begin(), reordered.end(), m_nodes.begin() + begin);
    rebuildLinks();
    QModelIndexList after;
    for (const QModelIndex& i : before) {
        const int p = i.internalId() < m_posOfId.size() ? m_posOfId[i.internalId()] : -1;
        after.append(p < 0 ? QModelIndex() : createIndex(m_row[p], i.column(), i.internalId()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({parentIndex}, QAbstractItemModel::VerticalSortHint);
}

void CatalogueModel::entryRenamed(size_t index) {
    const int pos = static_cast<int>(index);
    if (pos < 0 || pos >= entryCount()) return;
    // Only the kept name changes; shape and ids stay.
    m_nodes[pos].name = utf8Name(m_document.catalogue().name(index));
    const QModelIndex at = indexAt(pos);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

void CatalogueModel::entryChanged(size_t index) { iconMayChange(static_cast<int>(index)); }

// --- QAbstractItemModel ---

QModelIndex CatalogueModel::index(int row, int column, const QModelIndex& parent) const {
    // A row under a parent becomes the node at m_children[m_childStart[slot] + row]; an index of
    // another model or of a freed node gives the invalid index, never a top-level row.
    if (column != 0 || row < 0) return {};
    const int p = parent.isValid() ? posOf(parent) : -1;
    if (parent.isValid() && p < 0) return {};
    const int slot = p < 0 ? entryCount() : p;
    if (row >= m_childStart[slot + 1] - m_childStart[slot]) return {};
    return indexAt(m_children[m_childStart[slot] + row]);
}

QModelIndex CatalogueModel::parent(const QModelIndex& child) const {
    const int pos = posOf(child);
    return pos < 0 ? QModelIndex() : indexAt(m_parent[pos]);
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.column() > 0) return 0;
    const int p = parent.isValid() ? posOf(parent) : -1;
    if (parent.isValid() && p < 0) return 0;
    const int slot = p < 0 ? entryCount() : p;
    return m_childStart[slot + 1] - m_childStart[slot];
}

bool CatalogueModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    const int pos = posOf(index);
    if (pos < 0) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_nodes[pos].name;
        case Qt::DecorationRole:
            return treeImageIcon(m_nodes[pos].image);
        case kEntryRole:
            // The position, which is the entry's document index while the model is in step with
            // the document.
            return pos;
        default:
            return {};
    }
}

// Nothing changes here: the text goes out through renameRequested and true is returned.
bool CatalogueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int pos = posOf(index);
    if (pos < 0 || role != Qt::EditRole) return false;
    Q_EMIT renameRequested(pos, value.toString());
    return true;
}

Qt::ItemFlags CatalogueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Items are editable only while renaming is allowed.
    if (m_renaming) f |= Qt::ItemIsEditable;
    return f;
}

// --- lookups ---

QModelIndex CatalogueModel::indexOfEntry(int entry) const { return indexAt(entry); }

int CatalogueModel::entryOf(const QModelIndex& index) {
    if (!index.isValid()) return -1;
    // Static, so the number comes through kEntryRole of the index's own model.
    return index.data(kEntryRole).toInt();
}

QString CatalogueModel::name(int entry) const {
    if (entry < 0 || entry >= entryCount()) return {};
    return m_nodes[entry].name;
}

QString CatalogueModel::path(int entry) const {
    if (entry < 0 || entry >= entryCount()) return {};
    QStringList parts;
    // Built from the root down: entry C under B under A gives "A ->B ->C".
    for (int p = entry; p >= 0; p = m_parent[p]) parts.prepend(name(p));
    return parts.join(QStringLiteral(" ->"));
}

std::optional<int> CatalogueModel::findByName(const QString& title) const {
    // A linear scan over positions, so a duplicate caption resolves to the earliest node in
    // pre-order.
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].name == title) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace tavlo
