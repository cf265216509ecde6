// tdk detach: delete one attachment of an entry, as "删除" does.
#include "attachments/session_attachments.h"
#include "command_registry.h"
#include "edit_session.h"
#include "entry_index.h"

namespace {

// Registers `detach`. N is numbered in the same way as `tdk attachment` lists attachments.
void setupDetach(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        long long n = 0;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("detach", "Delete attachment N (from 0) of an entry");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("N", args->n, "attachment number (from 0), as `tdk attachment` numbers them")->required();
    cmd->callback([args] {
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            const size_t index = tdk::checkedIndex(args->index, session.entryCount());
            tavlo::EntryAttachments list = tavlo::loadEntryAttachments(session, index);
            // n < 0 is tested before the unsigned cast, so a negative N cannot wrap. For an entry
            // with 2 attachments, N=2 is refused with the Chinese prompt plus the count.
            if (args->n < 0 || static_cast<unsigned long long>(args->n) >= list.size())
                throw tdk::CommandFailed("请先选中要删除的附件\nentry " + std::to_string(index) + " has " +
                                         std::to_string(list.size()) + " attachments");
            // The attachment is removed from the local list and stored back; when the check above
            // fails, nothing is stored.
            list.remove(static_cast<size_t>(args->n));
            tavlo::storeEntryAttachments(session, index, list);
        });
    });
}

}  // namespace
TDK_COMMAND(setupDetach);
