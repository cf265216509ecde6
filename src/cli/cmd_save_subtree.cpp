// tdk save-subtree: an entry with its sub-entries as a document of its own ("目录另存为文书").
#include "command_registry.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "entry_index.h"
#include "export/document_export.h"

namespace {

void setupSaveSubtree(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("save-subtree", "Save an entry and its sub-entries as a new document");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "entry index")->required();
    cmd->add_option("OUT", args->out, "the new document (.tdk)")->required();
    cmd->callback([args] {
        tdk::EditOptions options;
        // With saveInPlace off, runEdit is not asked to write the opened document back; the output
        // is the separate file written by saveSubtree.
        options.saveInPlace = false;
        tdk::runEdit(
            args->edit,
            [&](tavlo::DocumentSession& session) {
                // The index is checked inside the edit because the catalogue size is only known
                // once the document is open.
                const size_t index = tdk::checkedIndex(args->index, session.catalogue().size());
                // OUT is turned from a UTF-8 argument into a filesystem path before the sub-tree
                // is written there.
                tavlo::saveSubtree(session, index, tavlo::pathFromUtf8(args->out));
            },
            options);
    });
}

}  // namespace
TDK_COMMAND(setupSaveSubtree);
