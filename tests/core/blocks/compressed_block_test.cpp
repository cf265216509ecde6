/*
 * Checks compressed blocks and items: a block is a 4-byte length followed by a zlib stream,
 * verified against zlib itself, and an item is one block up to kChunkSize bytes and a chunk
 * sequence above that. Each piece of a sequence carries the signature, a block size and a block.
 * Damaged input must raise FormatError from both expanders, parallel compression must equal
 * sequential output, and file-based expansion and appending must leave the destination as it was
 * when they fail.
 */
#include "blocks/compressed_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// Compressible bytes that look like Chinese text, with some noise.
Bytes sampleData(size_t size, uint32_t seed = 1) {
    // The GBK form takes two bytes per character, so an even index picks a character's start.
    const std::string words = utf8ToGbk("文书目录页面压缩数据测试中文内容");
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const size_t w = (rng() % (words.size() / 2)) * 2;
        out.push_back(static_cast<uint8_t>(words[w]));
        if (out.size() < size) out.push_back(static_cast<uint8_t>(words[w + 1]));
        // About one time in seven a random byte is added as noise, which can break the two-byte
        // pairing after it.
        if (rng() % 7 == 0 && out.size() < size) out.push_back(static_cast<uint8_t>(rng()));
    }
    return out;
}

// What the old program does with a block: zlib inflate after the length.
Bytes zlibExpand(ByteView block) {
    // The length field sizes the buffer, and uncompress must then fill it from the stream after
    // the first 4 bytes.
    Bytes out(static_cast<size_t>(readI32(block.data())));
    uLongf n = out.size();
    EXPECT_EQ(uncompress(out.data(), &n, block.data() + 4, block.size() - 4), Z_OK);
    out.resize(n);
    return out;
}

Bytes zlibBlock(ByteView data) {
    // compressBound gives the largest stream zlib can produce, and the buffer is trimmed to the
    // real size after level-9 compression.
    uLongf n = compressBound(data.size());
    Bytes out(4 + n);
    writeI32(out.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(compress2(out.data() + 4, &n, data.data(), data.size(), 9), Z_OK);
    out.resize(4 + n);
    return out;
}

TEST(CompressedBlock, ItemsUseOneBlockUpToAChunkAndChunksAbove) {
    struct Case {
        size_t size;
        std::vector<size_t> pieces;  // expected uncompressed piece sizes; empty = single block
    };
    // Sizes up to exactly kChunkSize give one block; one byte more splits into a kChunkSize piece
    // and a 1-byte piece.
    const Case cases[] = {{0, {}}, {1, {}}, {5000, {}}, {kChunkSize, {}}, {kChunkSize + 1, {kChunkSize, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes data = sampleData(c.size);
        const Bytes item = compressItem(data, 1);
        EXPECT_EQ(isChunkSequence(item), !c.pieces.empty());
        if (c.pieces.empty()) {
            EXPECT_EQ(readI32(item.data()), static_cast<int32_t>(c.size));
            EXPECT_EQ(zlibExpand(item), data);
        } else {
            // Each piece: signature, block size, a block zlib can read.
            size_t pos = 0, offset = 0;
            for (size_t piece : c.pieces) {
                ASSERT_TRUE(isChunkSequence(ByteView(item).subspan(pos)));
                // Each piece holds its block size 8 bytes in, and its block starts at 12.
                const auto size = static_cast<size_t>(readI32(item.data() + pos + 8));
                const Bytes got = zlibExpand(ByteView(item).subspan(pos + 12, size));
                ASSERT_EQ(got.size(), piece);
                EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + offset));
                pos += 12 + size;
                offset += piece;
            }
            // The pieces must fill the item exactly, with nothing left after the last.
            EXPECT_EQ(pos, item.size());
        }
        EXPECT_EQ(expandItem(item), data);
    }
}

TEST(CompressedBlock, EmptySourceGivesZeroLengthAndEmptyStream) {
    // An empty source gives a length of 0, which both zlib and expandBlock read as empty.
    const Bytes block = compressBlock({});
    EXPECT_EQ(readI32(block.data()), 0);
    EXPECT_TRUE(zlibExpand(block).empty());
    EXPECT_TRUE(expandBlock(block).empty());
}

TEST(CompressedBlock, ReadsZlibWrittenBlocksAndIgnoresTrailingBytes) {
    const Bytes data = sampleData(70000);
    Bytes block = zlibBlock(data);
    EXPECT_EQ(expandBlock(block), data);
    // Display reads take the zero prefix of the search part along.
    block.insert(block.end(), 4, 0);
    // expandItem stops at the declared length, so the four extra zero bytes are ignored.
    EXPECT_EQ(expandItem(block), data);
}

TEST(CompressedBlock, DamagedBlocksAreFormatErrors) {
    const Bytes data = sampleData(20000);
    const Bytes good = compressBlock(data);
    // Rewrites only the length field, leaving the stream as compressed.
    auto withLength = [&](int32_t n) {
        Bytes b = good;
        writeI32(b.data(), n);
        return b;
    };
    Bytes corrupt = good;
    // Flipping bits mid-stream damages the zlib data while keeping the length valid.
    corrupt[good.size() / 2] ^= 0x55;
    Bytes cut(good.begin(), good.end() - 10);
    Bytes hugeClaim = {0, 0, 0, 0x7F, 0x78, 0xDA};  // 2 GB from 2 bytes of stream

    const std::pair<const char*, Bytes> cases[] = {
        {"no length field", {1, 2, 3}},
        {"negative length", withLength(-1)},
        {"length beyond what the stream can give", hugeClaim},
        {"stream ends before the length", withLength(static_cast<int32_t>(data.size() + 1))},
        {"stream runs past the length", withLength(static_cast<int32_t>(data.size() - 1))},
        {"corrupt stream", corrupt},
        {"cut stream", cut},
    };
    // Every case must be rejected by both expandBlock and expandItem.
    for (const auto& [name, block] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(expandBlock(block), FormatError);
        EXPECT_THROW(expandItem(block), FormatError);
    }
}

TEST(CompressedBlock, DamagedChunkSequencesAreFormatErrors) {
    const Bytes item = compressItem(sampleData(kChunkSize + 100), 1);
    Bytes sizePastEnd = item;
    // The size field now claims the whole item, which runs past its end.
    writeI32(sizePastEnd.data() + 8, static_cast<int32_t>(item.size()));
    Bytes negativeSize = item;
    writeI32(negativeSize.data() + 8, -5);
    // The signature plus one byte is too short to hold the size field.
    Bytes headCut(kChunkSignature.begin(), kChunkSignature.end());
    headCut.push_back(1);
    // Bytes that merely start with the signature are taken as a chunk sequence.
    Bytes lookalike(kChunkSignature.begin(), kChunkSignature.end());
    appendI32(lookalike, 4);
    appendI32(lookalike, 0);
    for (const Bytes& bad : {sizePastEnd, negativeSize, headCut, lookalike})
        EXPECT_THROW(expandItem(bad), FormatError);
}

TEST(CompressedBlock, ParallelCompressionMatchesSequential) {
    std::vector<Bytes> sources;
    // Nine sources of 17 to 8017 bytes plus one above kChunkSize, so both item forms pass through
    // the parallel path.
    for (uint32_t i = 0; i < 9; ++i) sources.push_back(sampleData(1000 * i + 17, i));
    sources.push_back(sampleData(kChunkSize + 5));
    const std::vector<ByteView> views(sources.begin(), sources.end());
    const auto results = compressItemsParallel(views, 1, 3);
    ASSERT_EQ(results.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        // Results come back in source order and byte-identical to compressItem with the same
        // level.
        EXPECT_EQ(results[i], compressItem(sources[i], 1));
        EXPECT_EQ(expandItem(results[i]), sources[i]);
    }
    // An empty input list gives an empty result.
    EXPECT_TRUE(compressItemsParallel({}, 9, 4).empty());
}

TEST(CompressedBlockFiles, ExpandsItemsLyingInsideAFile) {
    TempDir dir;
    const Bytes small = sampleData(3000, 2);
    const Bytes chunked = sampleData(kChunkSize * 2 + 7, 3);
    const Bytes big = sampleData(kChunkSize * 2 + 999, 4);  // one block, expanded in pieces
    const Bytes itemSmall = compressItem(small), itemChunked = compressItem(chunked, 1),
                itemBig = compressBlock(big, 1);
    // The zero prefix keeps every item at a non-zero offset.
    Bytes file = {0, 0, 0, 0};
    const uint64_t at1 = file.size();
    appendBytes(file, itemSmall);
    const uint64_t at2 = file.size();
    appendBytes(file, itemChunked);
    const uint64_t at3 = file.size();
    appendBytes(file, itemBig);
    appendI32(file, 0);
    writeFile(dir / "src", file);

    // expandItemToFile returns the uncompressed size written.
    EXPECT_EQ(expandItemToFile(dir / "src", at1, itemSmall.size(), dir / "a"), small.size());
    EXPECT_EQ(readFile(dir / "a"), small);
    EXPECT_EQ(expandItemToFile(dir / "src", at2, itemChunked.size(), dir / "b"), chunked.size());
    EXPECT_EQ(readFile(dir / "b"), chunked);
    EXPECT_EQ(expandItemToFile(dir / "src", at3, itemBig.size(), dir / "c"), big.size());
    EXPECT_EQ(readFile(dir / "c"), big);
    // Appending keeps what was there.
    EXPECT_EQ(expandItemToFile(dir / "src", at1, itemSmall.size(), dir / "c", true), small.size());
    EXPECT_EQ(fileSize(dir / "c"), big.size() + small.size());
}

TEST(CompressedBlockFiles, FailedExpansionLeavesTheDestinationAsItWas) {
    TempDir dir;
    const Bytes big = sampleData(kChunkSize * 2 + 999, 5);
    Bytes item = compressBlock(big, 1);
    item[item.size() - 100] ^= 0xFF;  // damage found only late in the stream
    writeFile(dir / "src", item);
    writeFile(dir / "old", toBytes("kept"));

    for (bool append : {true, false}) {
        // Damage found late must leave the old file unchanged, whether appending or overwriting.
        EXPECT_THROW(expandItemToFile(dir / "src", 0, item.size(), dir / "old", append), FormatError);
        EXPECT_EQ(readFile(dir / "old"), toBytes("kept"));
    }
    // No .part file remains beside the destination after the failure.
    EXPECT_FALSE(fs::exists(dir / "old.part"));
    EXPECT_THROW(expandItemToFile(dir / "src", 0, item.size(), dir / "new"), FormatError);
    EXPECT_FALSE(fs::exists(dir / "new"));
    // Starting one byte in asks for a stretch one byte past the end of the file, which is an
    // IoError rather than a FormatError.
    EXPECT_THROW(expandItemToFile(dir / "src", 1, item.size(), dir / "new"), IoError);
    // A small claimed length with a long stream stops at the claim.
    writeI32(item.data(), 1000);
    writeFile(dir / "src", item);
    EXPECT_THROW(expandItemToFile(dir / "src", 0, item.size(), dir / "new"), FormatError);
}

TEST(CompressedBlockFiles, AppendsCompressedStretchesOfFiles) {
    TempDir dir;
    const Bytes data = sampleData(kChunkSize + 50, 6);
    writeFile(dir / "src", data);
    writeFile(dir / "dst", toBytes("head"));

    // Each call returns the bytes it appended; the first compresses 100 bytes from offset 10, and
    // the second uses UINT64_MAX to mean the rest of the file, at level 1.
    const uint64_t n1 = appendCompressedFile(dir / "src", 10, 100, dir / "dst");
    const uint64_t n2 = appendCompressedFile(dir / "src", 0, UINT64_MAX, dir / "dst", 1);
    const Bytes all = readFile(dir / "dst");
    ASSERT_EQ(all.size(), 4 + n1 + n2);
    EXPECT_EQ(expandItem(ByteView(all).subspan(4, n1)), Bytes(data.begin() + 10, data.begin() + 110));
    // The second item is a chunk sequence because the whole file is larger than kChunkSize.
    EXPECT_TRUE(isChunkSequence(ByteView(all).subspan(4 + n1)));
    EXPECT_EQ(expandItem(ByteView(all).subspan(4 + n1)), data);

    // A missing destination or a stretch past the end of src throws IoError, and dst keeps its
    // earlier size.
    EXPECT_THROW(appendCompressedFile(dir / "src", 0, UINT64_MAX, dir / "missing"), IoError);
    EXPECT_THROW(appendCompressedFile(dir / "src", 10, data.size(), dir / "dst"), IoError);
    EXPECT_EQ(fileSize(dir / "dst"), all.size());
}

}  // namespace
}  // namespace tavlo
