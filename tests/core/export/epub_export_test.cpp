// The EPUB export of whole documents: books the official checker accepts,
// the container's layout, the table of contents, links between pages, and
// what each kind of page becomes.
#include "export/epub_writer.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <set>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "epub_fixtures.h"
#include "export/document_export.h"
#include "export/epub_book_files.h"
#include "export/epub_xhtml.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "store/item_reader.h"
#include "support/epub_book.h"
#include "support/sample_data.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// Bundles one export run. dir owns the folder holding both the source document and the book, so
// the files stay there as long as this object does. entries lists the container's members in
// stored order, and files maps each member's path to its contents.
struct Exported {
    TempDir dir;
    fs::path book;
    EpubExportSummary summary;
    std::vector<test::BookEntry> entries;
    std::map<std::string, std::string> files;
};

// Builds a document from spec, exports it to book.epub beside it, and reads the container back. If
// the book cannot be read, entries and files stay empty, so later checks fail on missing content
// rather than on a null value.
std::unique_ptr<Exported> exportSpec(const test::DocumentSpec& spec) {
    auto out = std::make_unique<Exported>();
    const fs::path path = out->dir / "doc.tdk";
    writeFile(path, test::buildDocument(spec));
    const Document doc = openDocument(path);
    const ItemReader reader(doc);
    out->book = out->dir / "book.epub";
    out->summary = exportEpub(doc, reader, out->book);
    // Later checks go through entries when order or storage method matters, and through files when
    // only a member's contents are needed.
    auto entries = test::readBook(out->book);
    if (entries) {
        out->entries = std::move(*entries);
        out->files = test::bookFiles(out->entries);
    }
    return out;
}

// Returns the XHTML of the page exported for catalogue entry index, or an empty string if no such
// member exists, so a following find() fails with the page text shown.
std::string page(const Exported& book, size_t index) {
    const auto found = book.files.find("OEBPS/text/" + entryFileName(index));
    return found == book.files.end() ? std::string() : found->second;
}

// Parses text as UTF-8 and holds the resulting libxml tree, freeing it on destruction. doc is null
// when the text is not well-formed.
struct XmlDoc {
    // XML_PARSE_NONET stops libxml from loading anything over the network while parsing. NOERROR
    // and NOWARNING stop it from printing parse problems, so a bad page shows up only as a null
    // doc.
    explicit XmlDoc(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
    ~XmlDoc() { xmlFreeDoc(doc); }
    xmlDoc* doc;
};

// libxml stores the local name here without any namespace prefix, so an epub:type element still
// matches by its plain name.
std::string nameOf(const xmlNode* n) {
    return reinterpret_cast<const char*>(n->name);
}

// xmlGetProp returns its own copy of the value, which is copied into the string and then released.
// A missing attribute yields an empty string, which callers read as "absent".
std::string attr(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

// Returns the concatenated text of the node and all its descendants, for example the whole label
// of a table-of-contents link.
std::string textOf(const xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

// Walks n, its siblings and all their descendants depth first in document order, calling visit on
// element nodes only. Text, comments and other node types are passed over, but an element's own
// children are still visited.
template <typename Visit>
void eachElement(const xmlNode* n, Visit visit) {
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        visit(n);
        eachElement(n->children, visit);
    }
}

// The table of contents as (depth, title, href) in document order.
struct NavItem {
    int depth;
    std::string title;
    std::string href;
    // The defaulted comparison lets a whole table of contents be checked against an expected
    // vector in one EXPECT_EQ.
    bool operator==(const NavItem&) const = default;
};

// Reads one ol of the nav document. Each li must be an element named li. Its a child gives an item
// at depth, and a nested ol is read recursively at depth + 1, so nesting in the markup becomes the
// depth number.
void collectNav(const xmlNode* ol, int depth, std::vector<NavItem>& out) {
    for (const xmlNode* li = ol->children; li; li = li->next) {
        if (li->type != XML_ELEMENT_NODE) continue;
        EXPECT_EQ(nameOf(li), "li");
        for (const xmlNode* c = li->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (nameOf(c) == "a") out.push_back({depth, textOf(c), attr(c, "href")});
            if (nameOf(c) == "ol") collectNav(c, depth + 1, out);
        }
    }
}

// Returns the items of every nav element in the page, in order. A page that does not parse gives
// an empty list, so the comparison fails instead of crashing.
std::vector<NavItem> navigation(const std::string& nav) {
    XmlDoc doc(nav);
    std::vector<NavItem> items;
    if (!doc.doc) return items;
    // Only ol elements that are direct children of a nav are read here. Deeper lists are reached
    // through collectNav's recursion, so no list is counted twice.
    eachElement(xmlDocGetRootElement(doc.doc), [&](const xmlNode* n) {
        if (nameOf(n) == "nav")
            for (const xmlNode* c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && nameOf(c) == "ol") collectNav(c, 0, items);
    });
    return items;
}

// The RTF and HTML files of the test data, one page each.
test::DocumentSpec testDataSpec() {
    test::DocumentSpec spec;
    const fs::path rtf = test::testDataDir() / "rtf";
    std::vector<fs::path> files;
    // Every regular file under the rtf folder is gathered, including sources/pixel.png. That file
    // is later skipped by its extension and only used as a picture inside HTML pages.
    for (const auto& e : fs::recursive_directory_iterator(rtf))
        if (e.is_regular_file()) files.push_back(e.path());
    // Sorting the paths fixes the entry order, whatever order the file system lists the folder in.
    std::sort(files.begin(), files.end());
    const Bytes pixel = readFile(rtf / "sources" / "pixel.png");
    for (const fs::path& file : files) {
        test::EntrySpec e;
        e.name = file.filename().string();
        // Files directly in the rtf folder become top-level entries. Anything in a subfolder, at
        // any depth, becomes depth 1.
        e.depth = file.parent_path() == rtf ? 0 : 1;
        const Bytes bytes = readFile(file);
        if (file.extension() == ".rtf") {
            e.page = bytes;
        } else if (file.extension() == ".html") {
            // An HTML file becomes a packed page of kind 10 holding it as index.htm plus
            // pixel.png, the same layout the sample web page uses.
            e.pageKind = 10;
            e.page = test::packRecords({{false, "index.htm", bytes}, {false, "pixel.png", pixel}});
        } else if (file.extension() == ".txt") {
            e.page = bytes;
            e.plainText = true;
        } else {
            continue;
        }
        spec.entries.push_back(e);
    }
    return spec;
}

// Runs the external checker on three books: the sample document, the fixture with every page kind,
// and the test data pages. The test is skipped when the checker is not installed.
TEST(EpubExport, BooksPassTheChecker) {
    if (!test::epubCheckAvailable()) GTEST_SKIP() << "epubcheck is not installed";
    struct Case {
        const char* name;
        test::DocumentSpec spec;
    };
    const std::vector<Case> cases = {{"sample document", test::sampleDocumentSpec()},
                                     {"every kind of page", test::epubSpec()},
                                     {"test data pages", testDataSpec()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto book = exportSpec(c.spec);
        const test::RunResult check = test::epubCheck(book->book);
        // A zero exit code alone is not enough. The summary line must also report no warnings, so
        // a book the checker accepts with warnings still fails.
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("0 fatals / 0 errors / 0 warnings"), std::string::npos)
            << check.out << check.err;
    }
}

TEST(EpubExport, PagesOfMarkupSoupPassTheChecker) {
    if (!test::epubCheckAvailable()) GTEST_SKIP() << "epubcheck is not installed";
    test::DocumentSpec spec = test::epubSpec();
    // One hundred pseudo-random pages of 120 tokens each are added, each with its own name and
    // GBK-encoded like the stored pages.
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        test::EntrySpec web;
        web.name = "杂乱网页" + std::to_string(seed);
        web.pageKind = 10;
        web.page = test::packRecords({{false, "index.htm", toBytes(utf8ToGbk(test::markupSoup(seed, 120)))},
                                      {false, "x.png", test::tinyPng()}});
        spec.entries.push_back(web);
    }
    // epubSpec already holds one page counted as text, the frameset-only page, so a count of 1
    // means none of the added soups added to it.
    const auto book = exportSpec(spec);
    // Every soup became a page of its own, none fell back to text.
    EXPECT_EQ(book->summary.webPagesAsText, 1u);
    const test::RunResult check = test::epubCheck(book->book);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

TEST(EpubExport, MimetypeComesFirstStoredWithoutExtraField) {
    const auto book = exportSpec(test::epubSpec());
    ASSERT_FALSE(book->entries.empty());
    EXPECT_EQ(book->entries[0].name, "mimetype");
    EXPECT_TRUE(book->entries[0].stored);
    EXPECT_EQ(book->entries[0].bytes, "application/epub+zip");
    // Readers find the type at a fixed place: right after a 38-byte local header.
    const Bytes raw = readFile(book->book);
    // The ZIP local header has 30 fixed bytes and the 8-byte name, so the contents start at offset
    // 38. Its 20 bytes end at 58, so the file must be longer than that.
    ASSERT_GT(raw.size(), 58u);
    EXPECT_EQ(toString(Bytes(raw.begin(), raw.begin() + 4)), "PK\x03\x04");
    // Bytes 28 and 29 hold the little-endian extra-field length. Any extra field would push the
    // type string away from offset 38.
    EXPECT_EQ(raw[28] | (raw[29] << 8), 0) << "extra field length";
    EXPECT_EQ(toString(Bytes(raw.begin() + 30, raw.begin() + 58)), "mimetypeapplication/epub+zip");
    // No partly written .tvpart file may remain once the export has finished.
    EXPECT_FALSE(fs::exists(book->dir / "book.epub.tvpart"));
}

TEST(EpubExport, NavigationNestsAsTheCatalogue) {
    test::DocumentSpec spec = test::epubSpec();
    // A depth that jumps two levels is read as one level deeper.
    spec.entries[7].depth = 0;
    test::EntrySpec deep;
    deep.name = "深层";
    deep.depth = 1;
    spec.entries.push_back(deep);
    test::EntrySpec deeper;
    deeper.name = "更深";
    // Depth 3 after an entry of depth 1 is expected as depth 2 in the navigation, as listed at
    // position 9 of depths below.
    deeper.depth = 3;
    spec.entries.push_back(deeper);
    test::EntrySpec back;
    back.name = "回到顶层";
    spec.entries.push_back(back);
    const auto book = exportSpec(spec);

    // The first eight depths come from epubSpec with entry 7 at 0. Then come 深层 at 1, 更深 clamped
    // from 3 to 2, and 回到顶层 at 0.
    const std::vector<int> depths = {0, 1, 1, 2, 0, 1, 1, 0, 1, 2, 0};
    std::vector<NavItem> expected;
    for (size_t i = 0; i < spec.entries.size(); ++i)
        expected.push_back({depths[i], spec.entries[i].name, "text/" + entryFileName(i)});
    EXPECT_EQ(navigation(book->files["OEBPS/nav.xhtml"]), expected);

    // The reading order is the catalogue order.
    const std::string& opf = book->files["OEBPS/content.opf"];
    size_t at = 0;
    for (size_t i = 0; i < spec.entries.size(); ++i) {
        // Each search starts where the previous itemref was found, so the spine must list e0, e1
        // and so on in increasing order. A missing or out-of-order entry gives npos.
        const size_t next = opf.find("<itemref idref=\"e" + std::to_string(i) + "\"/>", at);
        ASSERT_NE(next, std::string::npos) << i;
        at = next;
    }
}

TEST(EpubExport, EveryReferenceInsideTheBookResolves) {
    const auto book = exportSpec(test::epubSpec());
    size_t internalLinks = 0;
    // Every XHTML member must parse. Its ids are collected first so that same-page fragments can
    // be checked against them.
    for (const auto& [name, bytes] : book->files) {
        if (!name.ends_with(".xhtml")) continue;
        SCOPED_TRACE(name);
        XmlDoc doc(bytes);
        ASSERT_NE(doc.doc, nullptr) << "not well-formed";
        std::set<std::string> ids;
        eachElement(xmlDocGetRootElement(doc.doc), [&](const xmlNode* n) {
            if (!attr(n, "id").empty()) ids.insert(attr(n, "id"));
        });
        const fs::path folder = fs::path(name).parent_path();
        eachElement(xmlDocGetRootElement(doc.doc), [&](const xmlNode* n) {
            for (const char* a : {"href", "src"}) {
                const std::string target = attr(n, a);
                // Web and mail addresses point outside the book and are not resolved. Every other
                // href or src must name something inside the container.
                if (target.empty() || target.starts_with("http://") || target.starts_with("https://") ||
                    target.starts_with("mailto:"))
                    continue;
                SCOPED_TRACE(target);
                const size_t hash = target.find('#');
                const std::string file = target.substr(0, hash);
                // A target that starts with # has an empty file part, so hash is 0 and the rest
                // must be an id on this page. An example is a noteref's #note-1 pointing at its
                // aside.
                if (file.empty()) {
                    EXPECT_TRUE(ids.count(target.substr(hash + 1))) << "fragment on the same page";
                } else {
                    // Links are relative to the page's folder. For example, ../images/p1.png from
                    // OEBPS/text normalizes to OEBPS/images/p1.png, which must be a member.
                    const std::string resolved = (folder / file).lexically_normal().generic_string();
                    EXPECT_TRUE(book->files.count(resolved)) << resolved;
                    ++internalLinks;
                }
            }
        });
    }
    // Requiring at least one resolved link keeps the check from passing on a book with no links at
    // all.
    EXPECT_GT(internalLinks, 0u);
    // Every manifest item is in the container and every container file is in the manifest.
    const std::string& opf = book->files["OEBPS/content.opf"];
    for (const auto& [name, bytes] : book->files) {
        if (name == "mimetype" || name.starts_with("META-INF/") || name == "OEBPS/content.opf") continue;
        // Manifest hrefs are relative to OEBPS, so the first 6 characters ("OEBPS/") are dropped.
        // For example, OEBPS/text/entry-0.xhtml must appear as href="text/entry-0.xhtml".
        EXPECT_NE(opf.find("href=\"" + name.substr(6) + "\""), std::string::npos) << name;
    }
}

TEST(EpubExport, PagesKeepTheirContent) {
    const auto book = exportSpec(test::epubSpec());
    struct Case {
        size_t index;
        std::vector<std::string> contains;
        std::vector<std::string> lacks;
    };
    const std::string thai = test::kNonGbk;
    // Numbers come from the fixture RTF. \fs32 is in half-points, giving 16pt, and \li720 is in
    // twips, giving 36pt. Colours #0303fd and #0305fa are colour table entries 2 and 5. The
    // picture goals of 300 and 600 twips give 15pt and 30pt. 第二章 resolves to entry 4, the Word
    // page of that name, and 后一页 from entry 0 resolves to entry 1.
    const std::vector<Case> cases = {
        {0,
         {"<h1 class=\"entry-title\">第一章</h1>", "text-align:center;", "font-weight:bold;",
          "font-size:16pt;", "font-style:italic;", "text-decoration:underline;", "color:#ff0000;",
          "margin-left:36pt;", "<span style=\"font-family:'宋体';\"> " + thai + "</span>",
          // links: to an entry by name, to the next entry, to an address stored in the link list
          "<a href=\"entry-4.xhtml\"><span "
          "style=\"text-decoration:underline;color:#0303fd;font-family:'宋体';\">第二章"
          "</span></a>",
          "<a href=\"entry-1.xhtml\">", "<a href=\"http://www.example.com\">",
          // the note as a footnote
          "<a epub:type=\"noteref\" class=\"noteref\" href=\"#note-1\">",
          "<aside epub:type=\"footnote\" class=\"footnote\" "
          "id=\"note-1\"><p>注释的内容</p><p>第二行</p></aside>",
          // an outside file is only coloured text
          "<span style=\"text-decoration:underline;color:#0305fa;font-family:'宋体';\">说明书</span>",
          // pictures: PNG as is, the bitmap as PNG, the metafile named
          "<img src=\"../images/p1.png\" alt=\"图片\" style=\"width:15pt;height:15pt;\"/>",
          "<img src=\"../images/p2.png\" alt=\"图片\" style=\"width:30pt;height:30pt;\"/>", "[图片]",
          "<table class=\"rtf-table\">\n<tr><td><p><span "
          "style=\"font-family:'宋体';\">甲</span></p>\n</td><td>",
          "<p><span style=\"font-family:'宋体';\">表后</span></p>"},
         {"\\u", "?</span>"}},
        {1, {"<p>第一行 &lt;纯文本&gt; &amp; 符号</p>", "<p>第二行</p>"}, {}},
        {2,
         {"<a href=\"entry-4.xhtml\">跳到第二章</a>", "<a epub:type=\"noteref\"",
          "id=\"note-1\"><p>注释的内容</p>", "<a href=\"http://www.example.com/a%20b\">网站</a>", "本地页",
          "<img src=\"../images/p3.png\" alt=\"\"/>", "缺图",
          "<img src=\"../images/p4.png\" alt=\"\" width=\"20\"/>", "<span style=\"color:red;\">红</span>",
          "<div style=\"text-align:center;\">居中</div>", "\xC2\xA0\xC2\xA9" + thai,
          "<div>孤立的项<ul><li>列表里的字</li><li>第一项</li></ul>", "<span>格子<br/>宽格<br/></span>"},
         {"<script", "document.write", "<style", "<form", "<input", "<iframe", "other.htm", "href=\"#x\"",
          "按钮"}},
        {3, {"此网页没有可显示的文字。"}, {}},
        {4, {"<p class=\"page-note\">此页为Word文件，电子书中无法显示。</p>"}, {}},
        {5, {"<img src=\"../images/p5.png\" alt=\"图片\"/>"}, {}},
        {6, {"<img src=\"../images/p6.gif\" alt=\"动图\"/>"}, {}},
        {7, {"<a href=\"entry-6.xhtml\">", "<a href=\"entry-0.xhtml\">"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string p = page(*book, c.index);
        for (const auto& s : c.contains) EXPECT_NE(p.find(s), std::string::npos) << s << "\n" << p;
        for (const auto& s : c.lacks) EXPECT_EQ(p.find(s), std::string::npos) << s << "\n" << p;
    }
    // Eight pages in all. The six pictures p1 to p6 come from the two RTF pictures, the web page's
    // two, and the bitmap and GIF pages. The one naming page is the Word page.
    EXPECT_EQ(book->summary.pages, 8u);
    EXPECT_EQ(book->summary.pictures, 6u);
    EXPECT_EQ(book->summary.webPagesAsText, 1u);
    EXPECT_EQ(book->summary.namingPages, 1u);
    // The bitmap became a real PNG of its pixels.
    RgbImage image;
    // The expected PNG is built from the same bitmap the RTF embeds, so the exported bytes must
    // equal what encodePng gives for its decoded pixels.
    ASSERT_TRUE(decodeDib(test::tinyDib(), image));
    EXPECT_EQ(toBytes(book->files["OEBPS/images/p2.png"]), encodePng(image));
}

TEST(EpubExport, KindsWithoutABookFormAreNamed) {
    struct Case {
        PageKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {PageKind::Word, "此页为Word文件"},
        {PageKind::Excel, "此页为Excel文件"},
        {PageKind::PowerPoint, "此页为PowerPoint文件"},
        {PageKind::Pdf, "此页为PDF文件"},
        {PageKind::Program, "此页为程序文件"},
        {PageKind::Flash, "此页为Flash文件"},
        {PageKind::Chm, "此页为CHM帮助文件"},
        {PageKind::Tiff, "此页为TIFF图片文件"},
        {PageKind::Jpeg, "此页为图片文件"},  // bytes that are no JPEG
        {static_cast<PageKind>(40), "此页为新版本的页面"},
    };
    test::DocumentSpec spec;
    for (const Case& c : cases) {
        test::EntrySpec e;
        e.name = "页" + std::to_string(spec.entries.size());
        e.pageKind = static_cast<uint8_t>(c.kind);
        e.page = toBytes("data");
        // Only kinds for which hasNameBlock is true get a name block. The block's contents are not
        // checked by this test.
        if (hasNameBlock(e.pageKind)) e.nameBlock = "120000123261213";
        spec.entries.push_back(e);
    }
    const auto book = exportSpec(spec);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        // Each page must carry its kind's sentence followed by the shared ending. The last case, a
        // kind number outside the named ones, expects the sentence about a newer version's page.
        EXPECT_NE(page(*book, i).find(cases[i].text + "，电子书中无法显示。"), std::string::npos)
            << page(*book, i);
    }
    // Every one of the ten pages, including the JPEG kind whose bytes do not decode, counts as a
    // naming page.
    EXPECT_EQ(book->summary.namingPages, cases.size());
}

TEST(EpubExport, TitleIdentityAndLanguageAreTheBooksMetadata) {
    const auto book = exportSpec(test::epubSpec());
    const std::string& opf = book->files["OEBPS/content.opf"];
    for (const std::string s :
         {"<dc:title>电子书测试</dc:title>", "<dc:identifier id=\"book-id\">20261213.bj</dc:identifier>",
          "<dc:language>zh</dc:language>", "<meta property=\"dcterms:modified\">20"})
        EXPECT_NE(opf.find(s), std::string::npos) << s;
    // Without a title the file name stands in.
    test::DocumentSpec bare = test::epubSpec();
    // With title and identity both empty, the title falls back to the stem of doc.tdk.
    bare.title = "";
    bare.identity = "";
    const auto other = exportSpec(bare);
    const std::string& opf2 = other->files["OEBPS/content.opf"];
    EXPECT_NE(opf2.find("<dc:title>doc</dc:title>"), std::string::npos) << opf2;
    // A book without an identity gets a new one.
    const std::string opf3 = packageDocument({"书", "", "2026-01-01T00:00:00Z"}, 1, {});
    EXPECT_NE(opf3.find("<dc:identifier id=\"book-id\">urn:uuid:"), std::string::npos) << opf3;
}

TEST(EpubExport, SessionExportsThePagesAsLastStored) {
    TempDir dir;
    const Bytes original = test::buildDocument(test::epubSpec());
    writeFile(dir / "doc.tdk", original);
    DocumentSession session = DocumentSession::open(dir / "doc.tdk", test::emptyScratchFiles(dir / "run"));
    // A page stored in this run lives in the scratch files, and a renamed,
    // moved entry shows in the table of contents.
    session.savedata(1, {.rtf = toBytes(test::richEditRtf(gbk("改过的内容")))});
    session.catalogue().rename(7, gbk("改名的末页"));
    // The session overload reads pages and catalogue through the session, so unsaved-to-disk
    // changes are what get exported.
    const EpubExportSummary summary = exportEpub(session, dir / "book.epub");
    EXPECT_EQ(summary.pages, 8u);
    const auto files = test::bookFiles(*test::readBook(dir / "book.epub"));
    EXPECT_NE(files.at("OEBPS/text/entry-1.xhtml").find("改过的内容"), std::string::npos);
    // Entry 1's original plain text began with 第一行. Its absence shows the stored page fully
    // replaced the one in the file.
    EXPECT_EQ(files.at("OEBPS/text/entry-1.xhtml").find("第一行"), std::string::npos);
    // The renamed entry 7 stays last and at depth 0 and keeps its file name. Only its title
    // changes.
    EXPECT_EQ(navigation(files.at("OEBPS/nav.xhtml")).back(),
              (NavItem{0, "改名的末页", "text/entry-7.xhtml"}));
    // The document on disk is not touched.
    EXPECT_EQ(readFile(dir / "doc.tdk"), original);
}

TEST(EpubExport, FailuresLeaveNoBookBehind) {
    TempDir dir;
    // An empty catalogue.
    {
        // A document with no entries is refused with ExportRefused before any output file is
        // created.
        test::DocumentSpec empty;
        writeFile(dir / "empty.tdk", test::buildDocument(empty));
        const Document doc = openDocument(dir / "empty.tdk");
        try {
            exportEpub(doc, ItemReader(doc), dir / "empty.epub");
            FAIL();
        } catch (const ExportRefused& e) {
            EXPECT_STREQ(e.what(), "没数据可导出!");
        }
        EXPECT_FALSE(fs::exists(dir / "empty.epub"));
    }
    // A page whose compressed data is damaged (the document's checksum resealed).
    {
        test::DocumentSpec spec = test::epubSpec();
        test::EntrySpec broken;
        broken.name = "坏页";
        std::string letters;
        // Three thousand letters derived from a byte pattern make the page data long enough that
        // bytes 8 to 39 of it fall inside the page.
        for (const uint8_t b : test::patternBytes(3000, 5)) letters += static_cast<char>('a' + b % 26);
        broken.page = toBytes(test::richEditRtf(letters));
        spec.entries.push_back(broken);
        Bytes file = test::buildDocument(spec);
        writeFile(dir / "damaged.tdk", file);
        const Document intact = openDocument(dir / "damaged.tdk");
        const CatalogueEntry& last = intact.entries.back();
        // Flipping bytes inside the last entry's stored page data corrupts only that page. Its
        // position is the page base plus the entry's offset, taken from the intact document.
        for (size_t i = 8; i < 40; ++i) file[intact.bases.page + last.pageOffset + i] ^= 0x5A;
        // Resealing the checksum lets the document open normally, so the failure can only surface
        // when that page is read during the export.
        test::stampChecksum(file);
        writeFile(dir / "damaged.tdk", file);
        // An existing book at the target must survive a failed export unchanged, and the check
        // below compares it byte for byte.
        writeFile(dir / "damaged.epub", asBytes("an older book"));
        const Document doc = openDocument(dir / "damaged.tdk");
        try {
            exportEpub(doc, ItemReader(doc), dir / "damaged.epub");
            FAIL();
        } catch (const EpubPageError& e) {
            EXPECT_STREQ(e.what(), "目录“坏页”的页面数据已损坏，无法导出电子书。");
            EXPECT_FALSE(e.detail().empty());
        }
        EXPECT_EQ(toString(readFile(dir / "damaged.epub")), "an older book");
        EXPECT_FALSE(fs::exists(dir / "damaged.epub.tvpart"));
    }
    // A folder that does not exist.
    {
        writeFile(dir / "ok.tdk", test::buildDocument(test::epubSpec()));
        const Document doc = openDocument(dir / "ok.tdk");
        // Exporting into a missing folder throws IoError without creating that folder.
        EXPECT_THROW(exportEpub(doc, ItemReader(doc), dir / "no-such-folder" / "book.epub"), IoError);
        EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
        // A folder in the way of the finished book: written, then not moved there.
        fs::create_directories(dir / "taken.epub" / "inside");
        try {
            exportEpub(doc, ItemReader(doc), dir / "taken.epub");
            FAIL();
        } catch (const IoError& e) {
            // rfind with position 0 only matches at the start, so this checks the message begins
            // with the fixed sentence, whatever detail follows.
            EXPECT_EQ(std::string(e.what()).rfind("无法写入电子书文件", 0), 0u) << e.what();
        }
        EXPECT_TRUE(fs::is_directory(dir / "taken.epub" / "inside"));
        EXPECT_FALSE(fs::exists(dir / "taken.epub.tvpart"));
    }
}

}  // namespace
}  // namespace tavlo
