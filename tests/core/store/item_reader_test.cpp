/*
 * Tests ItemReader, which reads a Document's pages, search text, links, music and attachments from
 * the offsets, lengths, kinds and sources in its catalogue entries, and extractPage, which writes
 * one page out to a folder. Opened builds a document from a spec in a temporary folder and opens
 * it. Most tests then give the reader a changed copy of that Document, so damage or a new source
 * is simulated without touching the file. Damaged fields give FormatError, while a missing
 * document, scratch or upgrade file gives a TavloError with code DataFileDeleted.
 */
#include "store/item_reader.h"

#include <gtest/gtest.h>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "store/document_reader.h"
#include "store_fixtures.h"
#include "support/test_support.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

// dir is declared before doc, so the folder exists before the body writes into it and is removed
// only after doc is gone.
struct Opened {
    TempDir dir;
    Document doc;
    explicit Opened(const DocumentSpec& spec) {
        const auto path = dir / "doc.tdk";
        writeFile(path, buildDocument(spec));
        doc = openDocument(path);
    }
};

}  // namespace

TEST(ItemReader, DecodesEveryStorageForm) {
    const DocumentSpec spec = richSpec();
    Opened o(spec);
    ItemReader reader(o.doc);

    EXPECT_EQ(reader.readPage(0), spec.entries[0].page);  // compressed, search part after it
    EXPECT_EQ(toString(reader.readSearchText(0)), gbk("正文内容"));
    EXPECT_EQ(toString(reader.readLinks(0)), "LINKS");
    EXPECT_EQ(toString(reader.readMusic(0)), "MIDI-DATA");  // storage 4: compressed music
    EXPECT_EQ(reader.readPage(1), spec.entries[1].page);    // stored, window-scrambled with key 10
    EXPECT_EQ(reader.readPage(2), spec.entries[2].page);    // stored kind 4 without its name block
    EXPECT_EQ(reader.pageFileName(2), "120000123261213");
    EXPECT_EQ(toString(reader.readMusic(2)), "compressed music");  // storage 3: compressed music
    EXPECT_EQ(reader.readPage(3), spec.entries[3].page);           // kind 10: the pack as stored
    EXPECT_EQ(toString(reader.readSearchText(3)), "page");
    EXPECT_EQ(reader.readPage(4), spec.entries[4].page);
    // Entry 1 has no links and no search text; both read as empty rather than throwing.
    EXPECT_TRUE(reader.readLinks(1).empty());
    EXPECT_TRUE(reader.readSearchText(1).empty());

    const auto attachments = reader.attachments(0);
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(gbkToUtf8(attachments[0].name), "说明.txt");
    // The 5000-byte second attachment is listed with a size of 5.
    EXPECT_EQ(attachments[1].sizeKB, 5);
    EXPECT_EQ(toString(reader.readAttachment(0, 0)), "attachment one");
    EXPECT_EQ(reader.readAttachment(0, 1), patternBytes(5000));
    // Asking for a third attachment of entry 0, or for entry 5 when there are five entries, throws
    // FormatError instead of returning empty.
    EXPECT_THROW(reader.readAttachment(0, 2), FormatError);
    EXPECT_THROW(reader.readPage(5), FormatError);

    const auto page = reader.locatePage(1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->path, o.doc.path);
    // locatePage reads nothing; it gives the stretch of the document file holding entry 1's page,
    // starting three bytes past the page base plus the entry's offset and 25000 bytes long.
    EXPECT_EQ(page->position, o.doc.bases.page + o.doc.entries[1].pageOffset + 3);
    EXPECT_EQ(page->length, 25000u);
}

TEST(ItemReader, ScramblingKeysAndChunkSequences) {
    struct Case {
        uint8_t storage;
        uint8_t key;
        size_t size;
    };
    // Chunk sequences start one byte beyond 3 MiB.
    for (const Case c : {Case{0, 0, 1000}, Case{0, 59, 90000}, Case{3, 60, 5000}, Case{0, 200, 10},
                         Case{1, 0, 3145728 + 1}, Case{4, 0, 0}}) {
        // The trace names each case as storage/key/size; 3145728 is 3 × 1024 × 1024, so the +1
        // case is the smallest page that takes the chunked form, and the storage 4 case has an
        // empty page.
        SCOPED_TRACE(std::to_string(c.storage) + "/" + std::to_string(c.key) + "/" + std::to_string(c.size));
        DocumentSpec spec;
        EntrySpec e;
        e.name = "x";
        e.page = patternBytes(c.size, c.key + 3);
        e.storage = c.storage;
        e.prefixKey = c.key;
        spec.entries = {e};
        Opened o(spec);
        EXPECT_EQ(ItemReader(o.doc).readPage(0), e.page);
    }
}

TEST(ItemReader, SourcesScratchFilesAndUpgradeFiles) {
    const DocumentSpec spec = richSpec();
    Opened o(spec);
    // Entry 0 moved to the scratch files (as after editing); its page sits behind a zero prefix.
    TempDir run;
    DataSources sources;
    sources.scratch = {run / "t1.tmp", run / "lkt1.tmp", run / "mut1.tmp", run / "fjt1.tmp"};
    // The scratch page file holds seven filler bytes, the four-byte zero at bytes 7 to 10, and
    // then the compressed block from byte 11.
    Bytes scratch(7, 0xEE);
    const Bytes block = compressBlock(asBytes("scratch page"));
    appendI32(scratch, 0);
    appendBytes(scratch, block);
    writeFile(sources.scratch.page, scratch);

    Document doc = o.doc;
    // Source 1 sends entry 0 to the scratch page file; pageLength covers just the block, and
    // searchTextLength 0 says no search part follows it.
    doc.entries[0].source = 1;
    doc.entries[0].pageOffset = 8;
    doc.entries[0].pageLength = static_cast<int32_t>(block.size());
    doc.entries[0].searchTextLength = 0;
    EXPECT_EQ(toString(ItemReader(doc, sources).readPage(0)), "scratch page");

    // Source 1 without the scratch file, or an upgrade file that is not there: code 22.
    ItemReader noScratch(doc, DataSources{});
    try {
        noScratch.readPage(0);
        FAIL() << "no error";
    } catch (const TavloError& e) {
        EXPECT_EQ(e.code(), MessageCode::DataFileDeleted);
    }
    doc.entries[0].source = 3;
    try {
        ItemReader(doc, sources).readPage(0);
        FAIL() << "no error";
    } catch (const TavloError& e) {
        EXPECT_EQ(e.code(), MessageCode::DataFileDeleted);
    }

    // The document file itself removed.
    fs::remove(o.doc.path);
    try {
        // The reader is built after the removal, and reading entry 1 reports the file as deleted
        // rather than as damaged.
        ItemReader(o.doc).readPage(1);
        FAIL() << "no error";
    } catch (const TavloError& e) {
        EXPECT_EQ(e.code(), MessageCode::DataFileDeleted);
    }
}

TEST(ItemReader, DamagedItemsGiveFormatErrors) {
    const DocumentSpec spec = richSpec();
    Opened o(spec);
    struct Case {
        const char* what;
        std::function<void(CatalogueEntry&)> damage;
        std::function<void(const ItemReader&)> read;
    };
    // Each case changes one field of entry 0 in a copy: 0x7FFFFFFF as a length reaches far past
    // the file's end, a search part ten bytes longer than its page cannot fit, and an offset moved
    // by two starts the compressed data inside the block.
    const std::vector<Case> cases = {
        {"page past the end", [](CatalogueEntry& e) { e.pageLength = 0x7FFFFFFF; },
         [](const ItemReader& r) { r.readPage(0); }},
        {"page offset zero", [](CatalogueEntry& e) { e.pageOffset = 0; },
         [](const ItemReader& r) { r.readPage(0); }},
        {"search part longer than the page",
         [](CatalogueEntry& e) { e.searchTextLength = e.pageLength + 10; },
         [](const ItemReader& r) { r.readPage(0); }},
        {"compressed page shifted", [](CatalogueEntry& e) { e.pageOffset += 2; },
         [](const ItemReader& r) { r.readPage(0); }},
        {"attachment count huge", [](CatalogueEntry& e) { e.attachmentCount = 0x1000000; },
         [](const ItemReader& r) { r.attachments(0); }},
        {"attachment offset negative", [](CatalogueEntry& e) { e.attachmentOffset = -120; },
         [](const ItemReader& r) { r.attachments(0); }},
        {"music past the end", [](CatalogueEntry& e) { e.musicLength = 0x7FFFFFF0; },
         [](const ItemReader& r) { r.readMusic(0); }},
        {"links past the end", [](CatalogueEntry& e) { e.linkOffset = 0x7FFFFFF0; },
         [](const ItemReader& r) { r.readLinks(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = o.doc;
        c.damage(doc.entries[0]);
        // Every one of these reads must throw FormatError.
        EXPECT_THROW(c.read(ItemReader(doc)), FormatError);
    }
}

TEST(ItemReader, ExtractWritesPagesTheWayTheViewerDoes) {
    DocumentSpec spec = richSpec();
    spec.entries[2].nameBlock = "../../evil\\x";  // a hostile stored name stays inside the folder
    Opened o(spec);
    ItemReader reader(o.doc);
    TempDir out;

    // Entry 0's file name comes from its index, page0.rtf.
    EXPECT_EQ(extractPage(reader, 0, out.path()).filename(), "page0.rtf");
    // Entry 2's stored name climbs with .. and a backslash, yet the PDF lands straight in out/pdf,
    // a folder the test never creates itself.
    const fs::path pdf = extractPage(reader, 2, out.path() / "pdf");
    EXPECT_EQ(pdf.parent_path(), out.path() / "pdf");
    EXPECT_EQ(pdf.extension(), ".pdf");
    EXPECT_EQ(readFile(pdf), spec.entries[2].page);

    // A kind 10 pack expands into index.htm with its files beside it in index.files, and the path
    // returned is the main page.
    const fs::path web = extractPage(reader, 3, out.path() / "web");
    EXPECT_EQ(web, out.path() / "web" / "index.htm");
    EXPECT_EQ(toString(readFile(out.path() / "web" / "index.files" / "a.gif")), "GIF89a");

    // A picture page is written as pic14.jpg plus a findhtmtmp4.htm page whose src points at it
    // and which closes its body and html.
    const fs::path picture = extractPage(reader, 4, out.path());
    EXPECT_EQ(picture.filename(), "findhtmtmp4.htm");
    EXPECT_EQ(toString(readFile(out.path() / "pic14.jpg")), "JPEGDATA");
    EXPECT_NE(toString(readFile(picture)).find("src=\"pic14.jpg\"></p>\n</body>\n</html>"),
              std::string::npos);

    // A hostile pack cannot write outside the folder.
    DocumentSpec hostile;
    EntrySpec e;
    e.name = "x";
    e.pageKind = 10;
    e.page = packRecords(
        {{false, "p.htm", toBytes("p")}, {true, "..\\..\\escape", {}}, {false, "f", toBytes("f")}});
    hostile.entries = {e};
    Opened h(hostile);
    EXPECT_THROW(extractPage(ItemReader(h.doc), 0, out.path() / "h"), FormatError);
    EXPECT_FALSE(fs::exists(out.path() / "escape"));

    // Unknown page kinds name the version that wrote the file.
    Document newer = o.doc;
    // Only the catalogue copy claims kind 17; the file stays as it was written.
    newer.entries[4].pageKind = 17;
    try {
        extractPage(ItemReader(newer), 4, out.path());
        FAIL() << "no error";
    } catch (const FormatError& err) {
        EXPECT_NE(std::string(err.what()).find("5.5.1版本的"), std::string::npos);
    }
}
