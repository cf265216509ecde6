/*
 * Checks that openDocument turns a built document file into a Document, and that it refuses
 * damaged or mismatched input with the expected result. Each test builds bytes from a DocumentSpec
 * with the store fixtures and writes them into a TempDir through writeDoc. It then opens the file
 * and compares header fields, catalogue, entry records and ItemReader output. A refusal shows up
 * either as an OpenRefused code, which refusalCode reads, or as a thrown FormatError. Executable
 * books and upgrade files go through detectDocument first, and the OpenOptions it returns are
 * passed on to openDocument.
 */
#include "store/document_reader.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "store/item_reader.h"
#include "store_fixtures.h"
#include "support/test_support.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Writes the bytes to a file called name inside dir and returns its path. A second call with the
// same name overwrites the earlier file, and the big-description test relies on that when it
// writes "big.tdk" again on each pass.
fs::path writeDoc(const TempDir& dir, const Bytes& bytes, const std::string& name = "doc.tdk") {
    const auto path = dir / name;
    writeFile(path, bytes);
    return path;
}

// Returns the code carried by an OpenRefused that openDocument throws. It returns
// MessageCode::None when the open succeeds. Any other exception type, FormatError included, is not
// caught here, so cases that expect FormatError use EXPECT_THROW instead.
MessageCode refusalCode(const fs::path& path, const OpenOptions& options = {}) {
    try {
        openDocument(path, options);
    } catch (const OpenRefused& e) {
        return e.code();
    }
    return MessageCode::None;
}

}  // namespace

// richSpec gives five entries plus every optional section: a picture cover, notes, title bar and
// background pictures, a link list, a default formatting block and a web folder. Each section is
// read back in turn.
TEST(DocumentReader, OpensEverySectionOfACurrentDocument) {
    TempDir dir;
    const auto path = writeDoc(dir, buildDocument(richSpec()));
    const Document doc = openDocument(path);

    EXPECT_EQ(doc.version, "5.5.1");
    // Titles, names and notes are held as GBK bytes, so they are converted before they are
    // compared with UTF-8 literals.
    EXPECT_EQ(gbkToUtf8(doc.title()), "测试文书");
    ASSERT_EQ(doc.entryCount(), 5u);
    EXPECT_EQ(gbkToUtf8(doc.entryName(1)), "第一节");
    EXPECT_EQ(doc.catalogue.depth(1), 1);
    EXPECT_EQ(doc.catalogue.depth(3), 0);
    EXPECT_EQ(doc.entries[0].source, 0);
    EXPECT_EQ(doc.entries[0].attachmentsChanged, 0);
    EXPECT_EQ(doc.entries[0].displayFlags, 10);
    EXPECT_EQ(doc.entries[2].pageKind, 4);

    EXPECT_EQ(toString(doc.description), richEditRtf(gbk("说明文字")));
    EXPECT_EQ(doc.cover.type, CoverType::Picture);
    EXPECT_EQ(doc.cover.pictureFileName(), "qdpic.jpg");
    EXPECT_EQ(toString(doc.cover.bytes), "JPEGCOVER");
    EXPECT_EQ(gbkToUtf8(doc.notesText), "..标题\r\n内容\r\n....\r\n");
    EXPECT_EQ(toString(doc.titleBarPicture.bytes), "TITLEBAR");
    EXPECT_EQ(toString(doc.backgroundPicture.bytes), "BACKGROUND");
    EXPECT_EQ(doc.linkAddressList, "http://a.example;;;http://b.example");
    ASSERT_TRUE(doc.defaultFormatting);
    // The default formatting block is expected back as exactly 396 bytes, each equal to 7.
    EXPECT_EQ(*doc.defaultFormatting, Bytes(396, 7));
    EXPECT_TRUE(doc.webFolder.present());
    EXPECT_EQ(doc.identity, "12345678.bj");
    EXPECT_FALSE(doc.identityRenewed);
    EXPECT_EQ(doc.openingMode, OpeningMode::Normal);
    EXPECT_FALSE(doc.copyForbidden);
    EXPECT_TRUE(doc.isMenuHidden(2));
    EXPECT_TRUE(doc.isMenuHidden(16));
    EXPECT_FALSE(doc.isMenuHidden(1));
    EXPECT_TRUE(doc.passwords.open.empty());
    EXPECT_FALSE(doc.readOnly());
}

// Setting openPassword makes openDocument refuse both a missing and a wrong password with
// WrongOpenPassword. Only the exact password gets the other passwords and reader options out.
TEST(DocumentReader, ReaderOptionsAndPasswords) {
    TempDir dir;
    DocumentSpec spec = richSpec();
    spec.openingMode = 3;
    spec.copyForbidden = true;
    spec.openPassword = "abc";
    spec.modifyPassword = gbk("改");
    spec.upgradePassword = "up";
    const auto path = writeDoc(dir, buildDocument(spec));

    EXPECT_EQ(refusalCode(path), MessageCode::WrongOpenPassword);
    OpenOptions wrong;
    wrong.password = "abd";
    EXPECT_EQ(refusalCode(path, wrong), MessageCode::WrongOpenPassword);
    OpenOptions right;
    right.password = "abc";
    const Document doc = openDocument(path, right);
    EXPECT_EQ(doc.passwords.modify, gbk("改"));
    EXPECT_EQ(doc.passwords.upgrade, std::optional<std::string>("up"));
    // Opening mode 3 in the spec is expected to read back as OpeningMode::Browse.
    EXPECT_EQ(doc.openingMode, OpeningMode::Browse);
    EXPECT_TRUE(doc.copyForbidden);
    EXPECT_TRUE(doc.readOnly());

    // The same spec without an open password but still with a modify password is written under a
    // second name. readOnly() is then expected to be true and readOnly(true) false.
    spec.openPassword.clear();
    spec.openingMode = 1;
    const Document modifyOnly = openDocument(writeDoc(dir, buildDocument(spec), "m.tdk"));
    EXPECT_TRUE(modifyOnly.readOnly());
    EXPECT_FALSE(modifyOnly.readOnly(true));
}

// Each case pairs a version string with whether the notes survive and whether a default formatting
// block is read. 4.9.2 keeps neither, both 5.0.5 forms keep only the notes, and 5.2.0 keeps both.
TEST(DocumentReader, OldVersions) {
    struct Case {
        const char* version;
        bool notesKept;
        bool formattingBlock;
    };
    for (const Case c : {Case{"4.9.2", false, false}, Case{"5.0.5", true, false},
                         Case{"5.0.5.1", true, false}, Case{"5.2.0", true, true}}) {
        SCOPED_TRACE(c.version);
        TempDir dir;
        DocumentSpec spec;
        spec.version = c.version;
        spec.notes = "NOTES";
        EntrySpec a;
        a.name = "甲";
        a.page = toBytes("{\\rtf1 old}");
        a.storage = 0;
        a.links = toBytes("L");
        EntrySpec b;
        b.name = "乙";
        b.depth = 1;
        spec.entries = {a, b};
        // The two entries are a first-level "甲" with page and links, and "乙" at depth 1 with no
        // content.
        const Document doc = openDocument(writeDoc(dir, buildDocument(spec)));
        ASSERT_EQ(doc.entryCount(), 2u);
        EXPECT_EQ(gbkToUtf8(doc.entryName(0)), "甲");
        EXPECT_EQ(doc.catalogue.depth(1), 1);
        EXPECT_EQ(doc.notesText, c.notesKept ? "NOTES" : "");
        EXPECT_EQ(doc.defaultFormatting.has_value(), c.formattingBlock);
        // Page and links must also come out of the older layouts through the same ItemReader
        // calls.
        ItemReader reader(doc);
        EXPECT_EQ(toString(reader.readPage(0)), "{\\rtf1 old}");
        EXPECT_EQ(toString(reader.readLinks(0)), "L");
        // Files older than 4.9.7 get a fresh identity.
        EXPECT_EQ(doc.identityRenewed, std::string(c.version) < "4.9.7");
    }
}

// A version 2.1 file still passes checkDocument with byte 300 flipped. The default policy leaves
// the file on disk as it is, while RewriteFile writes the header back as version 2.2.
TEST(DocumentReader, HeaderOlderThan22IsRewritten) {
    TempDir dir;
    DocumentSpec spec;
    spec.version = "2.1";
    spec.entries = {EntrySpec{.name = "a"}};
    Bytes bytes = buildDocument(spec);
    bytes[300] ^= 0xFF;  // the old checksum no longer matters: it is restamped
    const auto path = writeDoc(dir, bytes);

    EXPECT_EQ(checkDocument(path), HeaderCheck::Ok);
    EXPECT_EQ(readFile(path), bytes) << "the in-memory policy leaves the file alone";
    OpenOptions rewrite;
    rewrite.oldHeader = OldHeaderPolicy::RewriteFile;
    EXPECT_EQ(openDocument(path, rewrite).version, "2.2");
    const Bytes after = readFile(path);
    // Offsets 22 and 24 are checked for the two digits of the rewritten version text "2.2".
    EXPECT_EQ(after[22], '2');
    EXPECT_EQ(after[24], '2');
    // The rewritten file must now verify on its own, with no allowance for the old version.
    EXPECT_EQ(checkDocument(path), HeaderCheck::Ok) << "restamped file verifies";
}

// good is built once. Each case damages its own copy and expects either the given refusal code or,
// when code is empty, a FormatError from openDocument.
TEST(DocumentReader, DamagedFilesAreRefusedWithTheRightResult) {
    const Bytes good = buildDocument(richSpec());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::optional<MessageCode> code;  // nothing = FormatError
    };
    // sealed runs a damage function and then resealHeader. The case then gets past the seal check,
    // so the expected result comes from the damaged field itself rather than from a Tampered
    // refusal.
    auto sealed = [](std::function<void(Bytes&)> f) {
        return [f](Bytes& b) {
            f(b);
            resealHeader(b);
        };
    };
    // The offsets in these cases assume this layout: a 256-byte header, then the description whose
    // length sits at 208, then the entry records whose total length sits at 204, then the
    // catalogue block. The entry count sits at 56, the page section size at 200, and the marker's
    // length byte at 238.
    const std::vector<Case> cases = {
        {"byte changed after sealing", [](Bytes& b) { b[300] ^= 1; }, MessageCode::Tampered},
        // Records and catalogue are read into their own buffers while summing.
        {"entry record byte changed", [](Bytes& b) { b[256 + readI32(&b[208]) + 3] ^= 1; },
         MessageCode::Tampered},
        {"catalogue block byte changed",
         [](Bytes& b) { b[256 + readI32(&b[208]) + readI32(&b[204]) + 9] ^= 1; }, MessageCode::Tampered},
        {"header edited and checksum restamped",
         [](Bytes& b) {
             // Restamping the checksum after a header edit is still expected to end in Tampered,
             // so an edited header cannot pass just by restamping.
             b[60] ^= 1;
             stampChecksum(b);
         },
         MessageCode::Tampered},
        {"marker", sealed([](Bytes& b) { b[240] = 'x'; }), MessageCode::BadFormat},
        {"upgrade marker on a plain open", sealed([](Bytes& b) {
             // A length byte of 15 at 238 and a '!' at 253 make the marker look like an upgrade
             // file's marker with one more '!'. Without upgrade options, openDocument refuses it
             // as BadFormat.
             b[238] = 15;
             b[253] = '!';
         }),
         MessageCode::BadFormat},
        {"truncated", [](Bytes& b) { b.resize(200); }, std::nullopt},
        {"entry count huge", sealed([](Bytes& b) { writeI32(&b[56], 0x7FFFFFF0); }), std::nullopt},
        {"entry count negative", sealed([](Bytes& b) { writeI32(&b[56], -3); }), std::nullopt},
        {"page section past the end", sealed([](Bytes& b) { writeI32(&b[200], 0x40000000); }), std::nullopt},
        {"description past the end", sealed([](Bytes& b) { writeI32(&b[208], 0x7FFFFFFF); }), std::nullopt},
        {"catalogue block corrupt", sealed([](Bytes& b) {
             // at is the start of the catalogue block. XORing its bytes 6 and 7 with 0x55 spoils
             // its content while the header seal stays valid.
             const size_t at = 256 + readI32(&b[208]) + readI32(&b[204]);
             b[at + 6] ^= 0x55;
             b[at + 7] ^= 0x55;
         }),
         std::nullopt},
        {"catalogue declares a huge length", sealed([](Bytes& b) {
             // The first four bytes of the catalogue block hold its declared length. Setting them
             // to the largest positive int32 must end in FormatError.
             const size_t at = 256 + readI32(&b[208]) + readI32(&b[204]);
             writeI32(&b[at], 0x7FFFFFFF);
         }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Bytes bytes = good;
        c.damage(bytes);
        const auto path = writeDoc(dir, bytes);
        // Cases with a code must be refused with exactly that code. The rest must throw
        // FormatError.
        if (c.code) {
            EXPECT_EQ(refusalCode(path), *c.code);
        } else {
            EXPECT_THROW(openDocument(path), FormatError);
        }
    }
}

// The catalogue text, not the stored record count, sets entryCount. Three lines over two records
// add a third, default-valued CatalogueEntry. One line gives one entry, while storedEntryCount
// still reports the two records in the file.
TEST(DocumentReader, CatalogueLineCountDecidesTheEntryCount) {
    TempDir dir;
    DocumentSpec spec;
    spec.entries = {EntrySpec{.name = "a", .page = toBytes("A")},
                    EntrySpec{.name = "b", .page = toBytes("B")}};
    spec.catalogueText = "a\r\nb\r\nc\r\n";
    const Document more = openDocument(writeDoc(dir, buildDocument(spec), "more.tdk"));
    ASSERT_EQ(more.entryCount(), 3u);
    EXPECT_EQ(more.entries[2], CatalogueEntry{});
    spec.catalogueText = "a\r\n";
    const Document fewer = openDocument(writeDoc(dir, buildDocument(spec), "fewer.tdk"));
    EXPECT_EQ(fewer.entryCount(), 1u);
    EXPECT_EQ(fewer.storedEntryCount, 2);
}

// The reader splits the catalogue text itself (in one pass); the tree must be
// the one the catalogue's own parser makes of the same text.
TEST(DocumentReader, CatalogueTextReadsAsTheCatalogueParsesIt) {
    const std::string texts[] = {
        "a\r\nb\r\n",
        "a\nb",                        // bare LF, no final line end
        "a\r\n\t\t\tdeep\r\n\tb\r\n",  // a jump of depth is clamped
        "\r\n\t\r\n\t\t\r\nlast",      // empty names
        "\ta\r\n\t\tb\r\r\n",          // a first line indented, a stray CR
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TempDir dir;
        DocumentSpec spec;
        spec.entries = {EntrySpec{.name = "a", .page = toBytes("A")}};
        spec.catalogueText = text;
        const Document doc = openDocument(writeDoc(dir, buildDocument(spec)));
        // Each text, the empty one included, must give a tree equal to the one fromTreeText builds
        // from it.
        EXPECT_EQ(doc.catalogue, CatalogueTree::fromTreeText(text));
        // Only one record is stored, so entryCount follows the catalogue's size and not the record
        // count.
        EXPECT_EQ(doc.entryCount(), doc.catalogue.size());
    }
}

// 2001 bytes is one over the 2000 the test name sets. The list is dropped, but its bytes are still
// skipped, so the formatting block and attachments stored after it read unchanged.
TEST(DocumentReader, LinkAddressListOver2000BytesIsIgnoredButSkipped) {
    TempDir dir;
    DocumentSpec spec = richSpec();
    spec.linkAddressList = std::string(2001, 'x');
    const Document doc = openDocument(writeDoc(dir, buildDocument(spec)));
    EXPECT_TRUE(doc.linkAddressList.empty());
    EXPECT_EQ(*doc.defaultFormatting, Bytes(396, 7)) << "the sections after it stay in place";
    ItemReader reader(doc);
    EXPECT_EQ(toString(reader.readAttachment(0, 0)), "attachment one");
}

// main and help are appended to a fake PE or ELF program. detectDocument returns options whose
// origin and base locate the main document, or the help document when its second argument is true.
TEST(DocumentReader, ExecutableBooksAndUpgradeFiles) {
    const Bytes main = buildDocument(richSpec());
    DocumentSpec helpSpec;
    helpSpec.title = "帮助";
    helpSpec.entries = {EntrySpec{.name = "使用帮助", .page = toBytes("HELP")}};
    const Bytes help = buildDocument(helpSpec);
    for (const bool pe : {false, true}) {
        SCOPED_TRACE(pe ? "PE" : "ELF");
        TempDir dir;
        const auto path =
            writeDoc(dir, buildExecutable(pe ? fakePeProgram() : fakeElfProgram(), main, help), "book.exe");
        const OpenOptions mainOptions = detectDocument(path);
        EXPECT_EQ(mainOptions.origin, DocumentOrigin::ExecutableMain);
        const Document doc = openDocument(path, mainOptions);
        EXPECT_TRUE(doc.embedded());
        EXPECT_EQ(doc.entryCount(), 5u);
        ItemReader reader(doc);
        // The second attachment of entry 0 is expected to equal patternBytes(5000).
        EXPECT_EQ(toString(reader.readAttachment(0, 1)), toString(patternBytes(5000)));
        EXPECT_EQ(toString(reader.readMusic(0)), "MIDI-DATA");

        const Document helpDoc = openDocument(path, detectDocument(path, true));
        EXPECT_EQ(helpDoc.origin, DocumentOrigin::ExecutableHelp);
        EXPECT_EQ(toString(ItemReader(helpDoc).readPage(0)), "HELP");

        // A changed byte inside the appended document is caught.
        Bytes damaged = readFile(path);
        // base + 300 is the byte that the "byte changed after sealing" case flips, now shifted
        // into the appended main document. It must be refused as Tampered there too.
        damaged[mainOptions.base + 300] ^= 1;
        writeFile(path, damaged);
        EXPECT_EQ(refusalCode(path, detectDocument(path)), MessageCode::Tampered);
    }
    TempDir dir;
    // A program with no appended document has no help document either, so detectDocument with true
    // throws FormatError.
    const auto bare = writeDoc(dir, buildExecutable(fakeElfProgram(), std::nullopt), "bare.exe");
    EXPECT_THROW(detectDocument(bare, true), FormatError);

    // Upgrade file: marker with one more "!", checksum by the ordinary rule.
    DocumentSpec upgradeSpec;
    upgradeSpec.marker = "!!!tdkchina!!!!";
    upgradeSpec.upgradePassword = "pw";
    upgradeSpec.openingMode = 3;
    upgradeSpec.entries = {EntrySpec{.name = "新增", .page = toBytes("NEW")}};
    Bytes upgrade = buildDocument(upgradeSpec);
    const auto upgradePath = writeDoc(dir, upgrade, "12345678-1.wsj");
    // The marker with its extra '!' makes detectDocument report UpgradeFile. Only those options
    // open it.
    const OpenOptions upgradeOptions = detectDocument(upgradePath);
    EXPECT_EQ(upgradeOptions.origin, DocumentOrigin::UpgradeFile);
    const Document up = openDocument(upgradePath, upgradeOptions);
    EXPECT_EQ(toString(ItemReader(up).readPage(0)), "NEW");
    EXPECT_EQ(refusalCode(upgradePath), MessageCode::BadFormat) << "as a plain document it is refused";
}

// Opening reads the start of the document once (the 2 048 000 bytes the
// checksum covers) and serves the sections from it; sections that start inside
// it and run past its end, or lie wholly after it, must read the same.
TEST(DocumentReader, SectionsAcrossTheEndOfTheChecksumRangeReadTheSame) {
    TempDir dir;
    DocumentSpec spec = richSpec();
    const Document plain = openDocument(writeDoc(dir, buildDocument(spec), "plain.tdk"));
    // kCovered is 500 * 4096 = 2 048 000 bytes, the range named above.
    constexpr size_t kCovered = 500 * 4096;
    // With the 256-byte header and five 56-byte records, the three sizes place different sections
    // across the boundary. At kCovered-256-30, the description ends 30 bytes before the boundary,
    // so the 280 bytes of records start inside it and run past it. At kCovered-256-283, the
    // records end 3 bytes before it, so the catalogue block crosses. At kCovered+10, the
    // description itself crosses and every later section lies wholly after it.
    for (const size_t descriptionSize : {kCovered - 256 - 30, kCovered - 256 - 56 * 5 - 3, kCovered + 10}) {
        spec.description = patternBytes(descriptionSize);
        const auto path = writeDoc(dir, buildDocument(spec), "big.tdk");
        const Document big = openDocument(path);
        EXPECT_EQ(big.description.size(), descriptionSize);
        EXPECT_EQ(big.catalogue, plain.catalogue) << descriptionSize;
        EXPECT_EQ(big.entries, plain.entries) << descriptionSize;
        EXPECT_EQ(big.notesText, plain.notesText);
        // loadDocument on the same file must give the same catalogue as openDocument on the small
        // one.
        EXPECT_EQ(loadDocument(path).catalogue, plain.catalogue);
    }
}
