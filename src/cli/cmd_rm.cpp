// tdk rm: delete an entry with its sub-entries.
#include "command_registry.h"
#include "edit_session.h"
#include "entry_index.h"

namespace {

void setupRm(CLI::App& app) {
    auto edit = std::make_shared<tdk::EditArgs>();
    auto index = std::make_shared<long long>(0);
    auto* cmd = app.add_subcommand("rm", "Delete an entry and its sub-entries");
    tdk::addEditOptions(cmd, *edit);
    cmd->add_option("INDEX", *index, "entry index")->required();
    cmd->callback([edit, index] {
        tdk::runEdit(*edit, [&](tavlo::DocumentSession& session) {
            tavlo::Catalogue& cat = session.catalogue();
            const size_t i = tdk::checkedIndex(*index, cat.size());
            // The depth must be read before deleteml removes the entry, because currentAfterDelete
            // needs the old index and depth to choose the next current entry.
            const int depth = cat.tree().depth(i);
            cat.deleteml(i);
            // When currentAfterDelete yields no entry, the current entry falls back to index 0.
            session.setCurrentEntry(cat.currentAfterDelete(i, depth).value_or(0));
            session.markChanged();
        });
    });
}

}  // namespace
TDK_COMMAND(setupRm);
