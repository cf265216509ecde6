/*
 * Compresses with libdeflate into blocks carrying a 4-byte length, and expands them either in
 * memory or into files. File work goes through InputFile, which reads checked ranges, and
 * RollbackFile, which restores the destination when an exception escapes before commit. Large
 * blocks bound for a file are inflated through zlib in fixed buffers instead of whole. Every
 * expansion bounds the declared length by maxExpandedSize before sizing a buffer, and handles are
 * kept per thread for the parallel compressor.
 */
#include "blocks/compressed_block.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

namespace {

// libdeflate compression levels run 0 to 12; one lazily made compressor slot per level.
constexpr int kMaxLevel = 12;
// Streams larger than this are inflated piece by piece when expanding to a file.
constexpr uint64_t kInMemoryBlockLimit = 2 * kChunkSize;
constexpr size_t kStreamBufferSize = 256 * 1024;

// libdeflate handles are not thread-safe but costly to make: one set per thread.
struct DeflateHandles {
    libdeflate_compressor* compressors[kMaxLevel + 1] = {};
    libdeflate_decompressor* decompressor = nullptr;
    ~DeflateHandles() {
        for (auto* c : compressors)
            if (c) libdeflate_free_compressor(c);
        if (decompressor) libdeflate_free_decompressor(decompressor);
    }
};

DeflateHandles& handles() {
    // thread_local gives each thread, including compressItemsParallel's workers, its own set, so
    // no handle is ever used by two threads.
    thread_local DeflateHandles h;
    return h;
}

// An out-of-range level throws before indexing the array; a failed allocation leaves the slot null
// so a later call tries again.
libdeflate_compressor* compressorFor(int level) {
    if (level < 0 || level > kMaxLevel) throw TavloError("compression level out of range");
    auto& slot = handles().compressors[level];
    if (!slot) slot = libdeflate_alloc_compressor(level);
    if (!slot) throw TavloError("cannot set up compression");
    return slot;
}

libdeflate_decompressor* decompressor() {
    auto& d = handles().decompressor;
    if (!d) d = libdeflate_alloc_decompressor();
    if (!d) throw TavloError("cannot set up decompression");
    return d;
}

// Compresses straight into out after the length field, sizing it first by libdeflate's worst-case
// bound and then cutting it to the real size; bytes already in out stay, so blocks can be
// appended. The int32 length field caps input at INT32_MAX.
void appendBlock(Bytes& out, ByteView data, int level) {
    if (data.size() > static_cast<size_t>(INT32_MAX)) throw TavloError("data too long for a block");
    auto* c = compressorFor(level);
    const size_t start = out.size();
    const size_t bound = libdeflate_zlib_compress_bound(c, data.size());
    out.resize(start + 4 + bound);
    writeI32(out.data() + start, static_cast<int32_t>(data.size()));
    const size_t n = libdeflate_zlib_compress(c, data.data(), data.size(), out.data() + start + 4, bound);
    // libdeflate returns 0 when the output did not fit in the space given.
    if (n == 0) throw TavloError("compression failed");
    out.resize(start + 4 + n);
}

// For example, a size of 500 with only 400 bytes left after the head throws, as does any negative
// size.
void checkChunkSize(int32_t size, uint64_t available) {
    if (size < 0 || static_cast<uint64_t>(size) > available)
        throw FormatError("chunk size runs past the end of the item");
}

// Expands one block into `out` (appending).
void expandBlockInto(ByteView block, Bytes& out) {
    // declaredLength bounds n by the block size before the resize, so a forged length cannot force
    // a huge allocation.
    const uint64_t n = declaredLength(block);
    const size_t start = out.size();
    out.resize(start + n);
    size_t produced = 0;
    // Passing null for the consumed-input count lets the stream end before the block does, so
    // trailing bytes are ignored; produced must still equal n exactly.
    const auto rc = libdeflate_zlib_decompress_ex(decompressor(), block.data() + 4, block.size() - 4,
                                                  out.data() + start, n, nullptr, &produced);
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) throw FormatError("compressed block runs past its length");
    if (rc != LIBDEFLATE_SUCCESS) throw FormatError("compressed block is corrupt or cut short");
    if (produced != n) throw FormatError("compressed block ends before its length");
}

// Output file that is left as it was when the work fails: appends are cut
// back, replacements are written beside the file and moved over it at the end.
class RollbackFile {
public:
    // Append mode writes the file itself and remembers its size; replace mode writes path plus
    // .part. Only appendCompressedFile can pass mustExist true.
    RollbackFile(const fs::path& path, bool append, bool mustExist) : m_path(path), m_append(append) {
        std::error_code ec;
        const bool existed = fs::exists(path, ec);
        if (mustExist && !existed) throw IoError("cannot open " + pathToUtf8(path));
        if (append) {
            m_createdByAppend = !existed;
            m_oldSize = existed ? fs::file_size(path, ec) : 0;
            if (ec) throw IoError("cannot stat " + pathToUtf8(path));
            m_writePath = path;
        } else {
            m_writePath = path;
            m_writePath += ".part";
        }
        m_out.open(m_writePath, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        if (!m_out) throw IoError("cannot open " + pathToUtf8(path));
    }
    // Uncommitted: closing first flushes buffered bytes before the cut; an append to an existing
    // file is cut back to its old size, any other output file removed.
    ~RollbackFile() {
        if (m_committed) return;
        m_out.close();
        std::error_code ec;
        if (m_append && !m_createdByAppend)
            fs::resize_file(m_path, m_oldSize, ec);
        else
            fs::remove(m_writePath, ec);
    }
    void write(const uint8_t* p, size_t n) {
        m_out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
        if (!m_out) throw IoError("cannot write " + pathToUtf8(m_path));
        m_written += n;
    }
    void write(ByteView b) { write(b.data(), b.size()); }
    // m_committed is set last, so a failed flush or rename still lets the destructor remove or cut
    // back the output.
    void commit() {
        m_out.flush();
        if (!m_out) throw IoError("cannot write " + pathToUtf8(m_path));
        m_out.close();
        if (!m_append) {
            std::error_code ec;
            fs::rename(m_writePath, m_path, ec);
            if (ec) throw IoError("cannot replace " + pathToUtf8(m_path));
        }
        m_committed = true;
    }
    uint64_t written() const { return m_written; }

private:
    fs::path m_path;
    fs::path m_writePath;
    std::ofstream m_out;
    bool m_append;
    bool m_createdByAppend = false;
    bool m_committed = false;
    uint64_t m_oldSize = 0;
    uint64_t m_written = 0;
};

class InputFile {
public:
    explicit InputFile(const fs::path& path) : m_path(path) {
        m_in.open(path, std::ios::binary);
        if (!m_in) throw IoError("cannot open " + pathToUtf8(path));
        m_in.seekg(0, std::ios::end);
        m_size = static_cast<uint64_t>(m_in.tellg());
    }
    uint64_t size() const { return m_size; }
    void read(uint64_t offset, uint8_t* p, size_t n) {
        // Written as n > size - offset after checking offset, so the sum cannot overflow: offset
        // 10 of a 12-byte file allows n of at most 2.
        if (offset > m_size || n > m_size - offset) throw IoError("read past the end of " + pathToUtf8(m_path));
        // Clears an end-of-file or fail state left by an earlier read, which would otherwise make
        // the seek and read fail.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        if (n > 0 && !m_in.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(n)))
            throw IoError("cannot read " + pathToUtf8(m_path));
    }
    Bytes read(uint64_t offset, size_t n) {
        if (offset > m_size || n > m_size - offset) throw IoError("read past the end of " + pathToUtf8(m_path));
        Bytes b(n);
        read(offset, b.data(), n);
        return b;
    }

private:
    fs::path m_path;
    std::ifstream m_in;
    uint64_t m_size = 0;
};

// Inflates the block at (offset, length) of `in` into `out` piece by piece.
uint64_t streamBlock(InputFile& in, uint64_t offset, uint64_t length, RollbackFile& out) {
    // Repeats declaredLength's checks on a header read from the file, so the whole block need not
    // be loaded first.
    if (length < 4) throw FormatError("compressed block shorter than its length field");
    uint8_t head[4];
    in.read(offset, head, 4);
    const int32_t declared = readI32(head);
    if (declared < 0) throw FormatError("compressed block declares a negative length");
    const uint64_t n = static_cast<uint64_t>(declared);
    if (n > maxExpandedSize(length - 4)) throw FormatError("compressed block declares more than it can hold");

    // Up to 6 MiB stored and declared, the block is expanded in memory with libdeflate; larger
    // ones stream through zlib, which reads the same format.
    if (length <= kInMemoryBlockLimit && n <= kInMemoryBlockLimit) {
        Bytes block = in.read(offset, static_cast<size_t>(length));
        Bytes data;
        expandBlockInto(block, data);
        out.write(data);
        return data.size();
    }

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw TavloError("cannot set up decompression");
    std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&zs, [](z_stream* s) { inflateEnd(s); });
    Bytes inBuf(kStreamBufferSize), outBuf(kStreamBufferSize);
    uint64_t pos = offset + 4, remaining = length - 4, produced = 0;
    bool ended = false;
    while (!ended) {
        // Input is refilled only once zlib has used it all; running out of file before
        // Z_STREAM_END means the stream is cut short.
        if (zs.avail_in == 0) {
            if (remaining == 0) throw FormatError("compressed block is cut short");
            const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining, inBuf.size()));
            in.read(pos, inBuf.data(), take);
            pos += take;
            remaining -= take;
            zs.next_in = inBuf.data();
            zs.avail_in = static_cast<uInt>(take);
        }
        zs.next_out = outBuf.data();
        zs.avail_out = static_cast<uInt>(outBuf.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_in == 0))
            throw FormatError("compressed block is corrupt");
        const size_t got = outBuf.size() - zs.avail_out;
        produced += got;
        if (produced > n) throw FormatError("compressed block runs past its length");
        out.write(outBuf.data(), got);
    }
    if (produced != n) throw FormatError("compressed block ends before its length");
    return produced;
}

}  // namespace

Bytes compressBlock(ByteView data, int level) {
    Bytes out;
    appendBlock(out, data, level);
    return out;
}

// Exactly kChunkSize bytes stay one block; 7340032 bytes become pieces of 3145728, 3145728 and
// 1048576. Each head gets a zero size, patched at head + 8 once the block is written.
Bytes compressItem(ByteView data, int level) {
    if (data.size() <= kChunkSize) return compressBlock(data, level);
    Bytes out;
    for (size_t pos = 0; pos < data.size(); pos += kChunkSize) {
        const size_t head = out.size();
        out.insert(out.end(), kChunkSignature.begin(), kChunkSignature.end());
        appendI32(out, 0);
        appendBlock(out, data.subspan(pos, std::min(kChunkSize, data.size() - pos)), level);
        writeI32(out.data() + head + 8, static_cast<int32_t>(out.size() - head - kChunkHeadSize));
    }
    return out;
}

std::vector<Bytes> compressItemsParallel(const std::vector<ByteView>& items, int level, unsigned threads) {
    std::vector<Bytes> results(items.size());
    // 0 means one per core, or 1 if unknown; capped at the item count, so zero or one item runs on
    // the calling thread.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<size_t>(threads, items.size()));
    if (threads <= 1) {
        for (size_t i = 0; i < items.size(); ++i) results[i] = compressItem(items[i], level);
        return results;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        // Each worker claims the next index atomically, so every item is compressed once and each
        // result slot has one writer.
        for (size_t i; (i = next.fetch_add(1)) < items.size();) {
            try {
                results[i] = compressItem(items[i], level);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                // Only the first exception is kept; pushing next past the end stops further
                // claims, while items already started still finish.
                next = items.size();
            }
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    // Clearing the jthreads joins them, so results and failure are read only after all workers are
    // done.
    pool.clear();
    if (failure) std::rethrow_exception(failure);
    return results;
}

bool isChunkSequence(ByteView firstBytes) {
    return firstBytes.size() >= kChunkSignature.size() &&
           std::equal(kChunkSignature.begin(), kChunkSignature.end(), firstBytes.begin());
}

// For example, a 10-byte block has 6 stream bytes and may declare at most 6 × 1032 + 1024 = 7216.
uint64_t declaredLength(ByteView block) {
    if (block.size() < 4) throw FormatError("compressed block shorter than its length field");
    const int32_t n = readI32(block.data());
    if (n < 0) throw FormatError("compressed block declares a negative length");
    if (static_cast<uint64_t>(n) > maxExpandedSize(block.size() - 4))
        throw FormatError("compressed block declares more than it can hold");
    return static_cast<uint64_t>(n);
}

Bytes expandBlock(ByteView block) {
    Bytes out;
    expandBlockInto(block, out);
    return out;
}

Bytes expandItem(ByteView item) {
    if (!isChunkSequence(item)) return expandBlock(item);
    Bytes out;
    size_t pos = 0;
    // The loop stops at the item's end or where the signature is missing, such as at a trailing
    // zero prefix.
    while (item.size() - pos >= kChunkSignature.size() && isChunkSequence(item.subspan(pos))) {
        if (item.size() - pos < kChunkHeadSize) throw FormatError("chunk head is cut short");
        const int32_t size = readI32(item.data() + pos + 8);
        checkChunkSize(size, item.size() - pos - kChunkHeadSize);
        expandBlockInto(item.subspan(pos + kChunkHeadSize, static_cast<size_t>(size)), out);
        pos += kChunkHeadSize + static_cast<size_t>(size);
    }
    return out;
}

uint64_t expandItemToFile(const fs::path& src, uint64_t offset, uint64_t length, const fs::path& dst,
                          bool append) {
    InputFile in(src);
    if (offset > in.size() || length > in.size() - offset)
        throw IoError("item runs past the end of " + pathToUtf8(src));
    RollbackFile out(dst, append, false);
    uint8_t head[kChunkHeadSize];
    // An item shorter than 8 bytes cannot hold the signature and is treated as one block.
    const size_t first = static_cast<size_t>(std::min<uint64_t>(length, kChunkSignature.size()));
    in.read(offset, head, first);
    if (!isChunkSequence(ByteView(head, first))) {
        streamBlock(in, offset, length, out);
    } else {
        uint64_t pos = 0;
        // Each piece's signature and size are read separately, so only the head and one block's
        // buffers are in memory.
        while (length - pos >= kChunkSignature.size()) {
            in.read(offset + pos, head, kChunkSignature.size());
            if (!isChunkSequence(ByteView(head, kChunkSignature.size()))) break;
            if (length - pos < kChunkHeadSize) throw FormatError("chunk head is cut short");
            in.read(offset + pos + 8, head + 8, 4);
            const int32_t size = readI32(head + 8);
            checkChunkSize(size, length - pos - kChunkHeadSize);
            streamBlock(in, offset + pos + kChunkHeadSize, static_cast<uint64_t>(size), out);
            pos += kChunkHeadSize + static_cast<uint64_t>(size);
        }
    }
    out.commit();
    return out.written();
}

uint64_t expandBlockToFile(const fs::path& src, uint64_t offset, uint64_t length, const fs::path& dst,
                           bool append) {
    InputFile in(src);
    if (offset > in.size() || length > in.size() - offset)
        throw IoError("block runs past the end of " + pathToUtf8(src));
    RollbackFile out(dst, append, false);
    streamBlock(in, offset, length, out);
    out.commit();
    return out.written();
}

uint64_t appendCompressedFile(const fs::path& src, uint64_t start, uint64_t length, const fs::path& dst,
                              int level, bool create) {
    InputFile in(src);
    uint64_t total;
    // To the end: a start equal to the size gives an empty block, and a start past it throws when
    // reading.
    if (length == UINT64_MAX) {
        total = in.size() > start ? in.size() - start : 0;
    } else {
        if (start > in.size() || length > in.size() - start)
            throw IoError("range runs past the end of " + pathToUtf8(src));
        total = length;
    }
    // Always an append; with create false a missing dst throws, and a failure later cuts dst back
    // to its old size.
    RollbackFile out(dst, true, !create);
    if (total <= kChunkSize) {
        out.write(compressBlock(in.read(start, static_cast<size_t>(total)), level));
    } else {
        // Builds the same layout as compressItem, but the block is compressed before its head is
        // written, so its size goes in directly instead of being patched.
        for (uint64_t pos = 0; pos < total; pos += kChunkSize) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(kChunkSize, total - pos));
            const Bytes block = compressBlock(in.read(start + pos, take), level);
            Bytes head(kChunkSignature.begin(), kChunkSignature.end());
            appendI32(head, static_cast<int32_t>(block.size()));
            out.write(head);
            out.write(block);
        }
    }
    out.commit();
    return out.written();
}

}  // namespace tavlo
