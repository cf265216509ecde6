// tdk export-tree: the catalogue as a tab-indented GBK text file ("导出目录").
#include "command_registry.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "export/document_export.h"

namespace {

// Registers `export-tree`. It follows the same pattern as export-text but passes only the
// catalogue, and it has no error translation.
void setupExportTree(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("export-tree", "Export the catalogue as tab-indented GBK text");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("OUT", args->out, "the text file")->required();
    cmd->callback([args] {
        tdk::EditOptions options;
        options.saveInPlace = false;
        tdk::runEdit(
            args->edit,
            [&](tavlo::DocumentSession& session) {
                tavlo::exportTree(session.catalogue(), tavlo::pathFromUtf8(args->out));
            },
            options);
    });
}

}  // namespace
TDK_COMMAND(setupExportTree);
