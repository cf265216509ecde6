// tdk icon: replaces the window icon of an executable e-book (a 32x32
// 16-colour icon) and writes the result as a new file; the e-book itself is
// never changed.
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "package/program_icon.h"

namespace {

void setupIcon(CLI::App& app) {
    struct Args {
        std::string ebook;
        std::string icon;
        std::string output;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("icon", "Replace the icon of an e-book, writing the result to OUT");
    cmd->add_option("EBOOK", args->ebook, "executable e-book")->required()->check(CLI::ExistingFile);
    cmd->add_option("ICON", args->icon, "32x32 16-colour .ico file")->required()->check(CLI::ExistingFile);
    cmd->add_option("OUT", args->output, "file to write")->required();
    cmd->callback([args] {
        const auto result = tavlo::converticon(tavlo::pathFromUtf8(args->icon), tavlo::pathFromUtf8(args->ebook),
                                               tavlo::pathFromUtf8(args->output));
        if (result.status != tavlo::ConvertIconStatus::Written)
            throw tdk::CommandFailed(result.message.empty() ? "error: the icon could not be replaced"
                                                            : result.message);
        std::cout << tavlo::pathToUtf8(result.written) << '\n';
    });
}

}  // namespace
TDK_COMMAND(setupIcon);
