#pragma once
// A rich-text page as the body of an XHTML page: paragraphs with their
// alignment, indents and spacing, character formats as inline styles,
// tables, pictures, and the coloured link runs as links, note references or
// styled text.

#include <string>
#include <string_view>

#include "export/epub_xhtml.h"
#include "richtext/rich_document.h"

namespace tavlo {

struct RichPageContext {
    size_t index = 0;  // the entry the page belongs to
    const BookLinks* links = nullptr;
    std::string_view linkList;   // the page's link list (GBK)
    PageNotes* notes = nullptr;  // where note references go
    PictureSink pictures;        // nullptr: pictures are left out
};

std::string richTextXhtml(const RichDocument& doc, RichPageContext& context);

// A page stored as plain text: one paragraph per line.
std::string plainTextXhtml(std::string_view utf8);

}  // namespace tavlo
