/*
 * Reads a file only inside the bounds [begin, end) and can keep the start of that range in memory.
 * Both constructors go through setBounds. Every public read passes require before it allocates or
 * reads anything. readInto, read and view serve a request from the in-memory prefix when
 * preloaded() finds it wholly inside, and from the file handle otherwise. preload and
 * preloadSummed are the only writers of m_prefix and m_prefixSize; they only ever grow the prefix,
 * replacing the whole buffer when they do.
 */
#include "store/bounded_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/file_io.h"
#include "document/checksum.h"

namespace tavlo {

BoundedFile::BoundedFile(const fs::path& path, uint64_t begin, uint64_t end)
    : m_file(std::make_shared<const FileHandle>(path, O_RDONLY)) {
    // The file size is taken once here, so later growth of the file is not seen by any bound.
    setBounds(begin, end);
}

BoundedFile::BoundedFile(std::shared_ptr<const FileHandle> file, uint64_t begin, uint64_t end)
    : m_file(std::move(file)) {
    setBounds(begin, end);
}

void BoundedFile::setBounds(uint64_t begin, uint64_t end) {
    m_fileSize = m_file->size();
    m_begin = begin;
    m_end = end == 0 ? m_fileSize : end;
    // Example: in a 1000-byte file, begin 200 with end 0 gives [200, 1000), while begin 900 with
    // end 800, or end 1200, throws.
    if (m_begin > m_end || m_end > m_fileSize) throw FormatError("the document lies outside the file");
}

void BoundedFile::require(uint64_t position, uint64_t count, const std::string& what) const {
    // Comparing count with the room left (m_end - position) rather than adding position + count
    // cannot overflow. A zero count at exactly m_end passes.
    if (position < m_begin || position > m_end || count > m_end - position)
        throw FormatError(what + " runs past the end of the document");
}

void BoundedFile::readInto(uint64_t position, uint8_t* out, uint64_t count, const std::string& what) {
    require(position, count, what);
    // A zero-byte read touches neither the prefix nor the file, nor out.
    if (count == 0) return;
    if (preloaded(position, count)) {
        std::memcpy(out, m_prefix.get() + (position - m_begin), static_cast<size_t>(count));
        return;
    }
    try {
        m_file->readInto(position, out, count);
    } catch (const IoError&) {
        throw IoError("cannot read " + what);
    }
}

Bytes BoundedFile::read(uint64_t position, uint64_t count, const std::string& what) {
    // Checked before the buffer is sized, so a damaged size fails without a large allocation;
    // readInto checks again.
    require(position, count, what);
    Bytes bytes(count);
    readInto(position, bytes.data(), count, what);
    return bytes;
}

bool BoundedFile::preload(uint64_t count) {
    // The request is capped at the bounded length. One no longer than what is already kept changes
    // nothing, so the prefix only grows.
    count = std::min(count, m_end - m_begin);
    if (count <= m_prefixSize) return true;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
    try {
        // A failed read keeps the previous prefix and reports false; later reads then go to the
        // file.
        m_file->readInto(m_begin, buffer.get(), count);
    } catch (const IoError&) {
        return false;
    }
    m_prefix = std::move(buffer);
    m_prefixSize = count;
    return true;
}

std::optional<uint32_t> BoundedFile::preloadSummed(uint64_t keepCount, uint64_t sumCount,
                                                   std::span<const ReadTarget> targets) {
    // The result keeps keepCount <= sumCount <= bounded length. E.g. keep 4000 and sum 2000 in a
    // 1000-byte range give sum 1000 and keep 1000.
    sumCount = std::min(sumCount, m_end - m_begin);
    keepCount = std::min(keepCount, sumCount);
    // Every target is checked before any read, so a bad one throws FormatError, which the IoError
    // handler below does not catch.
    for (const ReadTarget& t : targets) require(t.position, t.count, "a section read while summing");
    try {
        if (keepCount > m_prefixSize) {
            auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(keepCount));
            m_file->readInto(m_begin, buffer.get(), keepCount);
            m_prefix = std::move(buffer);
            m_prefixSize = keepCount;
        }
        // summed counts the bytes from m_begin already added. Bytes already in memory are summed
        // without being read again.
        uint64_t summed = std::min(m_prefixSize, sumCount);
        uint32_t sum = sumBytes(ByteView(m_prefix.get(), static_cast<size_t>(summed)));
        // Bytes between the targets pass through a buffer that stays in the cache.
        std::unique_ptr<uint8_t[]> chunk;
        constexpr uint64_t kChunk = 128 * 1024;
        // Reads [summed, to) through the 128 KB chunk, which is allocated only on first need, and
        // adds it to the sum.
        auto sumUpTo = [&](uint64_t to) {
            while (summed < to) {
                if (!chunk) chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
                const uint64_t n = std::min(kChunk, to - summed);
                m_file->readInto(m_begin + summed, chunk.get(), n);
                sum += sumBytes(ByteView(chunk.get(), static_cast<size_t>(n)));
                summed += n;
            }
        };
        for (const ReadTarget& t : targets) {
            // Targets must come in order and not overlap: summing never goes backward, so the gap
            // before each target is summed first.
            const uint64_t start = t.position - m_begin;
            sumUpTo(std::min(start, sumCount));
            if (t.count == 0) continue;
            // The whole target is read, even the parts beyond sumCount or inside the part already
            // summed.
            m_file->readInto(t.position, t.out, t.count);
            // The part of the target inside the range and not summed yet.
            const uint64_t from = std::max(start, summed);
            const uint64_t to = std::min(start + t.count, sumCount);
            if (from < to) {
                sum += sumBytes(ByteView(t.out + (from - start), static_cast<size_t>(to - from)));
                summed = to;
            }
        }
        sumUpTo(sumCount);
        return sum;
    } catch (const IoError&) {
        return std::nullopt;
    }
}

ByteView BoundedFile::view(uint64_t position, uint64_t count, const std::string& what, Bytes& scratch) {
    // A zero count gives an empty view. Otherwise the prefix is preferred, and only a read outside
    // it overwrites scratch.
    require(position, count, what);
    if (count == 0) return {};
    if (preloaded(position, count))
        return ByteView(m_prefix.get() + (position - m_begin), static_cast<size_t>(count));
    scratch = read(position, count, what);
    return ByteView(scratch);
}

}  // namespace tavlo
