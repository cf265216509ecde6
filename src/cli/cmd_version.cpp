/*
 * Registers the version command, which prints a fixed version string to standard output.
 */
#include <iostream>

#include "command_registry.h"

namespace {
void setupVersion(CLI::App& app) {
    auto* cmd = app.add_subcommand("version", "Print the program version");
    cmd->callback([] { std::cout << "5.5.1\n"; });
}
}  // namespace
TDK_COMMAND(setupVersion);
