#pragma once
// The document checksum at H+228: a byte sum over the start of the document
// (at most 500 blocks of 4096 bytes from the base), so that hand-edited files
// are refused. The stored value is T - 123 - Q, where T is the byte sum over
// the covered bytes and Q the byte sum of the four stored bytes themselves.

#include <cstdint>
#include <filesystem>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

enum class ChecksumResult : int { Invalid = 0, Valid = 1, Error = 5 };

inline constexpr uint64_t kChecksumBlockSize = 4096;
inline constexpr uint64_t kChecksumMaxBlocks = 500;
// Files shorter than this (from the base) are neither stamped nor valid.
inline constexpr uint64_t kChecksumMinimumSize = 20;

// How many bytes from the base the checksum covers for a document of this
// size: N blocks of 4096 (N = size div 4096, at most 500, at least 1), cut at
// the end of the file.
uint64_t checksumCoveredLength(uint64_t sizeFromBase);

// T: the unsigned byte sum of the covered bytes, in 32-bit arithmetic.
uint32_t checksumByteSum(ByteView fromBase);
// The unsigned byte sum of all the bytes, in 32-bit arithmetic (T in parts).
uint32_t sumBytes(ByteView bytes);
// The value to store at H+228 from T (the byte sum of the covered bytes) and
// the four bytes at H+228 as they are.
uint32_t checksumFromSum(uint32_t t, const uint8_t field[4]);

// The value to store at H+228 for these bytes (taken from the base, the whole
// document or more). Throws FormatError when the checksum field lies outside
// them or they are too short to stamp.
int32_t computeDocumentChecksum(ByteView fromBase);
// Valid or Invalid for bytes held in memory (never Error).
ChecksumResult verifyDocumentChecksum(ByteView fromBase);
// Writes the checksum into the bytes (H+228 of the document starting there).
ChecksumResult stampDocumentChecksum(Bytes& fromBase);

// File forms: read only the covered blocks. Error when the file cannot be read
// or written.
ChecksumResult verifyDocumentChecksum(const fs::path& path, uint64_t base);
ChecksumResult stampDocumentChecksum(const fs::path& path, uint64_t base);

// The base the checksum uses: the document base when the document is read
// from an executable and the lower-cased path contains neither ".tmp" nor
// ".dll"; otherwise 0.
uint64_t checksumBase(const fs::path& path, uint64_t documentBase, bool embedded);

}  // namespace tavlo
