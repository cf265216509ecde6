/*
 * Counts the characters on a document's rich-text pages by the editor's rule. Each page is read
 * through a PageSource, and its count from pageCharacterCount is added to the total.
 */
#include "tools/document_statistics.h"

#include "common/error.h"
#include "richtext/page_text.h"
#include "richtext/text_tidy.h"

namespace tavlo {

size_t pageCharacterCount(std::string_view page, bool storedAsPlainText) {
    std::string text = pageTextGbk(page, storedAsPlainText);
    // The mark that ends the last paragraph is not a character of the text.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return strsinglelen(text);
}

DocumentStatistics countDocument(const search::PageSource& pages, const std::vector<CatalogueEntry>& entries,
                                 const std::function<bool()>& stop) {
    DocumentStatistics s;
    s.entries = entries.size();
    // stop is polled before each entry, so a stopped count still holds the totals of every entry
    // before it.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (stop && stop()) {
            s.stopped = true;
            break;
        }
        const CatalogueEntry& e = entries[i];
        if (e.pageKind != 0) continue;
        ++s.textPages;
        // A text page with no stored data counts as a page of zero characters. A page whose read
        // throws TavloError is counted in both textPages and unreadablePages but adds no
        // characters.
        if (e.pageLength <= 0) continue;
        try {
            const Bytes page = pages.readPage(i);
            s.characters += pageCharacterCount(
                std::string_view(reinterpret_cast<const char*>(page.data()), page.size()), e.hasPlainTextPage());
        } catch (const TavloError&) {
            ++s.unreadablePages;
        }
    }
    return s;
}

}  // namespace tavlo
