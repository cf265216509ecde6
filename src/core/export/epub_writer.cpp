/*
 * Turns a whole document into an EPUB book, one XHTML page per catalogue entry, and writes it into
 * an EpubContainer. exportEpub checks the source and writes the fixed files first: mimetype,
 * container.xml and the stylesheet. BookWriter then walks the entries in catalogue order and picks
 * how to render each page by its kind. Pictures found while a page is built wait in a pending list
 * and go into the book only with that page, so a web conversion that is thrown away can drop its
 * pictures. Finally the navigation and package documents are built from the tree and the collected
 * picture items, and the container is committed.
 */
#include "export/epub_writer.h"

#include <ctime>
#include <random>

#include "common/file_io.h"
#include "common/gbk.h"
#include "export/document_export.h"
#include "export/epub_book_files.h"
#include "export/epub_container.h"
#include "export/epub_rich_page.h"
#include "export/epub_web_page.h"
#include "import/html_import.h"
#include "richtext/page_text.h"
#include "richtext/rtf_reader.h"
#include "search/web_page_text.h"
#include "store/document.h"
#include "store/document_session.h"
#include "store/item_reader.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

// A folder of its own for unpacking web pages, removed afterwards.
class ScratchFolder {
public:
    // The name joins two random numbers under the system temp directory. The throwing
    // create_directories overload is used, so a folder that cannot be made stops the export.
    ScratchFolder() {
        std::random_device seed;
        m_path =
            fs::temp_directory_path() / ("tavlo-epub-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(m_path);
    }
    // Uses the error_code overload so that a failed removal never throws from the destructor.
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // A copy would remove the same folder a second time while the other copy still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Any kind not listed here, including Jpeg, Gif and Bitmap, gets the generic picture name.
// pageBody uses this only after a picture could not be taken into the book.
std::string kindName(uint8_t kind) {
    switch (static_cast<PageKind>(kind)) {
        case PageKind::Word:
            return "Word";
        case PageKind::Excel:
            return "Excel";
        case PageKind::PowerPoint:
            return "PowerPoint";
        case PageKind::Pdf:
            return "PDF";
        case PageKind::Chm:
            return "CHM帮助";
        case PageKind::Program:
            return "程序";
        case PageKind::Flash:
            return "Flash";
        case PageKind::Icon:
            return "图标";
        case PageKind::Tiff:
            return "TIFF图片";
        default:
            return "图片";
    }
}

// The text is escaped here, so callers pass plain UTF-8 and never markup.
std::string paragraph(const std::string& utf8) {
    return "<p class=\"page-note\">" + xmlText(utf8) + "</p>\n";
}

class BookWriter {
public:
    BookWriter(const EpubBookSource& source, EpubContainer& container)
        : m_source(source), m_container(container), m_links(source.tree, source.document.notesText) {}

    // ExportRefused and IoError are rethrown as they are. Every other TavloError becomes an
    // EpubPageError that names the entry and keeps the original message as the detail, along with
    // the original code.
    void writePages() {
        for (size_t i = 0; i < m_source.tree.size(); ++i) {
            try {
                writePage(i);
            } catch (const ExportRefused&) {
                throw;
            } catch (const IoError&) {
                throw;
            } catch (const TavloError& e) {
                throw EpubPageError(
                    "目录“" + gbkToUtf8(m_source.tree.name(i)) + "”的页面数据已损坏，无法导出电子书。",
                    e.what(), e.code());
            }
        }
    }

    const std::vector<BookItem>& items() const { return m_items; }
    EpubExportSummary summary() const { return m_summary; }

private:
    // Each call builds a fresh PageNotes, so note ids restart at note-1 on every page. The body is
    // fully built before the pending pictures are flushed, because a failed web conversion may
    // still trim that list. Footnote asides follow the body.
    void writePage(size_t index) {
        const CatalogueEntry& entry = m_source.entries.at(index);
        const std::string title = gbkToUtf8(m_source.tree.name(index));
        PageNotes notes;
        std::string body = "<h1 class=\"entry-title\">" + xmlText(title) + "</h1>\n";
        body += pageBody(index, entry, notes);
        body += notes.asides();
        // Pictures are counted in the summary only here, so those dropped by a discarded
        // conversion are never stored or counted.
        for (auto& [item, bytes] : m_pending) {
            m_container.add("OEBPS/" + item.href, std::move(bytes), false);
            m_items.push_back(std::move(item));
            ++m_summary.pictures;
        }
        m_pending.clear();
        std::string page = xhtmlPage(title, body);
        m_container.add("OEBPS/text/" + entryFileName(index), std::move(page));
        ++m_summary.pages;
    }

    // A zero pageLength skips the read and gives empty bytes, which every kind below handles.
    Bytes pageBytes(size_t index, const CatalogueEntry& entry) const {
        return entry.pageLength > 0 ? m_source.reader.readPage(index) : Bytes{};
    }

    std::string pageBody(size_t index, const CatalogueEntry& entry, PageNotes& notes) {
        const uint8_t kind = entry.pageKind;
        switch (static_cast<PageKind>(kind)) {
            case PageKind::RichText:
                return richPage(index, entry, notes);
            case PageKind::SingleFileWeb: {
                const Bytes page = pageBytes(index, entry);
                // Single-file pages have no folder, so the empty path leaves the converter no page
                // files to draw pictures from.
                return webPage(index, search::webArchiveHtml(asChars(page)), {}, notes);
            }
            case PageKind::WebWithFolder:
                return folderWebPage(index, entry, notes);
            case PageKind::Jpeg:
            case PageKind::Gif:
            case PageKind::Bitmap:
            case PageKind::Icon:
            case PageKind::Tiff: {
                // When bookPicture gives nothing, the page falls through to a naming page for its
                // kind.
                if (auto picture = bookPicture(pageBytes(index, entry)))
                    return "<div class=\"picture-page\"><img src=\"" + addPicture(std::move(*picture)) +
                           "\" alt=\"" + xmlText(gbkToUtf8(m_source.tree.name(index))) + "\"/></div>\n";
                ++m_summary.namingPages;
                return paragraph("此页为" + kindName(kind) + "文件，电子书中无法显示。");
            }
            default:
                ++m_summary.namingPages;
                // A kind number that isn't known is told apart from known kinds that simply can't
                // be shown.
                if (!isKnownPageKind(kind)) return paragraph("此页为新版本的页面，电子书中无法显示。");
                return paragraph("此页为" + kindName(kind) + "文件，电子书中无法显示。");
        }
    }

    std::string richPage(size_t index, const CatalogueEntry& entry, PageNotes& notes) {
        const Bytes page = pageBytes(index, entry);
        const std::string_view text = asChars(page);
        // The page is treated as plain text when the entry says so, or when its data does not look
        // like RTF.
        if (entry.hasPlainTextPage() || !looksLikeRtf(text))
            return plainTextXhtml(pageTextUtf8(text, entry.hasPlainTextPage()));
        // The link list is read only when the entry records one.
        const Bytes linkList = entry.linkLength > 0 ? m_source.reader.readLinks(index) : Bytes{};
        RichPageContext context;
        context.index = index;
        context.links = &m_links;
        context.linkList = asChars(linkList);
        context.notes = &notes;
        context.pictures = [this](BookPicture picture) { return addPicture(std::move(picture)); };
        return richTextXhtml(parseRtf(text), context);
    }

    // An empty pack, or an unpacked folder with no main page, gives an empty body, so the page
    // shows only its heading.
    std::string folderWebPage(size_t index, const CatalogueEntry& entry, PageNotes& notes) {
        const Bytes pack = pageBytes(index, entry);
        if (pack.empty()) return {};
        // The scratch folder is made lazily, once per export, on the first page that needs it.
        if (!m_scratch) m_scratch = std::make_unique<ScratchFolder>();
        // Each page unpacks into a subfolder named by its index. That subfolder is removed right
        // after the conversion, and the whole scratch folder goes with the writer.
        const fs::path folder = m_scratch->path() / std::to_string(index);
        const UnpackResult unpacked = unpackFolder(pack, folder);
        if (unpacked.pagePath.empty()) return {};
        const Bytes html = readFile(unpacked.pagePath);
        // The main page's own directory is passed as the folder, so relative picture references
        // resolve against it.
        std::string body = webPage(index, htmlToUtf8(asChars(html)), unpacked.pagePath.parent_path(), notes);
        std::error_code ec;
        fs::remove_all(folder, ec);
        return body;
    }

    std::string webPage(size_t index, const std::string& htmlUtf8, const fs::path& folder, PageNotes& notes) {
        // Footnotes and pictures of a conversion that is thrown away go too.
        PageNotes pageNotes;
        const size_t picturesBefore = m_pending.size();
        WebPageContext context;
        context.index = index;
        context.links = &m_links;
        context.notes = &pageNotes;
        context.folder = folder;
        context.pictures = [this](BookPicture picture) { return addPicture(std::move(picture)); };
        // The converted body is accepted only if a whole trial page, with its footnotes, parses as
        // well-formed XML. Only then are its notes moved into the caller's notes.
        if (auto body = webPageXhtml(htmlUtf8, context)) {
            const std::string trial = xhtmlPage("", *body + pageNotes.asides());
            if (isWellFormedXml(trial)) {
                notes = std::move(pageNotes);
                return *body;
            }
        }
        // Cuts away the pictures this conversion added. m_pictureCount is not rewound, so later
        // names continue, for example p4 after a discarded p3.
        m_pending.resize(picturesBefore);
        ++m_summary.webPagesAsText;
        const std::string text = search::htmlBodyInnerText(htmlUtf8);
        return isBlankText(text) ? paragraph("此网页没有可显示的文字。") : plainTextXhtml(text);
    }

    // Only spaces, tabs, CR and LF count as blank.
    static bool isBlankText(const std::string& text) {
        return text.find_first_not_of(" \t\r\n") == std::string::npos;
    }

    // For example, the third picture with extension "png" becomes item img3 at images/p3.png. The
    // returned "../images/p3.png" is relative to the pages under OEBPS/text/.
    std::string addPicture(BookPicture picture) {
        const std::string name = "p" + std::to_string(++m_pictureCount) + "." + picture.extension;
        m_pending.emplace_back(
            BookItem{"img" + std::to_string(m_pictureCount), "images/" + name, picture.mediaType},
            std::string(picture.bytes.begin(), picture.bytes.end()));
        return "../images/" + name;
    }

    const EpubBookSource& m_source;
    EpubContainer& m_container;
    BookLinks m_links;
    // Grows across all pages and is handed to packageDocument for the manifest.
    std::vector<BookItem> m_items;  // pictures in the book, for the manifest
    // Pictures of the page being written, added to the book with the page.
    std::vector<std::pair<BookItem, std::string>> m_pending;
    size_t m_pictureCount = 0;
    EpubExportSummary m_summary;
    std::unique_ptr<ScratchFolder> m_scratch;
};

// Gives the modification time in the form YYYY-MM-DDTHH:MM:SSZ, which is 20 characters and fits
// the 32-byte buffer.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

}  // namespace

// Both checks run before the container is created, so a refused export writes nothing.
EpubExportSummary exportEpub(const EpubBookSource& source, const fs::path& out) {
    if (source.tree.empty()) throw ExportRefused("没数据可导出!");
    if (source.entries.size() < source.tree.size())
        throw FormatError("the entry table is shorter than the catalogue");

    EpubContainer container(out);
    // mimetype is added first, ahead of every other file.
    container.add("mimetype", "application/epub+zip", false);
    container.add("META-INF/container.xml", containerXml());
    container.add("OEBPS/style.css", styleSheet());

    BookWriter writer(source, container);
    writer.writePages();

    BookMetadata metadata;
    metadata.title = gbkToUtf8(source.document.title());
    // The title falls back from the document's title to the file's stem, and then to a fixed
    // default.
    if (isBlankTitle(metadata.title)) metadata.title = pathToUtf8(source.document.path.stem());
    if (isBlankTitle(metadata.title)) metadata.title = "未命名文书";
    metadata.identifier = gbkToUtf8(source.document.identity);
    metadata.modified = utcNow();
    container.add("OEBPS/nav.xhtml", navigationDocument(source.tree, metadata.title));
    container.add("OEBPS/content.opf", packageDocument(metadata, source.tree.size(), writer.items()));
    container.commit();
    return writer.summary();
}

// Reads the catalogue and entries straight from the opened document.
EpubExportSummary exportEpub(const Document& document, const ItemReader& reader, const fs::path& out) {
    return exportEpub(EpubBookSource{document, document.catalogue, document.entries, reader}, out);
}

// Reads the catalogue, entries and reader from the session as they are stored now.
EpubExportSummary exportEpub(const DocumentSession& session, const fs::path& out) {
    const Catalogue& catalogue = session.catalogue();
    return exportEpub(
        EpubBookSource{session.document(), catalogue.tree(), catalogue.entries(), session.reader()}, out);
}

}  // namespace tavlo
