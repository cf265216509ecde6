#pragma once
// A file opened for reading within fixed bounds: every read names what it
// reads, and a read that would leave the bounds is a FormatError before any
// memory is allocated for it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"
#include "store/file_handle.h"

namespace tavlo {

namespace fs = std::filesystem;

class BoundedFile {
public:
    // Bounds [begin, end); end 0 = the end of the file. IoError when the file
    // cannot be opened, FormatError when the bounds lie outside it.
    BoundedFile(const fs::path& path, uint64_t begin = 0, uint64_t end = 0);
    // The same over a file already open (shared, read with pread).
    BoundedFile(std::shared_ptr<const FileHandle> file, uint64_t begin = 0, uint64_t end = 0);

    uint64_t begin() const { return m_begin; }
    uint64_t end() const { return m_end; }
    uint64_t fileSize() const { return m_fileSize; }
    const fs::path& path() const { return m_file->path(); }
    const std::shared_ptr<const FileHandle>& handle() const { return m_file; }

    // Throws FormatError("<what> runs past the end of the document") when
    // [position, position + count) is not inside the bounds.
    void require(uint64_t position, uint64_t count, const std::string& what) const;
    Bytes read(uint64_t position, uint64_t count, const std::string& what);
    void readInto(uint64_t position, uint8_t* out, uint64_t count, const std::string& what);

    // Reads the first `count` bytes of the document (cut at its end) once and
    // serves later reads inside them from memory: opening sums and parses the
    // same start of the file several times. False when they cannot be read
    // (later reads then go to the file and report the failure themselves).
    bool preload(uint64_t count);
    // Reads the first `sumCount` bytes of the document once, returning their
    // byte sum (the checksum's T), and keeps the first `keepCount` of them
    // (at most sumCount) for later reads as preload does. The bytes beyond
    // keepCount pass through a small buffer only. Nothing when they cannot be
    // read.
    //
    // `targets` (in order, apart, inside the bounds) are read straight into
    // the caller's memory during the same pass, their bytes in the range
    // summed there: sections loading keeps are read once, not copied out of a
    // preloaded buffer.
    struct ReadTarget {
        uint64_t position = 0;
        uint8_t* out = nullptr;
        uint64_t count = 0;
    };
    std::optional<uint32_t> preloadSummed(uint64_t keepCount, uint64_t sumCount,
                                          std::span<const ReadTarget> targets = {});
    // The bytes of [position, position + count): a view into the preloaded
    // start when they lie there, otherwise read into `scratch`. The view lives
    // as long as this file and `scratch`.
    ByteView view(uint64_t position, uint64_t count, const std::string& what, Bytes& scratch);

private:
    bool preloaded(uint64_t position, uint64_t count) const {
        return position >= m_begin && position - m_begin <= m_prefixSize &&
               count <= m_prefixSize - (position - m_begin);
    }

    void setBounds(uint64_t begin, uint64_t end);

    std::shared_ptr<const FileHandle> m_file;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;
    uint64_t m_fileSize = 0;
    // Left uninitialised on purpose: up to 2 MB are overwritten by the read.
    std::unique_ptr<uint8_t[]> m_prefix;
    uint64_t m_prefixSize = 0;
};

}  // namespace tavlo
