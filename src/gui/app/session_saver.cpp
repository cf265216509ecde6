/*
 * Runs one save and turns each exception into a result: a refusal sets refused, a write failure
 * records its step, and any other std::exception keeps only its text.
 */
#include "session_saver.h"

namespace tavlo {

SessionSaveResult saveSession(DocumentSession& session, const fs::path& target, int mode,
                              const SaveContext* context) {
    SessionSaveResult result;
    try {
        // Mode 2 ignores target and saves to the session's own path, keeping the backup.
        if (mode == 2) {
            session.saveInPlace(true, context);
        } else {
            SaveOptions options;
            options.mode = mode == 1 ? SaveMode::SaveAs : SaveMode::InPlace;
            options.context = context;
            session.save(target, options);
        }
        result.ok = true;
    } catch (const SaveRefused& e) {
        result.refused = true;
        result.error = e.what();
    } catch (const SaveFailed& e) {
        result.step = e.step();
        result.error = e.what();
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

}  // namespace tavlo
