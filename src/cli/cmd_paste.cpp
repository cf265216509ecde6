// tdk paste: the copied entries inserted before an entry ("粘贴目录").
#include <iostream>

#include "command_registry.h"
#include "edit_session.h"
#include "entry_index.h"
#include "export/document_export.h"
#include "import/merge_document.h"
#include "workspace/platform_paths.h"

namespace {

// INDEX is held in a shared long long, and the callback lambda keeps it alive because the callback
// runs after this function returns.
void setupPaste(CLI::App& app) {
    auto edit = std::make_shared<tdk::EditArgs>();
    auto index = std::make_shared<long long>(0);
    auto* cmd =
        app.add_subcommand("paste", "Insert the copied entries before an entry (the buffer is used once)");
    tdk::addEditOptions(cmd, *edit);
    cmd->add_option("INDEX", *index, "the entry they go before")->required();
    cmd->callback([edit, index] {
        // The buffer sits under a fixed name in the workspace root taken from the environment,
        // which is where the copied sub-tree is looked for.
        const auto buffer = tavlo::PlatformPaths::fromEnvironment().workspaceRoot() / tavlo::kPasteBufferName;
        size_t pasted = 0;
        tdk::runEdit(*edit, [&](tavlo::DocumentSession& session) {
            std::optional<size_t> before;
            // On an empty catalogue, before stays unset and INDEX is never checked, so any index
            // pastes into an empty document; otherwise checkedIndex bounds INDEX by the catalogue
            // size.
            if (!session.catalogue().empty()) before = tdk::checkedIndex(*index, session.catalogue().size());
            try {
                pasted = tavlo::pasteSubtree(session, before, buffer);
            } catch (const tavlo::CatalogueLimitError& e) {
                // Catalogue-limit and merge refusals are rethrown as CommandFailed, so main prints
                // their message and exits 1.
                throw tdk::CommandFailed(e.what());
            } catch (const tavlo::MergeRefused& e) {
                throw tdk::CommandFailed(e.what());
            }
        });
        // Only once the document holds the entries: a copied sub-tree is pasted once.
        std::error_code ec;
        // If runEdit throws, this line is never reached and the buffer survives; the error_code
        // overload keeps a failed removal from failing the command.
        std::filesystem::remove(buffer, ec);
        // Prints the count returned by pasteSubtree.
        std::cout << pasted << '\n';
    });
}

}  // namespace
TDK_COMMAND(setupPaste);
