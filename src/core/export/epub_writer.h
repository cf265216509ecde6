#pragma once
// "导出为EPUB电子书": the whole document as an EPUB 3 book. The catalogue
// becomes the book's table of contents (nesting kept) and its reading order;
// every entry becomes one XHTML page headed by its name:
//   - rich-text pages with their formatting, pictures, links between entries
//     and notes (as footnotes);
//   - web pages converted to XHTML with the pictures of their folders, or,
//     where the conversion cannot give a well-formed page, their text;
//   - picture pages as the picture;
//   - pages of kinds a book cannot show (Word, Excel, PowerPoint, PDF,
//     programs, Flash, CHM) as a short page naming the kind.
// The book is written beside its target and moved into place when complete.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue_tree.h"
#include "common/error.h"
#include "document/catalogue_entry.h"

namespace tavlo {

namespace fs = std::filesystem;

class Document;
class DocumentSession;
class ItemReader;

// A page whose data cannot be read: what() names the entry (Chinese),
// detail() is the technical reason for the error log.
class EpubPageError : public TavloError {
public:
    EpubPageError(const std::string& what, std::string detail, MessageCode code)
        : TavloError(what, code), m_detail(std::move(detail)) {}
    const std::string& detail() const { return m_detail; }

private:
    std::string m_detail;
};

// What the export made of the pages.
struct EpubExportSummary {
    size_t pages = 0;           // XHTML pages, one per entry
    size_t pictures = 0;        // pictures taken into the book
    size_t webPagesAsText = 0;  // web pages given as their text
    size_t namingPages = 0;     // pages that only name their kind
};

// Everything the export reads.
struct EpubBookSource {
    const Document& document;  // title, identity and notes text
    const CatalogueTree& tree;
    const std::vector<CatalogueEntry>& entries;
    const ItemReader& reader;
};

// Writes the book to `out`. An empty catalogue is refused with
// ExportRefused ("没数据可导出!"); a page whose data cannot be read stops the
// export with EpubPageError; a file that cannot be written throws IoError. Nothing is left under `out` on
// failure.
EpubExportSummary exportEpub(const EpubBookSource& source, const fs::path& out);

// A document as opened for reading (document.catalogue and entries).
EpubExportSummary exportEpub(const Document& document, const ItemReader& reader, const fs::path& out);

// An editing session: the pages as last stored in it. The caller flushes the
// page being edited first (session.flushPage()).
EpubExportSummary exportEpub(const DocumentSession& session, const fs::path& out);

}  // namespace tavlo
