// tdk rename: give an entry a new name.
#include "command_registry.h"
#include "edit_session.h"
#include "entry_index.h"
#include "gbk_argument.h"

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
        // The name is converted to GBK before runEdit opens the document, so any conversion
        // failure comes before the file is touched.
        const std::string name = tdk::gbkArgument(args->name, "目录名称");
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            tavlo::Catalogue& cat = session.catalogue();
            // checkedIndex bounds INDEX by the current catalogue size, which is only known once
            // the document is open; markChanged then records the rename as an edit of the session.
            cat.rename(tdk::checkedIndex(args->index, cat.size()), name);
            session.markChanged();
        });
    });
}

}  // namespace
TDK_COMMAND(setupRename);
