#pragma once
// The catalogue: entry names and the tree shape, held as the pre-order list of
// (depth, name). Index i in this list is the entry index i of the entry table,
// so a sub-tree is always the contiguous range [i, subtreeEnd(i)).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

struct CatalogueNode {
    int depth = 0;
    std::string name;  // GBK bytes

    bool operator==(const CatalogueNode&) const = default;
};

class CatalogueTree {
public:
    CatalogueTree() = default;
    explicit CatalogueTree(std::vector<CatalogueNode> nodes);

    // Tree text: one line per node in pre-order, one tab per depth level before
    // the name, lines ended by CR LF (a bare LF is accepted). A depth that jumps
    // more than one level below the previous node is clamped, so any input
    // gives a well-formed tree; every line is one node.
    static CatalogueTree fromTreeText(std::string_view gbkText);
    std::string toTreeText() const;
    // Tree text of the sub-tree at index, its root written at depth 0.
    std::string subtreeText(size_t index) const;

    size_t size() const { return m_nodes.size(); }
    bool empty() const { return m_nodes.empty(); }
    const CatalogueNode& node(size_t index) const { return m_nodes.at(index); }
    const std::vector<CatalogueNode>& nodes() const { return m_nodes; }
    std::vector<CatalogueNode>& nodes() { return m_nodes; }
    int depth(size_t index) const { return m_nodes.at(index).depth; }
    const std::string& name(size_t index) const { return m_nodes.at(index).name; }
    void setName(size_t index, std::string gbkName) { m_nodes.at(index).name = std::move(gbkName); }

    // One past the last descendant of index.
    size_t subtreeEnd(size_t index) const;
    size_t descendantCount(size_t index) const { return subtreeEnd(index) - index - 1; }
    std::optional<size_t> parent(size_t index) const;
    std::vector<size_t> children(std::optional<size_t> parent) const;  // nullopt = top level
    bool hasChildren(size_t index) const;

    bool operator==(const CatalogueTree&) const = default;

private:
    std::vector<CatalogueNode> m_nodes;
};

}  // namespace tavlo
