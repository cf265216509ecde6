/*
 * Builds and edits the pre-order list of (depth, name) nodes whose names are pointers into shared
 * byte blocks. fromTreeText keeps the whole loaded text as one block and points each node at its
 * own line. keep() copies any later name into a tail block that only this tree writes to. Insert,
 * erase, move and permute just shuffle fixed-size nodes and do not check the shape. Only the
 * vector constructor and the text reader clamp depths. Copies share the blocks but never the tail,
 * so no two trees append into one block.
 */
#include "catalogue/catalogue_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {
// Tail blocks start at 1 KiB and double up to 64 KiB. A name longer than that gets a block of its
// own size.
constexpr size_t kFirstTailBlock = 1024;
constexpr size_t kLargestTailBlock = 64 * 1024;
}  // namespace

CatalogueTree::CatalogueTree(const std::vector<CatalogueNode>& nodes) {
    insertNodes(0, nodes);
    // The clamp runs after insertNodes because insertNodes stores depths as given.
    clampDepths();
}

// The copy starts with no tail, so its first new name opens a fresh block instead of writing into
// the one the source still fills.
CatalogueTree::CatalogueTree(const CatalogueTree& other) : m_nodes(other.m_nodes), m_blocks(other.m_blocks) {}

CatalogueTree& CatalogueTree::operator=(const CatalogueTree& other) {
    if (this != &other) {
        m_nodes = other.m_nodes;
        m_blocks = other.m_blocks;
        // The other tree may still append to its tail block: write our own.
        m_tail.reset();
        m_tailUsed = m_tailSize = 0;
    }
    return *this;
}

void CatalogueTree::clampDepths() {
    // Each depth is held between 0 and one more than the previous node's, and the first node is
    // forced to 0. For example, depths 0,3,-1 become 0,1,0.
    int previous = -1;
    for (auto& n : m_nodes) {
        n.depth = std::clamp(n.depth, 0, previous + 1);
        previous = n.depth;
    }
}

const char* CatalogueTree::keep(std::string_view bytes) {
    // An empty name needs no storage, so it points at a literal.
    if (bytes.empty()) return "";
    // A new block is opened when there is no tail or too little room left. The old tail's unused
    // bytes are abandoned, and its names stay alive through m_blocks. For example, 1000 of 1024
    // used plus a 30-byte name opens a 2048-byte block.
    if (!m_tail || m_tailSize - m_tailUsed < bytes.size()) {
        const size_t grown = m_tailSize == 0 ? kFirstTailBlock : std::min(m_tailSize * 2, kLargestTailBlock);
        m_tailSize = std::max(grown, bytes.size());
        m_tail = std::shared_ptr<char[]>(new char[m_tailSize]);
        m_tailUsed = 0;
        m_blocks.push_back(m_tail);
    }
    char* at = m_tail.get() + m_tailUsed;
    std::memcpy(at, bytes.data(), bytes.size());
    m_tailUsed += bytes.size();
    return at;
}

CatalogueTree CatalogueTree::fromTreeText(std::string_view text) {
    // The text is copied into owned bytes so the names can point into it.
    return fromTreeText(Bytes(text.begin(), text.end()));
}

namespace {

// Lines are found 64 bytes at a time: one mask of the '\n' bytes per block is
// walked bit by bit, so the branches follow blocks rather than bytes or lines
// (catalogue lines are short and of every length).
[[gnu::always_inline]] inline uint64_t newlineMask(const char* p) {
#if defined(__SSE2__)
    // Each 16-byte compare gives 16 bits through movemask, and the four are joined so bit i is set
    // when p[i] is '\n'. All 64 bytes at p must be readable.
    const __m128i newline = _mm_set1_epi8('\n');
    auto bits = [&](int i) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        return static_cast<uint64_t>(
            static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline))));
    };
    return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
#else
    uint64_t mask = 0;
    // A portable path that builds the same 64-bit mask byte by byte.
    for (int i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(p[i] == '\n') << i;
    return mask;
#endif
}

// The number of '\t' bytes at p (stopping at end).
[[gnu::always_inline]] inline size_t leadingTabs(const char* p, const char* end) {
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    // The 16-byte steps run only while a whole chunk remains before end.
    while (end - p - static_cast<ptrdiff_t>(n) >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
        // Inverting sets a bit for each non-tab byte, and the mask to 16 bits drops the high bits
        // the inversion also set. The lowest set bit is the first non-tab byte.
        const auto others = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab))) & 0xFFFFu;
        if (others != 0) return n + static_cast<size_t>(__builtin_ctz(others));
        n += 16;
    }
#endif
    while (p + n < end && p[n] == '\t') ++n;
    return n;
}

}  // namespace

// Builds the nodes of one tree text, line by line, leaving each name where it lies.
class CatalogueTree::TextReader {
public:
    // m_line is the start of the line not yet read.
    TextReader(const char* text, size_t size, std::vector<Node>& nodes)
        : m_line(text), m_end(text + size), m_nodes(nodes) {}

    // The line from the end of the previous one up to lineEnd (its '\n', or
    // the end of the text).
    [[gnu::always_inline]] void addLine(const char* lineEnd) {
        const char* const next = lineEnd + 1;
        // The '\n' ends a run of tabs as well as the text's end does.
        const size_t tabs = leadingTabs(m_line, m_end);
        const char* const name = m_line + tabs;
        // A CR is stripped only when the line has a name byte to strip (lineEnd > name). Without
        // that check, an empty line would look at the byte before it.
        if (lineEnd > name && lineEnd[-1] == '\r') --lineEnd;
        // Tabs deeper than one level below the previous node are clamped. For example, previous
        // depth 0 with 3 tabs gives depth 1.
        const int depth = static_cast<int>(std::min<size_t>(tabs, static_cast<size_t>(m_previous + 1)));
        m_nodes.push_back(Node{depth, static_cast<uint32_t>(lineEnd - name), name});
        m_previous = depth;
        m_line = next;
    }
    // A last line without its end.
    void finish() {
        // Text ending in '\n' adds no empty last node, and empty text gives no nodes.
        if (m_line < m_end) addLine(m_end);
    }

private:
    const char* m_line;
    const char* const m_end;
    std::vector<Node>& m_nodes;
    int m_previous = -1;
};

// One pass over the text: each line's name is left where it lies.
CatalogueTree CatalogueTree::fromTreeText(Bytes&& bytes, size_t expectedLines) {
    // The text is held by a shared pointer so it outlives the reader and travels with copies of
    // the tree, which point into it.
    auto text = std::make_shared<const Bytes>(std::move(bytes));
    const char* const begin = reinterpret_cast<const char*>(text->data());
    const size_t size = text->size();
    std::vector<Node> nodes;
    // The hint is capped at one more than the byte count, a bound the text's line count cannot
    // exceed.
    nodes.reserve(std::min(expectedLines, size + 1));
    TextReader reader(begin, size, nodes);
    size_t at = 0;
    // Whole 64-byte blocks only, because newlineMask reads 64 bytes. `mask &= mask - 1` clears the
    // lowest bit, so the newlines are visited in order.
    for (; size - at >= 64; at += 64) {
        for (uint64_t mask = newlineMask(begin + at); mask != 0; mask &= mask - 1)
            reader.addLine(begin + at + __builtin_ctzll(mask));
    }
    // The last bytes, fewer than 64, are scanned one at a time.
    for (; at < size; ++at)
        if (begin[at] == '\n') reader.addLine(begin + at);
    reader.finish();
    CatalogueTree tree;
    tree.m_nodes = std::move(nodes);
    // With empty text no name points into the buffer, so it is not kept.
    if (size != 0) tree.m_blocks.push_back(std::move(text));
    return tree;
}

std::string CatalogueTree::toTreeText() const {
    std::string out;
    for (size_t i = 0; i < size(); ++i) {
        // Output always ends lines with CR LF and writes the depth as tabs, whatever line ends
        // were read.
        out.append(static_cast<size_t>(m_nodes[i].depth), '\t');
        out += name(i);
        out += "\r\n";
    }
    return out;
}

std::string CatalogueTree::subtreeText(size_t index) const {
    std::string out;
    // Depths are written relative to the root. For example, a root at depth 2 and its child at
    // depth 3 give zero tabs and one tab.
    const int base = depth(index);
    for (size_t i = index, end = subtreeEnd(index); i < end; ++i) {
        out.append(static_cast<size_t>(m_nodes[i].depth - base), '\t');
        out += name(i);
        out += "\r\n";
    }
    return out;
}

void CatalogueTree::setName(size_t index, std::string_view gbkName) {
    Node& n = m_nodes.at(index);
    if (gbkName.size() > UINT32_MAX) throw std::length_error("entry name too long");
    // The new bytes go to the tail, and the old name's bytes stay where they lie.
    n.name = keep(gbkName);
    n.length = static_cast<uint32_t>(gbkName.size());
}

std::vector<CatalogueNode> CatalogueTree::nodes(size_t pos, size_t count) const {
    // The check is written as `count > size() - pos` so that pos + count cannot overflow.
    if (pos > size() || count > size() - pos) throw std::out_of_range("catalogue nodes out of range");
    std::vector<CatalogueNode> out;
    out.reserve(count);
    for (size_t i = pos; i < pos + count; ++i) out.push_back(CatalogueNode{m_nodes[i].depth, std::string(name(i))});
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
    // This walks back to the nearest earlier node with a smaller depth. The `i-- > 0` form stops
    // cleanly at index 0.
    for (size_t i = index; i-- > 0;)
        if (m_nodes[i].depth < d) return i;
    return std::nullopt;
}

std::vector<size_t> CatalogueTree::children(std::optional<size_t> parentIndex) const {
    std::vector<size_t> result;
    // Children are found by hopping from the first child over each child's sub-tree. For example,
    // depths 0,1,2,1 under parent 0 give [1,3].
    size_t i = parentIndex ? *parentIndex + 1 : 0;
    size_t end = parentIndex ? subtreeEnd(*parentIndex) : m_nodes.size();
    while (i < end) {
        result.push_back(i);
        i = subtreeEnd(i);
    }
    return result;
}

bool CatalogueTree::hasChildren(size_t index) const {
    // A node has children exactly when the next node is deeper.
    return index + 1 < m_nodes.size() && m_nodes[index + 1].depth > m_nodes[index].depth;
}

void CatalogueTree::insertNodes(size_t pos, const std::vector<CatalogueNode>& nodes) {
    if (pos > size()) throw std::out_of_range("catalogue insert position out of range");
    std::vector<Node> made;
    made.reserve(nodes.size());
    // Every name is copied and checked before anything is inserted, so a length_error leaves
    // m_nodes unchanged.
    for (const auto& n : nodes) {
        if (n.name.size() > UINT32_MAX) throw std::length_error("entry name too long");
        made.push_back(Node{n.depth, static_cast<uint32_t>(n.name.size()), keep(n.name)});
    }
    m_nodes.insert(m_nodes.begin() + static_cast<ptrdiff_t>(pos), made.begin(), made.end());
}

void CatalogueTree::eraseNodes(size_t pos, size_t count) {
    if (pos > size() || count > size() - pos) throw std::out_of_range("catalogue nodes out of range");
    const auto b = m_nodes.begin() + static_cast<ptrdiff_t>(pos);
    m_nodes.erase(b, b + static_cast<ptrdiff_t>(count));
}

void CatalogueTree::moveNodes(size_t from, size_t count, size_t to, int depthDelta) {
    // `to` counts positions in the list without the block, so it can be at most size() - count.
    if (from > size() || count > size() - from || to > size() - count)
        throw std::out_of_range("catalogue block move out of range");
    auto at = [&](size_t i) { return m_nodes.begin() + static_cast<ptrdiff_t>(i); };
    // One rotate over the span between the two places moves the block. For example, in 6 nodes,
    // from=1 count=2 to=3 rotates [1,5) around 3, so nodes 3 and 4 shift down to 1 and 2 and the
    // block lands at 3 and 4.
    if (to < from)
        std::rotate(at(to), at(from), at(from + count));
    else if (to > from)
        std::rotate(at(from), at(from + count), at(to + count));
    if (depthDelta != 0)
        for (size_t i = to; i < to + count; ++i) m_nodes[i].depth += depthDelta;
}

void CatalogueTree::permute(size_t begin, const std::vector<size_t>& source) {
    if (begin > size() || source.size() > size() - begin) throw std::out_of_range("catalogue permutation out of range");
    // Sources are gathered first because writing in place could overwrite a node that a later
    // source index still needs. Source indices are absolute positions.
    std::vector<Node> picked;
    picked.reserve(source.size());
    for (size_t s : source) picked.push_back(m_nodes.at(s));
    std::copy(picked.begin(), picked.end(), m_nodes.begin() + static_cast<ptrdiff_t>(begin));
}

// Equality is by depth and name bytes, not by where the names lie.
bool CatalogueTree::operator==(const CatalogueTree& other) const {
    if (size() != other.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (m_nodes[i].depth != other.m_nodes[i].depth || name(i) != other.name(i)) return false;
    return true;
}

}  // namespace tavlo
