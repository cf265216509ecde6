#pragma once
// Catalogue operations as undoable commands. apply() performs the operation
// and remembers just enough to undo it (a block move, the removed block, a
// child order, an old name); revert() undoes it and must follow a successful
// apply() on the same catalogue state. Undoing costs what doing did.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace tavlo {

class CatalogueCommand {
public:
    virtual ~CatalogueCommand() = default;
    // False when the operation did not apply and nothing changed (a move
    // onto itself, a toolbar move without a sibling, a sort already in order).
    // Refusals with a message (the catalogue limit) throw instead.
    virtual bool apply(Catalogue& catalogue) = 0;
    virtual void revert(Catalogue& catalogue) = 0;
    // The entry to show after apply(), when the operation picks one.
    std::optional<size_t> current() const { return m_current; }

protected:
    std::optional<size_t> m_current;
};

class AddEntryCommand : public CatalogueCommand {
public:
    AddEntryCommand(std::optional<size_t> selected, AddMode mode, std::string gbkName, CatalogueEntry record);
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    std::optional<size_t> m_selected;
    AddMode m_mode;
    std::string m_name;
    CatalogueEntry m_record;
    size_t m_index = 0;
};

class DeleteEntryCommand : public CatalogueCommand {
public:
    explicit DeleteEntryCommand(size_t index) : m_index(index) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    size_t m_index;
    CatalogueBlock m_removed;
};

class MoveEntryCommand : public CatalogueCommand {
public:
    MoveEntryCommand(size_t node, std::optional<size_t> target, AttachMode mode)
        : m_node(node), m_target(target), m_mode(mode) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    size_t m_node;
    std::optional<size_t> m_target;
    AttachMode m_mode;
    BlockMove m_done;
};

// "前移" "后移" "左移" "右移" on the selected entry, which stays current.
class ToolbarMoveCommand : public CatalogueCommand {
public:
    ToolbarMoveCommand(size_t selected, ToolbarMove move) : m_selected(selected), m_move(move) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    size_t m_selected;
    ToolbarMove m_move;
    BlockMove m_done;
};

// "升序" / "降序": sorts the selected entry's siblings; the selected entry
// stays current.
class SortSiblingsCommand : public CatalogueCommand {
public:
    SortSiblingsCommand(size_t selected, SortOrder order) : m_selected(selected), m_order(order) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    size_t m_selected;
    SortOrder m_order;
    std::optional<size_t> m_parent;
    std::vector<size_t> m_applied;
};

class RenameEntryCommand : public CatalogueCommand {
public:
    RenameEntryCommand(size_t index, std::string gbkName) : m_index(index), m_name(std::move(gbkName)) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    size_t m_index;
    std::string m_name;
    std::string m_old;
};

class SetBookmarkCommand : public CatalogueCommand {
public:
    SetBookmarkCommand(size_t index, bool on) : m_index(index), m_on(on) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    size_t m_index;
    bool m_on;
};

// Merge of another document: its entries appended after the last top-level
// entry, records rebased onto the scratch files (see appendDocument).
class AppendDocumentCommand : public CatalogueCommand {
public:
    AppendDocumentCommand(CatalogueTree tree, std::vector<CatalogueEntry> records, ScratchLengths lengths)
        : m_tree(std::move(tree)), m_records(std::move(records)), m_lengths(lengths) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    CatalogueTree m_tree;
    std::vector<CatalogueEntry> m_records;
    ScratchLengths m_lengths;
    size_t m_first = 0;
};

// "粘贴目录": the paste buffer merged in, then its first entry moved before
// the entry at `before` (nothing = left at the end). The first pasted entry
// becomes current.
class PasteSubtreeCommand : public CatalogueCommand {
public:
    PasteSubtreeCommand(std::optional<size_t> before, CatalogueTree tree, std::vector<CatalogueEntry> records,
                        ScratchLengths lengths)
        : m_before(before), m_append(std::move(tree), std::move(records), lengths) {}
    bool apply(Catalogue& catalogue) override;
    void revert(Catalogue& catalogue) override;

private:
    std::optional<size_t> m_before;
    AppendDocumentCommand m_append;
    std::optional<BlockMove> m_moved;
};

}  // namespace tavlo
