/*
 * Builds the files of an EPUB 3 book: the container file pointing to OEBPS/content.opf, a
 * stylesheet, a navigation document built from the catalogue tree's names and depths, and the
 * package document. The package document lists every entry page and extra item. Entry pages are
 * referenced as text/ plus entryFileName(i), with the same index in navigation, manifest and
 * spine.
 */
#include "export/epub_book_files.h"

#include <random>

#include "common/gbk.h"
#include "export/epub_xhtml.h"

namespace tavlo {

namespace {

// Builds a version 4 UUID: the literal 4 sets the version digit, and 0x8000 with 14 random bits
// sets the variant bits to binary 10. The engine is seeded from two random_device draws.
std::string randomUuid() {
    std::random_device seed;
    std::mt19937_64 engine((static_cast<uint64_t>(seed()) << 32) ^ seed());
    const uint64_t a = engine(), b = engine();
    // The 36 characters and the terminator fit in 40 bytes.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return "urn:uuid:" + std::string(buf);
}

}  // namespace

bool isBlankTitle(std::string_view utf8) {
    // Also true for an empty string, since no character is found.
    return utf8.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string containerXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
           "<rootfiles>\n"
           "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
           "</rootfiles>\n"
           "</container>\n";
}

std::string styleSheet() {
    return "body { font-family: serif; line-height: 1.5; }\n"
           "h1.entry-title { font-size: 1.4em; margin: 0.5em 0 1em 0; }\n"
           "p { margin: 0; }\n"
           "p.page-note { margin-top: 1em; color: #555555; }\n"
           "table.rtf-table { border-collapse: collapse; }\n"
           "table.rtf-table td { border: 1px solid #999999; padding: 0.2em 0.4em; vertical-align: top; }\n"
           "span.tab { white-space: pre; }\n"
           "span.missing-picture { color: #888888; }\n"
           "div.picture-page img { max-width: 100%; }\n"
           "img { max-width: 100%; }\n"
           "a.noteref { vertical-align: super; font-size: smaller; }\n"
           "aside.footnote { font-size: 0.9em; margin-top: 1em; }\n"
           "nav ol { list-style-type: none; }\n";
}

std::string navigationDocument(const CatalogueTree& tree, std::string_view titleUtf8) {
    std::string body = "<nav epub:type=\"toc\" id=\"toc\">\n<h1>" + xmlText(titleUtf8) + "</h1>\n<ol>\n";
    // Depths as nesting levels: a node is at most one level below the one before.
    int previous = -1;
    // Depths 0, 1, 1, 0 produce: item a; a new list opened for b; one close of b before c; then a
    // close of c plus one close of the inner list and of a before d. The close after the loop ends
    // d.
    for (size_t i = 0; i < tree.size(); ++i) {
        int depth = std::max(0, tree.depth(i));
        // A jump of more than one level, such as depth 0 then 3, is flattened to one level deeper.
        if (depth > previous + 1) depth = previous + 1;
        if (i > 0) {
            if (depth > previous) {
                body += "\n<ol>\n";
            } else {
                body += "</li>\n";
                for (int d = depth; d < previous; ++d) body += "</ol>\n</li>\n";
            }
        }
        std::string name = xmlTextOfGbk(tree.name(i));
        if (isBlankTitle(name)) name = "（无标题）";
        body += "<li><a href=\"text/" + entryFileName(i) + "\">" + name + "</a>";
        previous = depth;
    }
    // An empty tree leaves previous at -1, so only an empty list is written.
    if (previous >= 0) {
        body += "</li>\n";
        for (int d = 0; d < previous; ++d) body += "</ol>\n</li>\n";
    }
    body += "</ol>\n</nav>";
    std::string page = xhtmlPage(titleUtf8, body);
    // The navigation document lies beside the package document, not in text/.
    const std::string sheet = "href=\"../style.css\"";
    // Only the first occurrence is rewritten. If the link text is not found, the page is kept as
    // it is.
    if (const auto at = page.find(sheet); at != std::string::npos)
        page.replace(at, sheet.size(), "href=\"style.css\"");
    return page;
}

std::string packageDocument(const BookMetadata& metadata, size_t entryCount,
                            const std::vector<BookItem>& items) {
    // A blank or empty identifier gets a fresh random UUID, so each such call yields a different
    // identifier.
    const std::string identifier = isBlankTitle(metadata.identifier) ? randomUuid() : metadata.identifier;
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\" "
        "xml:lang=\"zh\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"book-id\">" +
        xmlText(identifier) + "</dc:identifier>\n<dc:title>" + xmlText(metadata.title) +
        "</dc:title>\n<dc:language>zh</dc:language>\n<meta property=\"dcterms:modified\">" +
        xmlText(metadata.modified) + "</meta>\n</metadata>\n<manifest>\n" +
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
    for (size_t i = 0; i < entryCount; ++i)
        opf += "<item id=\"e" + std::to_string(i) + "\" href=\"text/" + entryFileName(i) +
               "\" media-type=\"application/xhtml+xml\"/>\n";
    // Extra items are added to the manifest only, never to the spine.
    for (const BookItem& item : items)
        opf += "<item id=\"" + item.id + "\" href=\"" + xmlText(item.href) + "\" media-type=\"" +
               item.mediaType + "\"/>\n";
    // The spine lists only entry pages in index order, leaving navigation and extra items out of
    // reading order.
    opf += "</manifest>\n<spine>\n";
    for (size_t i = 0; i < entryCount; ++i) opf += "<itemref idref=\"e" + std::to_string(i) + "\"/>\n";
    opf += "</spine>\n</package>\n";
    return opf;
}

}  // namespace tavlo
