// tdk merge: append every entry of another document ("合并导入文件").
#include "command_registry.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "import/merge_document.h"

namespace {

// Registers `merge`. It appends OTHER's entries to the edited document inside one edit session.
void setupMerge(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        std::string other;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("merge", "Append every entry of another document");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("OTHER", args->other, "the document to add (.tdk)")->required();
    cmd->callback([args] {
        const auto other = tavlo::pathFromUtf8(args->other);
        std::error_code ec;
        // OTHER is checked before the session opens, so a missing file fails without touching the
        // document. The error_code form does not throw.
        if (!std::filesystem::is_regular_file(other, ec))
            throw tdk::CommandFailed("no such file: " + args->other);
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            try {
                // Any TavloError, with or without a MessageCode, becomes a plain CommandFailed
                // carrying only its text.
                tavlo::opentdkfile11(session, other, false);
            } catch (const tavlo::TavloError& e) {
                // The system's refusal texts are the messages to show.
                throw tdk::CommandFailed(e.what());
            }
        });
    });
}

}  // namespace
TDK_COMMAND(setupMerge);
