/*
 * Checks how upgrade files are merged into a main document, and how a main file is chosen for
 * writing the next one. Each test writes a main document with the test builder, plus numbered
 * "<identity prefix>-N.wsj" files beside it. getsjdata then appends the entries of the files it
 * accepts to the main catalogue and returns a list of sources. Each merged entry's source field
 * points into that list. An ItemReader given that list as DataSources.upgrades reads each page
 * from the file it came from. chooseUpgradeMain and checkUpgradePassword cover the refusals and
 * the next free file number.
 */
#include "upgrade/upgrade_files.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_reader.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::DocumentSpec;
using test::EntrySpec;
using test::TempDir;

// Builds a text page at a given tree depth. displayFlags lets a test see which bits survive
// merging.
EntrySpec page(const std::string& name, const std::string& text, uint8_t displayFlags = 0, int depth = 0) {
    EntrySpec e;
    e.name = name;
    e.depth = depth;
    e.page = toBytes(text);
    e.displayFlags = displayFlags;
    return e;
}

// The defaults, mode 3 with a non-empty upgrade password, are a combination the mode test shows
// takes upgrades. The identity's part before the dot, 13091522, is the prefix of the upgrade file
// names.
DocumentSpec mainSpec(int openingMode = 3, const std::string& upgradePassword = "up123") {
    DocumentSpec spec;
    spec.openingMode = openingMode;
    spec.upgradePassword = upgradePassword;
    spec.identity = "13091522.bj";
    spec.entries = {page("第一章", "main one"), page("第二章", "main two")};
    return spec;
}

Bytes upgradeFile(const std::vector<EntrySpec>& entries, const std::string& password = "up123",
                  const std::string& marker = "!!!tdkchina!!!!") {
    DocumentSpec spec;
    spec.marker = marker;
    spec.openingMode = 3;
    spec.upgradePassword = password;
    spec.entries = entries;
    return test::buildDocument(spec);
}

Document openMain(const fs::path& path) {
    return openDocument(path);
}

TEST(UpgradeMerge, FilesAfterAGapAreNotMergedAndEntriesReadFromTheirFile) {
    TempDir dir;
    writeFile(dir / "book.tdk", test::buildDocument(mainSpec()));
    writeFile(dir / "13091522-1.wsj",
              upgradeFile({page("补充一", "upgrade one", 12), page("小节", "nested", 3, 1)}));
    writeFile(dir / "13091522-3.wsj", upgradeFile({page("补充三", "upgrade three")}));

    Document doc = openMain(dir / "book.tdk");
    // Files 1 and 3 exist but 2 does not. Merging stops at the first missing number, so only file
    // 1 is taken and a single source comes back.
    const auto sources = getsjdata(doc, dir.path());
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_EQ(doc.entryCount(), 4u);
    EXPECT_EQ(gbkToUtf8(doc.entryName(2)), "补充一");
    EXPECT_EQ(gbkToUtf8(doc.entryName(3)), "小节");
    EXPECT_EQ(doc.catalogue.toTreeText(), utf8ToGbk("第一章\r\n第二章\r\n补充一\r\n\t小节\r\n"));
    // Source numbers are the file number plus one: file 1 gives source 2, and file 4 gives source
    // 5 in the next test. Source 0 is the main document.
    EXPECT_EQ(doc.entries[2].source, 2);
    EXPECT_EQ(doc.entries[2].displayFlags, 10);  // 12: word wrap kept, the rest dropped
    // The nested entry's flags 3 come out as 0.
    EXPECT_EQ(doc.entries[3].displayFlags, 0);
    EXPECT_EQ(doc.entries[0].source, 0);

    DataSources data;
    data.upgrades = sources;
    // Pages 2 and 3 resolve through data.upgrades to file 1, while page 1 still comes from the
    // main document.
    const ItemReader reader(doc, data);
    EXPECT_EQ(toString(reader.readPage(2)), "upgrade one");
    EXPECT_EQ(toString(reader.readPage(3)), "nested");
    EXPECT_EQ(toString(reader.readPage(1)), "main two");
}

TEST(UpgradeMerge, WrongPasswordsAndMarkersAreSkippedSilently) {
    TempDir dir;
    writeFile(dir / "book.tdk", test::buildDocument(mainSpec()));
    writeFile(dir / "13091522-1.wsj", upgradeFile({page("错密码", "x")}, "other"));
    writeFile(dir / "13091522-2.wsj", upgradeFile({page("普通文书", "x")}, "up123", "!!!tdkchina!!!"));
    writeFile(dir / "13091522-3.wsj", Bytes(100, 7));  // too short to be anything
    writeFile(dir / "13091522-4.wsj", upgradeFile({page("第四", "four")}));

    Document doc = openMain(dir / "book.tdk");
    // Files 1 to 3 are refused without an error (wrong password, plain marker, too short). Their
    // numbers still count, so file 4 is reached.
    const auto sources = getsjdata(doc, dir.path());
    ASSERT_EQ(doc.entryCount(), 3u);
    EXPECT_EQ(gbkToUtf8(doc.entryName(2)), "第四");
    EXPECT_EQ(doc.entries[2].source, 5);
    // All four numbered files appear in the list even though only one contributes. This is why
    // source 5 indexes file 4.
    ASSERT_EQ(sources.size(), 4u);  // source 5 finds upgrade file 4
    DataSources data;
    data.upgrades = sources;
    EXPECT_EQ(toString(ItemReader(doc, data).readPage(2)), "four");
}

TEST(UpgradeMerge, OnlyReadOnlyOrBrowseDocumentsWithAPasswordTakeUpgrades) {
    struct Case {
        const char* name;
        int mode;
        std::string password;
        bool merges;
    };
    // Only modes 2 and 3 with a non-empty main password merge. Mode 1 and an empty password both
    // leave the two main entries.
    const Case cases[] = {
        {"browse", 3, "up123", true},
        {"read-only", 2, "up123", true},
        {"normal mode", 1, "up123", false},
        {"no upgrade password", 3, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "book.tdk", test::buildDocument(mainSpec(c.mode, c.password)));
        writeFile(dir / "13091522-1.wsj",
                  upgradeFile({page("补充", "x")}, c.password.empty() ? "up123" : c.password));
        Document doc = openMain(dir / "book.tdk");
        getsjdata(doc, dir.path());
        EXPECT_EQ(doc.entryCount(), c.merges ? 3u : 2u);
    }
}

// An upgrade file as the original program writes it, laid out byte by byte:
// one stored page, the marker with its extra "!", H+228 raised to 1 before
// the header is written and the checksum stamped last from the bytes on disk.
Bytes handMadeUpgradeFile() {
    // Writes v little-endian into four bytes already present at offset at.
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // A length byte followed by the text, with no terminator. The text must fit in 255 bytes and
    // inside b.
    auto putShort = [](Bytes& b, size_t at, const std::string& text) {
        b[at] = static_cast<uint8_t>(text.size());
        std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    };
    const std::string pageText = "upgrade page";
    const std::string treeText = "\xb2\xb9\xb3\xe4\r\n";  // "补充" in GBK, one line

    // The catalogue text as a compressed block: its length, then a zlib
    // stream holding one stored deflate block.
    Bytes tree;
    // Same byte order as put32, but appended rather than overwritten.
    auto append32 = [](Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    append32(tree, static_cast<uint32_t>(treeText.size()));
    // 0x78 0x01 is a zlib header. The next byte opens a final, stored deflate block, so the text
    // follows uncompressed.
    tree.push_back(0x78);
    tree.push_back(0x01);
    tree.push_back(0x01);  // final block, stored
    // A stored block gives LEN and then its one's complement NLEN, both little-endian. Here LEN is
    // 6: four text bytes plus CR LF.
    const auto len = static_cast<uint16_t>(treeText.size());
    tree.push_back(static_cast<uint8_t>(len));
    tree.push_back(static_cast<uint8_t>(len >> 8));
    tree.push_back(static_cast<uint8_t>(~len));
    tree.push_back(static_cast<uint8_t>(~len >> 8));
    // Adler-32 over the uncompressed text, modulo 65521. zlib stores it big-endian after the data,
    // hence the reversed loop.
    uint32_t a = 1, b = 0;
    for (char c : treeText) {
        tree.push_back(static_cast<uint8_t>(c));
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = (b << 16) | a;
    for (int i = 3; i >= 0; --i) tree.push_back(static_cast<uint8_t>(adler >> (8 * i)));

    Bytes header(256, 0);
    putShort(header, 0, "\xbb\xb6\xd3\xad\xca\xb9\xd3\xc3Tavlo");  // "欢迎使用" + name
    putShort(header, 21, "5.5.1");
    put32(header, 56, 1);  // one entry
    header[116] = 15;      // seeds 0, 0, 0: browse mode
    header[129] = 30;      // description key
    put32(header, 196, static_cast<uint32_t>(tree.size()));
    put32(header, 200, 4 + static_cast<uint32_t>(pageText.size()));
    // 56 is the size of the single catalogue record built below.
    put32(header, 204, 56);
    // Empty passwords: c = (1 + 16 + 56) mod 233, r = 4, k = 20.
    for (size_t slot : {size_t{130}, size_t{150}}) {
        // p[2] is copied from p[14] only after bytes 4 to 15 are filled, so it becomes 13. Worked
        // check byte: 73 + 77 + 13 + 20 + 12 × 13 + 0 + 0 + 20 = 359, and 359 mod 254 = 105.
        uint8_t* p = &header[slot];
        p[0] = 73;
        p[1] = 77;
        p[3] = 20;
        for (int i = 4; i <= 15; ++i) p[i] = 13;
        p[2] = p[14];
        p[18] = 20;
        unsigned sum = 0;
        for (int i = 0; i <= 18; ++i) sum += p[i];
        p[19] = static_cast<uint8_t>(sum % 254);
    }
    unsigned headerSum = 0;
    // The sum of bytes 0 to 226 modulo 187. It must come after every field below 227 is set,
    // including both 20-byte slots at 130 and 150.
    for (int i = 0; i < 227; ++i) headerSum += header[static_cast<size_t>(i)];
    header[227] = static_cast<uint8_t>(headerSum % 187);
    // This 1 is still in place when the file is summed. The stamp subtracts these four bytes again
    // (q = 1).
    put32(header, 228, 1);  // increased by one before writing
    putShort(header, 238, "!!!tdkchina!!!!");

    // One 56-byte catalogue record: the page offset at 0 and the page length at 16.
    Bytes record(56, 0);
    put32(record, 0, 1);  // pageOffset
    put32(record, 16, static_cast<uint32_t>(pageText.size()));

    Bytes extension(656, 0);
    putShort(extension, 268, "13091522.bj");
    const uint8_t key = 100;
    const std::string password = "up123";
    extension[305] = key;
    extension[306] = static_cast<uint8_t>(password.size());
    for (size_t i = 0; i < password.size(); ++i)
        extension[307 + i] = static_cast<uint8_t>(static_cast<uint8_t>(password[i]) + key);
    extension[324] = 3;

    // Layout: a 256-byte header, the record, the 21-byte tree block, the 4-byte prefix and 12-byte
    // page, the 656-byte extension, and 396 formatting bytes, for 1401 bytes in all.
    Bytes file = header;
    file.insert(file.end(), record.begin(), record.end());
    file.insert(file.end(), tree.begin(), tree.end());
    file.insert(file.end(), 4, 0);  // the page's prefix
    file.insert(file.end(), pageText.begin(), pageText.end());
    file.insert(file.end(), extension.begin(), extension.end());
    file.insert(file.end(), 396, 0);  // default page formatting
    // Stamped from the file as it lies on disk: T - 123 - Q.
    uint32_t t = 0;
    for (uint8_t byte : file) t += byte;  // shorter than one block: all of it
    const uint32_t q = file[228] + file[229] + file[230] + file[231];
    // With q = 1 the stamp is t - 124. Unsigned arithmetic makes it wrap modulo 2^32 if t were
    // smaller.
    put32(file, 228, t - 123 - q);
    return file;
}

TEST(UpgradeMerge, AnUpgradeFileOfTheOriginalProgramChecksAndMerges) {
    TempDir dir;
    writeFile(dir / "book.tdk", test::buildDocument(mainSpec()));
    writeFile(dir / "13091522-1.wsj", handMadeUpgradeFile());
    // The longer marker makes detectDocument classify the file as an upgrade file. checkDocument
    // then accepts the hand-computed check bytes.
    const OpenOptions options = detectDocument(dir / "13091522-1.wsj");
    EXPECT_EQ(options.origin, DocumentOrigin::UpgradeFile);
    EXPECT_EQ(checkDocument(dir / "13091522-1.wsj", options), HeaderCheck::Ok);

    Document doc = openMain(dir / "book.tdk");
    const auto sources = getsjdata(doc, dir.path());
    ASSERT_EQ(doc.entryCount(), 3u);
    EXPECT_EQ(gbkToUtf8(doc.entryName(2)), "补充");
    DataSources data;
    data.upgrades = sources;
    EXPECT_EQ(toString(ItemReader(doc, data).readPage(2)), "upgrade page");
}

TEST(UpgradeChoice, RefusalsAndTheNextFreeNumber) {
    TempDir dir;
    // Wraps each document in a fake ELF program, so chooseUpgradeMain is given an executable
    // e-book.
    const auto ebook = [&](const DocumentSpec& spec, const std::string& name) {
        writeFile(dir / name, test::buildExecutable(test::fakeElfProgram(), test::buildDocument(spec)));
        return dir / name;
    };
    // Turns a thrown TavloError into its code, and a return without a throw into None.
    auto codeOf = [](const fs::path& path) {
        try {
            chooseUpgradeMain(path);
        } catch (const TavloError& e) {
            return e.code();
        }
        return MessageCode::None;
    };
    EXPECT_EQ(codeOf(ebook(mainSpec(1), "normal.exe")), MessageCode::MainFileModeWrong);
    EXPECT_EQ(codeOf(ebook(mainSpec(3, ""), "nopass.exe")), MessageCode::UpgradePasswordEmpty);
    DocumentSpec alien = mainSpec();
    alien.marker = "!!!kmrchina!!!";
    EXPECT_EQ(codeOf(ebook(alien, "alien.exe")), MessageCode::BadFormat);
    // A program without a document: a silent stop.
    writeFile(dir / "bare.exe", test::fakeElfProgram());
    // An executable with no document inside yields an empty optional rather than an error.
    EXPECT_FALSE(chooseUpgradeMain(dir / "bare.exe"));

    const fs::path book = ebook(mainSpec(), "book.exe");
    auto target = chooseUpgradeMain(book);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->password, "up123");
    // The first free number starts at 1 and goes in the folder of the chosen main file.
    EXPECT_EQ(target->nextPath, dir / "13091522-1.wsj");
    writeFile(dir / "13091522-1.wsj", Bytes{1});
    writeFile(dir / "13091522-2.wsj", Bytes{1});
    // Numbers 1 and 2 are taken, so the lowest free number is 3.
    EXPECT_EQ(chooseUpgradeMain(book)->nextPath, dir / "13091522-3.wsj");
    // Once every number up to kMaxUpgradeFiles exists, no number is free and choosing throws
    // TooManyUpgradeFiles.
    for (int n = 3; n <= kMaxUpgradeFiles; ++n)
        writeFile(upgradeFilePath(dir.path(), "13091522", n), Bytes{1});
    EXPECT_EQ(codeOf(book), MessageCode::TooManyUpgradeFiles);

    auto passCode = [](const std::optional<UpgradeTarget>& t, const std::string& typed) {
        try {
            checkUpgradePassword(t, typed);
        } catch (const TavloError& e) {
            return e.code();
        }
        return MessageCode::None;
    };
    EXPECT_EQ(passCode(target, "up123"), MessageCode::None);
    EXPECT_EQ(passCode(target, "wrong"), MessageCode::UpgradePasswordMismatch);
    // Without a chosen main file, the password check is refused before any comparison.
    EXPECT_EQ(passCode(std::nullopt, ""), MessageCode::ChooseMainFileFirst);
}

}  // namespace
}  // namespace tavlo
