#pragma once
// The files of a folder for a batch import: every file below it, folder by
// folder in name order, a sub-folder's files where its name sorts.

#include <filesystem>
#include <vector>

namespace tavlo {

// Hidden names (".name") and links to folders are left out: the first are
// the desktop's own files, the second could lead round in a circle. Files
// that cannot be read are listed all the same, so the import can say so.
std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder);

}  // namespace tavlo
