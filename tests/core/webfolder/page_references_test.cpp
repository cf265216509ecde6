/*
 * Checks how a web page's references are found and narrowed to the local files stored with it.
 * pageReferenceTargets runs on raw markup, and localPageFiles runs on a site tree whose page
 * points inside, outside, through a link and at missing files. A pack made by saveWebPage,
 * readPage and unpackFolder must then hold only the page's own tree. The last test moves a
 * session's scratch files and expects the page data to follow them, and a failed move to leave the
 * page readable.
 */
#include "webfolder/page_references.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_session.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

void put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    writeFile(path, asBytes(content));
}

TEST(PageReferences, TargetsOfAttributesAndCssUrls) {
    // The markup mixes upper-case tags, blanks around "=", single, double and missing quotes, and
    // url( '...' ) with inner blanks in both a style attribute and a style block. data-src is not
    // a reference attribute, so it must yield nothing.
    const std::vector<std::string> got = pageReferenceTargets(
        "<IMG SRC = \"a.jpg\"><a href='b/c.htm'>x</a><td background=bg.gif>"
        "<div style=\"background: url( 'd/e.png' )\"><p data-src=\"no.jpg\"><style>p{x:url(f.css)}</style>"
        "<a href=\"http://h/x\">");
    // Targets come back in the order they appear, and the absolute http address is still listed,
    // because deciding what is local is left to localPageFiles.
    const std::vector<std::string> want = {"a.jpg", "b/c.htm", "bg.gif", "d/e.png", "f.css", "http://h/x"};
    EXPECT_EQ(got, want);
}

class PageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = dir.path() / "site" / "page.htm";
        put(dir.path() / "site" / "pic.jpg", "pic");
        put(dir.path() / "site" / "img" / "a.png", "a");
        put(dir.path() / "site" / "img" / "sub" / "b.png", "b");
        put(dir.path() / "site" / "css" / "s.css", "s");
        put(dir.path() / "site" / "page.files" / "x.gif", "x");
        put(dir.path() / "site" / "unused" / "u.txt", "u");
        put(dir.path() / "site" / pathFromUtf8("图片") / "c.png", "c");
        put(dir.path() / "outside.png", "o");
        put(dir.path() / "elsewhere" / "e.png", "e");
        // The link sits inside the site but points at a sibling folder, so link/e.png is inside by
        // name and outside once resolved.
        fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "site" / "link");
        // Of these references, only pic.jpg, img, css and the percent-escaped folder (with its
        // query and fragment) are expected to count. The parent, absolute, file:, linked, climbing
        // and missing ones must all be left out.
        put(page, "<img src=\"pic.jpg\"><img src='img/sub/b.png'><img src=img/a.png>"
                  "<div style=\"background:url(css/s.css)\"></div>"
                  "<img src=\"../outside.png\"><img src=\"/etc/passwd\"><img src=\"file:///etc/passwd\">"
                  "<img src=\"link/e.png\"><img src=\"img/../../outside.png\"><img src=\"missing/m.png\">"
                  "<img src=\"%E5%9B%BE%E7%89%87/c.png?v=1#top\"><a href=\"#frag\">");
    }
    TempDir dir;
    fs::path page;
};

TEST_F(PageFilesTest, EveryLocalFolderAndFileInsideThePageFolderOnly) {
    const PageFiles local = localPageFiles(page);
    // Results are compared in canonical form, because the temporary folder may itself lie behind a
    // link.
    const fs::path site = fs::weakly_canonical(dir.path() / "site");
    // Folders are expected by first path component, in order of first reference, so img/sub/b.png
    // gives img. page.files comes last although the page never names it.
    const std::vector<fs::path> folders = {site / "img", site / "css", site / pathFromUtf8("图片"),
                                           site / "page.files"};
    EXPECT_EQ(local.folders, folders);
    EXPECT_EQ(local.files, std::vector<fs::path>{site / "pic.jpg"});
}

TEST_F(PageFilesTest, GbkPageNamesItsFoldersInGbk) {
    put(page, "<img src=\"" + utf8ToGbk("图片") + "/c.png\">");
    const PageFiles local = localPageFiles(page);
    ASSERT_FALSE(local.folders.empty());
    EXPECT_EQ(local.folders.front().filename(), pathFromUtf8("图片"));
}

TEST_F(PageFilesTest, StoredPageUnpacksWithItsFilesAndNothingOutside) {
    TempDir run;
    const ScratchFiles scratch{run / "p.tmp", run / "l.tmp", run / "m.tmp", run / "a.tmp"};
    DocumentSession session = DocumentSession::createNew(scratch);
    CatalogueEntry record;
    session.catalogue().myaddml(std::nullopt, AddMode::Sibling, "web", record);
    PageFiles local = localPageFiles(page);
    local.folders.push_back(dir.path() / "elsewhere");  // never packed: outside the page's tree
    session.saveWebPage(0, page, local);
    const Bytes pack = session.readPage(0);
    TempDir out;
    // The pack is unpacked into an empty folder, so anything found there came from the pack.
    const UnpackResult r = unpackFolder(pack, out.path());
    EXPECT_EQ(r.pagePath.filename(), "page.htm");
    for (const char* rel : {"pic.jpg", "img/a.png", "img/sub/b.png", "css/s.css", "page.files/x.gif"})
        EXPECT_TRUE(fs::is_regular_file(out.path() / rel)) << rel;
    EXPECT_TRUE(fs::is_regular_file(out.path() / pathFromUtf8("图片/c.png")));
    EXPECT_EQ(toString(readFile(out.path() / "img" / "sub" / "b.png")), "b");
    for (const char* rel : {"unused", "outside.png", "elsewhere", "link", "e.png"})
        EXPECT_FALSE(fs::exists(out.path() / rel)) << rel;
}

TEST(DocumentSessionScratch, MovedScratchFilesStillHoldThePages) {
    TempDir a;
    TempDir b;
    const ScratchFiles from{a / "p.tmp", a / "l.tmp", a / "m.tmp", a / "f.tmp"};
    const ScratchFiles to{b / "p2.tmp", b / "l2.tmp", b / "m2.tmp", b / "f2.tmp"};
    DocumentSession session = DocumentSession::createNew(from);
    session.catalogue().myaddml(std::nullopt, AddMode::Sibling, "one", CatalogueEntry{});
    RichTextPage text;
    const std::string rtf = "{\\rtf1 hello}";
    text.rtf.assign(rtf.begin(), rtf.end());
    session.savedata(0, text);
    session.moveScratchFiles(to);
    EXPECT_EQ(session.scratch().page, to.page);
    EXPECT_EQ(toString(session.readPage(0)), "{\\rtf1 hello}");
    for (const fs::path* p : {&from.page, &from.link, &from.music, &from.attachment}) EXPECT_FALSE(fs::exists(*p));
    // The target folders do not exist, so the move must throw IoError, and the session must still
    // read page 0 afterwards.
    EXPECT_THROW(session.moveScratchFiles({b / "no" / "p", b / "no" / "l", b / "no" / "m", b / "no" / "f"}), IoError);
    EXPECT_EQ(toString(session.readPage(0)), "{\\rtf1 hello}");
}

}  // namespace
}  // namespace tavlo
