#include "open_document.h"

#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

OpenDocument::OpenDocument(DocumentController& controller, RunDirectory run)
    : m_controller(controller), m_run(std::move(run)) {}

QString OpenDocument::path() const { return QString::fromStdString(pathToUtf8(document().path)); }

QString OpenDocument::title() const { return QString::fromStdString(gbkToUtf8(document().title())); }

PageData OpenDocument::fetchPage(int index) const {
    const ItemReader& reader = session().reader();
    const auto i = static_cast<size_t>(index);
    const CatalogueEntry& entry = session().catalogue().entry(i);
    PageData page;
    page.index = index;
    page.kind = entry.pageKind;
    const Bytes bytes = reader.readPage(i);
    page.bytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    if (hasNameBlock(entry.pageKind)) page.fileName = QString::fromStdString(gbkToUtf8(reader.pageFileName(i)));
    page.plainText = entry.hasPlainTextPage();
    page.wordWrapOff = entry.wordWrapOff();
    page.noCopy = entry.noCopy != 0;
    return page;
}

namespace {
constexpr std::string_view kStagingPrefix = "opening";
}

fs::path stagingFolderFor(const Workspace& workspace, int64_t pid) {
    return workspace.root() / (std::string(kStagingPrefix) + std::to_string(pid));
}

void removeStaleStagingFolders(const Workspace& workspace) {
    std::error_code ec;
    for (fs::directory_iterator it(workspace.root(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= kStagingPrefix.size() || name.compare(0, kStagingPrefix.size(), kStagingPrefix) != 0)
            continue;
        const std::string digits = name.substr(kStagingPrefix.size());
        if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!processAlive(std::stoll(digits))) workspace.removeFolder(it->path());
    }
}


}  // namespace tavlo
