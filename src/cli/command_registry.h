#pragma once
// Every tdk command lives in its own file and registers itself here:
//
//   static void setupInfo(CLI::App& app) {
//       auto* cmd = app.add_subcommand("info", "...");
//       ... cmd->callback([=] { ... });
//   }
//   TDK_COMMAND(setupInfo);
//
// A callback signals failure by throwing tavlo::TavloError (its message code,
// when set, chooses the text printed) or tdk::CommandFailed; main prints the
// text and exits 1.

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace tdk {

using CommandSetup = void (*)(CLI::App&);

bool registerCommand(CommandSetup setup);
void setupAllCommands(CLI::App& app);

// Failure with a ready message (UTF-8) and an exit code.
class CommandFailed : public std::runtime_error {
public:
    explicit CommandFailed(const std::string& message, int exitCode = 1)
        : std::runtime_error(message), m_exitCode(exitCode) {}
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

}  // namespace tdk

#define TDK_COMMAND_CONCAT2(a, b) a##b
#define TDK_COMMAND_CONCAT(a, b) TDK_COMMAND_CONCAT2(a, b)
#define TDK_COMMAND(setup) \
    static const bool TDK_COMMAND_CONCAT(tdkCommandRegistered_, __LINE__) = ::tdk::registerCommand(setup)
