/*
 * Runs a document-changing command from start to finish. runEdit checks DOC, opens a
 * DocumentSession whose scratch files sit in a TempRunDirectory, checks the modify password, runs
 * the operation, and then saves in place or to --as. The run directory is built before the
 * session, so it outlives it, and its files are deleted on return or on any exception.
 * addEditOptions fills the EditArgs that runEdit reads.
 */
#include "edit_session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_reader.h"

namespace tdk {

namespace fs = std::filesystem;

TempRunDirectory::TempRunDirectory() {
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable. The folder
    // name then tags every scratch file: folder tdkrunAb12Cd gives tdkrunAb12Cd.tmp,
    // lktdkrunAb12Cd.tmp, mutdkrunAb12Cd.tmp and fjtdkrunAb12Cd.tmp.
    std::string pattern = (fs::temp_directory_path() / "tdkrunXXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw CommandFailed("cannot create a temporary run directory");
    m_dir = pattern;
    const std::string tag = m_dir.filename().string();
    m_scratch.page = m_dir / (tag + ".tmp");
    m_scratch.link = m_dir / ("lk" + tag + ".tmp");
    m_scratch.music = m_dir / ("mu" + tag + ".tmp");
    m_scratch.attachment = m_dir / ("fj" + tag + ".tmp");
    for (const fs::path* p : {&m_scratch.page, &m_scratch.link, &m_scratch.music, &m_scratch.attachment})
        tavlo::writeFile(*p, {});
}

TempRunDirectory::~TempRunDirectory() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even while an exception is
    // unwinding.
    fs::remove_all(m_dir, ec);
}

void addEditOptions(CLI::App* command, EditArgs& args) {
    command->add_option("DOC", args.file, "document (.tdk)")->required();
    command->add_option("--as", args.saveAs, "save the result as this file instead of changing DOC");
    // The each callback records that the option appeared, so a deliberately empty password differs
    // from none given.
    command->add_option("--password", args.password, "open password")->each([&args](const std::string&) {
        args.passwordGiven = true;
    });
    command->add_option("--modify-password", args.modifyPassword, "modify password")
        ->each([&args](const std::string&) { args.modifyPasswordGiven = true; });
    // The empty group hides this option from the help.
    command->add_option("--pause-at-step", args.pauseAtStep, "stop at this save step (tests)")->group("");
}

void runEdit(const EditArgs& args, const std::function<void(tavlo::DocumentSession&)>& operation,
             const EditOptions& options) {
    const fs::path path = tavlo::pathFromUtf8(args.file);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw CommandFailed("no such file: " + args.file);
    tavlo::OpenOptions open;
    if (args.passwordGiven) open.password = tavlo::utf8ToGbk(args.password);
    TempRunDirectory run;
    tavlo::DocumentSession session = tavlo::DocumentSession::open(path, run.scratch(), open);
    const auto& modify = session.document().passwords.modify;
    // The check runs only when the document has a modify password. The comparison is of GBK bytes,
    // so the UTF-8 argument is converted first.
    if (!modify.empty() && !options.skipModifyPasswordCheck) {
        if (!args.modifyPasswordGiven)
            throw CommandFailed("the document has a modify password: give --modify-password");
        if (tavlo::utf8ToGbk(args.modifyPassword) != modify)
            throw tavlo::TavloError("wrong modify password", tavlo::MessageCode::WrongOpenPassword);
    }
    // The author's own tool: the opening mode does not stop edits.
    session.setReadOnly(false);
    if (args.pauseAtStep > 0) {
        // The hook is called for each save step reached. Only the chosen step stops the process,
        // and the message is flushed first so a waiting test sees it.
        session.setFaultHook([step = args.pauseAtStep](int reached) {
            if (reached != step) return;
            std::fprintf(stderr, "paused at save step %d\n", reached);
            std::fflush(stderr);
            ::raise(SIGSTOP);
        });
    }
    try {
        operation(session);
    } catch (const tavlo::SaveRefused& e) {  // an operation that writes DOC itself
        throw CommandFailed(e.what());
    }
    // With no --as and saveInPlace off, the operation has already written DOC, so nothing more is
    // saved.
    if (args.saveAs.empty() && !options.saveInPlace) return;
    const fs::path target = args.saveAs.empty() ? path : tavlo::pathFromUtf8(args.saveAs);
    tavlo::SaveOptions save;
    save.mode = options.inPlaceMode;
    // --as always saves with SaveAs, whatever inPlaceMode says.
    if (!args.saveAs.empty()) save.mode = tavlo::SaveMode::SaveAs;
    try {
        session.save(target, save);
    } catch (const tavlo::SaveRefused& e) {
        throw CommandFailed(e.what());
    }
}

}  // namespace tdk
