// tdk: inspect, create, import, extract, search and package Tavlo documents
// without a screen.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include "command_registry.h"
#include "common/error.h"

namespace tdk {
namespace {
std::vector<CommandSetup>& registry() {
    // A function-local static is built on first use, so registrations made while other files are
    // statically initialised find it ready.
    static std::vector<CommandSetup> commands;
    return commands;
}
}  // namespace

bool registerCommand(CommandSetup setup) {
    registry().push_back(setup);
    return true;
}

void setupAllCommands(CLI::App& app) {
    for (auto setup : registry()) setup(app);
}

}  // namespace tdk

int main(int argc, char** argv) {
    CLI::App app{"tdk: the Tavlo document tool"};
    // Exactly one subcommand is required. CLI11 runs the command callbacks inside parse, so their
    // exceptions reach the handlers below.
    app.require_subcommand(1);
    tdk::setupAllCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const tdk::CommandFailed& e) {
        // Standard output is flushed first, so whatever the command printed appears before the
        // error text.
        std::cout.flush();
        if (*e.what() != '\0') std::cerr << e.what() << "\n";  // empty: the command reported it
        return e.exitCode();
    } catch (const tavlo::TavloError& e) {
        std::cout.flush();
        // A coded error prints the program's own message text; an uncoded one prints its what()
        // text.
        if (e.code() != tavlo::MessageCode::None)
            std::cerr << tavlo::messageText(e.code()) << "\n";
        else
            std::cerr << "error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
