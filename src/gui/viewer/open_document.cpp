/*
 * Turns entries of the open document into PageData for the views, and clears away workspace
 * folders left by processes that have ended. A page's fields come from its catalogue entry and
 * from the session's reader. Folders are named by a prefix followed by the process id. ownerOf
 * reads that id back out, so removeStaleStagingFolders can test whether its process still runs.
 */
#include "open_document.h"

#include <optional>

#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

OpenDocument::OpenDocument(DocumentController& controller, RunDirectory run)
    : m_controller(controller), m_run(std::move(run)) {}

QString OpenDocument::path() const { return QString::fromStdString(pathToUtf8(document().path)); }

QString OpenDocument::title() const { return QString::fromStdString(gbkToUtf8(document().title())); }

// The index must be a valid entry, since it is used as a size_t for both the catalogue and the
// reader.
PageData OpenDocument::fetchPage(int index) const {
    const ItemReader& reader = session().reader();
    const auto i = static_cast<size_t>(index);
    const CatalogueEntry& entry = session().catalogue().entry(i);
    PageData page;
    page.index = index;
    page.kind = entry.pageKind;
    const Bytes bytes = reader.readPage(i);
    page.bytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // Only page kinds with a name block get a file name; every other page keeps an empty one.
    if (hasNameBlock(entry.pageKind)) page.fileName = QString::fromStdString(gbkToUtf8(reader.pageFileName(i)));
    page.plainText = entry.hasPlainTextPage();
    // Default formatting is used only for plain-text pages, and only when the document carries it.
    if (page.plainText && document().defaultFormatting)
        page.textFormat = readDefaultPageFormat(*document().defaultFormatting);
    page.wordWrapOff = entry.wordWrapOff();
    page.noCopy = entry.noCopy != 0;
    return page;
}

namespace {
constexpr std::string_view kStagingPrefix = "opening";
// Folders of a process: a prefix, the process id, optionally "-" and a name.
constexpr std::string_view kProcessFolderPrefixes[] = {kStagingPrefix, "office"};

// Takes the process id from a folder name, so "opening1234-x" gives 1234. A bare prefix, a
// non-digit, or more than 18 digits give nullopt, which keeps stoll within int64 range.
std::optional<int64_t> ownerOf(const std::string& name) {
    for (std::string_view prefix : kProcessFolderPrefixes) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        digits = digits.substr(0, digits.find('-'));
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(digits);
    }
    return std::nullopt;
}
}  // namespace

fs::path stagingFolderFor(const Workspace& workspace, int64_t pid) {
    return workspace.root() / (std::string(kStagingPrefix) + std::to_string(pid));
}

void removeStaleStagingFolders(const Workspace& workspace) {
    std::error_code ec;
    // The error_code forms keep the scan from throwing, and any error ends it.
    for (fs::directory_iterator it(workspace.root(), ec), end; !ec && it != end; it.increment(ec)) {
        const auto owner = ownerOf(it->path().filename().string());
        // A folder is touched only when its name parses to a pid and that process is no longer
        // alive.
        if (owner && !processAlive(*owner)) workspace.removeFolder(it->path());
    }
}

}  // namespace tavlo
