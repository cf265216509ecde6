/*
 * Tests the helpers behind importing a web page: finding the local files the HTML refers to,
 * resolving each address to a file inside the page's folder, extracting body text for search,
 * decoding the page by its declared encoding, and packing the page with its files. The packing
 * test joins these steps. Only references that resolve inside the folder go into the pack that
 * unpackFolder restores, together with the whole page.files folder named after the page.
 */
#include "import/html_import.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::TempDir;

// Writes the bytes to p, creating its parent folders first.
void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    writeFile(p, asBytes(bytes));
}

TEST(HtmlImport, ReferencesAreSrcAttributesAndFileLinks) {
    const std::string html =
        "<html><body><IMG SRC=\"a.jpg\"><embed src='f.swf'><a href=\"b.htm\">x</a>"
        "<a href=\"file:///tmp/c.txt\">y</a><!-- <img src=\"hidden.jpg\"> -->"
        "<script src=s.js></script><img src=\"p&amp;q.gif\"></body></html>";
    // References come in document order. Every src attribute counts, whatever the case of the tag
    // and whether or not the value is quoted, but an href counts only when it is a file: address.
    // Markup inside a comment is skipped, and the &amp; entity is decoded.
    EXPECT_EQ(htmlLocalReferences(html),
              (std::vector<std::string>{"a.jpg", "f.swf", "file:///tmp/c.txt", "s.js", "p&q.gif"}));
}

TEST(HtmlImport, OnlyFilesInsideThePageFolderResolve) {
    TempDir dir;
    const fs::path site = dir / "site";
    put(site / "img" / "a b.jpg", "x");
    put(site / "top.gif", "x");
    put(dir / "secret.txt", "x");
    // This link sits inside the folder but points to a file outside it, so resolution must follow
    // the link's target rather than its location.
    fs::create_symlink(dir / "secret.txt", site / "link.txt");
    // Absolute file: addresses are built from canonical paths, one inside site and one outside it.
    const std::string abs = "file://" + pathToUtf8(fs::canonical(site)) + "/top.gif";
    const std::string outside = "file://" + pathToUtf8(fs::canonical(dir.path())) + "/secret.txt";
    struct Case {
        std::string address;
        fs::path expected;
    };
    // An empty expected path means the address is refused. Accepted addresses are percent-decoded,
    // take backslashes as separators, drop the query and fragment, and come back relative to site.
    const Case cases[] = {
        {"img/a%20b.jpg", "img/a b.jpg"},
        {"img\\a b.jpg?v=2#top", "img/a b.jpg"},
        {"./top.gif", "top.gif"},
        {abs, "top.gif"},
        {"../secret.txt", ""},
        {"img/../../secret.txt", ""},
        {outside, ""},
        {"link.txt", ""},  // a link that leads out of the folder
        {"/etc/passwd", ""},
        {"http://example.com/top.gif", ""},
        {"data:image/gif;base64,AAAA", ""},
        {"missing.jpg", ""},
        {"img", ""},  // a folder is not a file
        {"file:///C:/x.jpg", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveLocalReference(site, c.address), c.expected) << c.address;
}

TEST(HtmlImport, BodyTextDropsMarkupScriptsAndStyles) {
    const std::string html =
        "<html><head><title>T</title><style>p{}</style></head><body>\n"
        "<h1>标题</h1><p>第一段  &amp; 文字&#20013;</p><script>var x='<p>no</p>';</script>"
        "<div>下一行<br>再一行</div></body></html>";
    // Title, style and script content are dropped. Each heading, paragraph and br ends a line with
    // CRLF, runs of spaces shrink to one, entities including the numeric one are decoded, and the
    // result is GBK.
    EXPECT_EQ(htmlBodyText(html), gbk("标题\r\n第一段 & 文字中\r\n下一行\r\n再一行"));
    // With no block elements, no line breaks are added and inline tags simply vanish.
    EXPECT_EQ(htmlBodyText("plain <b>text</b>"), "plain text");
}

TEST(HtmlImport, PageEncodingFollowsItsDeclaration) {
    const std::string zh = "中文";
    // A gb2312 declaration makes the GBK bytes be converted, while the declaration itself stays in
    // the output.
    EXPECT_EQ(htmlToUtf8("<meta charset=\"gb2312\">" + gbk(zh)), "<meta charset=\"gb2312\">" + zh);
    EXPECT_EQ(htmlToUtf8("<meta charset=utf-8>" + zh), "<meta charset=utf-8>" + zh);
    EXPECT_EQ(htmlToUtf8(gbk(zh)), zh);  // undeclared and not UTF-8: GBK
    // A UTF-8 byte-order mark is removed.
    EXPECT_EQ(htmlToUtf8("\xEF\xBB\xBF" + zh), zh);
}

TEST(HtmlImport, PackHoldsThePageItsFolderAndReferencedFilesInTheirPlaces) {
    TempDir dir;
    const fs::path site = dir / "site";
    const std::string page =
        "<html><body><img src=\"img/pic.jpg\"><img src=\"beside.gif\"><img src=\"../out.jpg\">"
        "<a href=\"file:///etc/hostname\">h</a></body></html>";
    put(site / "page.htm", page);
    put(site / "img" / "pic.jpg", "JPEG");
    put(site / "beside.gif", "GIF");
    put(site / "page.files" / "style.css", "CSS");
    put(site / "page.files" / "sub" / "deep.png", "PNG");
    put(site / "unused.txt", "not referenced");
    put(dir / "out.jpg", "outside");

    // The page refers to files inside the site folder, one above it and one by an absolute file:
    // address; only the files inside are expected back.
    const Bytes pack = packImportedWebPage(site / "page.htm");
    const fs::path target = dir / "unpacked";
    const auto result = unpackFolder(pack, target);
    EXPECT_TRUE(result.sawEndRecord);
    EXPECT_EQ(result.pagePath.filename(), "page.htm");
    EXPECT_EQ(toString(readFile(target / "page.htm")), page);
    EXPECT_EQ(toString(readFile(target / "img" / "pic.jpg")), "JPEG");
    EXPECT_EQ(toString(readFile(target / "beside.gif")), "GIF");
    EXPECT_EQ(toString(readFile(target / "page.files" / "style.css")), "CSS");
    EXPECT_EQ(toString(readFile(target / "page.files" / "sub" / "deep.png")), "PNG");
    // The five files are the page, the two pictures it names inside the folder, and both files of
    // page.files, which comes whole although the page names neither.
    EXPECT_EQ(result.files, 5u);
    EXPECT_FALSE(fs::exists(target / "unused.txt"));
    // out.jpg does exist beside unpacked, so this check comes down to out.jpg being absent from
    // target.
    EXPECT_FALSE(fs::exists(dir / "unpacked" / ".." / "out.jpg") && fs::exists(target / "out.jpg"));
    // Nothing was written beside the source page.
    size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(site); it != fs::recursive_directory_iterator(); ++it)
        ++count;
    // Nine items are left under site, exactly the ones put created: page.htm, unused.txt,
    // beside.gif, img and its picture, and page.files with style.css, sub and deep.png.
    EXPECT_EQ(count, 9u);
}

}  // namespace
}  // namespace tavlo
