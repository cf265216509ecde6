/*
 * Computes, checks and writes the document checksum, either over bytes held in memory or over a
 * file read from a base offset. Every form first requires the document to be long enough to hold
 * the field. It then sums the covered bytes with byteSum and derives the expected value from that
 * sum and the four stored bytes. The file forms read only the covered blocks, through a stdio
 * handle that closes itself, and report seek, read and write failures as Error; the memory forms
 * give only Valid or Invalid.
 */
#include "document/checksum.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/error.h"
#include "common/file_io.h"
#include "document/document_header.h"

namespace tavlo {

namespace {

constexpr uint32_t kChecksumBias = 123;
constexpr uint64_t kFieldOffset = DocumentHeader::kChecksumOffset;
constexpr uint64_t kFieldEnd = kFieldOffset + 4;

// The checksum covers up to 2 MB on every open, so the sum takes 16 bytes a
// step where SSE2 is there (every x86-64): psadbw adds eight bytes into one
// 64-bit lane. Wrap-around when folding keeps it the plain 32-bit byte sum.
uint32_t byteSum(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i total = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    // The loop tests n - i rather than i + 16, so the bound cannot wrap. Each step adds the two
    // eight-byte sums of one 16-byte load into the two lanes.
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        total = _mm_add_epi64(total, _mm_sad_epu8(v, zero));
    }
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), total);
    // The two lanes are added together and cut to 32 bits; the bytes left over are added one at a
    // time below.
    sum += static_cast<uint32_t>(halves[0] + halves[1]);
#endif
    for (; i < n; ++i) sum += p[i];
    return sum;
}

// A document too short to hold the checksum field has no checksum at all.
bool stampable(uint64_t sizeFromBase) {
    // Both the minimum size and the end of the field must fit, so the field read at kFieldOffset
    // stays inside the bytes.
    return sizeFromBase >= kChecksumMinimumSize && sizeFromBase >= kFieldEnd;
}

uint32_t expectedValue(uint32_t t, uint32_t q) {
    // Unsigned arithmetic wraps; e.g. T 1000 and Q 10 give 867. When the field lies in the covered
    // bytes, T minus Q does not depend on the field, so the value just stamped still checks as
    // valid afterwards.
    return t - kChecksumBias - q;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const fs::path& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode));
}

bool seekTo(std::FILE* f, uint64_t position) {
    return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
}

// T over the covered blocks and the four stored bytes, read block by block.
bool sumFile(std::FILE* f, uint64_t base, uint64_t covered, uint32_t& t, uint8_t field[4]) {
    if (!seekTo(f, base)) return false;
    uint8_t block[kChecksumBlockSize];
    t = 0;
    uint64_t done = 0;
    while (done < covered) {
        // Reads at most one block at a time, and less for the last part of the covered length.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, covered - done));
        const size_t got = std::fread(block, 1, want, f);
        t += byteSum(block, got);
        done += got;
        if (got < want) {
            if (std::ferror(f)) return false;
            break;  // end of file: the sum stops early
        }
    }
    // The stored field is read separately, because Q needs its four bytes whether or not the
    // summed range took them in.
    if (!seekTo(f, base + kFieldOffset)) return false;
    return std::fread(field, 1, 4, f) == 4;
}

bool sizeFromBase(const fs::path& path, uint64_t base, uint64_t& size) {
    std::error_code ec;
    const uint64_t total = fs::file_size(path, ec);
    if (ec) return false;
    // A base at or past the end of the file gives size 0, which then counts as too short to stamp.
    size = total > base ? total - base : 0;
    return true;
}

}  // namespace

uint64_t checksumCoveredLength(uint64_t size) {
    // For example, 10000 bytes give 2 blocks, or 8192 bytes. 3000 bytes are raised to 1 block and
    // then cut to 3000. Any size from 500 blocks up gives 2,048,000 bytes.
    const uint64_t blocks = std::clamp<uint64_t>(size / kChecksumBlockSize, 1, kChecksumMaxBlocks);
    return std::min(size, blocks * kChecksumBlockSize);
}

uint32_t checksumByteSum(ByteView fromBase) {
    return byteSum(fromBase.data(), static_cast<size_t>(checksumCoveredLength(fromBase.size())));
}

uint32_t sumBytes(ByteView bytes) {
    return byteSum(bytes.data(), bytes.size());
}

uint32_t checksumFromSum(uint32_t t, const uint8_t field[4]) {
    return expectedValue(t, byteSum(field, 4));
}

int32_t computeDocumentChecksum(ByteView fromBase) {
    if (!stampable(fromBase.size())) throw FormatError("document too short for a checksum");
    // Q is taken from the field as it stands now, before any new value is written.
    const uint32_t q = byteSum(fromBase.data() + kFieldOffset, 4);
    return static_cast<int32_t>(expectedValue(checksumByteSum(fromBase), q));
}

ChecksumResult verifyDocumentChecksum(ByteView fromBase) {
    // Checking the size first keeps computeDocumentChecksum from throwing here.
    if (!stampable(fromBase.size())) return ChecksumResult::Invalid;
    const uint32_t stored = readU32(fromBase.data() + kFieldOffset);
    return stored == static_cast<uint32_t>(computeDocumentChecksum(fromBase)) ? ChecksumResult::Valid
                                                                              : ChecksumResult::Invalid;
}

ChecksumResult stampDocumentChecksum(Bytes& fromBase) {
    if (!stampable(fromBase.size())) return ChecksumResult::Invalid;
    writeI32(fromBase.data() + kFieldOffset, computeDocumentChecksum(fromBase));
    return ChecksumResult::Valid;
}

ChecksumResult verifyDocumentChecksum(const fs::path& path, uint64_t base) {
    uint64_t size = 0;
    if (!sizeFromBase(path, base, size)) return ChecksumResult::Error;
    if (!stampable(size)) return ChecksumResult::Invalid;
    File f = openFile(path, "rb");
    if (!f) return ChecksumResult::Error;
    uint32_t t = 0;
    uint8_t field[4];
    if (!sumFile(f.get(), base, checksumCoveredLength(size), t, field)) return ChecksumResult::Error;
    return readU32(field) == expectedValue(t, byteSum(field, 4)) ? ChecksumResult::Valid
                                                                 : ChecksumResult::Invalid;
}

ChecksumResult stampDocumentChecksum(const fs::path& path, uint64_t base) {
    uint64_t size = 0;
    if (!sizeFromBase(path, base, size)) return ChecksumResult::Error;
    if (!stampable(size)) return ChecksumResult::Invalid;
    File f = openFile(path, "r+b");
    if (!f) return ChecksumResult::Error;
    uint32_t t = 0;
    uint8_t field[4];
    if (!sumFile(f.get(), base, checksumCoveredLength(size), t, field)) return ChecksumResult::Error;
    // The new value is written into the local copy of the field, then put back at the same place
    // in the file.
    writeI32(field, static_cast<int32_t>(expectedValue(t, byteSum(field, 4))));
    if (!seekTo(f.get(), base + kFieldOffset) || std::fwrite(field, 1, 4, f.get()) != 4)
        return ChecksumResult::Error;
    // Flushing here means a failed write is reported as Error before the handle closes.
    if (std::fflush(f.get()) != 0) return ChecksumResult::Error;
    return ChecksumResult::Valid;
}

uint64_t checksumBase(const fs::path& path, uint64_t documentBase, bool embedded) {
    if (!embedded) return 0;
    std::string name = pathToUtf8(path);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The test covers the whole lower-cased path, so ".tmp" or ".dll" anywhere in it, even in a
    // folder name, makes the sum start from 0.
    if (name.find(".tmp") != std::string::npos || name.find(".dll") != std::string::npos) return 0;
    return documentBase;
}

}  // namespace tavlo
