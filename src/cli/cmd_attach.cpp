// tdk attach: store files as attachments of an entry, as "导入附件" does.
#include "attachments/session_attachments.h"
#include "command_registry.h"
#include "common/error.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "entry_index.h"

namespace {

namespace fs = std::filesystem;

// Registers `attach`. The options write into the shared `Args`, and the callback captures it by
// value, so the values are still there when the callback runs after parsing.
void setupAttach(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        std::vector<std::string> files;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("attach", "Attach files to an entry (all of them or none)");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("FILE", args->files, "files to attach, in this order")->required();
    cmd->callback([args] {
        std::vector<fs::path> files;
        // Each FILE is checked before any edit session is opened, so a bad name fails the command
        // with the document untouched. The error_code form of is_regular_file does not throw, so a
        // path that cannot be checked is reported as missing.
        for (const auto& name : args->files) {
            const fs::path path = tavlo::pathFromUtf8(name);
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) throw tdk::CommandFailed("no such file: " + name);
            files.push_back(path);
        }
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            // An entry-less document is refused with its own message before checkedIndex runs.
            if (session.entryCount() == 0) throw tdk::CommandFailed("请先添加目录再导入附件!");
            const size_t index = tdk::checkedIndex(args->index, session.entryCount());
            tavlo::EntryAttachments list = tavlo::loadEntryAttachments(session, index);
            // import only changes the local list. Nothing reaches the session until
            // storeEntryAttachments runs at the end, so every refusal below leaves the entry's
            // attachments as they were.
            const auto result = list.import(files, tavlo::defaultRandom());
            // A file the program would skip refuses the whole command, so
            // the document never gets only part of what was asked.
            if (result.errorStep != 0)
                throw tdk::CommandFailed("异常A" + std::to_string(result.errorStep) + "\n" + result.error);
            // A limit reported as a MessageCode is thrown as a TavloError that keeps the code. The
            // remaining refusals are plain CommandFailed texts, checked in the order too large,
            // unnamable, then empty.
            if (result.code != tavlo::MessageCode::None)
                throw tavlo::TavloError("attachment limit", result.code);
            if (result.tooLarge > 0) throw tdk::CommandFailed(result.tooLargeNotice());
            if (result.unnamable > 0) throw tdk::CommandFailed(result.unnamableNotice);
            if (result.empty > 0) throw tdk::CommandFailed("an empty file cannot be attached");
            // Reached only when no file was refused, so the entry gets all of the files or none of
            // them.
            tavlo::storeEntryAttachments(session, index, list);
        });
    });
}

}  // namespace
TDK_COMMAND(setupAttach);
