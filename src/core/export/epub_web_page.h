#pragma once
// A web page as the body of an XHTML page. The page is read with libxml2's
// HTML parser, which repairs markup the way browsers do; from its tree only
// elements with a plain meaning are kept (text, paragraphs, headings, lists,
// tables, pictures, links, simple inline formatting), arranged so that each
// sits where the XHTML content model allows it. Scripts, styles, forms and
// embedded objects are left out.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/epub_xhtml.h"

namespace tavlo {

namespace fs = std::filesystem;

struct WebPageContext {
    size_t index = 0;  // the entry the page belongs to
    const BookLinks* links = nullptr;
    PageNotes* notes = nullptr;
    fs::path folder;       // where the page's own files lie; empty: none
    PictureSink pictures;  // nullptr: pictures are left out
};

// The body of the page (UTF-8 HTML); nothing when it has no body to show.
std::optional<std::string> webPageXhtml(std::string_view htmlUtf8, WebPageContext& context);

// True when the text is a well-formed XML document.
bool isWellFormedXml(std::string_view xml);

}  // namespace tavlo
