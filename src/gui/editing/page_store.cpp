#include "page_store.h"

#include "webfolder/page_references.h"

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
    document.session().saveWebPage(index, pageFile, localPageFiles(pageFile));
}

}  // namespace tavlo
