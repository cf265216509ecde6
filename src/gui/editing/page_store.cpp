#include "page_store.h"

#include <QFile>
#include <QRegularExpression>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

void storeRichTextPage(OpenDocument& document, size_t index, const std::string& rtf) {
    DocumentSession& session = document.session();
    RichTextPage page;
    page.rtf = Bytes(rtf.begin(), rtf.end());
    // The page keeps its link list, read from wherever it lies now.
    const CatalogueEntry& entry = session.catalogue().entry(index);
    if (entry.pageKind == 0 && entry.linkLength > 0 && entry.linkOffset > 0) page.links = session.readLinks(index);
    session.savedata(index, page);
}

void storeWebPage(OpenDocument& document, size_t index, const fs::path& pageFile) {
    document.session().saveWebPage(index, pageFile, localFilesFolder(pageFile));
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
