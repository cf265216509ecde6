#pragma once
// Opening a document: the header checks in the program's order, the open
// password, then every section into a Document. Every size is checked against
// the file before anything is read or allocated; a damaged file gives a
// FormatError naming the section, never a crash.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/error.h"
#include "store/document.h"
#include "store/file_handle.h"

namespace tavlo {

namespace fs = std::filesystem;

// What the header checks decided.
enum class HeaderCheck : uint8_t {
    Ok,
    Tampered,   // checksum or header sum wrong: code 16 "文件已被非法改法！"
    BadFormat,  // marker not accepted: code 17 "文件格式错误！"
    Silent,     // the checksum could not be read or stamped: the open ends without a notice
};

// What to do with a header older than "2.2", which the program rewrites.
enum class OldHeaderPolicy : uint8_t {
    RewriteFile,  // rewrite version, header sum and checksum in the file (the program's way)
    InMemory,     // apply the same rewrite to the image only; the file stays untouched
};

struct OpenOptions {
    // Where the document starts in the file and how long it is (0 = to the end).
    uint64_t base = 0;
    uint64_t length = 0;
    DocumentOrigin origin = DocumentOrigin::File;
    // The running program's own document: checksum and marker are not checked.
    bool runningProgram = false;
    OldHeaderPolicy oldHeader = OldHeaderPolicy::InMemory;
    // The open password typed by the reader (GBK); nothing = none typed.
    std::optional<std::string> password;
};

// Thrown when opening ends: code() is the notice (Tampered, BadFormat,
// WrongOpenPassword) or None for the silent end.
class OpenRefused : public TavloError {
public:
    OpenRefused(const std::string& what, MessageCode code, HeaderCheck check)
        : TavloError(what, code), m_check(check) {}
    HeaderCheck check() const { return m_check; }

private:
    HeaderCheck m_check;
};

// The checks of opening, without loading: header, old-header rewrite,
// checksum, marker, header sum. Upgrade files (origin UpgradeFile) are checked
// with their own marker; their checksum follows the ordinary rule. Throws FormatError when the file
// is too short for a header, IoError when it cannot be read.
HeaderCheck checkDocument(const fs::path& path, const OpenOptions& options = {});

// Checks, asks for the open password (OpenRefused with WrongOpenPassword when
// it is set and not given or wrong) and loads every section.
Document openDocument(const fs::path& path, const OpenOptions& options = {});
// The same from a file already open (path names it for the old-header
// rewrite and the document path); every byte is read through `file`.
Document openDocument(std::shared_ptr<const FileHandle> file, const fs::path& path,
                      const OpenOptions& options = {});

// Loads without the header checks and the password step (what happens after a
// correct password was typed). FormatError on damage.
Document loadDocument(const fs::path& path, const OpenOptions& options = {});

// Opens whatever the file is: a document, an upgrade file (by its marker) or
// an executable e-book (by the slot table; `helpDocument` picks the help slot).
// The options' base, length and origin are filled in.
OpenOptions detectDocument(const fs::path& path, bool helpDocument = false);

}  // namespace tavlo
