// tdk unpack: the main document of an executable e-book (ours or one built on
// Windows) written out as a document file.
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "package/executable_package.h"

namespace {

void setupUnpack(CLI::App& app) {
    struct Args {
        std::string ebook;
        std::string output;
        bool help = false;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("unpack", "Write the document appended to an e-book as a .tdk file");
    // ExistingFile refuses a missing e-book at parse time, before any output file is created.
    cmd->add_option("EBOOK", args->ebook, "executable e-book")->required()->check(CLI::ExistingFile);
    cmd->add_option("OUT", args->output, "document file to write")->required();
    // The flag is named --help-document because CLI11 already uses --help for usage text.
    cmd->add_flag("--help-document", args->help, "write the help document instead of the main document");
    cmd->callback([args] {
        // The flag only picks which embedded slot is extracted: the help document or the main
        // document.
        const auto slot = args->help ? tavlo::kHelpDocumentSlot : tavlo::kMainDocumentSlot;
        // The returned value is the number of bytes written, printed after OUT exactly as it was
        // given.
        const uint64_t length = tavlo::extractEmbeddedDocument(tavlo::pathFromUtf8(args->ebook), slot,
                                                               tavlo::pathFromUtf8(args->output));
        std::cout << args->output << ": " << length << " bytes\n";
    });
}

}  // namespace
TDK_COMMAND(setupUnpack);
