/*
 * Runs the upgrade merge on an open session. The session's tree and entries are copied into a
 * scratch Document and merged by applyUpgradeMerge. They are then moved back as a new Catalogue,
 * and the returned sources are handed to the session.
 */
#include "upgrade/upgrade_session.h"

#include "upgrade/upgrade_files.h"

namespace tavlo {

SessionUpgrade mergeUpgradeFiles(DocumentSession& session, const std::filesystem::path& folder) {
    SessionUpgrade result;
    const UpgradeMerge merge = readUpgradeFiles(session.document(), folder);
    if (merge.files.empty()) return result;
    // The merge works on a document's tree and records; the session keeps
    // them in its catalogue.
    Document merged;
    merged.catalogue = session.catalogue().tree();
    merged.entries = session.catalogue().entries();
    const size_t before = merged.entries.size();
    std::vector<UpgradeSource> sources = applyUpgradeMerge(merged, merge);
    session.catalogue() = Catalogue(std::move(merged.catalogue), std::move(merged.entries));
    session.setUpgradeSources(std::move(sources));
    // Measured against the count before merging, after the merge may have trimmed entries to the
    // tree's node count.
    result.addedEntries = session.entryCount() - before;
    // Later files overwrite earlier ones, so the highest-numbered file that carries a caption
    // wins.
    for (const auto& f : merge.files)
        if (f.caption) result.caption = f.caption;
    return result;
}

}  // namespace tavlo
