/*
 * Keeps two stacks of finished edits and replays them on a Target. Undo pops the newest edit,
 * reverts its steps from last to first and moves the edit to the redo stack; redo applies the
 * steps from first to last and moves the edit back. Each Step is a variant that revert and apply
 * dispatch through std::visit to the matching Catalogue primitive or to the notes string. Pushing
 * a new edit empties the redo stack, and the undo stack keeps at most kDepth edits.
 */
#include "controller/edit_history.h"

namespace tavlo {

namespace {
// A shared empty label, so undoLabel and redoLabel can return a reference even when their stack is
// empty.
const std::string kNone;

// Gathers the lambdas into one overload set, so std::visit calls the lambda that matches the
// step's alternative.
template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;
}  // namespace

// Position k of the result holds where child k was moved to; e.g. order {2,0,1} gives {1,2,0}. The
// order must hold each of 0 to n-1 exactly once.
std::vector<size_t> inverseOrder(const std::vector<size_t>& order) {
    std::vector<size_t> inverse(order.size());
    for (size_t k = 0; k < order.size(); ++k) inverse[order[k]] = k;
    return inverse;
}

void EditHistory::push(Edit edit) {
    if (edit.steps.empty()) return;
    // A new edit starts a new branch, so the undone edits can no longer be replayed.
    m_redo.clear();
    m_undo.push_back(std::move(edit));
    // Past kDepth, the oldest edit is dropped from the front of the deque.
    if (m_undo.size() > kDepth) m_undo.pop_front();
}

const std::string& EditHistory::undoLabel() const {
    return m_undo.empty() ? kNone : m_undo.back().label;
}
const std::string& EditHistory::redoLabel() const {
    return m_redo.empty() ? kNone : m_redo.back().label;
}

void EditHistory::revert(const Step& step, Target target) {
    Catalogue& catalogue = target.catalogue;
    std::visit(Visitor{
                   [&](const Inserted& s) { catalogue.eraseBlock(s.pos, s.block.nodes.size()); },
                   [&](const Erased& s) { catalogue.insertBlock(s.pos, s.block); },
                   [&](const Moved& s) { catalogue.moveBlock(s.move.inverse()); },
                   [&](const Reordered& s) { catalogue.reorderChildren(s.parent, inverseOrder(s.order)); },
                   [&](const Renamed& s) { catalogue.setName(s.index, s.before); },
                   [&](const RecordChanged& s) { catalogue.setRecord(s.index, s.before); },
                   [&](const NotesChanged& s) { target.notes = s.before; },
               },
               step);
}

void EditHistory::apply(const Step& step, Target target) {
    Catalogue& catalogue = target.catalogue;
    std::visit(Visitor{
                   [&](const Inserted& s) { catalogue.insertBlock(s.pos, s.block); },
                   [&](const Erased& s) { catalogue.eraseBlock(s.pos, s.block.nodes.size()); },
                   [&](const Moved& s) { catalogue.moveBlock(s.move); },
                   [&](const Reordered& s) { catalogue.reorderChildren(s.parent, s.order); },
                   [&](const Renamed& s) { catalogue.setName(s.index, s.after); },
                   [&](const RecordChanged& s) { catalogue.setRecord(s.index, s.after); },
                   [&](const NotesChanged& s) { target.notes = s.after; },
               },
               step);
}

bool EditHistory::undo(Target target, std::optional<size_t>& current) {
    if (m_undo.empty()) return false;
    Edit edit = std::move(m_undo.back());
    m_undo.pop_back();
    // Steps are reverted from last to first, because each step's positions hold only for the
    // catalogue as the earlier steps left it.
    for (auto it = edit.steps.rbegin(); it != edit.steps.rend(); ++it) revert(*it, target);
    current = edit.currentBefore;
    m_redo.push_back(std::move(edit));
    return true;
}

bool EditHistory::redo(Target target, std::optional<size_t>& current) {
    if (m_redo.empty()) return false;
    Edit edit = std::move(m_redo.back());
    m_redo.pop_back();
    for (const Step& step : edit.steps) apply(step, target);
    current = edit.currentAfter;
    m_undo.push_back(std::move(edit));
    return true;
}

void EditHistory::clear() {
    m_undo.clear();
    m_redo.clear();
}

}  // namespace tavlo
