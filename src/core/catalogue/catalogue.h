#pragma once
// The catalogue together with its entry table. Every operation that changes the
// tree's shape moves the records with their nodes, so record i always belongs
// to the node at pre-order index i. Shape changes are vector insert, erase and
// rotate of one contiguous range; nothing walks the whole tree per record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_tree.h"
#include "catalogue/import_position.h"
#include "common/error.h"
#include "document/catalogue_entry.h"

namespace tavlo {

// How a new entry is placed relative to the selected one.
enum class AddMode : int {
    Sibling = 1,  // appended at the end of the selected entry's sibling list
    Child = 2,    // last child of the selected entry
    Before = 3,   // immediately before the selected entry
};

// Where a moved entry goes relative to the target.
enum class AttachMode : int {
    LastSibling = 0,
    LastChild = 2,
    Before = 4,
};

enum class ToolbarMove { Up, Down, Left, Right };  // "前移" "后移" "左移" "右移"

enum class SortOrder : int { Ascending = 0, Descending = 1 };

// Add mode for the file at fileIndex of a batch import: with "子目录" only the
// first file becomes a child, the others follow it as siblings.
AddMode importAddMode(ImportPosition position, size_t fileIndex);

// What a new record starts as.
struct NewEntryOptions {
    int defaultIcon = 0;       // the "设为默认" icon number, 0 to 10
    bool wordWrapOff = false;  // the editor's "自动换行" is unchecked
    bool webSurface = false;   // the web surface is shown instead of the rich-text editor
};

// Cleared record of a new entry: offsets and lengths 0, storage 1 (compressed),
// icon number default + 2, word wrap flag, rich text or web page with folder.
CatalogueEntry newEntryRecord(const NewEntryOptions& options);

// Lengths of the page, link and music scratch files at the moment the other
// document's sections are appended to them. Records of merged or pasted entries
// refer to those sections; shifting by these lengths makes them refer to the
// scratch copies.
struct ScratchLengths {
    int64_t page = 0;
    int64_t link = 0;
    int64_t music = 0;
};

// Record of a merged entry as it must read once the other document's sections
// lie at the end of the scratch files: positive offsets shifted, "no data"
// markers (0, and -1 for plain text) kept, source 1, and the music flagged as
// lying in the music scratch file. Throws FormatError when a shifted offset no
// longer fits the 32-bit field.
CatalogueEntry rebaseMergedEntry(const CatalogueEntry& entry, const ScratchLengths& lengths);

// Adding beyond the maximum, or a merge that would reach it.
class CatalogueLimitError : public TavloError {
public:
    using TavloError::TavloError;
};

// One contiguous block move: the nodes [from, from + count) are taken out and
// put back so that they start at index `to` of the result, their root at
// toDepth (descendants keep their relative depth).
struct BlockMove {
    size_t from = 0;
    size_t count = 0;
    size_t to = 0;
    int fromDepth = 0;
    int toDepth = 0;

    BlockMove inverse() const { return {to, count, from, toDepth, fromDepth}; }
};

// A removed or copied run of whole sub-trees with their records.
struct CatalogueBlock {
    std::vector<CatalogueNode> nodes;  // absolute depths
    std::vector<CatalogueEntry> records;
};

// What the paste buffer carries: the sub-tree text (root at depth 0, GBK, CR LF)
// and the records of entries first .. first + records.size() - 1. The writer
// saves these records' data as a document file.
struct SubtreeCopy {
    size_t first = 0;
    std::string treeText;
    std::vector<CatalogueEntry> records;
};

// Told of every change the primitives below make, after it is made, so an
// owner can follow the tree incrementally and record how to undo it. A copy
// of a catalogue has no listener.
class CatalogueListener {
public:
    virtual ~CatalogueListener() = default;
    // The forest [pos, pos + count) was inserted.
    virtual void inserted(size_t pos, size_t count) = 0;
    // The block now absent was at [pos, pos + removed.nodes.size()).
    virtual void erased(size_t pos, const CatalogueBlock& removed) = 0;
    virtual void moved(const BlockMove& move) = 0;
    // Children of parent reordered: child order[k] went to position k.
    virtual void reordered(std::optional<size_t> parent, const std::vector<size_t>& order) = 0;
    virtual void renamed(size_t index, const std::string& oldName) = 0;
    // A record replaced through setRecord (bookmark, page, music, icon...).
    virtual void recordChanged(size_t index, const CatalogueEntry& old) = 0;
};

class Catalogue {
public:
    static constexpr size_t kMaxEntries = 10002;

    Catalogue() = default;
    // Records beyond the last node are dropped; fewer records than nodes is a
    // FormatError.
    Catalogue(CatalogueTree tree, std::vector<CatalogueEntry> records);
    Catalogue(const Catalogue& other) : m_tree(other.m_tree), m_entries(other.m_entries) {}
    Catalogue& operator=(const Catalogue& other) {
        m_tree = other.m_tree;
        m_entries = other.m_entries;
        return *this;
    }
    Catalogue(Catalogue&& other) noexcept : m_tree(std::move(other.m_tree)), m_entries(std::move(other.m_entries)) {}
    Catalogue& operator=(Catalogue&& other) noexcept {
        m_tree = std::move(other.m_tree);
        m_entries = std::move(other.m_entries);
        return *this;
    }

    // The listener of the primitives (nullptr: none). Not copied or moved.
    void setListener(CatalogueListener* listener) { m_listener = listener; }
    CatalogueListener* listener() const { return m_listener; }

    const CatalogueTree& tree() const { return m_tree; }
    const std::vector<CatalogueEntry>& entries() const { return m_entries; }
    const CatalogueEntry& entry(size_t index) const { return m_entries.at(index); }
    // Field updates that do not change the shape and that no listener needs
    // to know of (offsets rewritten while saving). Edits a user can undo go
    // through setRecord.
    CatalogueEntry& entry(size_t index) { return m_entries.at(index); }
    // Replaces the record of an entry; the listener is told.
    void setRecord(size_t index, const CatalogueEntry& record);
    size_t size() const { return m_tree.size(); }
    bool empty() const { return m_tree.empty(); }
    std::string_view name(size_t index) const { return m_tree.name(index); }

    // --- queries ---
    // Number of descendants of the node.
    size_t getchildnum(size_t index) const { return m_tree.descendantCount(index); }
    // Index of the last node of the sub-tree rooted at index.
    size_t getnextnodepos(size_t index) const { return index + getchildnum(index); }
    std::optional<size_t> previousSibling(size_t index) const;
    std::optional<size_t> nextSibling(size_t index) const;
    // The tree image of an entry (icon rule): a chosen icon 3..12 as is, a
    // node with children 1 (folder), else by page kind.
    int treeinitb1(size_t index) const;
    std::vector<size_t> bookmarkedIndices() const;

    // --- operations; each keeps record i with node i ---
    // Adds an entry named gbkName with the given record; returns its index.
    // On an empty tree every mode adds node 0. Throws CatalogueLimitError when
    // the catalogue already holds kMaxEntries entries.
    size_t myaddml(std::optional<size_t> selected, AddMode mode, std::string gbkName,
                   const CatalogueEntry& record);
    // Deletes the node and its descendants with their records; returns them.
    CatalogueBlock deleteml(size_t index);
    // The current entry after deleting the sub-tree that was at deletedIndex:
    // its next sibling (now at deletedIndex) if it had one, else the node just
    // before it; nothing when the tree is empty.
    std::optional<size_t> currentAfterDelete(size_t deletedIndex, int deletedDepth) const;
    // Moves the node with its sub-tree. No target (a drop below the tree)
    // means: as the last sibling of the tree's last node. Returns nothing (and changes nothing) when the
    // target is the node itself or lies in its sub-tree, or the tree is empty.
    std::optional<BlockMove> Treemove(size_t node, std::optional<size_t> target, AttachMode mode);
    // The toolbar moves; nothing when the move does not apply. The plan is
    // the Treemove arguments, the result index is where the selected node ends.
    struct MovePlan {
        size_t node;
        size_t target;
        AttachMode mode;
    };
    std::optional<MovePlan> planToolbarMove(size_t selected, ToolbarMove move) const;
    // One selection-sort step over first and its following siblings: the least
    // (or greatest) name, earliest on ties, is moved before first. Returns the
    // node now at the head of the run.
    size_t mlps(SortOrder order, size_t first);
    // Sorts the selected node's siblings (names as GBK bytes, stable). Same
    // result as repeating mlps, at the cost of one pass over the range. Returns
    // the child order applied (old child positions in their new order), empty
    // when nothing changed.
    std::vector<size_t> sortSiblings(size_t selected, SortOrder order);
    // Renames; the name is normalised (see normaliseEntryName).
    void rename(size_t index, std::string gbkName);
    // Sets or clears the bookmark flag; true when it changed.
    bool setBookmarked(size_t index, bool on);

    // Copy of the sub-tree at index for the paste buffer.
    SubtreeCopy copySubtree(size_t index) const;
    // Refuses (CatalogueLimitError, "目录数相加超过最大目录数...") when the two
    // counts together reach the maximum.
    void checkMergeLimit(size_t addedCount) const;
    // Merge: appends another document's tree (its top-level entries after the
    // last top-level entry) and its records rebased onto the scratch files.
    // Returns the index of the first appended entry. The tree and the records
    // must have the same count (FormatError otherwise).
    size_t appendDocument(const CatalogueTree& other, const std::vector<CatalogueEntry>& records,
                          const ScratchLengths& lengths);

    // --- primitives, used by the operations above and to undo them ---
    void moveBlock(const BlockMove& move);
    void insertBlock(size_t pos, CatalogueBlock block);
    CatalogueBlock eraseBlock(size_t pos, size_t count);
    // Reorders the children of parent (nullopt = top level): child order[k]
    // (a position among the current children) goes to position k.
    void reorderChildren(std::optional<size_t> parent, const std::vector<size_t>& order);
    std::string setName(size_t index, std::string gbkName);  // returns the old name

private:
    CatalogueListener* m_listener = nullptr;
    size_t endOfChildren(std::optional<size_t> parent) const;
    std::optional<BlockMove> planMove(size_t node, size_t insertPos, int depth) const;
    void checkIndex(size_t index) const;

    CatalogueTree m_tree;
    std::vector<CatalogueEntry> m_entries;
};

}  // namespace tavlo
