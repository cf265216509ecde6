#pragma once
// Compressed blocks: a 4-byte little-endian uncompressed length followed by a
// zlib stream. Data longer than one chunk is stored as a chunk sequence: per
// piece the 8-byte signature, the block's size (int32) and the block.
//
// Every expansion checks the declared length against what the compressed bytes
// can produce, so a hostile length never drives an allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

constexpr size_t kChunkSize = 3145728;
constexpr std::array<uint8_t, 8> kChunkSignature = {20, 32, 46, 62, 80, 100, 122, 146};
// Signature plus the int32 block size in front of every chunk.
constexpr size_t kChunkHeadSize = 12;
// Deflate cannot expand one compressed byte into more than about 1032 bytes.
constexpr uint64_t kMaxInflateRatio = 1032;

// The most bytes `compressedSize` bytes of zlib stream can expand to.
constexpr uint64_t maxExpandedSize(uint64_t compressedSize) {
    return compressedSize * kMaxInflateRatio + 1024;
}

// One compressed block of the whole input (any size).
Bytes compressBlock(ByteView data, int level = 9);
// One block for up to kChunkSize bytes, a chunk sequence above.
Bytes compressItem(ByteView data, int level = 9);
// Compresses every item independently on up to `threads` threads (0 = one per
// core); the result i belongs to items[i]. Throws what compressItem throws.
std::vector<Bytes> compressItemsParallel(const std::vector<ByteView>& items, int level = 9,
                                         unsigned threads = 0);

// True when the first 8 bytes are the chunk signature.
bool isChunkSequence(ByteView firstBytes);

// The uncompressed length a block declares; FormatError when it is shorter than
// 4 bytes, negative, or more than its stream could produce.
uint64_t declaredLength(ByteView block);

// Expands one block. Bytes after the end of the zlib stream are ignored (items
// are often read together with the zero prefix that follows them). FormatError
// when the stream is corrupt, ends before the declared length or runs past it.
Bytes expandBlock(ByteView block);
// Expands a single block or a whole chunk sequence. A chunk sequence ends at
// the end of the item or where the next 8 bytes are not the signature.
Bytes expandItem(ByteView item);

// Streaming forms: at most one piece of the source is held in memory.
//
// Expands the item at (offset, length) of `src` into `dst` (created or
// truncated, or appended to with `append`) and returns the number of bytes
// written. On failure `dst` is put back as it was and the error is rethrown
// (FormatError for bad data, IoError for file trouble).
uint64_t expandItemToFile(const fs::path& src, uint64_t offset, uint64_t length, const fs::path& dst,
                          bool append = false);
// The same for exactly one block (a signature at its start is not special).
uint64_t expandBlockToFile(const fs::path& src, uint64_t offset, uint64_t length, const fs::path& dst,
                           bool append = false);
// Compresses `length` bytes of `src` from `start` (to its end when `length` is
// UINT64_MAX) and appends them to `dst` as one block or a chunk sequence.
// Returns the number of bytes appended. `dst` must exist unless `create`.
uint64_t appendCompressedFile(const fs::path& src, uint64_t start, uint64_t length, const fs::path& dst,
                              int level = 9, bool create = false);

}  // namespace tavlo
