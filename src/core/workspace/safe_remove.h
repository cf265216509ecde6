#pragma once
// Removal that can only reach into the program's own folders. Every path that
// is removed, whether built by the program or read from a journal, goes
// through here.

#include <filesystem>
#include <optional>
#include <span>

namespace tavlo {

namespace fs = std::filesystem;

// The path as it would be removed: absolute, "." and ".." resolved, its
// parent folders' symbolic links resolved (a link at the path itself is kept,
// so removing it removes the link, never its target). Empty when the path has
// no name to remove.
std::optional<fs::path> resolveForRemoval(const fs::path& path);

// True when path lies strictly inside root (root itself is not inside).
bool isStrictlyInside(const fs::path& path, const fs::path& root);

// MYRemoveDir: removes the tree at path (a file or a folder) when it lies
// strictly inside one of roots; with recreate set, makes the folder again,
// empty. Returns false when the path was refused or could not be removed
// completely.
bool removeTreeInside(const fs::path& path, std::span<const fs::path> roots, bool recreate = false);

}  // namespace tavlo
