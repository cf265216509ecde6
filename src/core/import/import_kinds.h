#pragma once
// Which files a batch import takes, and what each becomes, by extension.

#include <filesystem>
#include <optional>
#include <string>

#include "document/catalogue_entry.h"

namespace tavlo {

namespace fs = std::filesystem;

enum class ImportHandling {
    RichText,   // ".rtf": stored as a rich-text page
    PlainText,  // ".txt": stored as a plain-text page
    WebPage,    // ".htm", ".html": packed with its local files (kind 10)
    Embedded,   // pictures, ".mht", Office, PDF, CHM, Flash, programs: the file as is
};

struct ImportFileKind {
    ImportHandling handling;
    PageKind pageKind;
};

// The extension in lower case, with its dot ("" when there is none).
std::string lowerCaseExtension(const fs::path& path);

// What the file becomes; nothing for an extension the import does not take.
std::optional<ImportFileKind> importFileKind(const fs::path& path);

}  // namespace tavlo
