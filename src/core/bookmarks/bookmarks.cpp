/*
 * Keeps entry bookmark flags in step with a side file and with the bookmark tab's list. The
 * side-file path comes from the program path. Reading gives raw 32-bit indices, which
 * applyBookmarks checks against the catalogue before setting flags. At shutdown
 * storeReaderBookmarks either writes the file through writeBookmarkSideFile or deletes it.
 * BookmarkList holds the listed indices and a changed flag; add, flag and remove change the
 * catalogue through setBookmarked, and rebuild reloads the list from the catalogue's flags.
 */
#include "bookmarks/bookmarks.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

fs::path bookmarkSideFilePath(const fs::path& programPath) {
    std::string name = pathToUtf8(programPath.filename());
    // A dot fourth from the end marks a three-letter extension: "Book.EXE" loses ".EXE" and
    // becomes "book". A name of four characters or fewer is kept whole.
    if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return programPath.parent_path() / pathFromUtf8(name + "书签.ysq");
}

std::vector<int32_t> readBookmarkSideFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    const uint64_t size = fileSize(file);
    if (size < 4) return {};
    const int32_t count = readI32(readFileRange(file, 0, 4).data());
    if (count <= 0) return {};
    // Never more than the file holds, whatever the count says.
    const uint64_t present = std::min<uint64_t>(static_cast<uint64_t>(count), (size - 4) / 4);
    const Bytes bytes = readFileRange(file, 4, present * 4);
    std::vector<int32_t> indices(static_cast<size_t>(present));
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = readI32(bytes.data() + 4 * i);
    return indices;
}

void writeBookmarkSideFile(const fs::path& file, std::span<const size_t> indices) {
    // Each value is stored as a signed 32-bit field and read back as int32_t, so counts and
    // indices beyond INT32_MAX are refused before anything is written.
    if (indices.size() > static_cast<size_t>(INT32_MAX / 4)) throw IoError("too many bookmarks");
    Bytes bytes;
    bytes.reserve(4 + 4 * indices.size());
    appendI32(bytes, static_cast<int32_t>(indices.size()));
    for (size_t index : indices) {
        if (index > static_cast<size_t>(INT32_MAX)) throw IoError("bookmark index out of range");
        appendI32(bytes, static_cast<int32_t>(index));
    }
    writeFileAtomic(file, bytes);
}

size_t applyBookmarks(Catalogue& catalogue, std::span<const int32_t> indices) {
    size_t set = 0;
    for (int32_t index : indices) {
        // Side-file values are untrusted: negative ones and those past the catalogue's end are
        // skipped, not counted.
        if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) continue;
        catalogue.setBookmarked(static_cast<size_t>(index), true);
        ++set;
    }
    return set;
}

bool storeReaderBookmarks(const fs::path& file, std::span<const size_t> bookmarked, bool changed) {
    std::error_code ec;
    if (bookmarked.empty()) {
        // symlink_status makes a dangling link count as present, so it is removed too; a file that
        // is already absent counts as success.
        if (!fs::exists(fs::symlink_status(file, ec))) return true;
        return fs::remove(file, ec) && !ec;
    }
    // An unchanged list leaves an existing file as it is.
    if (!changed) return true;
    try {
        writeBookmarkSideFile(file, bookmarked);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void BookmarkList::rebuild(const Catalogue& catalogue) {
    m_indices = catalogue.bookmarkedIndices();
}

bool BookmarkList::add(Catalogue& catalogue, size_t index) {
    // An index that is already flagged is not appended, so the list holds no duplicates. New
    // indices go at the end; rebuild restores ascending order.
    if (catalogue.entry(index).bookmarked) return false;
    catalogue.setBookmarked(index, true);
    m_indices.push_back(index);
    m_changed = true;
    return true;
}

bool BookmarkList::flag(Catalogue& catalogue, size_t index) {
    const bool set = catalogue.setBookmarked(index, true);
    // The list is marked changed even when the flag was already set.
    m_changed = true;
    return set;
}

std::optional<size_t> BookmarkList::remove(Catalogue& catalogue, size_t position) {
    if (position >= m_indices.size()) throw std::out_of_range("no such bookmark");
    const size_t index = m_indices[position];
    // A listed index past the catalogue's end is only dropped from the list.
    if (index < catalogue.size()) catalogue.setBookmarked(index, false);
    m_indices.erase(m_indices.begin() + static_cast<std::ptrdiff_t>(position));
    m_changed = true;
    if (m_indices.empty()) return std::nullopt;
    // Example: list [3, 7, 9]. Removing position 2 leaves two items and selects min(2, 1) = 1;
    // removing position 0 selects 0, the former next item.
    return std::min(position, m_indices.size() - 1);
}

}  // namespace tavlo
