#pragma once
// The document shown in the window: the core's editable session (document
// fields, catalogue with its entry table, scratch files, change state) and
// the run directory its scratch files live in. Pages are fetched through the
// session's reader.

#include <QString>
#include <memory>

#include "page_view.h"
#include "store/document_session.h"
#include "workspace/workspace.h"

namespace tavlo {

// The scratch files of a run directory as the core names them.
inline ScratchFiles scratchFilesOf(const RunDirectory& run) {
    return ScratchFiles{run.data, run.link, run.music, run.attachment};
}

class OpenDocument {
public:
    OpenDocument(DocumentSession session, RunDirectory run);

    DocumentSession& session() { return m_session; }
    const DocumentSession& session() const { return m_session; }
    // The document-wide fields; the tree and the records are in
    // session().catalogue().
    Document& document() { return m_session.document(); }
    const Document& document() const { return m_session.document(); }
    const RunDirectory& run() const { return m_run; }
    QString path() const;
    QString title() const;  // UTF-8
    int entryCount() const { return static_cast<int>(m_session.entryCount()); }

    bool readOnly() const { return m_session.readOnly(); }
    // The modify password was typed: reading mode ends.
    void setModifyPasswordGiven(bool given);

    // The page of an entry as the views take it. Throws TavloError (code 22
    // when the data file is gone, FormatError on damage).
    PageData fetchPage(int index) const;

private:
    DocumentSession m_session;
    RunDirectory m_run;
};

// Where a document is opened before its run directory is known: a folder
// of the workspace named after the opening process (instances share it).
fs::path stagingFolderFor(const Workspace& workspace, int64_t pid);
// Staging folders whose process has ended (an open cut short) are removed.
void removeStaleStagingFolders(const Workspace& workspace);

struct DocumentSaveResult {
    bool ok = false;
    bool refused = false;  // nothing written: the error text is the notice to show
    int step = 0;          // the step counter of a failed write, for the error report
    QString error;
};

// Modes of DocumentSaver::save beyond 0 (in place) and 1 (save as): in place,
// the previous file kept beside it as "name#.bak" when its checksum is valid.
inline constexpr int kSaveInPlaceWithBackup = 2;

// Writes the open document. May run off the GUI thread: it touches only the
// session and its scratch files.
class DocumentSaver {
public:
    virtual ~DocumentSaver() = default;
    virtual bool available() const = 0;
    // mode 0 save in place, 1 save as. On success the session is the saved
    // document (its path included, state 1); on failure the previous file is
    // intact and the session unchanged. context: what the window records in
    // the file (nullptr keeps what the document holds).
    virtual DocumentSaveResult save(OpenDocument& document, const QString& path, int mode,
                            const SaveContext* context) = 0;
};

std::unique_ptr<DocumentSaver> makeCoreDocumentSaver();

}  // namespace tavlo
