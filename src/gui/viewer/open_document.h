#pragma once
// The document shown in the window: the controller's document and the run
// directory its scratch files live in. Pages are fetched through the
// session's reader; every change goes through the controller.

#include <QString>
#include <memory>

#include "controller/document_controller.h"
#include "page_view.h"
#include "workspace/workspace.h"

namespace tavlo {

// The scratch files of a run directory as the core names them.
inline ScratchFiles scratchFilesOf(const RunDirectory& run) {
    return ScratchFiles{run.data, run.link, run.music, run.attachment};
}

class OpenDocument {
public:
    OpenDocument(DocumentController& controller, RunDirectory run);

    DocumentController& controller() const { return m_controller; }
    const DocumentSession& session() const { return m_controller.session(); }
    const Document& document() const { return m_controller.document(); }
    const RunDirectory& run() const { return m_run; }
    QString path() const;
    QString title() const;  // UTF-8
    int entryCount() const { return static_cast<int>(m_controller.entryCount()); }
    bool readOnly() const { return m_controller.readOnly(); }

    // The page of an entry as the views take it. Throws TavloError (code 22
    // when the data file is gone, FormatError on damage).
    PageData fetchPage(int index) const;

private:
    DocumentController& m_controller;
    RunDirectory m_run;
};

// Where a document is opened before its run directory is known: a folder
// of the workspace named after the opening process (instances share it).
fs::path stagingFolderFor(const Workspace& workspace, int64_t pid);
// Folders of processes that have ended are removed: staging folders (an
// open cut short) and private office profiles (a run that crashed).
void removeStaleStagingFolders(const Workspace& workspace);

}  // namespace tavlo
