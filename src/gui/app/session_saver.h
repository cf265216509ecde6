#pragma once
// Writing the window's document with the core's editable session. The
// window keeps its Document (records and tree inside it, as the editing
// commands use them); for a save they are handed to a session together with
// the run's scratch files, written, and taken back with the records as the
// writer left them (every item gathered into the scratch files).

#include <string>

#include "common/bytes.h"
#include "store/document.h"
#include "store/item_reader.h"

namespace tavlo {

struct SessionSaveResult {
    bool ok = false;
    bool refused = false;  // nothing was written (read-only target, nothing to save)
    int step = 0;          // the writer's step counter when writing failed
    std::string error;     // UTF-8
};

// mode 0 = in place, 1 = save as. On success document is the saved
// document (path, header, records). On failure document and the scratch
// files are as before and the previous file is intact. webFolderSection
// holds the document's packed web folder section between saves (read from
// the document file on the first save). Blocking: run it where nothing else
// touches document or the scratch files meanwhile.
SessionSaveResult saveThroughSession(Document& document, Bytes& webFolderSection, const ScratchFiles& scratch,
                                     const fs::path& target, int mode);

}  // namespace tavlo
