#pragma once
// Executable e-books: a copy of a program with a document appended, located
// by the main document slot (`saveexefile`), and reading the documents back
// out of any e-book, ours or one built on Windows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "package/program_icon.h"
#include "package/slot_table.h"

namespace tavlo {

namespace fs = std::filesystem;

// Copying and appending move this many bytes at a time.
inline constexpr size_t kPackageChunkSize = 20480;
// A slot whose start lies below this holds no document: the source is copied whole.
inline constexpr int32_t kMinDocumentStart = 257;
// The document saved for packaging, in the run directory.
inline constexpr const char* kPackagePayloadName = "tdkexesave.tmp";

// Where the appended document comes from. The document writer saves the open
// document (payload mode) into the run directory; until then an existing
// document file is appended as it is.
class PackagePayload {
public:
    virtual ~PackagePayload() = default;
    // The file whose bytes become the main document. Throws on failure.
    virtual fs::path prepare(const fs::path& runDirectory) = 0;
    // True when prepare() wrote a scratch file that packaging removes once the
    // e-book is in place.
    virtual bool isScratch() const { return false; }
};

// An existing document file, appended unchanged. prepare() refuses a file that
// does not carry a document marker (FormatError with code 17).
class DocumentFilePayload final : public PackagePayload {
public:
    explicit DocumentFilePayload(fs::path document) : m_document(std::move(document)) {}
    fs::path prepare(const fs::path& runDirectory) override;

private:
    fs::path m_document;
};

struct PackageRequest {
    fs::path source;          // program to build from; the running program when missing
    fs::path runningProgram;  // this program's own file
    fs::path target;          // the e-book to write
    fs::path runDirectory;    // scratch folder of the open document
    PackagePayload* payload = nullptr;
    // "exesofticon.ico" when the author chose an icon for e-books.
    std::optional<fs::path> iconFile;
};

enum class PackageStatus {
    Written,
    TargetIsRunningProgram,  // nothing written; offer a ".tdk" copy at tdkCopyPath
    TargetIsProgramSource,   // the program built from, or a reader build "tdkexe.exs": nothing written
    TargetReadOnly,          // "该文件的属性是只读或不可写！请另存一文件!"
    SourceCopyFailed,        // volume + "盘空间不足!或文件已打开!"
    IconFailed,              // the replacement's own notice (may be empty); nothing written
    FinalCopyFailed,         // volume + "盘空间不足!!!或文件已打开"; scratch files kept
};

struct PackageResult {
    PackageStatus status = PackageStatus::Written;
    std::string message;  // notice for the user (UTF-8, title "提示"); empty when none
    fs::path tdkCopyPath;  // TargetIsRunningProgram: the path offered instead
    bool iconAttempted = false;  // the settings line about the icon is then set to "yes"
    ConvertIconResult icon;
    DocumentSlot slot;           // the main document slot written
    // The source's recorded start lay beyond its end; it was copied up to its end.
    bool sourceStartBeyondEnd = false;
};

// Builds the e-book. Read or write failures while copying or appending throw
// IoError (the target is untouched: it is only replaced at the end, in one
// step); a source program whose header has no free room for the slot table,
// or a result past 2 GiB, throws FormatError.
PackageResult saveexefile(const PackageRequest& request);

// The ".tdk" copy offered when the target is the running program: the path
// with its last four characters replaced by ".tdk".
fs::path tdkCopyPath(const fs::path& target);

// Copies the document of the slot (main 940 or help 970) into `output`
// (written whole or not at all) and returns its length. Throws TavloError when
// the slot holds no document, FormatError when it points outside the file.
uint64_t extractEmbeddedDocument(const fs::path& program, uint32_t slotOffset, const fs::path& output);

// The folder shown as the "drive" in the disk-full notices: the mount point
// holding the path.
std::string volumeOf(const fs::path& path);

}  // namespace tavlo
