#pragma once
// Opening documents by double-click: a desktop entry for the program and a
// MIME type for ".tdk" in the user's own data folder, and the program made
// the type's default application, through the desktop's own tools
// (update-mime-database, xdg-mime).

#include <filesystem>
#include <string>

namespace tavlo {

namespace fs = std::filesystem;

inline constexpr const char* kDocumentMimeType = "application/x-tavlo-document";
inline constexpr const char* kDesktopEntryName = "tavlo.desktop";

// Exec line argument quoting of desktop entries: the path in double quotes,
// with ", `, $ and \ escaped, and % doubled.
std::string quotedExecArgument(const std::string& path);
std::string desktopEntryText(const fs::path& program);
std::string mimeTypeXml();

enum class AssociationResult {
    Done,
    CannotWrite,          // the desktop entry or the MIME type file could not be written
    MimeDatabaseFailed,   // update-mime-database did not finish well
    DefaultNotSet,        // xdg-mime did not finish well
};

// Writes both files under dataHome (XDG_DATA_HOME), updates the MIME
// database there and makes the entry the type's default. Each tool's exit
// status is checked.
AssociationResult installDocumentAssociation(const fs::path& dataHome, const fs::path& program);

// True when the desktop names this entry as the default for documents
// (xdg-mime query default).
bool documentAssociationIsDefault();

// At start-up: when the entry exists but names another program (the
// program was moved), it is written anew for this one; a desktop entry the
// user never asked for is not made. True when it was rewritten.
bool refreshDocumentAssociation(const fs::path& dataHome, const fs::path& program);

}  // namespace tavlo
