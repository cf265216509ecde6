/*
 * Saves the session into the run directory as the package payload, storing the edited page first
 * so the file includes it.
 */
#include "package/session_payload.h"

namespace tavlo {

fs::path SessionPayload::prepare(const fs::path& runDirectory) {
    m_session.flushPage();
    const fs::path payload = runDirectory / kPackagePayloadName;
    SaveOptions options;
    options.mode = SaveMode::ExecutablePayload;
    options.context = m_context;
    m_session.save(payload, options);
    return payload;
}

}  // namespace tavlo
