/*
 * Each command wraps one catalogue edit. apply() calls the catalogue, keeps what undo needs (an
 * index, the removed block, a BlockMove, a child permutation or the old name) and sets the entry
 * to show. revert() replays the inverse from that record. The stored values are positions, so
 * revert only holds on the state apply left. PasteSubtreeCommand is an AppendDocumentCommand
 * followed by an optional move, and it undoes the two in reverse order.
 */
#include "catalogue/catalogue_commands.h"

#include <algorithm>

namespace tavlo {

AddEntryCommand::AddEntryCommand(std::optional<size_t> selected, AddMode mode, std::string gbkName,
                                 CatalogueEntry record)
    : m_selected(selected), m_mode(mode), m_name(std::move(gbkName)), m_record(record) {}

bool AddEntryCommand::apply(Catalogue& catalogue) {
    // The returned index is where the new entry landed; revert erases exactly one entry there.
    m_index = catalogue.myaddml(m_selected, m_mode, m_name, m_record);
    m_current = m_index;
    return true;
}

void AddEntryCommand::revert(Catalogue& catalogue) {
    catalogue.eraseBlock(m_index, 1);
}

bool DeleteEntryCommand::apply(Catalogue& catalogue) {
    // An empty catalogue is refused first, so the removed block's front() below has a node to
    // read.
    if (catalogue.empty()) return false;
    m_removed = catalogue.deleteml(m_index);
    // The depth of the removed root is passed on so the catalogue can choose the entry to show in
    // its place.
    m_current = catalogue.currentAfterDelete(m_index, m_removed.nodes.front().depth);
    return true;
}

void DeleteEntryCommand::revert(Catalogue& catalogue) {
    // The block goes back in at the index it was taken from. The moved-from member is then reset
    // so a later apply starts from an empty block.
    catalogue.insertBlock(m_index, std::move(m_removed));
    m_removed = {};
}

bool MoveEntryCommand::apply(Catalogue& catalogue) {
    // A nullopt result means nothing moved. The returned BlockMove's inverse is what revert
    // replays.
    auto done = catalogue.Treemove(m_node, m_target, m_mode);
    if (!done) return false;
    m_done = *done;
    m_current = m_done.to;
    return true;
}

void MoveEntryCommand::revert(Catalogue& catalogue) {
    catalogue.moveBlock(m_done.inverse());
}

bool ToolbarMoveCommand::apply(Catalogue& catalogue) {
    auto plan = catalogue.planToolbarMove(m_selected, m_move);
    if (!plan) return false;
    auto done = catalogue.Treemove(plan->node, plan->target, plan->mode);
    if (!done) return false;
    m_done = *done;
    // "后移" moves the next sibling in front of the selected entry instead.
    m_current = m_move == ToolbarMove::Down ? m_selected + m_done.count : m_done.to;
    return true;
}

void ToolbarMoveCommand::revert(Catalogue& catalogue) {
    catalogue.moveBlock(m_done.inverse());
}

bool SortSiblingsCommand::apply(Catalogue& catalogue) {
    if (catalogue.size() < 2) return false;
    m_parent = catalogue.tree().parent(m_selected);
    const auto before = catalogue.tree().children(m_parent);
    // The selected entry's position among its siblings before sorting, looked up in the
    // permutation after it.
    const size_t selectedPos =
        static_cast<size_t>(std::find(before.begin(), before.end(), m_selected) - before.begin());
    // m_applied[new position] is the old position. For example, children [3,7,9] with 7 selected
    // (position 1) and m_applied [2,0,1] give newPos 2, so the current entry becomes after[2].
    m_applied = catalogue.sortSiblings(m_selected, m_order);
    if (m_applied.empty()) return false;
    const auto after = catalogue.tree().children(m_parent);
    const size_t newPos =
        static_cast<size_t>(std::find(m_applied.begin(), m_applied.end(), selectedPos) - m_applied.begin());
    m_current = after.at(newPos);
    return true;
}

void SortSiblingsCommand::revert(Catalogue& catalogue) {
    std::vector<size_t> inverse(m_applied.size());
    // This inverts the permutation, so inverse[old] = new. For example, [2,0,1] becomes [1,2,0],
    // which puts every child back in its old place.
    for (size_t j = 0; j < m_applied.size(); ++j) inverse[m_applied[j]] = j;
    catalogue.reorderChildren(m_parent, inverse);
}

bool RenameEntryCommand::apply(Catalogue& catalogue) {
    // The old bytes are saved before rename, and revert writes them back unchanged with setName.
    m_old = catalogue.name(m_index);
    catalogue.rename(m_index, m_name);
    m_current = m_index;
    return true;
}

void RenameEntryCommand::revert(Catalogue& catalogue) {
    catalogue.setName(m_index, m_old);
}

bool SetBookmarkCommand::apply(Catalogue& catalogue) {
    // The catalogue's result is passed through. revert sets the opposite of m_on, which assumes
    // the entry held that opposite state before apply.
    return catalogue.setBookmarked(m_index, m_on);
}

void SetBookmarkCommand::revert(Catalogue& catalogue) {
    catalogue.setBookmarked(m_index, !m_on);
}

bool AppendDocumentCommand::apply(Catalogue& catalogue) {
    // An empty tree has nothing to append, and revert would erase a zero-length block.
    if (m_tree.empty()) return false;
    m_first = catalogue.appendDocument(m_tree, m_records, m_lengths);
    m_current = m_first;
    return true;
}

void AppendDocumentCommand::revert(Catalogue& catalogue) {
    catalogue.eraseBlock(m_first, m_tree.size());
}

bool PasteSubtreeCommand::apply(Catalogue& catalogue) {
    // Appended entries start where the old list ended.
    const size_t oldSize = catalogue.size();
    if (!m_append.apply(catalogue)) return false;
    const size_t first = oldSize;
    // This is cleared so a repeated apply never reverts a move left over from an earlier one.
    m_moved.reset();
    // The move happens only when `before` names an entry that existed before the paste; otherwise
    // the pasted block stays at the end.
    if (m_before && *m_before < oldSize) m_moved = catalogue.Treemove(first, *m_before, AttachMode::Before);
    m_current = m_moved ? m_moved->to : first;
    return true;
}

void PasteSubtreeCommand::revert(Catalogue& catalogue) {
    // The move is undone first so the pasted block is back at the end, where the append's revert
    // erases it by position.
    if (m_moved) catalogue.moveBlock(m_moved->inverse());
    m_append.revert(catalogue);
}

}  // namespace tavlo
