#pragma once
// The local files an HTML page uses, found from its references, so that a
// stored page carries them along.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "webfolder/packed_folder.h"

namespace tavlo {

namespace fs = std::filesystem;

// The targets of src, href, background and url() in the page text, in order,
// as written (entity-free bytes; quotes removed).
std::vector<std::string> pageReferenceTargets(std::string_view html);

// The local files of a page: for each relative target inside the page's
// folder tree, the top-level sub-folder it lies in (whole), or the file itself
// when it lies beside the page. Targets with a scheme, absolute paths, ".."
// and anything that resolves outside the page's folder are skipped. The
// "<name>.files" / "<name>_files" folder beside the page always comes along.
// Only the first maxBytes of the page are read.
PageFiles localPageFiles(const fs::path& page, size_t maxBytes = 16u << 20);

}  // namespace tavlo
