/*
 * Connects a document session to entry attachment lists: its scratch file, document path and
 * section bases form the AttachmentFiles a list loads from, and storing passes the list's records
 * back to the session.
 */
#include "attachments/session_attachments.h"

namespace tavlo {

AttachmentFiles attachmentFiles(const DocumentSession& session) {
    AttachmentFiles files;
    files.scratch = session.scratch().attachment;
    files.document = session.document().path;
    files.recordTable = session.document().bases.attachmentRecords;
    files.dataSection = session.document().bases.attachmentData;
    return files;
}

EntryAttachments loadEntryAttachments(const DocumentSession& session, size_t index) {
    return EntryAttachments::load(attachmentFiles(session), session.catalogue().entry(index));
}

void storeEntryAttachments(DocumentSession& session, size_t index, const EntryAttachments& list) {
    session.writeAttachmentHeaders(index, list.records());
}

}  // namespace tavlo
