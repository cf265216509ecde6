#pragma once
// The document shown in the window: the core Document, the file it came
// from and its change state. Pages are fetched through the core.

#include <QString>
#include <memory>
#include <optional>

#include "page_view.h"
#include "store/document.h"
#include "workspace/workspace.h"

namespace tavlo {

// 1 named unchanged, 2 named changed, 3 untitled unchanged, 0 untitled changed.
enum class ChangeState : int { UntitledChanged = 0, Unchanged = 1, Changed = 2, UntitledUnchanged = 3 };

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
    bool isChanged() const { return m_state == ChangeState::Changed || m_state == ChangeState::UntitledChanged; }

    bool readOnly() const { return m_document.readOnly(m_modifyPasswordGiven); }
    void setModifyPasswordGiven(bool given) { m_modifyPasswordGiven = given; }

    // The page of an entry as the views take it. Throws TavloError (code 22
    // when the data file is gone, FormatError on damage).
    PageData fetchPage(int index) const;

private:
    Document m_document;
    RunDirectory m_run;
    ChangeState m_state = ChangeState::Unchanged;
    bool m_modifyPasswordGiven = false;
};

// Writing documents lives in the core; until it is there, saving says so.
class DocumentSaver {
public:
    virtual ~DocumentSaver() = default;
    virtual bool available() const = 0;
    // mode 0 save in place, 1 save as. Returns an error text, empty on success.
    virtual QString save(OpenDocument& document, const QString& path, int mode) = 0;
};

std::unique_ptr<DocumentSaver> makeCoreDocumentSaver();

}  // namespace tavlo
