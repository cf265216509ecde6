#pragma once
// The shared frame of every tdk command that changes a document: open DOC
// into an editable session whose scratch files live in a private temporary
// run directory, run the operation, save (in place, or as OUT with --as).
// A refusal or failure leaves DOC untouched and exits 1 with the message.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>

#include "store/document_session.h"

namespace tdk {

// A run directory of its own with the four scratch files, removed when the
// object goes away.
class TempRunDirectory {
public:
    TempRunDirectory();
    ~TempRunDirectory();
    TempRunDirectory(const TempRunDirectory&) = delete;
    TempRunDirectory& operator=(const TempRunDirectory&) = delete;
    const std::filesystem::path& path() const { return m_dir; }
    const tavlo::ScratchFiles& scratch() const { return m_scratch; }

private:
    std::filesystem::path m_dir;
    tavlo::ScratchFiles m_scratch;
};

struct EditArgs {
    std::string file;      // DOC (UTF-8)
    std::string saveAs;    // --as OUT (UTF-8), empty = in place
    std::string password;  // --password: the open password (UTF-8)
    bool passwordGiven = false;
    std::string modifyPassword;  // --modify-password (UTF-8)
    bool modifyPasswordGiven = false;
    // Hidden --pause-at-step N: the process stops itself (SIGSTOP) when the
    // writer reaches step N, so a test can kill it mid-save. 0 = never.
    int pauseAtStep = 0;
};

// Adds DOC, --as, --password, --modify-password (and the hidden
// --pause-at-step of the tests).
void addEditOptions(CLI::App* command, EditArgs& args);

struct EditOptions {
    // Save mode for an in-place save. The program's in-place save writes the
    // normal opening mode and drops the title-bar picture (both belong to the
    // executable options); tdk keeps what the author set, as "另存为" does.
    tavlo::SaveMode inPlaceMode = tavlo::SaveMode::SaveAs;
    // The operation checks the modify password itself (tdk passwd --modify).
    bool skipModifyPasswordCheck = false;
    // Save after an in-place operation; off when the operation already wrote
    // DOC (the in-place header rewrite of tdk passwd). --as always saves.
    bool saveInPlace = true;
};

// Opens DOC (a document with a modify password needs --modify-password),
// runs `operation` on the session and saves it. The operation signals a
// refusal by throwing (tavlo::TavloError or tdk::CommandFailed).
void runEdit(const EditArgs& args, const std::function<void(tavlo::DocumentSession&)>& operation,
             const EditOptions& options = {});

}  // namespace tdk
