// tdk export-text: every rich-text page as one text file ("导成文本文件").
#include "command_registry.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "export/document_export.h"

namespace {

// Registers `export-text`. It goes through an edit session with saveInPlace false, so it opens the
// document the way edits do without writing it back.
void setupExportText(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd =
        app.add_subcommand("export-text", "Export every rich-text page, headed by its name, as GBK text");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("OUT", args->out, "the text file")->required();
    cmd->callback([args] {
        tdk::EditOptions options;
        options.saveInPlace = false;
        tdk::runEdit(
            args->edit,
            [&](tavlo::DocumentSession& session) {
                // Only ExportRefused is turned into a CommandFailed with its text; any other error
                // from exportText propagates unchanged.
                try {
                    tavlo::exportText(session, tavlo::pathFromUtf8(args->out));
                } catch (const tavlo::ExportRefused& e) {
                    throw tdk::CommandFailed(e.what());
                }
            },
            options);
    });
}

}  // namespace
TDK_COMMAND(setupExportText);
