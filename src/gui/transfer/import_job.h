#pragma once
// The worker half of a batch import: every file is read, turned into a page
// and appended to the page scratch file, one after another, until the list
// ends or the user cancels. A file that cannot become a page is skipped with
// its reason; the entries themselves are added afterwards, on the GUI
// thread, as one undoable step.

#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/catalogue_entry.h"
#include "import/batch_import.h"

namespace tavlo {

namespace fs = std::filesystem;

// Largest file the import takes: a page's length is a 32-bit count.
inline constexpr uint64_t kLargestImportedFile = 0x7fffffffull - 4096;

// Why a file was skipped.
enum class SkipReason {
    UnknownKind,  // an extension the import does not take
    Unreadable,   // missing, a folder, no permission, a read error
    TooLarge,     // beyond kLargestImportedFile
    Refused,      // a name GBK cannot hold: message says which
    CatalogueFull,
    Failed,  // anything else: detail goes to the error log
};

struct SkippedFile {
    fs::path file;
    SkipReason reason = SkipReason::Failed;
    std::string message;  // the refusal's own text (Refused), or the detail (Failed)
};

// A page stored in the scratch file, waiting for its entry.
struct StoredPage {
    fs::path file;
    std::string name;       // GBK
    CatalogueEntry record;  // pageOffset set
};

struct ImportJob {
    std::vector<fs::path> files;
    ImportOptions options;
    fs::path pageScratch;
    // Entries the catalogue can still take.
    size_t room = 0;
    // Word documents get their text from LibreOffice, worked out in a
    // folder made under this one (none: no search texts).
    fs::path wordTextWorkspace;
    // Called on the worker before each file (its index) and once with the
    // file count at the end; the import's progress.
    std::function<void(size_t index)> beforeFile;
    // The name blocks of PDF, CHM and program pages (empty: now).
    std::function<std::string()> clock;
};

struct ImportJobResult {
    std::vector<StoredPage> stored;  // in file order
    std::vector<SkippedFile> skipped;
    bool cancelled = false;
    // Writing the scratch file failed: the files after it were not looked at.
    std::exception_ptr stopped;
};

// Runs on any thread; touches only the files and the page scratch file.
ImportJobResult runImportJob(const ImportJob& job, const std::atomic<bool>& cancel);

// The name block that follows `last` (later by at least one millisecond),
// so pages stored in the same millisecond keep names of their own.
std::string nextNameBlock(std::string now, const std::string& last);

}  // namespace tavlo
