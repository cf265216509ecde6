#pragma once
// What a view of the open document is told, one precise fact at a time,
// after the change is made. Indices are entry indices as they stand after
// the change (for removals: where the block stood).

#include <cstddef>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"

namespace tavlo {

class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    // Another document (or none) is open: everything a view holds is stale.
    virtual void documentReplaced() {}
    // The forest [first, first + count) was inserted.
    virtual void entriesInserted(size_t first, size_t count) {}
    // The forest that stood at [first, first + count) was removed.
    virtual void entriesRemoved(size_t first, size_t count) {}
    virtual void entriesMoved(const BlockMove& move) {}
    // The children of parent (nullopt = top level) were reordered: child
    // order[k] went to position k.
    virtual void childrenReordered(std::optional<size_t> parent, const std::vector<size_t>& order) {}
    virtual void entryRenamed(size_t index) {}
    // The record changed: page, music, icon, bookmark, attachments.
    virtual void entryChanged(size_t index) {}
    virtual void currentEntryChanged(std::optional<size_t> index) {}
    // Change state, read-only mode, permissions, saving, data error, undo and
    // redo availability.
    virtual void stateChanged() {}
};

}  // namespace tavlo
