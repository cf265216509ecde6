/*
 * Saves the open session to the target's next upgrade file path after the typed password is
 * checked. The document's upgrade password is swapped for the typed one only during the save, and
 * it is restored both on success and on any exception.
 */
#include "upgrade/upgrade_save.h"

namespace tavlo {

fs::path saveUpgradeFile(DocumentSession& session, const std::optional<UpgradeTarget>& target,
                         const std::string& typedPasswordGbk, const SaveContext* context) {
    checkUpgradePassword(target, typedPasswordGbk);
    auto& passwords = session.document().passwords;
    const std::optional<std::string> own = passwords.upgrade;
    passwords.upgrade = typedPasswordGbk;
    SaveOptions options;
    options.mode = SaveMode::UpgradeFile;
    options.context = context;
    try {
        // Pending edits to the current page are flushed first, so the upgrade file contains them.
        session.flushPage();
        session.save(target->nextPath, options);
    } catch (...) {
        passwords.upgrade = own;
        throw;
    }
    passwords.upgrade = own;
    return target->nextPath;
}

}  // namespace tavlo
