// tdk sort: sort an entry and its siblings by name ("升序" / "降序").
#include "command_registry.h"
#include "edit_session.h"
#include "entry_index.h"

namespace {

void setupSort(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        std::string order;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("sort", "Sort an entry's siblings by name");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "an entry of the sibling list")->required();
    // IsMember refuses any ORDER other than asc or desc at parse time, before the callback runs.
    cmd->add_option("ORDER", args->order, "asc or desc")->required()->check(CLI::IsMember({"asc", "desc"}));
    cmd->callback([args] {
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            tavlo::Catalogue& cat = session.catalogue();
            const size_t index = tdk::checkedIndex(args->index, cat.size());
            const auto order =
                args->order == "asc" ? tavlo::SortOrder::Ascending : tavlo::SortOrder::Descending;
            // Only a non-empty result from sortSiblings marks the session changed; an empty result
            // leaves the session unmarked.
            if (!cat.sortSiblings(index, order).empty()) session.markChanged();
        });
    });
}

}  // namespace
TDK_COMMAND(setupSort);
