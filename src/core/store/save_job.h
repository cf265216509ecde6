#pragma once
// A save in three parts, so the writing can leave the caller's thread:
//   auto job = session.prepareSave(request);  // caller's thread: checks, snapshot
//   job->run();                               // any thread: gathers and writes
//   SaveResult r = session.commitSave(*job);  // caller's thread: the session takes the result
// run() works on a private copy of everything the writer needs; the live
// session is not touched until commitSave. While a job runs the session may
// be read (pages shown, searched) but not edited: edits append to the same
// scratch files the job appends to. One job of a session at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "store/save_context.h"

namespace tavlo {

namespace fs = std::filesystem;

// Savefile modes.
enum class SaveMode : int {
    InPlace = 0,            // "保存(&S)"
    SaveAs = 1,             // "另存为(&A)"
    ExecutablePayload = 2,  // the document appended to an executable e-book
    UpgradeFile = 5,        // marker + "!", browse mode
};

// Why a save was refused before anything was written.
enum class SaveRefusal : uint8_t {
    None,
    NothingToSave,     // the catalogue is empty
    NoFileName,        // no target and the document has no path
    ReadOnlyDocument,  // opened read-only (opening mode or modify password)
    ReadOnlyTarget,    // the target file exists and cannot be written
    DataError,         // "保存" after a save or load error in this run
    Untitled,          // "保存" of a document that has no file yet
    SourceChanged,     // the document file changed or was replaced on disk since it was opened
    NotADocumentFile,  // an in-place rewrite of something that is not a document file of its own
    CatalogueChanged,  // an in-place record rewrite when the file's records no longer match
    PageNotStored,     // the edited page could not be stored, so the document was not written
    TargetIsFolder,           // the file name names a folder
    TargetFolderNotWritable,  // the target's folder is missing or cannot be written
};

// The system's own Chinese text (UTF-8) of a refusal, for the shell to show.
std::string saveRefusalText(SaveRefusal reason);

enum class SaveStatus : uint8_t { Saved, Unchanged, Refused, Failed };

struct SaveResult {
    SaveStatus status;
    SaveRefusal reason = SaveRefusal::None;
    int step = 0;        // the step counter (20 to 38) a failed write reached
    std::string detail;  // technical, for the error log
    fs::path path;       // the file written (or meant to be)
};

struct SaveRequest {
    // InPlace with an empty target is "保存(&S)": refused after a data error
    // or for an untitled document, Unchanged (nothing written) in states 1
    // and 3. With a target every mode writes whatever the change state.
    SaveMode mode = SaveMode::InPlace;
    fs::path target;                             // empty = the document's own path
    bool backup = false;                         // "#.bak" copy for in-place saves
    std::shared_ptr<const SaveContext> context;  // null = defaultSaveContext()
    // Called with the step counter before each step of writing (on run()'s
    // thread); a test makes it throw to simulate a failure at that step.
    // Null = the session's fault hook.
    std::function<void(int step)> faultHook;
    // Write a document without entries (tdk new); the program refuses them.
    bool allowEmpty = false;
};

class SaveJob {
public:
    ~SaveJob();
    SaveJob(const SaveJob&) = delete;
    SaveJob& operator=(const SaveJob&) = delete;

    // Gathers every item into the scratch files and writes the document
    // beside the target, then moves it over the target. Does nothing for a
    // refused or unchanged job or one that already ran. Never throws; safe on
    // any thread.
    void run();
    bool hasRun() const;
    // Refused and Unchanged from the start; Saved or Failed once run (a job
    // not run yet reads Failed, detail "the save job has not run").
    const SaveResult& result() const;

private:
    friend class DocumentSession;
    struct State;
    explicit SaveJob(std::unique_ptr<State> state);
    // A job decided before writing: refused, or unchanged.
    static std::unique_ptr<SaveJob> decided(uint64_t owner, SaveStatus status, SaveRefusal reason,
                                            const fs::path& path);
    std::unique_ptr<State> m_state;
};

}  // namespace tavlo
