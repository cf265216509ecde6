#pragma once
// The files of an EPUB book around its pages: the container file, the
// package document (metadata, manifest, reading order), the navigation
// document made from the catalogue, and the style sheet.

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_tree.h"

namespace tavlo {

// A resource of the book besides the entry pages (href relative to the
// package document).
struct BookItem {
    std::string id;
    std::string href;
    std::string mediaType;
};

struct BookMetadata {
    std::string title;       // UTF-8
    std::string identifier;  // UTF-8; empty: a new random identifier
    std::string modified;    // "YYYY-MM-DDThh:mm:ssZ"
};

bool isBlankTitle(std::string_view utf8);

std::string containerXml();
std::string styleSheet();
// The table of contents: one list item per entry, nested as the catalogue.
std::string navigationDocument(const CatalogueTree& tree, std::string_view titleUtf8);
// Entry pages 0 .. entryCount - 1 in catalogue order, then the items.
std::string packageDocument(const BookMetadata& metadata, size_t entryCount,
                            const std::vector<BookItem>& items);

}  // namespace tavlo
