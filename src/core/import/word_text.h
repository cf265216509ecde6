#pragma once
// The plain text of imported Word documents, kept as their pages' search
// text. LibreOffice (headless) turns a whole list of documents into text in
// one run: starting it costs about a second, converting a page next to
// nothing.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlo {

// GBK text with CR LF line ends for each document, in order; nothing for a
// document that could not be converted (the import goes on without its
// search text).
using WordTextSource =
    std::function<std::vector<std::optional<std::string>>(const std::vector<std::filesystem::path>&)>;

struct WordTextRun {
    std::vector<std::optional<std::string>> texts;
    // Why some or all documents gave no text (UTF-8); the converter's own
    // output is in workFolder/"convert.log".
    std::string problem;
};

// Converts the documents with LibreOffice in one run inside workFolder, an
// empty folder the caller removes afterwards (the profile, the text files and
// the converter's log go there).
WordTextRun wordTextsByLibreOffice(const std::vector<std::filesystem::path>& documents,
                                   const std::filesystem::path& workFolder);
bool libreOfficeInstalled();

}  // namespace tavlo
