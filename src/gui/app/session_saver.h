#pragma once
// Writing the window's session with the core writer, its exceptions turned
// into a result the window reports.

#include <string>

#include "store/document_session.h"

namespace tavlo {

struct SessionSaveResult {
    bool ok = false;
    bool refused = false;  // nothing was written (read-only target, nothing to save)
    int step = 0;          // the writer's step counter when writing failed
    std::string error;     // UTF-8
};

// mode 0 = in place, 1 = save as, 2 = in place keeping a "#.bak" copy of the
// previous file (target is then the session's own path). context: what the
// window records in the file (nullptr keeps what the document holds). On success the session is the saved
// document (path, header, records, state 1). On failure the previous file is
// intact. Blocking: run it where nothing else touches the session meanwhile.
SessionSaveResult saveSession(DocumentSession& session, const fs::path& target, int mode,
                              const SaveContext* context = nullptr);

}  // namespace tavlo
