/*
 * Turns an edited page into one labelled, undoable edit of the open document. storeRichTextPage
 * wraps the RTF as a rich-text page and carries over the entry's link list. storeWebPage collects
 * the page's local files before the edit starts and saves them together with the page.
 */
#include "page_store.h"

#include "webfolder/page_references.h"

namespace tavlo {

void storeRichTextPage(DocumentController& document, size_t index, const std::string& rtf) {
    document.editEntry("修改页面", index, [&](DocumentSession& session) {
        RichTextPage page;
        page.rtf = Bytes(rtf.begin(), rtf.end());
        // The page keeps its link list, read from wherever it lies now.
        const CatalogueEntry& entry = session.catalogue().entry(index);
        if (entry.pageKind == 0 && entry.linkLength > 0 && entry.linkOffset > 0)
            page.links = session.readLinks(index);
        session.savedata(index, page);
    });
}

void storeWebPage(DocumentController& document, size_t index, const fs::path& pageFile) {
    const PageFiles files = localPageFiles(pageFile);
    document.editEntry("修改网页", index,
                       [&](DocumentSession& session) { session.saveWebPage(index, pageFile, files); });
}

}  // namespace tavlo
