// tdk pack: makes an executable e-book from a document: a copy of the program
// (by default the one installed beside tdk; the reader build for browse mode)
// with the document appended and the main document slot filled.
#include <unistd.h>

#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "package/executable_package.h"
#include "package/session_payload.h"

namespace {

namespace fs = std::filesystem;

// The running program's own file is found through the Linux /proc/self/exe link; if it cannot be
// read, the command fails.
fs::path ownProgram() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw tdk::CommandFailed("cannot find the tdk program file");
    return self;
}

// The program an e-book is built from when --program is not given.
fs::path defaultSource(const fs::path& self, tavlo::OpeningMode mode) {
    // In Browse mode, tdkexe.exs beside tdk is preferred; otherwise, or if it is missing, tavlo
    // beside tdk is used. For example, Browse with only tavlo present falls back to tavlo, and
    // with neither present the command asks for --program.
    std::error_code ec;
    if (mode == tavlo::OpeningMode::Browse && fs::is_regular_file(self.parent_path() / "tdkexe.exs", ec))
        return self.parent_path() / "tdkexe.exs";
    if (fs::is_regular_file(self.parent_path() / "tavlo", ec)) return self.parent_path() / "tavlo";
    throw tdk::CommandFailed("no program to build from beside " + tavlo::pathToUtf8(self) + ": give --program");
}

void setupPack(CLI::App& app) {
    struct Args {
        std::string document;
        std::string output;
        std::string mode;
        std::string program;
        std::string icon;
        std::string password;
        // The flag records that --password was given at all, so an empty password still differs
        // from no password.
        bool passwordGiven = false;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("pack", "Make an executable e-book from a document");
    cmd->add_option("DOC", args->document, "document (.tdk)")->required()->check(CLI::ExistingFile);
    cmd->add_option("OUT", args->output, "e-book to write")->required();
    cmd->add_option("--mode", args->mode, "opening mode stored in the e-book")
        ->check(CLI::IsMember({"normal", "browse"}));
    cmd->add_option("--program", args->program, "program to build from (default: tavlo beside tdk)")
        ->check(CLI::ExistingFile);
    cmd->add_option("--icon", args->icon, "32x32 16-colour icon for the e-book")->check(CLI::ExistingFile);
    // `each` runs whenever the option appears, even with an empty value, and sets passwordGiven.
    cmd->add_option("--password", args->password, "open password of the document")
        ->each([args](const std::string&) { args->passwordGiven = true; });
    cmd->callback([args] {
        // The run directory supplies both the session's scratch space and request.runDirectory, so
        // it is created first and outlives saveexefile.
        tdk::TempRunDirectory run;
        tavlo::OpenOptions open;
        if (args->passwordGiven) open.password = tavlo::utf8ToGbk(args->password);
        tavlo::DocumentSession session =
            tavlo::DocumentSession::open(tavlo::pathFromUtf8(args->document), run.scratch(), open);
        // A document with no entries is refused before any program is chosen or written.
        if (session.entryCount() == 0) throw tdk::CommandFailed("没有数据可保存!");
        // Packaging copies the document as it is; its opening mode only
        // decides how the e-book opens for readers.
        session.setReadOnly(false);
        auto& doc = session.document();
        // The mode overrides the stored one only when --mode was given. The resulting openingMode
        // then also picks the default source below.
        if (args->mode == "normal") doc.openingMode = tavlo::OpeningMode::Normal;
        if (args->mode == "browse") doc.openingMode = tavlo::OpeningMode::Browse;

        const fs::path self = ownProgram();
        // The payload wraps the session, and the request keeps only a pointer to it, so both must
        // stay alive until saveexefile returns; they are locals in this same scope.
        tavlo::SessionPayload payload(session);
        tavlo::PackageRequest request;
        // An explicit --program always wins; defaultSource is consulted only when it is absent,
        // and it may throw.
        request.source = args->program.empty() ? defaultSource(self, doc.openingMode)
                                               : tavlo::pathFromUtf8(args->program);
        request.runningProgram = self;
        request.target = tavlo::pathFromUtf8(args->output);
        request.runDirectory = run.path();
        request.payload = &payload;
        if (!args->icon.empty()) request.iconFile = tavlo::pathFromUtf8(args->icon);

        // Any status other than Written fails with the packager's message. A source start beyond
        // its end is only a note on standard error, and the e-book is still written.
        const tavlo::PackageResult result = tavlo::saveexefile(request);
        if (result.status != tavlo::PackageStatus::Written) throw tdk::CommandFailed(result.message);
        if (result.sourceStartBeyondEnd)
            std::cerr << "note: the source's recorded document start lay beyond its end; copied up to its end\n";
        // Reports where the document landed in the e-book: the slot's start and its length in
        // bytes.
        std::cout << args->output << ": document at " << result.slot.start << ", " << result.slot.length
                  << " bytes\n";
    });
}

}  // namespace
TDK_COMMAND(setupPack);
