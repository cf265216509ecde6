/*
 * Sits between the views and the open DocumentSession, turning each request into checked, recorded
 * and announced changes. Every edit first passes refusal(), then runs inside record(), which
 * becomes the catalogue's listener target and turns each primitive (insert, erase, move, reorder,
 * rename, record change) into a history step. During an edit, follow() carries the current entry
 * and the watched entries to their new positions. Undo and redo replay steps through the same
 * listener callbacks, but outside a recording. Saves and exclusive writers set m_saving, which
 * blocks every edit until the matching finish or end call.
 */
#include "controller/document_controller.h"

#include <algorithm>

#include "catalogue/entry_naming.h"

namespace tavlo {

namespace {

// Each EditRefusal gets its own message; a value outside the enum falls through to an empty text.
const char* refusalText(EditRefusal reason) {
    switch (reason) {
        case EditRefusal::NoDocument:
            return "no document is open";
        case EditRefusal::ReadOnly:
            return "the document is read-only";
        case EditRefusal::Saving:
            return "the document is being saved";
        case EditRefusal::PageNotStored:
            return "the edited page could not be stored";
    }
    return "";
}

// Where a position goes when a primitive runs.
struct InsertMap {
    // Positions at or after pos shift up by count; earlier ones stay. With pos 3 and count 2,
    // position 5 becomes 7 and position 2 stays 2.
    size_t pos, count;
    std::optional<size_t> operator()(size_t p) const { return p >= pos ? p + count : p; }
};
struct EraseMap {
    // With pos 3 and count 2, positions 3 and 4 vanish (nullopt), 2 stays and 6 becomes 4.
    size_t pos, count;
    std::optional<size_t> operator()(size_t p) const {
        if (p < pos) return p;
        if (p < pos + count) return std::nullopt;
        return p - count;
    }
};
struct MoveMap {
    // to is the block's start after the move. With from 2, count 2 and to 5, position 3 goes to 6.
    // Position 4 first drops to 2, which is below 5, so it stays 2. Position 7 drops to 5, which
    // is not below 5, so it returns to 7.
    BlockMove m;
    std::optional<size_t> operator()(size_t p) const {
        if (p >= m.from && p < m.from + m.count) return m.to + (p - m.from);
        const size_t rest = p < m.from ? p : p - m.count;
        return rest < m.to ? rest : rest + m.count;
    }
};
// Child blocks of one parent put in a new order: (old start, size, new start).
struct ReorderMap {
    struct Block {
        size_t oldStart, size, newStart;
    };
    std::vector<Block> blocks;
    size_t begin = 0, end = 0;
    // Positions outside the parent's child range [begin, end) are untouched. Inside it, the old
    // block holding p gives newStart plus the offset.
    std::optional<size_t> operator()(size_t p) const {
        if (p < begin || p >= end) return p;
        for (const Block& b : blocks)
            if (p >= b.oldStart && p < b.oldStart + b.size) return b.newStart + (p - b.oldStart);
        return p;
    }
};

// Built from the tree after the reorder: new child k was old child order[k].
ReorderMap reorderMap(const CatalogueTree& tree, std::optional<size_t> parent, const std::vector<size_t>& order) {
    // An empty parent yields a map with begin == end, so every position maps to itself.
    ReorderMap map;
    const std::vector<size_t> children = tree.children(parent);
    if (children.empty()) return map;
    map.begin = children.front();
    map.end = parent ? tree.subtreeEnd(*parent) : tree.size();
    // order is assumed to have one element per child; sizeOfOld is indexed by old child number.
    std::vector<size_t> sizeOfOld(order.size());
    // Child k now starts at children[k] and runs to the next child or to end; it was old child
    // order[k].
    for (size_t k = 0; k < children.size(); ++k) {
        const size_t next = k + 1 < children.size() ? children[k + 1] : map.end;
        sizeOfOld[order[k]] = next - children[k];
    }
    std::vector<size_t> oldStart(order.size());
    size_t at = map.begin;
    // Old starts are rebuilt by laying the old children out from begin in their old order.
    // Example: old A (size 1) at 10 and B (size 3) at 11 with order {1,0}. Now children is {10,13}
    // and end is 14. This gives the blocks {11,3,10} and {10,1,13}, so old 12 maps to 11.
    for (size_t j = 0; j < order.size(); ++j) {
        oldStart[j] = at;
        at += sizeOfOld[j];
    }
    for (size_t k = 0; k < children.size(); ++k)
        map.blocks.push_back({oldStart[order[k]], sizeOfOld[order[k]], children[k]});
    return map;
}

}  // namespace

EditRefused::EditRefused(EditRefusal reason) : TavloError(refusalText(reason)), m_reason(reason) {}

DocumentController::DocumentController() = default;

// The catalogue's listener pointer to this controller is cleared before the members are destroyed.
DocumentController::~DocumentController() {
    if (m_session) m_session->catalogue().setListener(nullptr);
}

void DocumentController::addObserver(DocumentObserver* observer) {
    // The same observer is added only once, so it is told once per event; removal erases every
    // occurrence.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DocumentController::removeObserver(DocumentObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

template <class F>
void DocumentController::notify(F&& f) {
    // A copy: an observer may remove itself while being told.
    const std::vector<DocumentObserver*> observers = m_observers;
    for (DocumentObserver* o : observers) f(*o);
}

void DocumentController::notifyState() {
    notify([](DocumentObserver& o) { o.stateChanged(); });
}

// --- the document ---

void DocumentController::install(DocumentSession session) {
    // The outgoing session's catalogue stops reporting to this controller before it is replaced.
    if (m_session) m_session->catalogue().setListener(nullptr);
    m_session = std::make_unique<DocumentSession>(std::move(session));
    m_session->catalogue().setListener(this);
    m_history.clear();
    // An empty document has no current entry. The session is still told index 0, the same
    // value_or(0) used wherever no entry is current.
    m_current = m_session->entryCount() > 0 ? std::optional<size_t>(0) : std::nullopt;
    m_session->setCurrentEntry(0);
    m_saving = false;
    updatePermissions();
    notify([](DocumentObserver& o) { o.documentReplaced(); });
    notify([this](DocumentObserver& o) { o.currentEntryChanged(m_current); });
    notifyState();
}

std::unique_ptr<DocumentSession> DocumentController::close() {
    // session is null when nothing was open; observers are told all the same.
    std::unique_ptr<DocumentSession> session = std::move(m_session);
    if (session) session->catalogue().setListener(nullptr);
    m_history.clear();
    m_current.reset();
    m_saving = false;
    m_permissions = Permissions();
    notify([](DocumentObserver& o) { o.documentReplaced(); });
    notify([](DocumentObserver& o) { o.currentEntryChanged(std::nullopt); });
    notifyState();
    return session;
}

// --- state ---

ChangeState DocumentController::changeState() const {
    return m_session ? m_session->changeState() : ChangeState::UntitledUnchanged;
}

void DocumentController::setModifyPasswordGiven() {
    if (!m_session) return;
    // The session's read-only flag is recomputed from the document's readOnly(true), then
    // permissions follow.
    m_session->setReadOnly(m_session->document().readOnly(true));
    updatePermissions();
    notifyState();
}

void DocumentController::changePassword(int which, const std::string& oldGbk, const std::string& newGbk) {
    // Unlike edits, this is not refused for a read-only document.
    if (!m_session) throw EditRefused(EditRefusal::NoDocument);
    if (m_saving) throw EditRefused(EditRefusal::Saving);
    m_session->changePassword(which, oldGbk, newGbk);
    // Only the modify password (which == 2) affects read-only mode.
    if (which == 2) m_session->setReadOnly(m_session->document().readOnly(true));
    updatePermissions();
    notifyState();
}

void DocumentController::reportDataError() {
    // Only the first report is announced; later ones change nothing.
    if (!m_session || m_session->dataError()) return;
    m_session->setDataError(true);
    notifyState();
}

std::optional<EditRefusal> DocumentController::refusal() const {
    // The checks run in this order, so a read-only document that is being saved reports Saving.
    if (!m_session) return EditRefusal::NoDocument;
    if (m_saving) return EditRefusal::Saving;
    if (m_session->readOnly()) return EditRefusal::ReadOnly;
    return std::nullopt;
}

void DocumentController::requireEdit() const {
    if (const auto r = refusal()) throw EditRefused(*r);
}

void DocumentController::updatePermissions() {
    m_permissions = m_session ? Permissions::of(m_session->document(), m_session->readOnly()) : Permissions();
}

void DocumentController::setCurrentEntry(std::optional<size_t> index) {
    // An index past the last entry, or any index without a document, means no current entry. An
    // unchanged value sends no notification.
    if (index && (!m_session || *index >= m_session->entryCount())) index.reset();
    if (index == m_current) return;
    m_current = index;
    if (m_session) m_session->setCurrentEntry(index.value_or(0));
    notify([this](DocumentObserver& o) { o.currentEntryChanged(m_current); });
}

// --- recording ---

template <class Map>
void DocumentController::follow(const Map& map) {
    // A position erased by a primitive becomes nullopt and stays so for the rest of the edit.
    if (m_current) m_current = map(*m_current);
    for (Watched& w : m_watched)
        if (w.pos) w.pos = map(*w.pos);
}

void DocumentController::inserted(size_t pos, size_t count) {
    // Positions are followed before anything is recorded or announced, so observers see current
    // positions.
    follow(InsertMap{pos, count});
    if (m_recording) {
        const Catalogue& c = m_session->catalogue();
        EditHistory::Inserted step{pos, {}};
        // The step copies each inserted node and record, so undoing and redoing it can rebuild the
        // block.
        for (size_t i = pos; i < pos + count; ++i) {
            step.block.nodes.push_back(c.tree().node(i));
            step.block.records.push_back(c.entry(i));
            // Records of new entries may still be filled in by the same edit.
            m_watched.push_back({i, c.entry(i)});
        }
        m_recording->steps.emplace_back(std::move(step));
    }
    notify([&](DocumentObserver& o) { o.entriesInserted(pos, count); });
}

void DocumentController::erased(size_t pos, const CatalogueBlock& removed) {
    const size_t count = removed.nodes.size();
    follow(EraseMap{pos, count});
    if (m_recording) m_recording->steps.emplace_back(EditHistory::Erased{pos, removed});
    notify([&](DocumentObserver& o) { o.entriesRemoved(pos, count); });
}

void DocumentController::moved(const BlockMove& move) {
    follow(MoveMap{move});
    if (m_recording) m_recording->steps.emplace_back(EditHistory::Moved{move});
    notify([&](DocumentObserver& o) { o.entriesMoved(move); });
}

void DocumentController::reordered(std::optional<size_t> parent, const std::vector<size_t>& order) {
    // The tree passed in is already reordered; reorderMap rebuilds the old layout from it.
    follow(reorderMap(m_session->catalogue().tree(), parent, order));
    if (m_recording) m_recording->steps.emplace_back(EditHistory::Reordered{parent, order});
    notify([&](DocumentObserver& o) { o.childrenReordered(parent, order); });
}

void DocumentController::renamed(size_t index, const std::string& oldName) {
    if (m_recording)
        m_recording->steps.emplace_back(EditHistory::Renamed{index, oldName, std::string(m_session->catalogue().name(index))});
    notify([&](DocumentObserver& o) { o.entryRenamed(index); });
}

void DocumentController::recordChanged(size_t index, const CatalogueEntry& old) {
    if (m_recording) {
        const CatalogueEntry& now = m_session->catalogue().entry(index);
        m_recording->steps.emplace_back(EditHistory::RecordChanged{index, old, now});
        // The watched copy is brought up to date, so the comparison at the end of record() does
        // not record this change a second time.
        for (Watched& w : m_watched)
            if (w.pos == index) w.known = now;
    }
    notify([&](DocumentObserver& o) { o.entryChanged(index); });
}

void DocumentController::record(const std::string& label, const std::vector<size_t>& entries,
                                const std::function<void()>& change,
                                const std::function<std::optional<size_t>()>& current, bool marksChanged) {
    const Catalogue& catalogue = m_session->catalogue();
    const ChangeState stateBefore = m_session->changeState();
    // The edit starts with the current entry from before; currentAfter is filled in at the end.
    m_recording = EditHistory::Edit{label, {}, m_current, std::nullopt};
    m_watched.clear();
    // Indices past the end are skipped rather than watched.
    for (size_t i : entries)
        if (i < catalogue.size()) m_watched.push_back({i, catalogue.entry(i)});
    try {
        change();
    } catch (...) {
        // All or nothing: what the change did so far is undone, records
        // changed in place first, then the primitives backwards.
        EditHistory::Edit partial = std::move(*m_recording);
        // m_recording is cleared first, so the reverting primitives are not recorded. Through the
        // listener they still move m_current and reach observers.
        m_recording.reset();
        for (const Watched& w : m_watched)
            if (w.pos && *w.pos < catalogue.size()) m_session->catalogue().entry(*w.pos) = w.known;
        m_watched.clear();
        for (auto it = partial.steps.rbegin(); it != partial.steps.rend(); ++it)
            EditHistory::revert(*it, historyTarget());
        // The change state goes back to its value before the edit, then the original exception
        // propagates.
        m_session->setChangeState(stateBefore);
        throw;
    }
    // Records changed in place (pages stored, music, attachments) become
    // steps of their own, at the entries' final places.
    for (const Watched& w : m_watched) {
        // Entries erased during the edit have no position left to compare.
        if (!w.pos) continue;
        const CatalogueEntry& now = catalogue.entry(*w.pos);
        if (now == w.known) continue;
        m_recording->steps.emplace_back(EditHistory::RecordChanged{*w.pos, w.known, now});
        const size_t index = *w.pos;
        notify([&](DocumentObserver& o) { o.entryChanged(index); });
    }
    EditHistory::Edit edit = std::move(*m_recording);
    m_recording.reset();
    m_watched.clear();
    // An edit that produced no step, e.g. a command that did not apply, is neither pushed nor
    // marked changed.
    const bool changed = !edit.steps.empty();
    // m_current followed the entry that was current; the edit may pick another.
    const std::optional<size_t> followed = m_current;
    if (current) m_current = current();
    // A picked index past the end means no current entry.
    if (m_current && *m_current >= catalogue.size()) m_current.reset();
    m_session->setCurrentEntry(m_current.value_or(0));
    edit.currentAfter = m_current;
    if (changed) {
        if (marksChanged) m_session->markChanged();
        m_history.push(std::move(edit));
    }
    if (m_current != followed) notify([this](DocumentObserver& o) { o.currentEntryChanged(m_current); });
    if (changed) notifyState();
}

void DocumentController::moveCurrentAfterHistory(const std::optional<size_t>& picked) {
    // m_current followed the entry that was current through the primitives.
    const std::optional<size_t> followed = m_current;
    // An index from the history that is out of range is dropped. Undo and redo always mark the
    // document changed and notify the state.
    m_current = picked && *picked < m_session->entryCount() ? picked : std::nullopt;
    m_session->setCurrentEntry(m_current.value_or(0));
    m_session->markChanged();
    if (m_current != followed) notify([this](DocumentObserver& o) { o.currentEntryChanged(m_current); });
    notifyState();
}

bool DocumentController::runCommand(const std::string& label, CatalogueCommand& command) {
    requireEdit();
    bool applied = false;
    record(label, {}, [&] { applied = command.apply(m_session->catalogue()); },
           [&]() -> std::optional<size_t> {
               // The command's choice counts only when it applied; otherwise the followed current
               // entry stays.
               if (applied && command.current()) return command.current();
               return m_current;
           });
    return applied;
}

// --- catalogue edits ---

size_t DocumentController::addEntry(std::optional<size_t> selected, AddMode mode, std::string gbkName,
                                    const CatalogueEntry& record) {
    AddEntryCommand command(selected, mode, std::move(gbkName), record);
    runCommand("添加目录", command);
    // Returns 0 when the command named no entry.
    return command.current().value_or(0);
}

bool DocumentController::deleteEntry(size_t index) {
    requireEdit();
    if (index >= m_session->entryCount()) return false;
    // Depth and subtree end are taken before the delete changes the tree.
    const int depth = m_session->catalogue().tree().depth(index);
    const std::optional<size_t> current = m_current;
    const size_t end = m_session->catalogue().tree().subtreeEnd(index);
    // The current entry goes when it lies in [index, end). With index 4 and end 7, current 5 goes.
    // Current 8 is followed to 5 by EraseMap and kept.
    const bool currentGoes = current && *current >= index && *current < end;
    bool done = false;
    record("删除目录", {}, [&] {
        m_session->catalogue().deleteml(index);
        done = true;
    },
           [&]() -> std::optional<size_t> {
               if (!currentGoes) return m_current;
               return m_session->catalogue().currentAfterDelete(index, depth);
           });
    return done;
}

bool DocumentController::moveEntry(size_t node, std::optional<size_t> target, AttachMode mode) {
    MoveEntryCommand command(node, target, mode);
    return runCommand("移动目录", command);
}

bool DocumentController::toolbarMove(size_t selected, ToolbarMove move) {
    ToolbarMoveCommand command(selected, move);
    return runCommand("移动目录", command);
}

bool DocumentController::sortSiblings(size_t selected, SortOrder order) {
    SortSiblingsCommand command(selected, order);
    return runCommand("同级目录排序", command);
}

bool DocumentController::renameEntry(size_t index, std::string gbkName) {
    requireEdit();
    if (index >= m_session->entryCount()) return false;
    // Comparing the normalised name avoids recording a rename that changes nothing.
    const std::string wanted = normaliseEntryName(gbkName);
    if (wanted == m_session->catalogue().name(index)) return false;
    record("重命名目录", {}, [&] { m_session->catalogue().setName(index, wanted); });
    return true;
}

bool DocumentController::setBookmark(size_t index, bool on) {
    // Only a missing document or a running save refuse this; read-only does not.
    if (!m_session) throw EditRefused(EditRefusal::NoDocument);
    if (m_saving) throw EditRefused(EditRefusal::Saving);
    if (index >= m_session->entryCount()) return false;
    bool changed = false;
    // A reader's bookmark does not make the document "changed": leaving it
    // keeps bookmarks quietly.
    record(on ? "添加到书签" : "删除书签", {}, [&] { changed = m_session->catalogue().setBookmarked(index, on); }, {},
           false);
    return changed;
}

bool DocumentController::setNotesText(std::string gbkNotes) {
    requireEdit();
    std::string& notes = m_session->document().notesText;
    if (notes == gbkNotes) return false;
    record("注释", {}, [&] {
        // No catalogue primitive covers the notes, so their step is added by hand inside the
        // change. A failure after it is then rolled back, and undo reverts it like any other step.
        m_recording->steps.emplace_back(EditHistory::NotesChanged{notes, gbkNotes});
        notes = std::move(gbkNotes);
    });
    return true;
}

EditHistory::Target DocumentController::historyTarget() {
    return {m_session->catalogue(), m_session->document().notesText};
}

void DocumentController::edit(const std::string& label, const std::vector<size_t>& entries,
                              const std::function<void(DocumentSession&)>& change,
                              const std::function<std::optional<size_t>()>& current) {
    requireEdit();
    record(label, entries, [&] { change(*m_session); }, current);
}

void DocumentController::editAsReader(const std::string& label, const std::vector<size_t>& entries,
                                      const std::function<void(DocumentSession&)>& change) {
    if (!m_session) throw EditRefused(EditRefusal::NoDocument);
    if (m_saving) throw EditRefused(EditRefusal::Saving);
    record(label, entries, [&] { change(*m_session); });
}

// There is no read-only check, and nothing is recorded in history.
void DocumentController::writeOut(const std::function<void(DocumentSession&)>& work) {
    if (!m_session) throw EditRefused(EditRefusal::NoDocument);
    if (m_saving) throw EditRefused(EditRefusal::Saving);
    if (!flushPage()) throw EditRefused(EditRefusal::PageNotStored);
    work(*m_session);
}

std::unique_ptr<SaveJob> DocumentController::beginSave(SaveRequest request) {
    if (!m_session) throw EditRefused(EditRefusal::NoDocument);
    if (m_saving) throw EditRefused(EditRefusal::Saving);
    // An edited page that could not be stored stops the save: writing the
    // document without it would pass for a save of the edit.
    if (!flushPage()) return m_session->refuseSave(SaveRefusal::PageNotStored, request.target);
    // A request without its own hook gets the controller's test hook.
    if (!request.faultHook) request.faultHook = m_saveFaultHook;
    // The mode is read before the request is moved into prepareSave, because finishSave needs it.
    const SaveMode mode = request.mode;
    std::unique_ptr<SaveJob> job = m_session->prepareSave(std::move(request));
    m_saving = true;
    m_savingMode = mode;
    notifyState();
    return job;
}

SaveResult DocumentController::finishSave(SaveJob& job) {
    SaveResult result = m_session->commitSave(job);
    m_saving = false;
    // History survives failed or refused saves and modes other than InPlace and SaveAs.
    if (result.status == SaveStatus::Saved && (m_savingMode == SaveMode::InPlace || m_savingMode == SaveMode::SaveAs))
        m_history.clear();
    updatePermissions();
    notifyState();
    return result;
}

SaveResult DocumentController::saveNow(SaveRequest request) {
    std::unique_ptr<SaveJob> job = beginSave(std::move(request));
    job->run();
    return finishSave(*job);
}

// This reuses m_saving, so saving() and refusal() report Saving while the writer holds the
// session.
DocumentSession& DocumentController::beginExclusiveWrite() {
    if (!m_session) throw EditRefused(EditRefusal::NoDocument);
    if (m_saving) throw EditRefused(EditRefusal::Saving);
    if (!flushPage()) throw EditRefused(EditRefusal::PageNotStored);
    m_saving = true;
    notifyState();
    return *m_session;
}

void DocumentController::endExclusiveWrite() {
    // A call without a matching begin changes nothing and sends no notification.
    if (!m_saving) return;
    m_saving = false;
    notifyState();
}

void DocumentController::saveBookmarksQuietly() {
    // Nothing happens without a document or while a save runs.
    if (!m_session || m_saving) return;
    try {
        m_session->Savefile3();
    } catch (const SaveRefused&) {
        // Entries merged from upgrade files never go into the document.
        if (!m_session->upgradeSources().empty()) return;
        SaveRequest request;
        request.target = m_session->document().path;
        const SaveResult result = saveNow(std::move(request));
        // Only a Failed status is thrown; a refused full save passes silently.
        if (result.status == SaveStatus::Failed) throw SaveFailed(result.detail, result.step);
    }
}

void DocumentController::changeDocumentOptions(const std::function<void(Document&)>& change) {
    requireEdit();
    // Runs without record(), so the change is not in the undo history and observers hear only
    // stateChanged.
    change(m_session->document());
    m_session->markChanged();
    updatePermissions();
    notifyState();
}

// --- undo and redo ---

bool DocumentController::undo() {
    if (!canUndo()) return false;
    std::optional<size_t> current;
    // The history reverts through the catalogue, whose listener callbacks follow m_current. No
    // recording is open then, so nothing is recorded again.
    m_history.undo(historyTarget(), current);
    moveCurrentAfterHistory(current);
    return true;
}

bool DocumentController::redo() {
    if (!canRedo()) return false;
    std::optional<size_t> current;
    m_history.redo(historyTarget(), current);
    moveCurrentAfterHistory(current);
    return true;
}

// --- the edited page ---

void DocumentController::setPageDirty(bool dirty) {
    if (m_session) m_session->setPageDirty(dirty);
}

bool DocumentController::flushPage() {
    // Without a document, or while a save holds the session, there is nothing to store, and the
    // call counts as success.
    if (!m_session || m_saving) return true;
    // The flusher knows whether its page holds anything unstored.
    if (m_flusher && !m_flusher()) return false;
    m_session->setPageDirty(false);
    return true;
}

}  // namespace tavlo
