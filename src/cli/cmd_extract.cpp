// tdk extract: an entry's page written as files, the way the viewer shows it.
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "entry_index.h"
#include "open_document.h"

namespace {

// Registers `extract`. It is read-only: extractPage writes the page's files into DIR and returns
// the main file's path.
void setupExtract(CLI::App& app) {
    struct Args {
        tdk::DocumentArgs doc;
        long long index = 0;
        std::string dir;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("extract", "Write an entry's page as files into DIR and print the main file");
    tdk::addDocumentOptions(cmd, args->doc);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("DIR", args->dir, "target folder")->required();
    cmd->callback([args] {
        const tavlo::Document doc = tdk::openFromArgs(args->doc);
        const size_t index = tdk::checkedIndex(args->index, doc.entryCount());
        const tavlo::ItemReader reader(doc);
        const auto main = tavlo::extractPage(reader, index, tavlo::pathFromUtf8(args->dir));
        // The main file's path is printed as UTF-8, one line, for a caller to pick up.
        std::cout << tavlo::pathToUtf8(main) << '\n';
    });
}

}  // namespace
TDK_COMMAND(setupExtract);
