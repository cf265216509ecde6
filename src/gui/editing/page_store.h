#pragma once
// Storing an edited page of the open document: the page goes to the end of
// the run's page scratch file and the entry's record points at it (source 1).
// Items already written are never touched, so a failed store leaves the
// entry showing its previous page.

#include <QString>
#include <filesystem>
#include <string>

#include "open_document.h"

namespace tavlo {

namespace fs = std::filesystem;

// savedata: a rich-text page (RTF bytes, GBK) for entry index. The entry's
// link list moves to the link scratch file with it. Throws TavloError.
void storeRichTextPage(OpenDocument& document, size_t index, const std::string& rtf);

// savehtmdata / saveotherfile: an HTML page with the folder of local files it
// uses, packed as a web page with folder (kind 10). Throws TavloError.
void storeWebPage(OpenDocument& document, size_t index, const fs::path& pageFile);

// The sub-folder beside the page that holds its local files: the folder of
// the first relative src, href or background reference that names one, else
// "<page name>.files" or "<page name>_files" when present; empty when none.
fs::path localFilesFolder(const fs::path& pageFile);

}  // namespace tavlo
