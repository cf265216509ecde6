#pragma once
// Start-up clean-up of run directories that earlier runs left behind.

#include "workspace/journal.h"
#include "workspace/workspace.h"

namespace tavlo {

// deleteerrordata: the journal walk with today's local date, the processes
// that still run as owners, and the workspace's folders as the only places
// anything may be removed from.
Journal::CleanupResult deleteerrordata(const Journal& journal, const Workspace& workspace);

}  // namespace tavlo
