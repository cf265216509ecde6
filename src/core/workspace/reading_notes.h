#pragma once
// A reader's notes about a whole document ("读书笔记"): one plain text file
// per document, outside the document, named by the document identity in the
// "读书笔记" folder of the user's data folder. The text is GBK with CR LF
// line ends, as the notes files of earlier versions are.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "workspace/platform_paths.h"

namespace tavlo {

namespace fs = std::filesystem;

fs::path readingNotesFolder(const PlatformPaths& paths);

// The notes file of a document identity (GBK, e.g. "12031530.bj"). Nothing
// when the identity is not a plain file name (empty, "." or "..", a folder
// separator or a control character): a document could otherwise name a
// file anywhere.
std::optional<fs::path> readingNotesFile(const PlatformPaths& paths, std::string_view gbkIdentity);

// The text of a notes file (GBK); nothing when it does not exist. Throws
// IoError when it exists but cannot be read.
std::optional<std::string> readReadingNotes(const fs::path& file);
// Creates the folder when missing and replaces the file (written beside and
// renamed, so a failure leaves the old notes). Line ends become CR LF.
// Throws IoError.
void writeReadingNotes(const fs::path& file, std::string_view gbkText);

}  // namespace tavlo
