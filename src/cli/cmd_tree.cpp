// tdk tree: the catalogue as tab-indented lines.
#include <iostream>

#include "command_registry.h"
#include "common/gbk.h"
#include "open_document.h"

namespace {

void setupTree(CLI::App& app) {
    auto args = std::make_shared<tdk::DocumentArgs>();
    auto* cmd = app.add_subcommand("tree", "Print the catalogue as tab-indented lines");
    tdk::addDocumentOptions(cmd, *args);
    cmd->callback([args] {
        const tavlo::Document doc = tdk::openFromArgs(*args);
        // Each node prints as depth tabs followed by its name converted from GBK to UTF-8; a
        // depth-2 entry gets two leading tabs.
        for (const auto& node : doc.catalogue.nodes())
            std::cout << std::string(static_cast<size_t>(node.depth), '\t') << tavlo::gbkToUtf8(node.name) << '\n';
    });
}

}  // namespace
TDK_COMMAND(setupTree);
