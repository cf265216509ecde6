// tdk new: an empty document (no entries), optionally with a title.
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "gbk_argument.h"

namespace {

// Registers `new`. The title is optional; without it, the new document keeps createNew's default
// title.
void setupNew(CLI::App& app) {
    auto out = std::make_shared<std::string>();
    auto title = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("new", "Create an empty document");
    cmd->add_option("OUT", *out, "the document to create (.tdk)")->required();
    cmd->add_option("--title", *title, "document title (at most 20 characters)");
    cmd->callback([out, title] {
        const auto path = tavlo::pathFromUtf8(*out);
        // An existing path is refused, so `new` never overwrites a file. std::filesystem::exists
        // throws if the check itself fails.
        if (std::filesystem::exists(path)) throw tdk::CommandFailed("the file exists already: " + *out);
        // gbkArgument converts the title to GBK, and it runs even when the title is empty.
        const std::string titleGbk = tdk::gbkArgument(*title, "文书标题");
        tdk::TempRunDirectory run;
        tavlo::DocumentSession session = tavlo::DocumentSession::createNew(run.scratch());
        // The title is set only when one was given, cut by gbkTruncate to 20.
        if (!title->empty()) session.document().extension.setTitle(tavlo::gbkTruncate(titleGbk, 20));
        tavlo::SaveOptions options;
        // SaveAs with allowEmpty set, because the session from createNew has no entries to save.
        options.mode = tavlo::SaveMode::SaveAs;
        options.allowEmpty = true;
        session.save(path, options);
    });
}

}  // namespace
TDK_COMMAND(setupNew);
