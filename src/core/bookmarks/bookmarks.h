#pragma once
// Bookmarks: a flag of each entry, saved with an ordinary document. An
// executable e-book is never written to by its reader, so its bookmarks live
// in a side file beside the program: a count and that many entry indices,
// 32-bit little-endian, in ascending order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "catalogue/catalogue.h"

namespace tavlo {

namespace fs = std::filesystem;

// The side file of a program: its path without the extension (".exe" or
// any other three-letter one; a name without one is kept whole) followed by
// "书签.ysq", the file name lower-cased. The folder keeps its letter case:
// here a lower-cased folder would be another folder.
fs::path bookmarkSideFilePath(const fs::path& programPath);

// The indices a side file lists (count, then that many; bytes after them are
// ignored). A missing file gives none; a count larger than the file holds, or
// negative, gives what is there. Throws IoError when the file cannot be read.
std::vector<int32_t> readBookmarkSideFile(const fs::path& file);
// Writes count and indices (atomically). Throws IoError.
void writeBookmarkSideFile(const fs::path& file, std::span<const size_t> indices);

// Sets the flag of every listed entry that exists; returns how many were set.
size_t applyBookmarks(Catalogue& catalogue, std::span<const int32_t> indices);

// At shutdown of a document read from an executable e-book: with bookmarked
// entries and a change, rewrite the side file; with none, delete it. False
// when writing or deleting failed (the bookmarks are then not kept).
bool storeReaderBookmarks(const fs::path& file, std::span<const size_t> bookmarked, bool changed);

// The bookmark tab: bookmarked entries in index order, and the
// bookmarks-changed flag set by every add and delete.
class BookmarkList {
public:
    // "书签" shown: every bookmarked entry in index order.
    void rebuild(const Catalogue& catalogue);
    // "添加到书签": flags the entry and lists it when it was not bookmarked;
    // false when it already was (nothing changes then).
    bool add(Catalogue& catalogue, size_t index);
    // The tree's "添加到书签": the flag only; the list follows on rebuild.
    bool flag(Catalogue& catalogue, size_t index);
    // "删除书签" at list position k: clears the entry's flag, closes the gap
    // and returns the position to select (the next item, or the previous one
    // when the last was deleted; nothing when the list is empty).
    std::optional<size_t> remove(Catalogue& catalogue, size_t position);

    const std::vector<size_t>& indices() const { return m_indices; }
    bool changed() const { return m_changed; }
    void clearChanged() { m_changed = false; }

private:
    std::vector<size_t> m_indices;
    bool m_changed = false;
};

}  // namespace tavlo
