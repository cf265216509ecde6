// tdk rename: give an entry a new name.
#include "command_registry.h"
#include "common/gbk.h"
#include "edit_session.h"

namespace {

void setupRename(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        std::string name;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("rename", "Rename an entry");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "entry index")->required();
    cmd->add_option("NAME", args->name, "new name (blank: \"未命名\")")->required();
    cmd->callback([args] {
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            tavlo::Catalogue& cat = session.catalogue();
            if (args->index < 0 || static_cast<unsigned long long>(args->index) >= cat.size())
                throw tdk::CommandFailed("no entry " + std::to_string(args->index));
            cat.rename(static_cast<size_t>(args->index), tavlo::utf8ToGbk(args->name));
            session.markChanged();
        });
    });
}

}  // namespace
TDK_COMMAND(setupRename);
