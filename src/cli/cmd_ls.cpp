// tdk ls: every entry's record.
#include <iostream>

#include "command_registry.h"
#include "document_json.h"
#include "open_document.h"

namespace {

// Registers `ls`. Both outputs come from documentListJson, so the plain and JSON listings always
// agree.
void setupLs(CLI::App& app) {
    auto args = std::make_shared<tdk::DocumentArgs>();
    auto json = std::make_shared<bool>(false);
    auto* cmd = app.add_subcommand("ls", "List every entry (index, kind, sizes, name)");
    tdk::addDocumentOptions(cmd, *args);
    cmd->add_flag("--json", *json, "print JSON");
    cmd->callback([args, json] {
        const auto list = tdk::documentListJson(tdk::openFromArgs(*args));
        if (*json) {
            std::cout << list.dump(2) << '\n';
            return;
        }
        // One tab-separated line per entry: index, page kind, page length, then the name indented
        // by two spaces per depth level. For example, depth 2 gives four spaces before the name.
        for (const auto& e : list["entries"])
            std::cout << e["index"] << '\t' << e["pageKind"] << '\t' << e["pageLength"] << '\t'
                      << std::string(e["depth"].get<size_t>() * 2, ' ') << e["name"].get<std::string>() << '\n';
    });
}

}  // namespace
TDK_COMMAND(setupLs);
