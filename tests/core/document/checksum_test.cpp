/*
 * Tests the whole-document checksum: which prefix of a document it covers, the byte sum it uses,
 * and the value stamped at offset 228. Stamping and verifying work both on an in-memory buffer and
 * on a file where the document starts at a base offset. Verify gives Valid or Invalid for a
 * readable document and Error for an unreadable path. The file form must write the same four bytes
 * the memory form computes and leave every other byte unchanged, including bytes before the base.
 */
#include "document/checksum.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "support/sample_data.h"
#include "support/test_support.h"

namespace tavlo {

namespace {

using test::patternBytes;

// The value the format stores, worked out directly: sum of the covered bytes
// other than the field itself, minus 123.
int32_t expectedChecksum(const Bytes& doc, size_t covered) {
    // Unsigned, so the sum wraps modulo 2^32 and so does the subtraction of 123; the cast then
    // gives the signed value held in the four-byte field.
    uint32_t sum = 0;
    for (size_t i = 0; i < covered; ++i)
        if (i < 228 || i >= 232) sum += doc[i];
    return static_cast<int32_t>(sum - 123);
}

}  // namespace

TEST(Checksum, CoveredLength) {
    struct Case {
        uint64_t size, covered;
    };
    // Below 4096 bytes the whole size is covered. From 4096 up the cover is rounded down to whole
    // 4096-byte blocks, so 10000 gives two blocks, 8192. It is capped at 500 blocks, so 2052095
    // and anything larger give 2048000.
    const Case cases[] = {
        {100, 100},    {4095, 4095},          {4096, 4096},          {8191, 4096},
        {10000, 8192}, {2052095, 500 * 4096}, {2052096, 500 * 4096}, {50000000, 500 * 4096},
    };
    for (const Case& c : cases) EXPECT_EQ(checksumCoveredLength(c.size), c.covered) << c.size;
}

// The sum runs 16 bytes a step: every length and start around the step, and a
// full cover of 0xFF bytes (2 048 000 * 255 needs all 32 bits), must give the
// plain byte sum.
TEST(Checksum, ByteSumMatchesThePlainSumAtAnyLengthAndAlignment) {
    const Bytes data = patternBytes(600);
    // Starts 0 to 16 reach every offset within one 16-byte step. The largest case, start 16 with
    // length 583, ends at byte 599, the last byte of the 600-byte pattern.
    for (size_t start = 0; start < 17; ++start)
        for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 255u, 256u, 257u, 583u}) {
            uint32_t plain = 0;
            for (size_t i = 0; i < length; ++i) plain += data[start + i];
            EXPECT_EQ(checksumByteSum(ByteView(data).subspan(start, length)), plain)
                << "start " << start << " length " << length;
        }
    // The buffer runs 100 bytes past the largest cover, yet the expected value counts only the
    // covered blocks, so the sum must stop at the cap.
    const Bytes ones(kChecksumMaxBlocks * kChecksumBlockSize + 100, 0xFF);
    EXPECT_EQ(checksumByteSum(ones), static_cast<uint32_t>(kChecksumMaxBlocks * kChecksumBlockSize * 255u));
}

TEST(Checksum, StoredValueIgnoresTheFieldAndBytesPastTheCover) {
    for (size_t size : {size_t{300}, size_t{10000}}) {
        Bytes doc = patternBytes(size);
        // Of 10000 bytes only 8192 are covered under the block rule; 300 is under one block, so
        // all of it counts.
        const size_t covered = size == 10000 ? 8192 : size;
        ASSERT_EQ(stampDocumentChecksum(doc), ChecksumResult::Valid);
        EXPECT_EQ(readI32(doc.data() + 228), expectedChecksum(doc, covered));
        EXPECT_EQ(verifyDocumentChecksum(doc), ChecksumResult::Valid);

        Bytes tampered = doc;
        // The last covered byte must change the result, which shows the cover reaches all the way
        // to its end.
        tampered[covered - 1] ^= 0x40;
        EXPECT_EQ(verifyDocumentChecksum(tampered), ChecksumResult::Invalid) << size;
        tampered = doc;
        // Changing the stored field makes the stored and computed values disagree, because the
        // field is excluded from the sum.
        tampered[228] += 1;
        EXPECT_EQ(verifyDocumentChecksum(tampered), ChecksumResult::Invalid) << size;

        // Only the 10000-byte case has bytes beyond the cover, and changing byte 8192 must leave
        // verification Valid.
        if (covered < size) {
            Bytes outside = doc;
            outside[covered] ^= 0x40;
            EXPECT_EQ(verifyDocumentChecksum(outside), ChecksumResult::Valid) << "past the covered blocks";
        }
    }
}

TEST(Checksum, UpgradeFileHeaderBumpDoesNotDisturbTheStamp) {
    // The bumped field is part of Q at stamping time, so the stamped file
    // verifies like any other document.
    Bytes doc = patternBytes(5000, 4);
    // The two copies differ only in the field at 228, which the sum skips, so both must stamp to
    // the same value.
    writeI32(doc.data() + 228, 0);
    Bytes upgrade = doc;
    writeI32(upgrade.data() + 228, 1);
    ASSERT_EQ(stampDocumentChecksum(doc), ChecksumResult::Valid);
    ASSERT_EQ(stampDocumentChecksum(upgrade), ChecksumResult::Valid);
    EXPECT_EQ(readI32(upgrade.data() + 228), readI32(doc.data() + 228));
    EXPECT_EQ(verifyDocumentChecksum(upgrade), ChecksumResult::Valid);
}

TEST(Checksum, ShortDocumentsHaveNoChecksum) {
    // The field at 228 needs 232 bytes, so no size up to 231 has room for it. Both calls report
    // Invalid and must write nothing.
    for (size_t size : {size_t{0}, size_t{19}, size_t{100}, size_t{231}}) {
        Bytes doc = patternBytes(size);
        EXPECT_EQ(stampDocumentChecksum(doc), ChecksumResult::Invalid) << size;
        EXPECT_EQ(verifyDocumentChecksum(doc), ChecksumResult::Invalid) << size;
        EXPECT_EQ(doc, patternBytes(size)) << "nothing written";
    }
}

TEST(Checksum, FileFormsMatchTheMemoryFormAndRespectTheBase) {
    test::TempDir dir;
    // Base 0 puts the document at the start of the file, and base 5000 puts it after 5000 filler
    // bytes; every offset is then taken from the base.
    for (uint64_t base : {uint64_t{0}, uint64_t{5000}}) {
        const Bytes doc = patternBytes(10000, 3);
        Bytes file = patternBytes(base, 9);
        appendBytes(file, doc);
        const fs::path path = dir / ("doc" + std::to_string(base) + ".tdk");
        writeFile(path, file);

        // Before stamping, the field at base + 228 holds pattern bytes, which are expected not to
        // match.
        EXPECT_EQ(verifyDocumentChecksum(path, base), ChecksumResult::Invalid);
        ASSERT_EQ(stampDocumentChecksum(path, base), ChecksumResult::Valid);
        EXPECT_EQ(verifyDocumentChecksum(path, base), ChecksumResult::Valid);

        const Bytes stamped = readFile(path);
        ASSERT_EQ(stamped.size(), file.size());
        Bytes memory = doc;
        stampDocumentChecksum(memory);
        // The file form must store the same value the in-memory form computes for the same
        // document bytes.
        EXPECT_EQ(readI32(stamped.data() + base + 228), readI32(memory.data() + 228));
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + base, stamped.begin()))
            << "bytes before the base";

        Bytes tampered = stamped;
        // Byte base + 300 lies inside the 8192 covered bytes, so flipping it must fail
        // verification.
        tampered[base + 300] ^= 1;
        writeFile(path, tampered);
        EXPECT_EQ(verifyDocumentChecksum(path, base), ChecksumResult::Invalid);
    }
}

TEST(Checksum, UnreadableFilesGiveError) {
    test::TempDir dir;
    // A missing file and a directory both give Error. This is kept apart from Invalid, which is
    // the result for a readable document whose sum does not match.
    EXPECT_EQ(verifyDocumentChecksum(dir / "missing.tdk", 0), ChecksumResult::Error);
    EXPECT_EQ(stampDocumentChecksum(dir / "missing.tdk", 0), ChecksumResult::Error);
    EXPECT_EQ(verifyDocumentChecksum(dir.path(), 0), ChecksumResult::Error) << "a folder";
}

TEST(Checksum, Base) {
    // With the third argument true, an .exe path gets the given offset 4096 as its base. A false
    // flag, the temporary save name and a .DLL all give base 0.
    EXPECT_EQ(checksumBase("/books/a.exe", 4096, true), 4096u);
    EXPECT_EQ(checksumBase("/books/a.exe", 4096, false), 0u);
    EXPECT_EQ(checksumBase("/run/TDKEXESAVE.TMP", 4096, true), 0u);
    EXPECT_EQ(checksumBase("/books/Help.DLL", 4096, true), 0u);
}

}  // namespace tavlo
