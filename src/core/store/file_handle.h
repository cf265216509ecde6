#pragma once
// An open file read and written with positional calls, and the identity that
// tells whether a file is still the one that was opened.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

// What tells a file and its content as they were: a file replaced under the
// same name has another device or inode, one written in place another size
// or modification time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path now; nothing when there is none.
std::optional<FileIdentity> fileIdentityAt(const fs::path& path);

// An open file descriptor, closed on destruction. The const reads are
// positional (pread) and safe from several threads at once.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(const fs::path& path, int flags, int mode = 0644);
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
        other.m_fd = -1;
    }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd() const { return m_fd; }
    const fs::path& path() const { return m_path; }
    uint64_t size() const;
    // Writes all bytes at the current end (positional writes keep no cursor).
    void append(ByteView bytes);
    void writeAt(uint64_t position, ByteView bytes);
    Bytes readAt(uint64_t position, uint64_t count) const;
    // Reads exactly count bytes; IoError on a short read.
    void readInto(uint64_t position, uint8_t* out, uint64_t count) const;
    FileIdentity identity() const;
    void truncate(uint64_t size);
    void sync();
    void close();

private:
    int m_fd = -1;
    fs::path m_path;
};

}  // namespace tavlo
