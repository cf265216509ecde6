#pragma once
// The document shown in the window: the core Document, the file it came
// from and its change state. Pages are fetched through the core.

#include <QString>
#include <memory>
#include <optional>

#include "page_view.h"
#include "store/document.h"
#include "store/document_session.h"  // ChangeState
#include "workspace/workspace.h"

namespace tavlo {

class OpenDocument {
public:
    OpenDocument(Document document, RunDirectory run);

    Document& document() { return m_document; }
    const Document& document() const { return m_document; }
    const RunDirectory& run() const { return m_run; }
    QString path() const;
    QString title() const;  // UTF-8
    int entryCount() const { return static_cast<int>(m_document.entryCount()); }

    ChangeState state() const { return m_state; }
    void setState(ChangeState s) { m_state = s; }
    // An edit: 1 becomes 2, 3 becomes 0.
    void markChanged();
    bool isChanged() const { return m_state == ChangeState::NamedChanged || m_state == ChangeState::UntitledChanged; }

    bool readOnly() const { return m_document.readOnly(m_modifyPasswordGiven); }
    void setModifyPasswordGiven(bool given) { m_modifyPasswordGiven = given; }

    // The page of an entry as the views take it. Throws TavloError (code 22
    // when the data file is gone, FormatError on damage).
    PageData fetchPage(int index) const;

    // The packed web folder section kept between saves (see session_saver.h).
    Bytes& webFolderSection() { return m_webFolderSection; }

private:
    Document m_document;
    RunDirectory m_run;
    ChangeState m_state = ChangeState::NamedUnchanged;
    bool m_modifyPasswordGiven = false;
    Bytes m_webFolderSection;
};

struct SaveResult {
    bool ok = false;
    bool refused = false;  // nothing written: the error text is the notice to show
    int step = 0;          // the step counter of a failed write, for the error report
    QString error;
};

// Writes the open document. May run off the GUI thread: it touches only the
// document and its scratch files.
class DocumentSaver {
public:
    virtual ~DocumentSaver() = default;
    virtual bool available() const = 0;
    // mode 0 save in place, 1 save as. On success the document is the saved
    // one (its path included); the change state is left to the caller.
    virtual SaveResult save(OpenDocument& document, const QString& path, int mode) = 0;
};

std::unique_ptr<DocumentSaver> makeCoreDocumentSaver();

}  // namespace tavlo
