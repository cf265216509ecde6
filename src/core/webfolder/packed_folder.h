#pragma once
// Packed web folder: a web page and the folder of files it uses, as one byte
// sequence of records. Every record starts with a 10-byte head (type, 9 zero
// bytes); directory records then carry an int32 name length and a relative
// path with backslash separators, file records a name, an int32 size and the
// file as a compressed block or chunk sequence. Type 100 ends the pack. Names
// are GBK.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"

namespace tavlo {

namespace fs = std::filesystem;

enum class PackRecordType : uint8_t { Directory = 1, File = 2, End = 100 };
constexpr size_t kPackRecordHeadSize = 10;
// A directory record's relative path must stay below this many GBK bytes.
constexpr size_t kPackMaxDirectoryName = 256;
// Suffix of the scratch copies of a shown page; the stored name drops it.
constexpr const char* kScratchPageSuffix = "_tvtmpf";

// A directory's relative path reached kPackMaxDirectoryName bytes: the pack is
// abandoned. what() is the path followed by "目录名太长!" (UTF-8).
class PathTooLongError : public TavloError {
public:
    explicit PathTooLongError(const std::string& relativePathUtf8);
    const std::string& relativePath() const { return m_path; }

private:
    std::string m_path;
};

// A file or folder name GBK cannot hold (names are stored in GBK): the pack
// is abandoned rather than the name stored changed. what() names the file
// and the character (UTF-8).
class PackNameError : public TavloError {
public:
    PackNameError(const std::string& nameUtf8, const std::string& reason);
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

// The name a page file is stored under: a name holding "_tvtmpf" is cut before
// it and gets ".htm". UTF-8 in, UTF-8 out.
std::string packedPageName(const std::string& fileNameUtf8);

// Record bytes of a page pack: the page's file record, then `folder` (when it
// exists) and the end record. Directory names are relative to the page's own
// folder. The caller writes the 4-byte prefix.
Bytes packPage(const fs::path& page, const fs::path& folder, int level = 9);
// Record bytes of a folder alone (the document's web folder): empty when the
// folder cannot be entered, otherwise ending with the end record. Names are
// relative to the folder's parent.
Bytes packFolder(const fs::path& folder, int level = 9);

// Appending forms: write to the end of `target` (created when missing), holding
// at most one compressed piece in memory. appendPackedPage writes the page's
// zero prefix first. They return the pack length (record bytes after any
// prefix); on failure `target` is cut back to its old length and the error is
// rethrown.
uint64_t appendPackedPage(const fs::path& target, const fs::path& page, const fs::path& folder,
                          int level = 9);
uint64_t appendPackedFolder(const fs::path& target, const fs::path& folder, int level = 9);

// The local files a page uses: whole folders and single files, all inside
// the page's own folder tree (others are skipped when packing).
struct PageFiles {
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
};
// A page with several folders and files: the page's record, each file under
// its path relative to the page's folder, then each folder.
uint64_t appendPackedPage(const fs::path& target, const fs::path& page, const PageFiles& local, int level = 9);

// Steps of unpacking, reported when it fails.
enum class UnpackStep : int {
    Start = 80,          // opening the source
    RecordHead = 81,     // reading a record head
    DirectoryName = 82,  // reading a directory record's name
    MakeDirectory = 83,  // creating the directory
    FileName = 84,       // reading a file record's name
    FileSize = 85,       // reading the packed size
    Expand = 86,         // expanding the file's data
    Finish = 87,         // after the last record
};

// Where unpacking stood: the facts of the error log.
struct UnpackProgress {
    std::string sourceName;     // the packed source (UTF-8; "<memory>" for bytes)
    std::string targetFile;     // the file being written (UTF-8)
    uint64_t dataPosition = 0;  // position of that file's packed data in the source
    uint64_t packedSize = 0;    // that file's packed size
    uint64_t consumed = 0;      // pack bytes consumed so far
    int64_t lastResult = 0;     // bytes produced by the last expansion
    int step = static_cast<int>(UnpackStep::Start);

    // Lines 1 to 7 of the error log, in order, numbers in decimal.
    std::vector<std::string> logLines() const;
};

// Unpacking failed: bad data, a refused name or a file that cannot be written.
class UnpackError : public FormatError {
public:
    UnpackError(const std::string& what, UnpackProgress progress)
        : FormatError(what), m_progress(std::move(progress)) {}
    const UnpackProgress& progress() const { return m_progress; }
    int step() const { return m_progress.step; }

private:
    UnpackProgress m_progress;
};

struct UnpackResult {
    fs::path pagePath;        // first file written directly into the target; empty if none
    uint64_t consumed = 0;    // record bytes read
    size_t files = 0;
    size_t directories = 0;
    bool sawEndRecord = false;
};

// Unpacks into `target` (created when missing). Reading stops at the end
// record, an unknown type, the end of the data or once `limit` bytes are read
// (0 = no limit); a record that runs past the limit or the data is an error.
// Names that would leave the target (absolute, drive letters, "..") are
// refused before anything is written for them. Throws UnpackError.
UnpackResult unpackFolder(ByteView pack, const fs::path& target, uint64_t limit = 0);
UnpackResult unpackFolderFile(const fs::path& source, uint64_t start, uint64_t limit,
                              const fs::path& target);

}  // namespace tavlo
