// tdk info: version, title, counts, reader options and section sizes.
#include <iostream>

#include "command_registry.h"
#include "document_json.h"
#include "open_document.h"

namespace {

// Renders the object built by documentInfoJson as fixed text lines. Each get<> throws nlohmann's
// type_error if a key holds a value of a different type.
void printText(const nlohmann::json& info) {
    // The password flags are converted from JSON to bool here. The other non-string fields are
    // printed with JSON's own operator<<.
    auto yesNo = [](bool v) { return v ? "yes" : "no"; };
    std::cout << "version: " << info["version"].get<std::string>() << '\n'
              << "title: " << info["title"].get<std::string>() << '\n'
              << "kind: " << info["origin"].get<std::string>() << '\n'
              << "entries: " << info["entryCount"] << '\n'
              << "opening mode: " << info["openingMode"].get<std::string>() << '\n'
              << "copying: " << (info["copyForbidden"].get<bool>() ? "forbidden" : "allowed") << '\n'
              << "hidden menus: " << info["hiddenMenus"].dump() << '\n'
              << "open password: " << yesNo(info["openPassword"]) << '\n'
              << "modify password: " << yesNo(info["modifyPassword"]) << '\n'
              << "upgrade password: " << yesNo(info["upgradePassword"]) << '\n'
              << "identity: " << info["identity"].get<std::string>() << '\n'
              << "attachments: " << info["attachments"] << '\n'
              << "options:\n";
    // items() walks the objects in their key order, which is sorted for nlohmann::json. Values are
    // printed as JSON, so string values appear with quotes.
    for (const auto& [name, value] : info["options"].items()) std::cout << "  " << name << ": " << value << '\n';
    std::cout << "sections:\n";
    for (const auto& [name, size] : info["sections"].items()) std::cout << "  " << name << ": " << size << '\n';
}

// Registers `info`. --json prints the same object indented by two spaces; otherwise printText
// formats it.
void setupInfo(CLI::App& app) {
    auto args = std::make_shared<tdk::DocumentArgs>();
    auto json = std::make_shared<bool>(false);
    auto* cmd = app.add_subcommand("info", "Print the document's version, title, options and section sizes");
    tdk::addDocumentOptions(cmd, *args);
    cmd->add_flag("--json", *json, "print JSON");
    cmd->callback([args, json] {
        const auto info = tdk::documentInfoJson(tdk::openFromArgs(*args));
        if (*json) std::cout << info.dump(2) << '\n';
        else printText(info);
    });
}

}  // namespace
TDK_COMMAND(setupInfo);
