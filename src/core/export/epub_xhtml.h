#pragma once
// The pieces every page of an EPUB book is made of: XML text that any reader
// accepts (escaped, characters XML forbids left out), the page frame, and the
// links between pages: entry jumps, notes shown as footnotes, pictures.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_tree.h"
#include "common/bytes.h"
#include "export/epub_pictures.h"

namespace tavlo {

// UTF-8 text as XML character data (also fit for attribute values): markup
// characters escaped, invalid UTF-8 as U+FFFD, control characters and other
// code points XML 1.0 forbids left out.
std::string xmlText(std::string_view utf8);
// The same for GBK text.
std::string xmlTextOfGbk(std::string_view gbk);

// The file of entry `index` inside the book's text folder.
std::string entryFileName(size_t index);

// A complete XHTML page: `bodyXhtml` is the content of <body>.
std::string xhtmlPage(std::string_view titleUtf8, std::string_view bodyXhtml);

// An address for an href: characters that may not stand in an IRI are
// percent-encoded; nothing when it is not an address a reader can open
// (http, https, ftp or mailto).
std::optional<std::string> webAddress(std::string_view address);

// What a page needs to know of the whole book while it is written.
class BookLinks {
public:
    BookLinks(const CatalogueTree& tree, std::string notesGbk);

    // The first entry named `gbkName`.
    std::optional<size_t> entryNamed(std::string_view gbkName) const;
    // Where an entry link of page `current` leads: the entry named by the
    // target, or for an anchor that is its own target "前一页"/"上一页",
    // "后一页"/"下一页" and "首页" the neighbouring or first entry.
    std::optional<size_t> entryJump(size_t current, std::string_view targetGbk,
                                    std::string_view anchorGbk) const;
    // The text of the note whose title is `titleGbk` (GBK), if the document
    // has one that is not empty.
    std::optional<std::string> note(std::string_view titleGbk) const;
    size_t entryCount() const { return m_tree.size(); }

private:
    const CatalogueTree& m_tree;
    std::string m_notes;
};

// Footnotes of one page, written after its content.
class PageNotes {
public:
    // The note reference wrapping `anchorXhtml`; the note's body (UTF-8,
    // lines split at line ends) goes to the end of the page.
    std::string reference(std::string_view anchorXhtml, std::string_view bodyUtf8);
    // The asides of the references made so far.
    std::string asides() const;

private:
    std::vector<std::string> m_bodies;
};

// Takes a picture into the book and gives its address relative to a page.
using PictureSink = std::function<std::string(BookPicture picture)>;

}  // namespace tavlo
