// tdk copy: an entry with its sub-entries into the paste buffer ("复制目录").
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "entry_index.h"
#include "export/document_export.h"
#include "workspace/platform_paths.h"

namespace {

// Registers `copy`. The edit arguments and the index live in separate shared_ptrs that the
// callback captures.
void setupCopy(CLI::App& app) {
    auto edit = std::make_shared<tdk::EditArgs>();
    auto index = std::make_shared<long long>(0);
    auto* cmd =
        app.add_subcommand("copy", "Copy an entry and its sub-entries to the paste buffer (copytvfile.da)");
    tdk::addEditOptions(cmd, *edit);
    cmd->add_option("INDEX", *index, "entry index")->required();
    cmd->callback([edit, index] {
        // The paste buffer lives in the workspace root taken from the environment.
        // create_directories does nothing when the folder exists and throws if it cannot be made.
        const auto workspace = tavlo::PlatformPaths::fromEnvironment().workspaceRoot();
        std::filesystem::create_directories(workspace);
        const auto buffer = workspace / tavlo::kPasteBufferName;
        tdk::EditOptions options;
        options.saveInPlace = false;  // copying does not change the document
        tdk::runEdit(
            *edit,
            [&](tavlo::DocumentSession& session) {
                // The index is checked against the catalogue size, and the entry's subtree is
                // written to the buffer file, not into the document.
                tavlo::copySubtree(session, tdk::checkedIndex(*index, session.catalogue().size()), buffer);
            },
            options);
        // The buffer path is printed only after runEdit returns, that is, only when the copy
        // succeeded.
        std::cout << tavlo::pathToUtf8(buffer) << '\n';
    });
}

}  // namespace
TDK_COMMAND(setupCopy);
