#pragma once
// Storing an edited page of the open document through the controller, as
// one undoable step: the page goes to the end of the page scratch file and
// the entry's record points at it. A failed store leaves the entry showing
// its previous page.

#include <filesystem>
#include <string>

#include "controller/document_controller.h"

namespace tavlo {

namespace fs = std::filesystem;

// savedata: a rich-text page (RTF bytes, GBK) for entry index; the entry
// keeps its link list. Throws TavloError or EditRefused.
void storeRichTextPage(DocumentController& document, size_t index, const std::string& rtf);

// A web page with every local folder and file it references inside its
// folder tree, packed as a web page with folder (kind 10). Throws TavloError.
void storeWebPage(DocumentController& document, size_t index, const fs::path& pageFile);

}  // namespace tavlo
