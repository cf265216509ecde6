#pragma once
// Saving the open document as an upgrade file of a chosen main e-book
// (`ColorButton4Click`): the typed password is checked against the main one
// and carried by the upgrade file; the document keeps its own password.

#include <filesystem>
#include <optional>
#include <string>

#include "store/document_session.h"
#include "upgrade/upgrade_files.h"

namespace tavlo {

// Throws TavloError with code 18 or 21 (see checkUpgradePassword), or what
// the save throws; returns the path written (target->nextPath).
fs::path saveUpgradeFile(DocumentSession& session, const std::optional<UpgradeTarget>& target,
                         const std::string& typedPasswordGbk, const SaveContext* context = nullptr);

}  // namespace tavlo
