#pragma once
// The attachment store on an editable document session: the entry's list is
// loaded from wherever its headers lie, changed, and written back as a fresh
// header block in the session's attachment scratch file.

#include <filesystem>
#include <vector>

#include "attachments/entry_attachments.h"
#include "store/document_session.h"

namespace tavlo {

namespace fs = std::filesystem;

// The session's attachment scratch file and the document's sections.
AttachmentFiles attachmentFiles(const DocumentSession& session);

// getfjjldata: the list of entry index (std::out_of_range for no such entry).
EntryAttachments loadEntryAttachments(const DocumentSession& session, size_t index);

// writefjhead through the session: the header block is appended (headers of
// data still in the document file included; saving gathers that data) and
// the document marked changed.
void storeEntryAttachments(DocumentSession& session, size_t index, const EntryAttachments& list);

}  // namespace tavlo
