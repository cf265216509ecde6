/*
 * Checks the routines that turn a stretch of a document file into a compressed block or item and
 * expand one back into a file or memory. Compressionfile and jmdatafile undo scrambling through a
 * scratch file in the working folder before compressing. Compressionfile1 appends an item to an
 * existing file and reports a missing destination through a pending code. DeCompressionfile and
 * DeCompressionfile1 expand a single block or a chunk sequence found at an offset; a mode argument
 * picks append, overwrite or create, and an ExpansionOutput can take copies in memory.
 * getdatatobuf reads scrambled bytes and undoes them by mode and key.
 */
#include "blocks/block_routines.h"

#include <gtest/gtest.h>

#include "blocks/compressed_block.h"
#include "blocks/item_scrambling.h"
#include "common/error.h"
#include "common/file_io.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

Bytes pattern(size_t size, uint8_t seed = 0) {
    Bytes b(size);
    // Bytes are deterministic and vary with the seed; the (i / 1000) % 3 term shifts each
    // thousand-byte stretch, so for seed 0 byte 1000 is 7000 % 251 + 1 = 224 rather than a plain
    // repeat.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) % 251 + (i / 1000) % 3);
    return b;
}

// The expansion routines take their destination as a UTF-8 string, so paths are converted here.
std::string utf8(const fs::path& p) { return pathToUtf8(p); }

TEST(BlockRoutines, CompressionfileTakesAStretchOrTheWholeFile) {
    TempDir dir;
    const Bytes data = pattern(5000);
    writeFile(dir / "src", data);
    Bytes out;

    // Key 0 means no unscrambling; 100 bytes from offset 50 are compressed, and the returned size
    // equals the block written to out.
    const int64_t size = Compressionfile(dir / "src", 0, 100, 50, dir.path(), out);
    EXPECT_EQ(size, static_cast<int64_t>(out.size()));
    EXPECT_EQ(expandBlock(out), Bytes(data.begin() + 50, data.begin() + 150));
    // Length 0: the whole file from its first byte, whatever the start.
    Compressionfile(dir / "src", 0, 0, 999, dir.path(), out);
    EXPECT_EQ(expandBlock(out), data);

    // A missing or empty path returns 0 and leaves out empty.
    EXPECT_EQ(Compressionfile(dir / "missing", 0, 0, 0, dir.path(), out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Compressionfile({}, 0, 0, 0, dir.path(), out), 0);
}

TEST(BlockRoutines, CompressionfileUnscramblesThroughTheScratchFile) {
    TempDir dir;
    const Bytes plain = pattern(30000, 3);
    Bytes stored = plain;
    scrambleWindows(stored, 25, WindowEnd::WholeItem);
    Bytes file = toBytes("xx");
    // The two-byte prefix puts the scrambled stretch at offset 2, which is the start passed below
    // with key 25.
    appendBytes(file, stored);
    writeFile(dir / "doc", file);

    Bytes out;
    Compressionfile(dir / "doc", 25, static_cast<int64_t>(stored.size()), 2, dir.path(), out);
    EXPECT_EQ(expandBlock(out), plain);
    // The unscrambled bytes are left in kScrambleScratchName inside the working folder.
    EXPECT_EQ(readFile(dir / kScrambleScratchName), plain);

    // A stretch running past the end of the file and a missing file both give 0.
    EXPECT_EQ(jmdatafile(dir / "doc", 2, 25, 100000, dir.path()), 0);  // past the end
    EXPECT_EQ(jmdatafile(dir / "missing", 0, 25, 1, dir.path()), 0);
}

TEST(BlockRoutines, Compressionfile1AppendsAndReportsAMissingDestination) {
    TempDir dir;
    const Bytes data = pattern(4000);
    writeFile(dir / "src", data);
    writeFile(dir / "scratch", toBytes("abc"));

    MessageCode pending = MessageCode::None;
    // Compresses from offset 1000 to the end of src and appends the item after the 3 bytes already
    // in scratch, returning the number of bytes appended.
    const int64_t n = Compressionfile1(dir / "src", dir / "scratch", 1000, &pending);
    EXPECT_EQ(pending, MessageCode::None);
    EXPECT_EQ(fileSize(dir / "scratch"), 3u + static_cast<uint64_t>(n));
    EXPECT_EQ(expandItem(ByteView(readFile(dir / "scratch")).subspan(3)), Bytes(data.begin() + 1000, data.end()));

    // A missing destination is not created; the call returns 0 and sets pending to SaveDataError.
    EXPECT_EQ(Compressionfile1(dir / "src", dir / "gone", 0, &pending), 0);
    EXPECT_EQ(pending, MessageCode::SaveDataError);
    EXPECT_FALSE(fs::exists(dir / "gone"));
    pending = MessageCode::None;
    // A missing source also returns 0 but leaves pending untouched, so the two failures can be
    // told apart.
    EXPECT_EQ(Compressionfile1(dir / "missing", dir / "scratch", 0, &pending), 0);
    EXPECT_EQ(pending, MessageCode::None);
}

class Expansion : public testing::Test {
protected:
    void SetUp() override {
        // A file holding a single block then a chunk sequence, each after a prefix.
        Bytes file = {0, 0, 0, 0};
        single = pattern(6000, 1);
        // kChunkSize + 10 bytes at level 1 make compressItem produce a chunk sequence, while 6000
        // bytes stay one block.
        chunked = pattern(kChunkSize + 10, 2);
        const Bytes a = compressItem(single), b = compressItem(chunked, 1);
        singleAt = 4;
        singleLen = static_cast<int64_t>(a.size());
        appendBytes(file, a);
        // Four zero bytes separate the two items, so each must be read by its own offset and
        // length.
        appendI32(file, 0);
        chunkedAt = static_cast<int64_t>(file.size());
        chunkedLen = static_cast<int64_t>(b.size());
        appendBytes(file, b);
        writeFile(src(), file);
    }
    fs::path src() const { return dir / "doc"; }

    TempDir dir;
    Bytes single, chunked;
    int64_t singleAt = 0, singleLen = 0, chunkedAt = 0, chunkedLen = 0;
};

TEST_F(Expansion, DeCompressionfileResultsAndDestinations) {
    const std::string dst = utf8(dir / "out");
    // A single block returns its uncompressed size, 6000; a chunk sequence returns
    // kChunkSequenceResult instead of a size.
    EXPECT_EQ(DeCompressionfile(src(), dst, 1, singleLen, singleAt, dir.path()), 6000);
    EXPECT_EQ(readFile(dir / "out"), single);
    EXPECT_EQ(DeCompressionfile(src(), dst, 1, chunkedLen, chunkedAt, dir.path()), kChunkSequenceResult);
    EXPECT_EQ(readFile(dir / "out"), chunked);  // replaced, not appended

    // In memory, every piece of a chunk sequence is kept.
    ExpansionOutput out;
    // With an empty destination and an ExpansionOutput, only stream is filled, and it holds every
    // piece of the chunk sequence.
    EXPECT_EQ(DeCompressionfile(src(), "", 1, chunkedLen, chunkedAt, dir.path(), &out), kChunkSequenceResult);
    ASSERT_TRUE(out.stream);
    EXPECT_EQ(*out.stream, chunked);
    EXPECT_FALSE(out.raw);

    ExpansionOutput both;
    // kNoFileDestination fills both stream and raw and creates no file of that name.
    EXPECT_EQ(DeCompressionfile(src(), kNoFileDestination, 1, singleLen, singleAt, dir.path(), &both), 6000);
    ASSERT_TRUE(both.stream && both.raw);
    EXPECT_EQ(*both.stream, single);
    EXPECT_EQ(*both.raw, single);
    EXPECT_FALSE(fs::exists(dir / kNoFileDestination));

    EXPECT_EQ(DeCompressionfile(dir / "missing", dst, 1, singleLen, singleAt, dir.path()), 0);
    // Reading the first bytes fails: no data.
    EXPECT_EQ(DeCompressionfile(src(), dst, 1, 8, 1 << 30, dir.path()), 0);
    // More than any disk holds: the free-space check refuses it before reading.
    EXPECT_EQ(DeCompressionfile(src(), dst, 1, INT64_MAX / 2, 0, dir.path()), -1);
    // A length 5 bytes short of the block is a FormatError thrown, not a returned code.
    EXPECT_THROW(DeCompressionfile(src(), dst, 1, singleLen - 5, singleAt, dir.path()), FormatError);
}

TEST_F(Expansion, DeCompressionfile1Modes) {
    const std::string dst = utf8(dir / "out");
    writeFile(dir / "out", toBytes("old"));
    DeCompressionfile1(src(), dst, 0, singleLen, singleAt);  // appends
    EXPECT_EQ(fileSize(dir / "out"), 3u + single.size());
    DeCompressionfile1(src(), dst, 1, singleLen, singleAt);  // overwrites
    EXPECT_EQ(readFile(dir / "out"), single);
    DeCompressionfile1(src(), utf8(dir / "fresh"), 3, singleLen, singleAt);  // creates
    EXPECT_EQ(readFile(dir / "fresh"), single);

    ExpansionOutput out;
    // With mode 6 no file is created, and the data is returned only through stream along with its
    // size.
    EXPECT_EQ(DeCompressionfile1(src(), utf8(dir / "never"), 6, singleLen, singleAt, &out), 6000);
    EXPECT_FALSE(fs::exists(dir / "never"));
    ASSERT_TRUE(out.stream);
    EXPECT_EQ(*out.stream, single);
}

TEST(BlockRoutines, GetdatatobufUnscramblesByMode) {
    TempDir dir;
    const Bytes plain = pattern(12000, 9);
    Bytes windowed = plain, shifted = plain;
    // The same plain bytes are stored twice, once windowed with key 12 and once byte-scrambled
    // with key 140, at offsets 4 and 12004.
    scrambleWindows(windowed, 12, WindowEnd::KeepLastByte);
    scrambleBytes(shifted, 140);
    Bytes file = {0, 0, 0, 0};
    appendBytes(file, windowed);
    appendBytes(file, shifted);
    writeFile(dir / "doc", file);

    // Mode 1 undoes the windowed form and mode 0 the byte-scrambled one, each with its key.
    EXPECT_EQ(getdatatobuf(dir / "doc", 4, 1, {}, 12, 12000), plain);
    EXPECT_EQ(getdatatobuf(dir / "doc", 12004, 0, {}, 140, 12000), plain);
    EXPECT_EQ(getdatatobuf(dir / "doc", 4, 1, {}, 0, 12000), windowed);  // key 0: plain bytes
    // Given a destination path, the unscrambled bytes go to that file and the returned buffer is
    // empty.
    EXPECT_TRUE(getdatatobuf(dir / "doc", 4, 1, dir / "page", 12, 12000).empty());
    EXPECT_EQ(readFile(dir / "page"), plain);
    // 30000 bytes from offset 4 runs past the 24004-byte file, which throws IoError.
    EXPECT_THROW(getdatatobuf(dir / "doc", 4, 1, {}, 12, 30000), IoError);
}

}  // namespace
}  // namespace tavlo
