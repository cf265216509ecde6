/*
 * Runs the journal clean-up with today's local date, processAlive as the owner test, and the
 * workspace's removal roots.
 */
#include "workspace/leftover_runs.h"

namespace tavlo {

Journal::CleanupResult deleteerrordata(const Journal& journal, const Workspace& workspace) {
    const auto roots = workspace.removalRoots();
    return journal.cleanUp(
        localToday(), [](int64_t owner) { return processAlive(owner); }, roots);
}

}  // namespace tavlo
