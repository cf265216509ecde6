#pragma once
// File plumbing of the writer: appending to scratch files with roll-back,
// copying ranges between files without a detour through user space, and the
// temporary file beside a target that is moved over it when complete.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "store/file_handle.h"

namespace tavlo {

namespace fs = std::filesystem;

// Copies count bytes at srcPosition of src to the end of dst. IoError when
// src is shorter or a write fails.
void copyRange(const FileHandle& src, uint64_t srcPosition, uint64_t count, FileHandle& dst);

// A file created beside the target under a fresh hidden name
// ("." + name + ".saving" + digits), locked while it is written; removed on
// destruction unless committed (fsync, rename over the target, fsync of the
// folder). A save killed midway leaves its file behind: the next PendingFile
// for the same target removes every such file whose lock is free.
class PendingFile {
public:
    explicit PendingFile(const fs::path& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    FileHandle& file() { return m_file; }
    const fs::path& path() const { return m_path; }
    void commit();

private:
    fs::path m_target;
    fs::path m_path;
    FileHandle m_file;
    bool m_committed = false;
};

// Appends to a scratch file and cuts it back to its old length unless the
// whole item got written (done() called).
class ScratchAppend {
public:
    explicit ScratchAppend(const fs::path& path);
    ~ScratchAppend();
    FileHandle& file() { return m_file; }
    uint64_t start() const { return m_start; }  // length before the item
    uint64_t written() const { return m_file.size() - m_start; }
    void done() { m_done = true; }

private:
    FileHandle m_file;
    uint64_t m_start = 0;
    bool m_done = false;
};

// True when path exists and cannot be written (read-only attribute).
bool isReadOnlyFile(const fs::path& path);
// Why a new file cannot be written at path, before anything is written: the
// path is a folder (TargetIsFolder), or its folder is missing or cannot be
// written (TargetFolderNotWritable); None when it can.
enum class SaveRefusal : uint8_t;
SaveRefusal unwritableTarget(const fs::path& path);
// The refusal to write such a file.
inline constexpr const char* kReadOnlyTargetText = "该文件的属性是只读或不可写！请另存一文件!";

}  // namespace tavlo
