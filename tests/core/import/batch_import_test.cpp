/*
 * Tests the batch import of files into a catalogue: picking a page kind from the extension,
 * storing each file as a page in a page scratch file, naming entries from the file name or from
 * the first text line, placing them in the tree, refusing whole batches, and writing the same
 * bytes whatever the thread count. Each test builds input files in a TempDir with put and runs
 * importFiles against a Catalogue and a PageScratchFile. It then reads the pages back through
 * ReadBack's ItemReader, so a page only counts as stored if that reader recovers the original
 * bytes.
 */
#include "import/batch_import.h"

#include <gtest/gtest.h>

#include <random>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "import/import_refused.h"
#include "richtext/rtf_plain_text.h"
#include "richtext/rtf_reader.h"
#include "store/item_reader.h"
#include "support/test_support.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::TempDir;

// Creates any missing parent folders before writing, so cases can name nested paths such as
// in/note.txt, and returns the path so a test can build its file list inline.
fs::path put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    writeFile(p, asBytes(bytes));
    return p;
}

// Reads the imported entries back the way the viewer does.
struct ReadBack {
    // Copies the catalogue's entries and tree into a Document and points the scratch page source
    // at the import's scratch file, which is where every page written by importFiles here lives.
    ReadBack(const Catalogue& cat, const fs::path& scratch) {
        doc.entries = cat.entries();
        doc.catalogue = cat.tree();
        sources.scratch.page = scratch;
    }
    Document doc;
    DataSources sources;
    // Builds a new ItemReader from doc and sources on each call.
    ItemReader reader() const { return ItemReader(doc, sources); }
};

// Replaces the name-block clock with a fixed 15-character string so the stored name block is
// predictable; the PDF check below finds this string at bytes 4 to 18 of the item.
ImportOptions fixedClock(ImportOptions o = {}) {
    o.nameBlockClock = [] { return std::string("101112123240506"); };
    return o;
}

// Matching ignores case (a.RTF, a.HTML, a.BMP), and .txt maps to RichText just like .rtf. An
// extension with no kind, such as .docx or .png, or no extension at all yields nullopt.
TEST(ImportKinds, ByLowerCaseExtension) {
    struct Case {
        const char* name;
        std::optional<PageKind> kind;
    };
    const Case cases[] = {
        {"a.RTF", PageKind::RichText},
        {"a.txt", PageKind::RichText},
        {"a.HTML", PageKind::WebWithFolder},
        {"a.htm", PageKind::WebWithFolder},
        {"a.mht", PageKind::SingleFileWeb},
        {"a.doc", PageKind::Word},
        {"a.xls", PageKind::Excel},
        {"a.ppt", PageKind::PowerPoint},
        {"a.pdf", PageKind::Pdf},
        {"a.chm", PageKind::Chm},
        {"a.exe", PageKind::Program},
        {"a.jpg", PageKind::Jpeg},
        {"a.gif", PageKind::Gif},
        {"a.ico", PageKind::Icon},
        {"a.swf", PageKind::Flash},
        {"a.tif", PageKind::Tiff},
        {"a.BMP", PageKind::Bitmap},
        {"a.docx", std::nullopt},
        {"a.png", std::nullopt},
        {"noext", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto k = importFileKind(c.name);
        // Checks presence first, so c.kind is only dereferenced on the next line when a kind is
        // expected.
        ASSERT_EQ(k.has_value(), c.kind.has_value()) << c.name;
        if (k) EXPECT_EQ(k->pageKind, *c.kind) << c.name;
    }
}

TEST(BatchImport, EveryKindIsStoredAndReadsBackByteForByte) {
    TempDir dir;
    // Leading blank and space-only lines are kept in the input because the read-back compares the
    // full original bytes.
    const std::string text = gbk("\r\n   \r\n第一行标题\r\n正文。\r\n");
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4\\par}";
    const std::string html = "<html><body><p>网页正文</p><img src=\"p.gif\"></body></html>";
    const std::string pdf = "%PDF-1.4 fake";
    const std::string jpg = "\xFF\xD8\xFF fake jpeg";
    const std::vector<fs::path> files = {
        put(dir / "in" / "note.txt", text), put(dir / "in" / "rich.rtf", rtf),
        put(dir / "in" / "web.htm", html),  put(dir / "in" / "book.pdf", pdf),
        put(dir / "in" / "photo.JPG", jpg),
    };
    // This is the picture named by the page's img tag; it lies beside the page, so it is packed
    // with it and unpacks next to it.
    put(dir / "in" / "p.gif", "GIF89a");

    // There is one existing entry, A, at index 0. Importing at entry 0 puts the five files after
    // it as siblings, so they take indices 1 to 5 in file order.
    Catalogue cat(CatalogueTree::fromTreeText("A\r\n"), {CatalogueEntry{}});
    PageScratchFile scratch(dir / "page.tmp");
    ImportOptions options = fixedClock();
    options.newEntry.defaultIcon = 3;
    const auto added = importFiles(cat, 0, files, options, scratch);
    EXPECT_EQ(added, (std::vector<size_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(cat.tree().toTreeText(), "A\r\nnote.txt\r\nrich.rtf\r\nweb.htm\r\nbook.pdf\r\nphoto.JPG\r\n");

    ReadBack back(cat, scratch.path());
    const ItemReader reader = back.reader();
    const PageKind kinds[] = {PageKind::RichText, PageKind::RichText, PageKind::WebWithFolder, PageKind::Pdf,
                              PageKind::Jpeg};
    for (size_t i = 0; i < 5; ++i) {
        const auto& e = cat.entry(i + 1);
        // Every imported entry gets source 1, storage 1 and a positive page offset, whatever its
        // kind.
        EXPECT_EQ(e.pageKind, static_cast<uint8_t>(kinds[i])) << i;
        EXPECT_EQ(e.source, 1);
        EXPECT_EQ(e.storage, 1);
        EXPECT_EQ(e.iconIndex, 5);
        EXPECT_GT(e.pageOffset, 0);
    }
    EXPECT_EQ(cat.entry(1).linkOffset, -1);  // plain text
    // Rich text gets a link offset of 0, while the plain-text page at entry 1 keeps -1.
    EXPECT_EQ(cat.entry(2).linkOffset, 0);
    EXPECT_EQ(toString(reader.readPage(1)), text);
    EXPECT_EQ(toString(reader.readPage(2)), rtf);
    // Prefix, name block, then pageLength bytes of compressed data.
    const auto& pdfEntry = cat.entry(4);
    // The read starts at pageOffset - 1, so the stored offset counts from one.
    const Bytes item = readFileRange(scratch.path(), static_cast<uint64_t>(pdfEntry.pageOffset - 1),
                                     4 + 30 + static_cast<uint64_t>(pdfEntry.pageLength));
    EXPECT_EQ(readI32(item.data()), 0);
    // The 15-byte clock string opens the 30-byte name block, which spans bytes 4 to 33 of the
    // item.
    EXPECT_EQ(toString(ByteView(item).subspan(4, 15)), "101112123240506");
    // Compressed data begins after 4 + 30 = 34 bytes, and expanding it must give back the PDF
    // bytes unchanged.
    EXPECT_EQ(toString(expandItem(ByteView(item).subspan(34))), pdf);
    EXPECT_EQ(toString(reader.readPage(5)), jpg);

    // The web page: packed with its picture, the body text as search text.
    const auto unpacked = unpackFolder(reader.readPage(3), dir / "out");
    EXPECT_EQ(toString(readFile(unpacked.pagePath)), html);
    EXPECT_EQ(toString(readFile(dir / "out" / "p.gif")), "GIF89a");
    // The search text is the page's body text in GBK, with the markup and the img element gone.
    EXPECT_EQ(toString(reader.readSearchText(3)), gbk("网页正文"));
    EXPECT_GT(cat.entry(3).searchTextLength, 0);
}

TEST(BatchImport, TitleFromFirstLineNamesTextFilesOnly) {
    TempDir dir;
    // Two blank lines and leading spaces come before the first line, and the title stops at the
    // full-width full stop, so only the text before it becomes the name.
    const auto txt = put(dir / "a.txt", gbk("  \r\n\r\n  第一行。后面\r\n第二行"));
    // This file holds only whitespace lines, so with titles on the entry gets the fixed default
    // name checked below instead of an empty one.
    const auto blank = put(dir / "b.txt", " \r\n ");
    // An RTF file keeps its file name even with titles on; only .txt files take a first-line
    // title.
    const auto rtf = put(dir / "c.rtf", "{\\rtf1 First line\\par}");
    for (bool on : {false, true}) {
        Catalogue cat;
        PageScratchFile scratch(dir / (on ? "on.tmp" : "off.tmp"));
        ImportOptions options;
        options.titleFromFirstLine = on;
        // With nullopt as the target, the files are appended to the empty catalogue, so the
        // entries land at 0, 1 and 2 in input order.
        importFiles(cat, std::nullopt, {txt, blank, rtf}, options, scratch);
        EXPECT_EQ(cat.name(0), on ? gbk("第一行") : "a.txt");
        EXPECT_EQ(cat.name(1), on ? gbk("未命名") : "b.txt");
        EXPECT_EQ(cat.name(2), "c.rtf");
    }
}

// File names arrive as UTF-8 or GBK bytes; a character GBK cannot hold is
// refused with its name when it would be part of the entry name or of a name
// stored in a web page's pack, and is never stored as '?'.
TEST(BatchImport, NamesAreDecodedAndCharactersGbkCannotHoldAreRefused) {
    struct Case {
        const char* label;
        std::string fileName;  // bytes
        std::string content;
        bool titleFromFirstLine;
        std::string name;     // UTF-8; empty: refused
        std::string refusal;  // part of the message
    };
    // An emoji is refused only when it reaches a stored name. With titleFromFirstLine on, an emoji
    // that appears only in the file name is ignored, and one after the title's full stop is cut
    // off with the rest of the line.
    const Case cases[] = {
        {"a GBK file name", gbk("表格.txt"), "x", false, "表格.txt", ""},
        {"a UTF-8 file name", "表格.txt", "x", false, "表格.txt", ""},
        {"an emoji in the file name", "表😀.txt", "x", false, "", "目录名称中的字符“😀”(U+1F600)"},
        {"an emoji in a file name the name is not taken from", "表😀.txt", "第一行\r\n", true, "第一行", ""},
        {"an emoji in the first line", "a.txt", "标题😀\r\n正文", true, "", "目录名称中的字符“😀”(U+1F600)"},
        {"an emoji after the end of the name", "b.txt", "标题。😀\r\n", true, "标题", ""},
        {"UTF-16 text names its entry", "c.txt", std::string("\xFF\xFE\x68\x88\x3C\x68", 6), true, "表格",
         ""},
        {"a file name neither UTF-8 nor GBK", "\xFF\xFE.txt", "x", false, "", "文件名含有无法识别的编码"},
        {"an emoji in a web page's picture", "page.htm", "<img src=\"😀.gif\">", false, "",
         "网页用到的文件“😀.gif”的名称中的字符“😀”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path file = put(dir / "in" / c.fileName, c.content);
        // Every case gets the emoji-named picture, so the web page case fails on that file's name
        // and not on a missing file.
        put(dir / "in" / "😀.gif", "GIF89a");
        Catalogue cat;
        PageScratchFile scratch(dir / "page.tmp");
        ImportOptions options;
        options.titleFromFirstLine = c.titleFromFirstLine;
        // Refusals are caught rather than left to end the test, so each message can be checked
        // against the case.
        try {
            importFiles(cat, std::nullopt, {file}, options, scratch);
            EXPECT_TRUE(c.refusal.empty()) << "accepted";
            ASSERT_EQ(cat.size(), 1u);
            EXPECT_EQ(cat.name(0), gbk(c.name));
        } catch (const ImportRefused& e) {
            EXPECT_FALSE(c.refusal.empty()) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            // The refusal also names the imported file as nameBytesShown shows it, since the
            // failing character may sit in the content or in a referenced file rather than in the
            // file name.
            EXPECT_NE(std::string(e.what()).find(nameBytesShown(c.fileName)), std::string::npos) << e.what();
            // A refused file leaves no partial entry behind.
            EXPECT_TRUE(cat.empty());
        }
    }
}

TEST(BatchImport, TextThatGbkCannotHoldBecomesARichTextPage) {
    TempDir dir;
    // This UTF-8 text has no BOM and GBK can hold it, so it is stored as plain text converted to
    // GBK.
    const auto fits = put(dir / "fits.txt", "第一行\r\n正文");
    // This file has a BOM and an emoji. GBK cannot hold the emoji, so the file becomes an RTF page
    // whose plain text keeps it, and the CRLF reads back as a single newline.
    const auto emoji = put(dir / "emoji.txt", "\xEF\xBB\xBF第一行😀\r\n正文");
    Catalogue cat;
    PageScratchFile scratch(dir / "page.tmp");
    importFiles(cat, std::nullopt, {fits, emoji}, {}, scratch);
    ReadBack back(cat, scratch.path());
    EXPECT_EQ(cat.entry(0).linkOffset, -1);  // plain text, converted to GBK
    EXPECT_EQ(toString(back.reader().readPage(0)), gbk("第一行\r\n正文"));
    EXPECT_EQ(cat.entry(1).linkOffset, 0);  // rich text
    EXPECT_EQ(cat.entry(1).pageKind, static_cast<uint8_t>(PageKind::RichText));
    EXPECT_EQ(parseRtf(asChars(back.reader().readPage(1))).plainText(), "第一行😀\n正文");
}

TEST(BatchImport, PositionRulesPlaceFilesInOrderAsChildrenOrReversed) {
    TempDir dir;
    std::vector<fs::path> files;
    // Each file's content is its own name, so a read-back page shows which file landed at which
    // index.
    for (const char* n : {"f1.txt", "f2.txt", "f3.txt"}) files.push_back(put(dir / n, n));
    struct Case {
        ImportPosition position;
        const char* tree;
        std::vector<size_t> added;
    };
    // All cases start from A, A1, B and import at entry 1 (A1). Sibling puts f1 to f3 after A1 at
    // its depth, at indices 2 to 4, and pushes B to 5. Child nests them under A1. Before puts each
    // file in front of A1 in turn, which leaves them reversed: f1 ends at 3, f2 at 2 and f3 at 1.
    const Case cases[] = {
        {ImportPosition::Sibling, "A\r\n\tA1\r\n\tf1.txt\r\n\tf2.txt\r\n\tf3.txt\r\nB\r\n", {2, 3, 4}},
        {ImportPosition::Child, "A\r\n\tA1\r\n\t\tf1.txt\r\n\t\tf2.txt\r\n\t\tf3.txt\r\nB\r\n", {2, 3, 4}},
        {ImportPosition::Before, "A\r\n\tf3.txt\r\n\tf2.txt\r\n\tf1.txt\r\n\tA1\r\nB\r\n", {3, 2, 1}},
    };
    for (const auto& c : cases) {
        Catalogue cat(CatalogueTree::fromTreeText("A\r\n\tA1\r\nB\r\n"), std::vector<CatalogueEntry>(3));
        PageScratchFile scratch(dir / "page.tmp");
        ImportOptions options;
        options.position = c.position;
        EXPECT_EQ(importFiles(cat, 1, files, options, scratch), c.added);
        EXPECT_EQ(cat.tree().toTreeText(), c.tree);
        ReadBack back(cat, scratch.path());
        // added[k] is the index given to files[k], so the page there must hold that file's name.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(toString(back.reader().readPage(c.added[k])), files[k].filename().string());
    }
}

TEST(BatchImport, RefusalsChangeNothing) {
    TempDir dir;
    const auto ok = put(dir / "ok.txt", "x");
    const auto odd = put(dir / "odd.docx", "x");
    Catalogue cat(CatalogueTree::fromTreeText("A\r\n"), {CatalogueEntry{}});
    const Catalogue before = cat;
    PageScratchFile scratch(dir / "page.tmp");
    // A .docx file has no page kind, so the whole batch is refused, and ok.txt, listed before it,
    // is not added either.
    EXPECT_THROW(importFiles(cat, 0, {ok, odd}, {}, scratch), TavloError);
    // A missing file fails with IoError and again leaves the earlier file out.
    EXPECT_THROW(importFiles(cat, 0, {ok, dir / "missing.txt"}, {}, scratch), IoError);
    EXPECT_EQ(cat.tree(), before.tree());
    EXPECT_EQ(cat.entries(), before.entries());

    // The catalogue is filled to one below kMaxEntries. Two more files would pass the limit and
    // are refused together; one more reaches it and is accepted.
    std::vector<CatalogueNode> nodes(Catalogue::kMaxEntries - 1, CatalogueNode{0, "x"});
    Catalogue full(CatalogueTree(nodes), std::vector<CatalogueEntry>(nodes.size()));
    try {
        importFiles(full, 0, {ok, ok}, {}, scratch);
        FAIL() << "an import past the maximum was accepted";
    } catch (const CatalogueLimitError& e) {
        EXPECT_STREQ(e.what(), "已达到最大目录数，10002\n另新建一文件吧!");
    }
    // The refused pair added neither file.
    EXPECT_EQ(full.size(), nodes.size());
    EXPECT_EQ(importFiles(full, 0, {ok}, {}, scratch).size(), 1u);  // the 10002nd fits
}

TEST(BatchImport, LargeRichTextGetsASearchPartAndThreadsDoNotChangeTheBytes) {
    TempDir dir;
    // The fixed seed makes the generated RTF the same on every run.
    std::mt19937 rng(7);
    std::string rtf = "{\\rtf1\\ansi\\ansicpg936 ";
    static const char* hex = "0123456789abcdef";
    while (rtf.size() < 280000) {
        // Random lead and trail bytes from fixed ranges are each written as an \'xx escape, with a
        // paragraph break after about one pair in 40.
        const int lead = 0xB0 + static_cast<int>(rng() % 0x30), trail = 0xA1 + static_cast<int>(rng() % 0x5E);
        for (int b : {lead, trail}) rtf += std::string("\\'") + hex[b >> 4] + hex[b & 15];
        if (rng() % 40 == 0) rtf += "\\par\r\n";
    }
    rtf += "}";
    std::vector<fs::path> files = {put(dir / "big.rtf", rtf)};
    // Five .txt files hold 20000-byte slices of the RTF source, starting 1000 bytes apart, which
    // makes the batch about 380000 bytes in all.
    for (int i = 0; i < 5; ++i)
        files.push_back(put(dir / ("t" + std::to_string(i) + ".txt"), rtf.substr(i * 1000, 20000)));

    std::vector<Bytes> scratchBytes;
    for (unsigned threads : {1u, 2u}) {
        Catalogue cat;
        PageScratchFile scratch(dir / ("page" + std::to_string(threads) + ".tmp"));
        ImportOptions options;
        options.threads = threads;
        options.batchBytes = 300000;  // several batches
        importFiles(cat, std::nullopt, files, options, scratch);
        const auto& e = cat.entry(0);
        // Once the search text and four more bytes are taken away, the page still holds more than
        // 65536 bytes, so this large page is stored with a search part.
        EXPECT_GT(e.pageLength - e.searchTextLength - 4, 65536);
        EXPECT_GT(e.searchTextLength, 0);
        ReadBack back(cat, scratch.path());
        EXPECT_EQ(toString(back.reader().readPage(0)), rtf);
        // The search text must begin like the RTF's plain text; only the first 100 bytes are
        // compared.
        EXPECT_EQ(toString(back.reader().readSearchText(0)).substr(0, 100), rtfPlainText(rtf).substr(0, 100));
        for (size_t i = 1; i < files.size(); ++i)
            EXPECT_EQ(toString(back.reader().readPage(i)), toString(readFile(files[i])));
        scratchBytes.push_back(readFile(scratch.path()));
    }
    // Two threads must write exactly the same scratch file as one thread, so the thread count
    // changes neither the order nor the bytes of what is stored.
    EXPECT_EQ(scratchBytes[0], scratchBytes[1]);
}

}  // namespace
}  // namespace tavlo
