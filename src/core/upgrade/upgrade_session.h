#pragma once
// `getsjdata` for an open session: the entries of the accepted upgrade files
// are appended to the session's catalogue (in memory only) and their pages,
// links and music are read from the upgrade files.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "store/document_session.h"

namespace tavlo {

struct SessionUpgrade {
    size_t addedEntries = 0;
    // The custom caption of the last merged file that carries one: window
    // title and status line (GBK).
    std::optional<std::pair<std::string, std::string>> caption;
};

// Merges the upgrade files found in `folder` (the running program's folder).
// Nothing happens for a document that takes no upgrades.
SessionUpgrade mergeUpgradeFiles(DocumentSession& session, const std::filesystem::path& folder);

}  // namespace tavlo
