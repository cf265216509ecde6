// tdk mv: move an entry with its sub-entries (Treemove).
#include "command_registry.h"
#include "edit_session.h"
#include "entry_index.h"

namespace {

// Registers `mv`. `attach` defaults to "before", and IsMember limits it to three values.
void setupMv(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        long long target = 0;
        std::string attach = "before";
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("mv", "Move an entry with its sub-entries");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "entry to move")->required();
    cmd->add_option("TARGET", args->target, "entry it is placed relative to")->required();
    cmd->add_option("--attach", args->attach, "place relative to TARGET")
        ->check(CLI::IsMember({"last-sibling", "last-child", "before"}));
    cmd->callback([args] {
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            tavlo::Catalogue& cat = session.catalogue();
            const size_t node = tdk::checkedIndex(args->index, cat.size());
            const size_t target = tdk::checkedIndex(args->target, cat.size());
            if (node == target) return;  // onto itself: nothing to do
            // Refuses targets inside the moved subtree. For node 3 with getnextnodepos(3) = 6,
            // targets 4, 5 and 6 are refused, while targets before 3 or after 6 are allowed.
            if (target > node && target <= cat.getnextnodepos(node))
                throw tdk::CommandFailed("cannot move an entry into its own sub-entries");
            // "last-sibling" and "last-child" map to their modes; the only remaining value,
            // "before", falls to Before.
            const auto mode = args->attach == "last-sibling" ? tavlo::AttachMode::LastSibling
                              : args->attach == "last-child" ? tavlo::AttachMode::LastChild
                                                             : tavlo::AttachMode::Before;
            // The current entry moves with the node, and the session is marked changed, only when
            // Treemove reports a move; otherwise the session is left unmarked.
            if (const auto moved = cat.Treemove(node, target, mode)) {
                session.setCurrentEntry(moved->to);
                session.markChanged();
            }
        });
    });
}

}  // namespace
TDK_COMMAND(setupMv);
