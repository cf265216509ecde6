#pragma once
// The text a full-text search examines for each kind of page.

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/catalogue_entry.h"
#include "search/page_source.h"

namespace tavlo::search {

enum class TextOrigin : uint8_t {
    None,        // not searched: no page data, or a kind without text
    PageText,    // a rich-text page: the text it shows
    SearchText,  // a web page, Word document or web page with folder: its stored search text
    WebBody,     // a web page without a search text: the body text of the page itself
};

// Which text of the entry a full-text search reads.
TextOrigin textOrigin(const CatalogueEntry& entry);

// The entry's searchable text as UTF-8 with LF line ends; empty for None.
// Characters that GBK cannot hold (held as \uN in rich text) are kept.
// Throws what reading the page throws (TavloError, FormatError).
std::string readSearchableText(const PageSource& pages, size_t index, const CatalogueEntry& entry);

}  // namespace tavlo::search
