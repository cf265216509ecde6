#pragma once
// "统计": how many characters the text pages of a document hold, counted as
// the editor counts them (a double-byte character and a CR LF pair are one).

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "document/catalogue_entry.h"
#include "search/page_source.h"

namespace tavlo {

struct DocumentStatistics {
    size_t entries = 0;          // catalogue entries
    size_t textPages = 0;        // rich-text pages counted
    size_t characters = 0;       // their characters in all
    size_t unreadablePages = 0;  // text pages whose data could not be read (not counted)
    bool stopped = false;        // `stop` ended the count early
};

// The characters of one page as the editor counts them.
size_t pageCharacterCount(std::string_view page, bool storedAsPlainText);

// Counts every rich-text page; `stop` is asked between pages. Pages are read
// through `pages`, so the count may run on a worker thread.
DocumentStatistics countDocument(const search::PageSource& pages, const std::vector<CatalogueEntry>& entries,
                                 const std::function<bool()>& stop = {});

}  // namespace tavlo
