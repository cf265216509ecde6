/*
 * Whole-file and ranged reads through std::ifstream, writes and appends through std::ofstream,
 * with each failure raised as an IoError naming the path in UTF-8. writeFileAtomic writes a
 * sibling temporary with writeFile. commitFile then fsyncs it, renames it over the target and
 * fsyncs the parent directory so the rename itself is on disk.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "common/error.h"

namespace tavlo {

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("cannot open " + pathToUtf8(path));
    // The size comes from seeking to the end, then the stream is rewound; an empty file returns an
    // empty vector without a read.
    in.seekg(0, std::ios::end);
    auto size = static_cast<std::streamoff>(in.tellg());
    in.seekg(0);
    Bytes bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw IoError("cannot read " + pathToUtf8(path));
    return bytes;
}

Bytes readFileRange(const fs::path& path, uint64_t offset, uint64_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("cannot open " + pathToUtf8(path));
    in.seekg(0, std::ios::end);
    auto size = static_cast<uint64_t>(in.tellg());
    // Compared as count > size - offset so offset + count cannot overflow; with size 10 and offset
    // 8, count 3 fails because 3 > 2.
    if (offset > size || count > size - offset)
        throw IoError("read past the end of " + pathToUtf8(path));
    Bytes bytes(count);
    in.seekg(static_cast<std::streamoff>(offset));
    if (count > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count)))
        throw IoError("cannot read " + pathToUtf8(path));
    return bytes;
}

uint64_t fileSize(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) throw IoError("cannot stat " + pathToUtf8(path));
    return size;
}

void writeFile(const fs::path& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw IoError("cannot create " + pathToUtf8(path));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw IoError("cannot write " + pathToUtf8(path));
}

void appendFile(const fs::path& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw IoError("cannot open " + pathToUtf8(path));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw IoError("cannot write " + pathToUtf8(path));
}

namespace {
void syncFile(const fs::path& path) {
    // Reopened read-only only to get a descriptor for fsync; it is closed before rc is checked, so
    // it is released even when fsync fails.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw IoError("cannot open " + pathToUtf8(path));
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw IoError("cannot flush " + pathToUtf8(path));
}
void syncDirectory(const fs::path& dir) {
    // An empty parent means a target with no directory part, so the current directory is synced;
    // failures here are ignored.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

void commitFile(const fs::path& temporary, const fs::path& target) {
    syncFile(temporary);
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) throw IoError("cannot move " + pathToUtf8(temporary) + " to " + pathToUtf8(target));
    syncDirectory(target.parent_path());
}

void writeFileAtomic(const fs::path& path, ByteView bytes) {
    std::random_device rd;
    fs::path tmp = path;
    // The temporary sits beside the target, keeping the rename within one directory, with ".part"
    // and a number below 100000 appended.
    tmp += ".part" + std::to_string(rd() % 100000);
    try {
        writeFile(tmp, bytes);
        commitFile(tmp, path);
    } catch (...) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

}  // namespace tavlo
