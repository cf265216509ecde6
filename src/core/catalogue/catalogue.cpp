/*
 * Keeps a catalogue tree, held as a pre-order list of named nodes with depths, together with a
 * parallel vector of entry records. The user operations (add, delete, move, toolbar moves,
 * sorting, merge) work out positions from depths and sub-tree ends. They then call a few
 * primitives: insertBlock, eraseBlock, moveBlock, reorderChildren, setName and setRecord. Each
 * primitive makes its checks before touching m_tree or m_entries, applies the same change to both,
 * and only then notifies the listener, so a listener always sees the finished state.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "catalogue/entry_naming.h"
#include "common/gbk.h"

namespace tavlo {

AddMode importAddMode(ImportPosition position, size_t fileIndex) {
    switch (position) {
        case ImportPosition::Child:
            // Example: three files imported with Child give Child for file 0 and Sibling for files
            // 1 and 2.
            return fileIndex == 0 ? AddMode::Child : AddMode::Sibling;
        case ImportPosition::Before:
            return AddMode::Before;
        case ImportPosition::Sibling:
            break;
    }
    // Sibling falls through to here, as does any value outside the enum.
    return AddMode::Sibling;
}

CatalogueEntry newEntryRecord(const NewEntryOptions& options) {
    CatalogueEntry e;
    e.storage = 1;
    // The icon is clamped, so iconIndex ends in 2..12: 15 gives 12, -3 gives 2. With the default
    // icon 0 the value is 2, which treeinitb1 does not treat as a chosen icon.
    e.iconIndex = static_cast<uint8_t>(std::clamp(options.defaultIcon, 0, 10) + 2);
    e.displayFlags = options.wordWrapOff ? 10 : 0;
    e.pageKind = static_cast<uint8_t>(options.webSurface ? PageKind::WebWithFolder : PageKind::RichText);
    return e;
}

CatalogueEntry rebaseMergedEntry(const CatalogueEntry& entry, const ScratchLengths& lengths) {
    // 0 means "no data" and -1 "plain text" / "picture window": neither is a position.
    auto shift = [](int32_t offset, int64_t by) -> int32_t {
        // The check is on the offset first, so 0 and -1 markers are returned unchanged even when
        // `by` is negative or huge.
        if (offset <= 0) return offset;
        const int64_t moved = static_cast<int64_t>(offset) + by;
        // Example: pageOffset 100 with a page length of 5000 becomes 5100. A move that would pass
        // INT32_MAX throws instead of wrapping.
        if (by < 0 || moved > std::numeric_limits<int32_t>::max())
            throw FormatError("merged data does not fit the 32-bit offsets");
        return static_cast<int32_t>(moved);
    };
    CatalogueEntry e = entry;
    e.pageOffset = shift(entry.pageOffset, lengths.page);
    e.linkOffset = shift(entry.linkOffset, lengths.link);
    e.musicOffset = shift(entry.musicOffset, lengths.music);
    e.source = 1;
    // The music now lies in the music scratch file, which the units digit says.
    e.displayFlags = static_cast<uint8_t>((entry.displayFlags >= 10 ? 10 : 0) + (e.musicOffset > 0 ? 1 : 0));
    return e;
}

Catalogue::Catalogue(CatalogueTree tree, std::vector<CatalogueEntry> records)
    : m_tree(std::move(tree)), m_entries(std::move(records)) {
    // The check runs before the resize, so resize only ever drops trailing records.
    if (m_entries.size() < m_tree.size())
        throw FormatError("the entry table has fewer records than the catalogue has entries");
    m_entries.resize(m_tree.size());
}

void Catalogue::checkIndex(size_t index) const {
    if (index >= size()) throw std::out_of_range("catalogue index out of range");
}

std::optional<size_t> Catalogue::previousSibling(size_t index) const {
    checkIndex(index);
    const int d = m_tree.depth(index);
    // `i-- > 0` stops after i = 0 without wrapping. Example: with depths [0,1,2,1], index 3 skips
    // index 2 (deeper) and returns 1. A shallower node is the parent, so there is no earlier
    // sibling.
    for (size_t i = index; i-- > 0;) {
        const int di = m_tree.depth(i);
        if (di == d) return i;
        if (di < d) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<size_t> Catalogue::nextSibling(size_t index) const {
    checkIndex(index);
    const size_t e = m_tree.subtreeEnd(index);
    // The first node after the sub-tree is the next sibling only if it has the same depth. A
    // shallower node means the parent's child list has ended.
    if (e < size() && m_tree.depth(e) == m_tree.depth(index)) return e;
    return std::nullopt;
}

namespace {

int pageKindImage(uint8_t kind) {
    switch (static_cast<PageKind>(kind)) {
        case PageKind::Word:
            return 14;
        case PageKind::Excel:
            return 13;
        case PageKind::Pdf:
            return 16;
        case PageKind::Chm:
            return 17;
        case PageKind::Program:
            return 18;
        case PageKind::PowerPoint:
            return 15;
        case PageKind::Jpeg:
            return 19;
        case PageKind::Gif:
            return 20;
        case PageKind::Bitmap:
            return 21;
        default:
            // Page kinds not listed, RichText included, give image 2.
            return 2;
    }
}

}  // namespace

int Catalogue::treeinitb1(size_t index) const {
    checkIndex(index);
    const CatalogueEntry& e = m_entries[index];
    // A chosen icon wins over the folder image. Values outside 3..12, such as 2 for a new entry,
    // fall through to the folder and page-kind rules.
    if (e.iconIndex >= 3 && e.iconIndex <= 12) return e.iconIndex;
    if (m_tree.hasChildren(index)) return 1;
    return pageKindImage(e.pageKind);
}

std::vector<size_t> Catalogue::bookmarkedIndices() const {
    std::vector<size_t> result;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].bookmarked) result.push_back(i);
    return result;
}

size_t Catalogue::endOfChildren(std::optional<size_t> parent) const {
    // The top level ends with the whole list.
    return parent ? m_tree.subtreeEnd(*parent) : size();
}

size_t Catalogue::myaddml(std::optional<size_t> selected, AddMode mode, std::string gbkName,
                          const CatalogueEntry& record) {
    // Checked before anything changes, so a full catalogue can hold exactly kMaxEntries entries.
    if (size() >= kMaxEntries)
        throw CatalogueLimitError("已达到最大目录数，" + std::to_string(kMaxEntries) + "\n另新建一文件吧!");
    // With no selection or an empty tree, the entry is appended as the last top-level node at
    // depth 0.
    size_t pos = size();
    int depth = 0;
    if (!empty() && selected) {
        const size_t s = *selected;
        checkIndex(s);
        depth = m_tree.depth(s);
        switch (mode) {
            case AddMode::Sibling:
                // Example: with depths [0,1,1,0] and selection 1, the parent is 0 and its sub-tree
                // ends at 3, so the new node goes to index 3 at depth 1.
                pos = endOfChildren(m_tree.parent(s));
                break;
            case AddMode::Child:
                pos = m_tree.subtreeEnd(s);
                ++depth;
                break;
            case AddMode::Before:
                pos = s;
                break;
        }
    }
    // insertBlock checks that the node fits at pos and keeps the record beside it.
    insertBlock(pos, {{{depth, normaliseEntryName(gbkName)}}, {record}});
    return pos;
}

CatalogueBlock Catalogue::deleteml(size_t index) {
    checkIndex(index);
    // The count covers the node and all of its descendants.
    return eraseBlock(index, m_tree.subtreeEnd(index) - index);
}

std::optional<size_t> Catalogue::currentAfterDelete(size_t deletedIndex, int deletedDepth) const {
    if (empty()) return std::nullopt;
    // Example: with depths [0,1,1,0], deleting index 1 leaves [0,1,0]. Index 1 still has depth 1,
    // so the former next sibling is chosen. Deleting index 3 leaves three nodes and gives min(3,
    // 3) - 1 = 2.
    if (deletedIndex < size() && m_tree.depth(deletedIndex) == deletedDepth) return deletedIndex;
    return std::min(deletedIndex, size()) - 1;
}

std::optional<BlockMove> Catalogue::planMove(size_t node, size_t insertPos, int depth) const {
    const size_t end = m_tree.subtreeEnd(node);
    const size_t count = end - node;
    // A position inside the node's own sub-tree cannot hold it.
    if (insertPos > node && insertPos < end) return std::nullopt;
    // insertPos counts positions in the current list, but `to` counts them in the result. Example:
    // node 1 with a sub-tree ending at 3 (count 2) and insertPos 5 gives to = 3. insertPos equal
    // to node or end gives to = node, which moves the block only in depth.
    const size_t to = insertPos >= end ? insertPos - count : insertPos;
    return BlockMove{node, count, to, m_tree.depth(node), depth};
}

std::optional<BlockMove> Catalogue::Treemove(size_t node, std::optional<size_t> target, AttachMode mode) {
    if (empty()) return std::nullopt;
    checkIndex(node);
    if (!target) {
        // A missing target becomes the last node in LastSibling mode, so the node lands at the end
        // of that node's parent's child list.
        target = size() - 1;
        mode = AttachMode::LastSibling;
    }
    const size_t t = *target;
    checkIndex(t);
    // This check runs before any position is computed, so a move onto itself changes nothing.
    if (t >= node && t < m_tree.subtreeEnd(node)) return std::nullopt;  // itself or inside itself

    size_t pos = 0;
    int depth = m_tree.depth(t);
    switch (mode) {
        case AttachMode::LastSibling:
            pos = endOfChildren(m_tree.parent(t));
            break;
        case AttachMode::LastChild:
            pos = m_tree.subtreeEnd(t);
            ++depth;
            break;
        case AttachMode::Before:
            pos = t;
            break;
    }
    auto move = planMove(node, pos, depth);
    // Only a valid plan is applied; the same plan is returned so it can be undone with inverse().
    if (move) moveBlock(*move);
    return move;
}

std::optional<Catalogue::MovePlan> Catalogue::planToolbarMove(size_t selected, ToolbarMove move) const {
    if (empty()) return std::nullopt;
    checkIndex(selected);
    switch (move) {
        case ToolbarMove::Up:
            // Up places the node before its previous sibling.
            if (auto prev = previousSibling(selected)) return MovePlan{selected, *prev, AttachMode::Before};
            return std::nullopt;
        case ToolbarMove::Down:
            // The next sibling goes before the selected node, so the selected
            // node's own record stays where the reader expects it.
            if (auto next = nextSibling(selected)) return MovePlan{*next, selected, AttachMode::Before};
            return std::nullopt;
        case ToolbarMove::Left: {
            auto p = m_tree.parent(selected);
            if (!p) return std::nullopt;
            // Left makes the node the sibling that follows its parent: before the parent's next
            // sibling if there is one, otherwise as the grandparent's last child, which is the
            // same place.
            if (auto pNext = nextSibling(*p)) return MovePlan{selected, *pNext, AttachMode::Before};
            if (auto g = m_tree.parent(*p)) return MovePlan{selected, *g, AttachMode::LastChild};
            // With a top-level parent that has no next sibling, LastSibling puts the node at the
            // end of the list, at depth 0.
            return MovePlan{selected, *p, AttachMode::LastSibling};
        }
        case ToolbarMove::Right:
            // Right makes the node the last child of its previous sibling; a first child cannot
            // move right.
            if (auto prev = previousSibling(selected))
                return MovePlan{selected, *prev, AttachMode::LastChild};
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

bool comesFirst(SortOrder order, std::string_view a, std::string_view b) {
    // Bytes compare as unsigned char: ordinal GBK order.
    return order == SortOrder::Ascending ? a < b : a > b;
}

}  // namespace

size_t Catalogue::mlps(SortOrder order, size_t first) {
    checkIndex(first);
    size_t candidate = first;
    for (auto m = nextSibling(first); m; m = nextSibling(*m))
        if (comesFirst(order, m_tree.name(*m), m_tree.name(candidate))) candidate = *m;
    // The candidate lies after first, so moving it before first puts it at index first.
    if (candidate != first) Treemove(candidate, first, AttachMode::Before);
    return first;
}

std::vector<size_t> Catalogue::sortSiblings(size_t selected, SortOrder order) {
    checkIndex(selected);
    // A single-node tree has nothing to sort.
    if (size() < 2) return {};
    const auto parent = m_tree.parent(selected);
    const auto children = m_tree.children(parent);
    std::vector<size_t> perm(children.size());
    std::iota(perm.begin(), perm.end(), size_t{0});
    // perm holds positions among the children. Example: names C, A, B in ascending order give perm
    // [1, 2, 0].
    std::stable_sort(perm.begin(), perm.end(), [&](size_t a, size_t b) {
        return comesFirst(order, m_tree.name(children[a]), m_tree.name(children[b]));
    });
    // Only the identity permutation is sorted, so this means the order is already right.
    if (std::is_sorted(perm.begin(), perm.end())) return {};
    reorderChildren(parent, perm);
    return perm;
}

std::string Catalogue::setName(size_t index, std::string gbkName) {
    checkIndex(index);
    std::string old(m_tree.name(index));
    // The name is stored as given, without normalising (rename normalises). An unchanged name does
    // not notify the listener.
    if (old == gbkName) return old;
    m_tree.setName(index, gbkName);
    if (m_listener) m_listener->renamed(index, old);
    return old;
}

void Catalogue::setRecord(size_t index, const CatalogueEntry& record) {
    checkIndex(index);
    if (m_entries[index] == record) return;
    // The old record is copied before it is overwritten, so the listener gets the previous value.
    const CatalogueEntry old = m_entries[index];
    m_entries[index] = record;
    if (m_listener) m_listener->recordChanged(index, old);
}

void Catalogue::rename(size_t index, std::string gbkName) {
    setName(index, normaliseEntryName(gbkName));
}

bool Catalogue::setBookmarked(size_t index, bool on) {
    checkIndex(index);
    const uint8_t value = on ? 1 : 0;
    if (m_entries[index].bookmarked == value) return false;
    CatalogueEntry record = m_entries[index];
    record.bookmarked = value;
    // The change goes through setRecord so the listener can record it for undo.
    setRecord(index, record);
    return true;
}

SubtreeCopy Catalogue::copySubtree(size_t index) const {
    checkIndex(index);
    const size_t end = m_tree.subtreeEnd(index);
    // The records are taken in the same pre-order as the nodes in the sub-tree text.
    return {index, m_tree.subtreeText(index),
            std::vector<CatalogueEntry>(m_entries.begin() + static_cast<ptrdiff_t>(index),
                                        m_entries.begin() + static_cast<ptrdiff_t>(end))};
}

void Catalogue::checkMergeLimit(size_t addedCount) const {
    // The sum must stay below the maximum: 10000 existing entries plus 2 are refused, plus 1 is
    // accepted.
    if (size() + addedCount >= kMaxEntries)
        throw CatalogueLimitError("目录数相加超过最大目录数" + std::to_string(kMaxEntries) + ",添加失败！");
}

size_t Catalogue::appendDocument(const CatalogueTree& other, const std::vector<CatalogueEntry>& records,
                                 const ScratchLengths& lengths) {
    if (other.size() != records.size())
        throw FormatError("the merged catalogue and its entry table differ in length");
    // Both checks come before any change.
    checkMergeLimit(other.size());
    const size_t first = size();
    if (other.empty()) return first;
    CatalogueBlock block;
    block.nodes = other.nodes();
    block.records.reserve(records.size());
    // Rebasing can throw in this loop, before insertBlock, which leaves the catalogue untouched.
    for (const auto& r : records) block.records.push_back(rebaseMergedEntry(r, lengths));
    // The other tree's top-level nodes have depth 0, which fits after any node at the end of the
    // list.
    insertBlock(first, std::move(block));
    return first;
}

// --- primitives ---
// Each checks that the result is still a well-formed pre-order list and that
// no node changes parent other than the ones moved.

namespace {

// [pos, pos + count) must be whole sub-trees hanging from one parent.
void checkForest(const CatalogueTree& tree, size_t pos, size_t count) {
    // The range is tested as count > size - pos so that pos + count cannot overflow; an empty
    // block is refused.
    if (count == 0 || pos > tree.size() || count > tree.size() - pos)
        throw std::out_of_range("catalogue block out of range");
    // Later nodes may share the root's depth, so several sibling sub-trees pass. Example: with
    // depths [0,1,1,0], block (1, 1) passes, but block (0, 1) cuts node 1 off from its parent.
    const int root = tree.depth(pos);
    for (size_t i = pos + 1; i < pos + count; ++i)
        if (tree.depth(i) < root) throw std::invalid_argument("catalogue block is not a set of sub-trees");
    if (pos + count < tree.size() && tree.depth(pos + count) > root)
        throw std::invalid_argument("catalogue block cuts a sub-tree");
}

// A block whose first node has depth root fits between depths before and after
// (-1 / none at the ends) when it hangs below before's level and after is not
// captured by it.
void checkFits(int before, std::optional<int> after, int root) {
    // The root may be at most one level below the node before it, and the node after must not be
    // deeper than the root, or it would be captured. At position 0, before is -1, so the root must
    // be at depth 0.
    if (root < 0 || root > before + 1 || (after && *after > root))
        throw std::invalid_argument("catalogue block does not fit there");
}

template <typename T>
void rotateBlock(std::vector<T>& v, size_t from, size_t count, size_t to) {
    auto b = v.begin();
    auto at = [&](size_t i) { return b + static_cast<ptrdiff_t>(i); };
    // Rotating a range that ends at the block's end brings the block to the front of the range.
    if (to < from)
        std::rotate(at(to), at(from), at(from + count));
    else if (to > from)
        std::rotate(at(from), at(from + count), at(to + count));
}

}  // namespace

void Catalogue::moveBlock(const BlockMove& move) {
    checkForest(m_tree, move.from, move.count);
    // A plan made before another change can name a depth that no longer holds; it is refused.
    if (m_tree.depth(move.from) != move.fromDepth)
        throw std::invalid_argument("catalogue block moved from a stale depth");
    const size_t rest = m_tree.size() - move.count;
    if (move.to > rest) throw std::out_of_range("catalogue block target out of range");
    // Depths around the gap at `to` in the list without the block.
    auto restDepth = [&](size_t k) { return m_tree.depth(k < move.from ? k : k + move.count); };
    checkFits(move.to == 0 ? -1 : restDepth(move.to - 1),
              move.to < rest ? std::optional<int>(restDepth(move.to)) : std::nullopt, move.toDepth);

    // Descendants keep their depth relative to the root because the whole block shifts by the same
    // difference.
    m_tree.moveNodes(move.from, move.count, move.to, move.toDepth - move.fromDepth);
    // The records get the same rotation as the nodes, so record i stays with node i.
    rotateBlock(m_entries, move.from, move.count, move.to);
    if (m_listener) m_listener->moved(move);
}

void Catalogue::insertBlock(size_t pos, CatalogueBlock block) {
    if (pos > m_tree.size()) throw std::out_of_range("catalogue insert position out of range");
    if (block.nodes.empty() || block.nodes.size() != block.records.size())
        throw std::invalid_argument("catalogue block is empty or its records do not match");
    const int root = block.nodes.front().depth;
    for (size_t i = 1; i < block.nodes.size(); ++i) {
        const int d = block.nodes[i].depth;
        // The first node must be the shallowest, and each following node may be at most one level
        // deeper. Example: [1,2,2,1] is accepted; [1,3] and [1,0] are refused.
        if (d < root || d > block.nodes[i - 1].depth + 1)
            throw std::invalid_argument("catalogue block is not a set of sub-trees");
    }
    checkFits(pos == 0 ? -1 : m_tree.depth(pos - 1),
              pos < m_tree.size() ? std::optional<int>(m_tree.depth(pos)) : std::nullopt, root);
    const auto at = static_cast<ptrdiff_t>(pos);
    m_tree.insertNodes(pos, block.nodes);
    const size_t count = block.records.size();
    m_entries.insert(m_entries.begin() + at, block.records.begin(), block.records.end());
    if (m_listener) m_listener->inserted(pos, count);
}

CatalogueBlock Catalogue::eraseBlock(size_t pos, size_t count) {
    checkForest(m_tree, pos, count);
    const auto b = static_cast<ptrdiff_t>(pos);
    const auto e = static_cast<ptrdiff_t>(pos + count);
    CatalogueBlock removed;
    // The nodes and records are copied before erasing, so insertBlock(pos, removed) can restore
    // them.
    removed.nodes = m_tree.nodes(pos, count);
    removed.records.assign(m_entries.begin() + b, m_entries.begin() + e);
    m_tree.eraseNodes(pos, count);
    m_entries.erase(m_entries.begin() + b, m_entries.begin() + e);
    if (m_listener) m_listener->erased(pos, removed);
    return removed;
}

void Catalogue::reorderChildren(std::optional<size_t> parent, const std::vector<size_t>& order) {
    if (parent) checkIndex(*parent);
    const auto children = m_tree.children(parent);
    if (order.size() != children.size()) throw std::invalid_argument("child order has the wrong length");
    std::vector<bool> seen(order.size());
    for (size_t k : order) {
        // Each value must be in range and appear once, so order is a permutation.
        if (k >= order.size() || seen[k]) throw std::invalid_argument("child order is not a permutation");
        seen[k] = true;
    }
    // An empty child list returns only after the order has been checked.
    if (children.empty()) return;
    const size_t begin = children.front();
    const size_t end = endOfChildren(parent);
    // A child's block runs up to the next child, or for the last child up to the end of the
    // parent's children.
    auto blockEnd = [&](size_t k) { return k + 1 < children.size() ? children[k + 1] : end; };

    std::vector<size_t> source;
    std::vector<CatalogueEntry> newEntries;
    source.reserve(end - begin);
    newEntries.reserve(end - begin);
    for (size_t k : order) {
        for (size_t i = children[k]; i < blockEnd(k); ++i) {
            // source gives old indices in their new order. Example: children at 1 (sub-tree 1..2)
            // and 3, ending at 4, with order [1, 0] give source [3, 1, 2].
            source.push_back(i);
            newEntries.push_back(m_entries[i]);
        }
    }
    m_tree.permute(begin, source);
    // The rearranged records go back into the same range [begin, end), since the children's blocks
    // fill it exactly.
    std::copy(newEntries.begin(), newEntries.end(), m_entries.begin() + static_cast<ptrdiff_t>(begin));
    if (m_listener) m_listener->reordered(parent, order);
}

}  // namespace tavlo
