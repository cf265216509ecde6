#pragma once
// The catalogue as a Qt item model for the tree view. It follows the
// document controller fact by fact (rows inserted, removed, moved, children
// reordered, names and records changed), so a view keeps its expansion,
// selection and scroll position through every edit, undo and redo, and no
// edit rebuilds the model. The model keeps its own copy of the shape, the
// names and the icon numbers, so between the begin and end of a change it
// answers for the rows as they were.

#include <QAbstractItemModel>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "controller/document_controller.h"

namespace tavlo {

class CatalogueModel : public QAbstractItemModel, private DocumentObserver {
    Q_OBJECT
public:
    static constexpr int kEntryRole = Qt::UserRole + 1;

    explicit CatalogueModel(DocumentController& document, QObject* parent = nullptr);
    ~CatalogueModel() override;

    int entryCount() const { return static_cast<int>(m_nodes.size()); }
    QModelIndex indexOfEntry(int entry) const;
    // -1 for an invalid index.
    static int entryOf(const QModelIndex& index);
    QString name(int entry) const;
    // The captions from the entry up to the root, joined by " ->".
    QString path(int entry) const;
    // The first entry (pre-order) whose caption equals title exactly.
    std::optional<int> findByName(const QString& title) const;
    // The shape by position (pre-order), for the catalogue view's row list.
    // A node's key stays the same while it exists, through moves and edits.
    int depthAt(int pos) const { return m_nodes[pos].depth; }
    uint32_t keyAt(int pos) const { return m_nodes[pos].id; }
    int parentAt(int pos) const { return m_parent[pos]; }
    int childCountAt(int pos) const { return m_childStart[pos + 1] - m_childStart[pos]; }
    // The position of an index of this model, -1 for any other.
    int positionOf(const QModelIndex& index) const { return posOf(index); }
    QModelIndex indexAtPosition(int pos) const { return indexAt(pos); }
    // One past the largest key handed out.
    uint32_t keyLimit() const { return static_cast<uint32_t>(m_posOfId.size()); }
    // In-place renaming is offered while this is on.
    void setRenamingAllowed(bool allowed) { m_renaming = allowed; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The user typed a new name in the tree.
    void renameRequested(int entry, const QString& name);

private:
    // DocumentObserver
    void documentReplaced() override;
    void entriesInserted(size_t first, size_t count) override;
    void entriesRemoved(size_t first, size_t count) override;
    void entriesMoved(const BlockMove& move) override;
    void childrenReordered(std::optional<size_t> parent, const std::vector<size_t>& order) override;
    void entryRenamed(size_t index) override;
    void entryChanged(size_t index) override;

    // The node of a position, by its stable id (which persistent indexes keep).
    QModelIndex indexAt(int pos) const;
    int posOf(const QModelIndex& index) const;
    uint32_t newId();
    // Parents, rows and child lists from the depths (one pass).
    void rebuildLinks();
    // The parent position a node of `depth` inserted at pos would have, in
    // the current shape (-1 = top level), and its row there.
    std::pair<int, int> placeFor(int pos, int depth) const;
    void iconMayChange(int pos);
    void loadShape();

    struct Node {
        uint32_t id;  // stable while the node exists
        int depth;
        QString name;
        int image;  // the tree image by the icon rule
    };
    Node nodeAt(size_t index) const;  // from the document
    void refreshImage(int pos);

    DocumentController& m_document;
    std::vector<Node> m_nodes;       // by position
    std::vector<int> m_posOfId;      // by id, -1 when free
    std::vector<uint32_t> m_freeIds;
    std::vector<int> m_parent;       // by position, -1 = top level
    std::vector<int> m_row;          // by position, the row under its parent
    // Children of each position, and of the top level at index size():
    // m_children[m_childStart[p] .. m_childStart[p + 1]).
    std::vector<int> m_childStart;
    std::vector<int> m_children;
    bool m_renaming = false;
};

}  // namespace tavlo
