#include "catalogue/catalogue_tree.h"

#include <algorithm>

namespace tavlo {

CatalogueTree::CatalogueTree(std::vector<CatalogueNode> nodes) : m_nodes(std::move(nodes)) {
    int previous = -1;
    for (auto& n : m_nodes) {
        n.depth = std::clamp(n.depth, 0, previous + 1);
        previous = n.depth;
    }
}

CatalogueTree CatalogueTree::fromTreeText(std::string_view text) {
    std::vector<CatalogueNode> nodes;
    size_t pos = 0;
    int previous = -1;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t tabs = 0;
        while (tabs < line.size() && line[tabs] == '\t') ++tabs;
        int depth = static_cast<int>(std::min<size_t>(tabs, static_cast<size_t>(previous + 1)));
        nodes.push_back(CatalogueNode{depth, std::string(line.substr(tabs))});
        previous = depth;
        pos = next;
    }
    CatalogueTree tree;
    tree.m_nodes = std::move(nodes);
    return tree;
}

std::string CatalogueTree::toTreeText() const {
    std::string out;
    for (const auto& n : m_nodes) {
        out.append(static_cast<size_t>(n.depth), '\t');
        out += n.name;
        out += "\r\n";
    }
    return out;
}

std::string CatalogueTree::subtreeText(size_t index) const {
    std::string out;
    const int base = depth(index);
    for (size_t i = index, end = subtreeEnd(index); i < end; ++i) {
        out.append(static_cast<size_t>(m_nodes[i].depth - base), '\t');
        out += m_nodes[i].name;
        out += "\r\n";
    }
    return out;
}

size_t CatalogueTree::subtreeEnd(size_t index) const {
    const int d = depth(index);
    size_t i = index + 1;
    while (i < m_nodes.size() && m_nodes[i].depth > d) ++i;
    return i;
}

std::optional<size_t> CatalogueTree::parent(size_t index) const {
    const int d = depth(index);
    if (d == 0) return std::nullopt;
    for (size_t i = index; i-- > 0;)
        if (m_nodes[i].depth < d) return i;
    return std::nullopt;
}

std::vector<size_t> CatalogueTree::children(std::optional<size_t> parentIndex) const {
    std::vector<size_t> result;
    size_t i = parentIndex ? *parentIndex + 1 : 0;
    size_t end = parentIndex ? subtreeEnd(*parentIndex) : m_nodes.size();
    while (i < end) {
        result.push_back(i);
        i = subtreeEnd(i);
    }
    return result;
}

bool CatalogueTree::hasChildren(size_t index) const {
    return index + 1 < m_nodes.size() && m_nodes[index + 1].depth > m_nodes[index].depth;
}

}  // namespace tavlo
