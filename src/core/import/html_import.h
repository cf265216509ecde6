#pragma once
// Web pages taken in by a batch import: the local files a page uses, its body
// text for searching, and the packed page (kind 10) built from them.
//
// Only files inside the page's own folder tree are read: a reference that
// resolves anywhere else (absolute paths elsewhere, "..", links leading out)
// is left out of the pack. Nothing is written beside the source page.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

// The page as UTF-8: a page that declares UTF-8 (meta charset or a BOM) is
// taken as is, any other as GBK.
std::string htmlToUtf8(std::string_view html);

// Addresses the page uses (UTF-8, entities decoded): every src attribute, and
// href attributes holding "file://". In document order, duplicates kept.
std::vector<std::string> htmlLocalReferences(std::string_view htmlUtf8);

// The local file an address names, relative to pageFolder, or empty when it is
// not a local file inside pageFolder's tree (web addresses, data, anchors,
// missing files, anything that leaves the folder).
fs::path resolveLocalReference(const fs::path& pageFolder, std::string_view address);

// Plain text of the page's body as the search text: GBK, CR LF line ends,
// scripts, styles and comments left out, entities decoded.
std::string htmlBodyText(std::string_view htmlUtf8);

// The packed web page of an imported page: the page's file record, then
// every file the page refers to and every file of its ".files" folder, each
// under its path relative to the page's folder, then the end record. Raw
// record bytes, without the item prefix.
Bytes packImportedWebPage(const fs::path& page, int level = 9);

}  // namespace tavlo
