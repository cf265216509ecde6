#pragma once
// The open document as the payload of an e-book: saved in the executable
// payload mode into "tdkexesave.tmp" of the run directory, after the edited
// page is stored.

#include "package/executable_package.h"
#include "store/document_session.h"

namespace tavlo {

class SessionPayload final : public PackagePayload {
public:
    SessionPayload(DocumentSession& session, const SaveContext* context = nullptr)
        : m_session(session), m_context(context) {}
    // Throws SaveRefused or SaveFailed from the save; nothing is left behind.
    fs::path prepare(const fs::path& runDirectory) override;
    bool isScratch() const override { return true; }

private:
    DocumentSession& m_session;
    const SaveContext* m_context;
};

}  // namespace tavlo
