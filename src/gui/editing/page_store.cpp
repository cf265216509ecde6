#include "page_store.h"

#include <QFile>
#include <QRegularExpression>
#include <fstream>

#include "blocks/compressed_block.h"
#include "common/error.h"
#include "common/file_io.h"
#include "store/item_reader.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

DataSources sourcesOf(const OpenDocument& document) {
    const RunDirectory& run = document.run();
    return DataSources{ScratchFiles{run.data, run.link, run.music, run.attachment}, {}};
}

uint64_t sizeOf(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// Appends a zero prefix and the item; returns the stored offset (prefix
// position + 1). On failure the file is cut back to its old length.
int32_t appendItem(const fs::path& file, const Bytes& item) {
    const uint64_t before = sizeOf(file);
    if (before + item.size() + 4 > static_cast<uint64_t>(INT32_MAX))
        throw IoError("scratch file would pass 2 GB: " + pathToUtf8(file));
    std::ofstream out(file, std::ios::binary | std::ios::app);
    static const char zero[4] = {0, 0, 0, 0};
    out.write(zero, 4);
    out.write(reinterpret_cast<const char*>(item.data()), static_cast<std::streamsize>(item.size()));
    out.close();
    if (!out) {
        std::error_code ec;
        fs::resize_file(file, before, ec);
        throw IoError("cannot write " + pathToUtf8(file));
    }
    return static_cast<int32_t>(before + 1);
}

void requireRun(const OpenDocument& document) {
    if (document.run().name.empty() || document.run().data.empty())
        throw IoError("no run directory for the document's scratch files");
}

}  // namespace

void storeRichTextPage(OpenDocument& document, size_t index, const std::string& rtf) {
    requireRun(document);
    Document& doc = document.document();
    CatalogueEntry& entry = doc.entries.at(index);
    // The links are read from where they lie now, before the record moves to
    // the scratch files.
    Bytes links;
    if (entry.pageKind == 0 && entry.linkLength > 0 && entry.linkOffset > 0) {
        const ItemReader reader(doc, sourcesOf(document));
        links = reader.readLinks(index);
    }
    const Bytes page = compressItem(ByteView(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
    const int32_t pageOffset = appendItem(document.run().data, page);
    int32_t linkOffset = 0;
    int32_t linkLength = 0;
    if (!links.empty()) {
        const Bytes block = compressBlock(links);
        linkOffset = appendItem(document.run().link, block);
        linkLength = static_cast<int32_t>(block.size());
    }
    entry.pageOffset = pageOffset;
    entry.pageLength = static_cast<int32_t>(page.size());
    entry.pageKind = 0;
    entry.source = 1;
    entry.searchTextLength = 0;
    if (entry.storage == 0) entry.storage = 1;
    if (entry.storage == 3) entry.storage = 4;
    entry.linkOffset = linkOffset;
    entry.linkLength = linkLength;
}

void storeWebPage(OpenDocument& document, size_t index, const fs::path& pageFile) {
    requireRun(document);
    CatalogueEntry& entry = document.document().entries.at(index);
    const fs::path data = document.run().data;
    const uint64_t before = sizeOf(data);
    if (before + 4 > static_cast<uint64_t>(INT32_MAX)) throw IoError("scratch file would pass 2 GB");
    const uint64_t length = appendPackedPage(data, pageFile, localFilesFolder(pageFile));
    if (length > static_cast<uint64_t>(INT32_MAX)) throw IoError("page too large");
    entry.pageOffset = static_cast<int32_t>(before + 1);
    entry.pageLength = static_cast<int32_t>(length);
    entry.pageKind = 10;
    entry.source = 1;
    entry.searchTextLength = 0;
    entry.linkOffset = 0;
    entry.linkLength = 0;
}

fs::path localFilesFolder(const fs::path& pageFile) {
    const fs::path dir = pageFile.parent_path();
    QFile f(QString::fromStdString(pathToUtf8(pageFile)));
    if (f.open(QIODevice::ReadOnly)) {
        const QString html = QString::fromLatin1(f.read(4 * 1024 * 1024));
        static const QRegularExpression ref(
            QStringLiteral("(?:src|href|background)\\s*=\\s*[\"']?([^\"'\\s>]+)"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto it = ref.globalMatch(html); it.hasNext();) {
            QString target = it.next().captured(1);
            target.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Only relative paths into a sub-folder of the page's folder.
            if (target.contains(QLatin1Char(':')) || target.startsWith(QLatin1Char('/')) ||
                target.startsWith(QLatin1Char('#')) || target.startsWith(QLatin1String("..")))
                continue;
            const int slash = target.indexOf(QLatin1Char('/'));
            if (slash <= 0) continue;
            const fs::path folder = dir / pathFromUtf8(target.left(slash).toStdString());
            std::error_code ec;
            if (fs::is_directory(folder, ec)) return folder;
        }
    }
    for (const char* suffix : {".files", "_files"}) {
        const fs::path folder = dir / (pageFile.stem().string() + suffix);
        std::error_code ec;
        if (fs::is_directory(folder, ec)) return folder;
    }
    return {};
}

}  // namespace tavlo
