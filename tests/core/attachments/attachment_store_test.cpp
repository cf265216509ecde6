/*
 * Tests the attachment storage: shortening names to fit the record's name field, rounding sizes to
 * kilobytes, the seeded data prefix, appending file data and header blocks to a scratch file,
 * reading them back, refusing damaged records, and turning stored names into disk names that stay
 * inside a target folder. savefjdata appends a 30-byte prefix plus the compressed file to the end
 * of the scratch file and returns a record that points at it. writefjhead then appends one
 * 120-byte record per attachment and points the catalogue entry at that block.
 * readAttachmentHeaders, readAttachmentData and getfjdata read the block and the data back through
 * an AttachmentFiles holding the scratch path, so the data must be saved before its header block
 * is written.
 */
#include "attachments/attachment_store.h"

#include <gtest/gtest.h>

#include "blocks/compressed_block.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// A linear congruential sequence mapped onto the seven letters a to g. The same seed always gives
// the same bytes, so seeds 1 and 2 give two different files.
Bytes sampleBytes(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>((x >> 16) % 7 + 'a');  // compressible, not trivial
    }
    return b;
}

// The head keeps at most 56 bytes, then "~" plus the original length plus the extension are added,
// and the whole must fit in 64 bytes. For example, 70 bytes becomes 56+3+4=63 bytes. With a
// 12-byte extension the head shrinks to 64-3-12=49 bytes.
TEST(AttachmentStore, NamesLongerThan56BytesAreShortenedToFitTheField) {
    const std::string n56(56, 'n');
    const std::string n70 = std::string(66, 'a') + ".txt";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {n56, n56},
        {n70, std::string(56, 'a') + "~70.txt"},
        {std::string(60, 'b'), std::string(56, 'b') + "~60"},  // no extension
        // A long extension takes room from the head.
        {std::string(50, 'c') + ".abcdefghijk", std::string(49, 'c') + "~62.abcdefghijk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string name = attachmentName(c.in);
        EXPECT_EQ(name, c.out);
        EXPECT_LE(name.size(), AttachmentRecord::kNameCapacity);
    }
    // A double-byte character is never cut in half: 55 ASCII bytes then "文".
    const std::string gbkName = std::string(55, 'x') + gbk("文") + std::string(10, 'y') + ".doc";
    // Full length is 55+2+10+4=71 bytes. A cut at 56 would split the two-byte "文", so the head
    // stops at 55 bytes.
    EXPECT_EQ(attachmentName(gbkName), std::string(55, 'x') + "~71.doc");
    // An extension longer than the field leaves the plain cut.
    const std::string odd = "a." + std::string(80, 'e');
    // "a." plus 80 e's is 82 bytes. The extension alone is longer than the field, so the name is
    // simply cut to its first 64 bytes with no "~" marker.
    EXPECT_EQ(attachmentName(odd), odd.substr(0, 64));
}

// Computes size/1024 + 0.5 and rounds halves to even. For example 1024 gives 1.5, which becomes 2,
// 2048 gives 2.5, which becomes 2, and 3072 gives 3.5, which becomes 4. 0 gives 0.5, which becomes
// 0, but 1 byte gives just over 0.5, which becomes 1.
TEST(AttachmentStore, SizeInKilobytesRoundsHalvesToEven) {
    const std::pair<uint64_t, int32_t> cases[] = {
        {0, 0},    {1, 1},          {511, 1}, {512, 1}, {1023, 1}, {1024, 2},  // 1.5
        {2048, 2},                                                             // 2.5
        {3072, 4},                                                             // 3.5
        {1536, 2}, {6291455, 6144},
    };
    for (const auto& [size, kb] : cases) EXPECT_EQ(attachmentSizeKB(size), kb) << size;
}

// Bytes 0 and 1 are fixed. Byte 2 comes from the scripted value. From byte 3 on, each byte is
// twice the square of its position plus one, added to the previous byte, mod 256. For example,
// byte 4 is (2*25 + 47) % 256, where 47 is byte 3.
TEST(AttachmentStore, DataPrefixFollowsItsSeed) {
    ScriptedRandom random{5, 99};
    const auto prefix = attachmentDataPrefix(random);
    EXPECT_EQ(prefix[0], 255);
    EXPECT_EQ(prefix[1], 0);
    EXPECT_EQ(prefix[2], 15);
    EXPECT_EQ(prefix[3], (2 * 16 + 15) % 256);
    EXPECT_EQ(prefix[4], (2 * 25 + 47) % 256);
    EXPECT_EQ(prefix[29], (2 * 30 * 30 + prefix[28]) % 256);
    const auto high = attachmentDataPrefix(random);  // 99 is clamped to the range
    EXPECT_EQ(high[2], 39);
}

// The scratch file already holds 7 bytes, so the first record's data starts at offset 7. The file
// grows by the 30-byte prefix plus the compressed length. sizeKB is 5 because 5000/1024 + 0.5 is
// about 5.38.
TEST(AttachmentStore, StoredFilesAndHeaderBlocksAreAppendedAndReadBack) {
    TempDir dir;
    const fs::path scratch = dir / "fj1.tmp";
    writeFile(scratch, asBytes("earlier"));  // data of earlier edits
    const Bytes small = sampleBytes(5000, 1);
    // One chunk size plus 1000 bytes forces the chunked layout, which the test finds right after
    // the second record's 30-byte prefix.
    const Bytes large = sampleBytes(kChunkSize + 1000, 2);  // stored as a chunk sequence
    writeFile(dir / "small.txt", small);
    writeFile(dir / "large.bin", large);
    SeededRandom random(7);

    const AttachmentRecord a = savefjdata(scratch, dir / "small.txt", gbk("小文件.txt"), random);
    EXPECT_EQ(a.dataOffset, 7);
    EXPECT_EQ(a.location, 1);
    EXPECT_EQ(a.sizeKB, 5);
    EXPECT_EQ(a.name, gbk("小文件.txt"));
    EXPECT_EQ(fileSize(scratch), 7u + 30u + static_cast<uint64_t>(a.compressedLength));
    const Bytes head = readFileRange(scratch, 7, 2);
    EXPECT_EQ(head, (Bytes{255, 0}));

    const AttachmentRecord b = savefjdata(scratch, dir / "large.bin", "large.bin", random);
    EXPECT_EQ(b.dataOffset, 7 + 30 + a.compressedLength);
    EXPECT_TRUE(isChunkSequence(readFileRange(scratch, b.dataOffset + 30u, 8)));

    CatalogueEntry entry;
    const uint64_t blockAt = fileSize(scratch);
    // Two records make a 240-byte block, so each record takes 120 bytes. The entry points at the
    // old end of the file. Within a record, bytes 0 to 3 hold the data offset, byte 32 holds 1 in
    // these records, and byte 33 holds the name length.
    writefjhead(scratch, entry, {a, b});
    EXPECT_EQ(entry.attachmentsChanged, 1);
    EXPECT_EQ(entry.attachmentCount, 2);
    EXPECT_EQ(static_cast<uint64_t>(entry.attachmentOffset), blockAt);
    EXPECT_EQ(fileSize(scratch), blockAt + 240);
    const Bytes block = readFileRange(scratch, blockAt, 240);
    EXPECT_EQ(readI32(&block[120]), b.dataOffset);
    EXPECT_EQ(block[120 + 32], 1);
    EXPECT_EQ(block[33], a.name.size());
    for (size_t at = 12; at < 32; ++at) EXPECT_EQ(block[at], 0) << at;

    // Only the scratch path is needed to read back data that was stored in it.
    AttachmentFiles files;
    files.scratch = scratch;
    const auto records = readAttachmentHeaders(files, entry);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, a.name);
    EXPECT_EQ(readAttachmentData(files, records[0]), small);
    // getfjdata writes the unpacked file to the given path and returns its size in bytes.
    EXPECT_EQ(getfjdata(files, records[1], dir / "out.bin"), large.size());
    EXPECT_EQ(readFile(dir / "out.bin"), large);

    // An empty list leaves the entry without attachments and appends nothing.
    writefjhead(scratch, entry, {});
    EXPECT_EQ(entry.attachmentCount, 0);
    EXPECT_EQ(entry.attachmentsChanged, 0);
    EXPECT_EQ(fileSize(scratch), blockAt + 240);
    EXPECT_TRUE(readAttachmentHeaders(files, entry).empty());
}

// A missing source and a directory both throw IoError before anything is appended, so the scratch
// file keeps its 10 bytes.
TEST(AttachmentStore, FailedStoreLeavesTheScratchFileAsItWas) {
    TempDir dir;
    const fs::path scratch = dir / "fj.tmp";
    writeFile(scratch, asBytes("0123456789"));
    SeededRandom random(1);
    EXPECT_THROW(savefjdata(scratch, dir / "missing.txt", "missing.txt", random), IoError);
    fs::create_directory(dir / "folder");
    EXPECT_THROW(savefjdata(scratch, dir / "folder", "folder", random), IoError);
    EXPECT_EQ(fileSize(scratch), 10u);
}

TEST(AttachmentStore, DamagedRecordsAreRefusedBeforeReading) {
    TempDir dir;
    const fs::path scratch = dir / "fj.tmp";
    writeFile(scratch, Bytes(300, 0));
    AttachmentFiles files;
    files.scratch = scratch;

    CatalogueEntry entry;
    entry.attachmentsChanged = 1;
    // A huge count and a negative offset must also be refused, not read.
    entry.attachmentCount = 3;  // 360 bytes from 0: past the end
    EXPECT_THROW(readAttachmentHeaders(files, entry), FormatError);
    entry.attachmentCount = 0x7FFFFFFF;
    EXPECT_THROW(readAttachmentHeaders(files, entry), FormatError);
    entry.attachmentCount = 1;
    entry.attachmentOffset = -120;
    EXPECT_THROW(readAttachmentHeaders(files, entry), FormatError);

    // Offset 200 plus the prefix plus 1000 bytes runs past the 300-byte file, and a negative
    // length is refused as well. A 20-byte range fits in the file, but getfjdata must fail without
    // creating the output file.
    AttachmentRecord r;
    r.location = 1;
    r.dataOffset = 200;
    r.compressedLength = 1000;
    EXPECT_THROW(readAttachmentData(files, r), FormatError);
    r.compressedLength = -1;
    EXPECT_THROW(readAttachmentData(files, r), FormatError);
    r.compressedLength = 20;  // inside the file, but zeros are no compressed block
    EXPECT_THROW(getfjdata(files, r, dir / "out"), FormatError);
    EXPECT_FALSE(fs::exists(dir / "out"));

    // When the scratch file no longer exists, reading fails with the DataFileDeleted code rather
    // than a format error.
    files.scratch = dir / "gone.tmp";
    try {
        readAttachmentData(files, r);
        FAIL();
    } catch (const TavloError& e) {
        EXPECT_EQ(e.code(), MessageCode::DataFileDeleted);
    }
}

TEST(AttachmentStore, StoredNamesNeverLeaveTheTargetFolder) {
    // The second byte of this GBK character equals a backslash, so the cases check it is not
    // treated as a path separator.
    const std::string jo = gbk("乗");  // second byte 0x5C, the backslash
    ASSERT_EQ(static_cast<unsigned char>(jo[1]), 0x5C);
    struct Case {
        std::string stored;  // GBK
        std::string disk;    // UTF-8
    };
    // Only the last component after "/" or "\" is kept. ".", "..", "...", a trailing separator and
    // an empty name fall back to the given name. A tab becomes "_", and GBK is converted to UTF-8.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"..\\..\\evil.txt", "evil.txt"},
        {"/etc/passwd", "passwd"},
        {"a/b\\c.doc", "c.doc"},
        {"..", "fallback"},
        {"...", "fallback"},
        {"dir\\", "fallback"},
        {"", "fallback"},
        {"tab\there", "tab_here"},
        {jo + ".txt", "乗.txt"},
        {"x\\" + jo + "\\y.txt", "y.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(attachmentDiskName(c.stored, "fallback"), c.disk) << c.stored;

    TempDir dir;
    const fs::path scratch = dir / "fj.tmp";
    writeFile(dir / "in.txt", asBytes("payload"));
    SeededRandom random(3);
    AttachmentRecord r = savefjdata(scratch, dir / "in.txt", "in.txt", random);
    const fs::path folder = dir / "run";
    fs::create_directory(folder);
    AttachmentFiles files;
    files.scratch = scratch;

    // A name that climbs out with ".." is written inside the folder, and the returned path shows
    // where it went.
    r.name = "..\\..\\escaped.txt";
    EXPECT_EQ(extractAttachmentInto(files, r, folder), folder / "escaped.txt");
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));

    // A symbolic link planted under the name is replaced, its target untouched.
    writeFile(dir / "victim.txt", asBytes("keep"));
    fs::create_symlink(dir / "victim.txt", folder / "link.txt");
    r.name = "link.txt";
    extractAttachmentInto(files, r, folder);
    EXPECT_EQ(toString(readFile(dir / "victim.txt")), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(toString(readFile(folder / "link.txt")), "payload");
}

}  // namespace
}  // namespace tavlo
