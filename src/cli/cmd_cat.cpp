// tdk cat: the decoded bytes of one item of an entry.
#include "command_registry.h"
#include "open_document.h"

namespace {

void setupCat(CLI::App& app) {
    struct Args {
        tdk::DocumentArgs doc;
        long long index = 0;
        std::string part = "page";
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("cat", "Write an entry's page, search text, link data or music to standard output");
    tdk::addDocumentOptions(cmd, args->doc);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("--part", args->part, "page, search, links or music")
        ->check(CLI::IsMember({"page", "search", "links", "music"}));
    cmd->callback([args] {
        const tavlo::Document doc = tdk::openFromArgs(args->doc);
        const size_t index = tdk::checkedIndex(doc, args->index);
        const tavlo::ItemReader reader(doc);
        if (args->part == "page") tdk::writeStdout(reader.readPage(index));
        else if (args->part == "search") tdk::writeStdout(reader.readSearchText(index));
        else if (args->part == "links") tdk::writeStdout(reader.readLinks(index));
        else tdk::writeStdout(reader.readMusic(index));
    });
}

}  // namespace
TDK_COMMAND(setupCat);
