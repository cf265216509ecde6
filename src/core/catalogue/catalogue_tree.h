#pragma once
// The catalogue: entry names and the tree shape, held as the pre-order list of
// (depth, name). Index i in this list is the entry index i of the entry table,
// so a sub-tree is always the contiguous range [i, subtreeEnd(i)).
//
// Names lie in shared blocks of bytes rather than one string each: a loaded
// catalogue keeps its names where the catalogue text was read (no copy, no
// allocation per entry), and moving, inserting or reordering entries moves
// small fixed-size nodes. Name bytes are never changed or moved once written,
// so a name's view stays valid as long as the tree (or a copy of it) lives,
// whatever is renamed, inserted or removed meanwhile. A removed or renamed
// name's bytes stay until the tree goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace tavlo {

// A node as a value: what is inserted, removed and compared.
struct CatalogueNode {
    int depth = 0;
    std::string name;  // GBK bytes

    bool operator==(const CatalogueNode&) const = default;
};

class CatalogueTree {
public:
    CatalogueTree() = default;
    // Depths are clamped so the list is a well-formed pre-order tree.
    explicit CatalogueTree(const std::vector<CatalogueNode>& nodes);
    CatalogueTree(const CatalogueTree& other);
    CatalogueTree& operator=(const CatalogueTree& other);
    CatalogueTree(CatalogueTree&&) noexcept = default;
    CatalogueTree& operator=(CatalogueTree&&) noexcept = default;

    // Tree text: one line per node in pre-order, one tab per depth level before
    // the name, lines ended by CR LF (a bare LF is accepted). A depth that jumps
    // more than one level below the previous node is clamped, so any input
    // gives a well-formed tree; every line is one node.
    static CatalogueTree fromTreeText(std::string_view gbkText);
    // The same, keeping the names inside `text` itself; `expectedLines` sizes
    // the node list once (a hint: the text decides).
    static CatalogueTree fromTreeText(Bytes&& text, size_t expectedLines = 0);
    std::string toTreeText() const;
    // Tree text of the sub-tree at index, its root written at depth 0.
    std::string subtreeText(size_t index) const;

    size_t size() const { return m_nodes.size(); }
    bool empty() const { return m_nodes.empty(); }
    int depth(size_t index) const { return m_nodes.at(index).depth; }
    // GBK bytes; valid while this tree or a copy of it lives.
    std::string_view name(size_t index) const {
        const Node& n = m_nodes.at(index);
        return {n.name, n.length};
    }
    void setName(size_t index, std::string_view gbkName);
    CatalogueNode node(size_t index) const { return {depth(index), std::string(name(index))}; }
    // Every node as a value, in order.
    std::vector<CatalogueNode> nodes() const { return nodes(0, size()); }
    std::vector<CatalogueNode> nodes(size_t pos, size_t count) const;

    // One past the last descendant of index.
    size_t subtreeEnd(size_t index) const;
    size_t descendantCount(size_t index) const { return subtreeEnd(index) - index - 1; }
    std::optional<size_t> parent(size_t index) const;
    std::vector<size_t> children(std::optional<size_t> parent) const;  // nullopt = top level
    bool hasChildren(size_t index) const;

    // Shape changes, unchecked: the catalogue checks that the result is a
    // well-formed tree before it asks for one.
    void insertNodes(size_t pos, const std::vector<CatalogueNode>& nodes);
    void eraseNodes(size_t pos, size_t count);
    // Takes [from, from + count) out and puts it back at `to` (an index in the
    // list without the block), adding depthDelta to each of its depths.
    void moveNodes(size_t from, size_t count, size_t to, int depthDelta);
    // Node begin + k becomes the node that was at source[k].
    void permute(size_t begin, const std::vector<size_t>& source);

    bool operator==(const CatalogueTree& other) const;

private:
    struct Node {
        int32_t depth = 0;
        uint32_t length = 0;
        const char* name = nullptr;
    };

    class TextReader;

    const char* keep(std::string_view bytes);
    void clampDepths();

    std::vector<Node> m_nodes;
    // The blocks the names lie in (a loaded catalogue text, blocks of names
    // written later); shared with copies, never changed where a name lies.
    std::vector<std::shared_ptr<const void>> m_blocks;
    // The block this tree (not a copy) appends new names to.
    std::shared_ptr<char[]> m_tail;
    size_t m_tailUsed = 0;
    size_t m_tailSize = 0;
};

}  // namespace tavlo
