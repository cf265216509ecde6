#pragma once
// Undo and redo of document edits. An edit is recorded as the catalogue
// primitives it ran (insert, erase, move, reorder, rename, record change),
// each kept with what it needs to run backwards and forwards again, so every
// kind of change (tree commands, pages, imports, paste, bookmarks,
// attachments) undoes the same way and views hear the same facts as when it
// was made. Page and item data live in append-only scratch files, so an old
// record still finds its bytes.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/catalogue.h"

namespace tavlo {

class EditHistory {
public:
    struct Inserted {
        size_t pos;
        CatalogueBlock block;
    };
    struct Erased {
        size_t pos;
        CatalogueBlock block;
    };
    struct Moved {
        BlockMove move;
    };
    struct Reordered {
        std::optional<size_t> parent;
        std::vector<size_t> order;
    };
    struct Renamed {
        size_t index;
        std::string before;
        std::string after;
    };
    struct RecordChanged {
        size_t index;
        CatalogueEntry before;
        CatalogueEntry after;
    };
    // The document's notes text (it belongs to no entry).
    struct NotesChanged {
        std::string before;
        std::string after;
    };
    using Step = std::variant<Inserted, Erased, Moved, Reordered, Renamed, RecordChanged, NotesChanged>;

    // What undo and redo change: the catalogue and the notes text.
    struct Target {
        Catalogue& catalogue;
        std::string& notes;
    };

    struct Edit {
        std::string label;  // UTF-8, for the menu
        std::vector<Step> steps;
        // The current entry before and after the edit.
        std::optional<size_t> currentBefore;
        std::optional<size_t> currentAfter;
    };

    static constexpr size_t kDepth = 100;

    // A finished edit; clears what could be redone. Empty edits are dropped.
    void push(Edit edit);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    const std::string& undoLabel() const;
    const std::string& redoLabel() const;
    // Runs the last edit backwards on catalogue and moves it to redo; false
    // when there is none. current: the entry that was current before it. The
    // catalogue's listener hears each primitive.
    bool undo(Target target, std::optional<size_t>& current);
    // Runs the last undone edit again; current: the entry current after it.
    bool redo(Target target, std::optional<size_t>& current);
    void clear();

    // The step a primitive just made, for the recording edit.
    static void revert(const Step& step, Target target);
    static void apply(const Step& step, Target target);

private:
    std::deque<Edit> m_undo;
    std::vector<Edit> m_redo;
};

// The inverse permutation of a child order.
std::vector<size_t> inverseOrder(const std::vector<size_t>& order);

}  // namespace tavlo
