// tdk upgrade: saves a document as the next upgrade file ("<base>-N.wsj")
// beside a published e-book, carrying the e-book's upgrade password.
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "upgrade/upgrade_files.h"
#include "upgrade/upgrade_save.h"

namespace {

void setupUpgrade(CLI::App& app) {
    struct Args {
        std::string ebook;
        std::string document;
        std::string password;
        std::string openPassword;
        bool openPasswordGiven = false;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("upgrade", "Save DOC as the next upgrade file beside the e-book EBOOK");
    cmd->add_option("EBOOK", args->ebook, "published e-book (read-only or browse mode)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_option("DOC", args->document, "document with the new entries")->required()->check(CLI::ExistingFile);
    cmd->add_option("--password", args->password, "the e-book's upgrade password")->required();
    cmd->add_option("--open-password", args->openPassword, "open password of DOC")
        ->each([args](const std::string&) { args->openPasswordGiven = true; });
    cmd->callback([args] {
        // chooseUpgradeMain finds the document an upgrade file is tied to; an empty result means
        // the e-book carries none, and the command fails.
        const auto target = tavlo::chooseUpgradeMain(tavlo::pathFromUtf8(args->ebook));
        if (!target) throw tdk::CommandFailed(args->ebook + " carries no document");
        // The upgrade password is converted to GBK and checked against the target before DOC is
        // opened or anything is written.
        const std::string typed = tavlo::utf8ToGbk(args->password);
        tavlo::checkUpgradePassword(target, typed);

        // The temporary run directory provides the scratch space the session is opened into.
        tdk::TempRunDirectory run;
        tavlo::OpenOptions open;
        // The open password is passed only when the option was given, so an explicitly empty
        // --open-password still counts as given.
        if (args->openPasswordGiven) open.password = tavlo::utf8ToGbk(args->openPassword);
        tavlo::DocumentSession session =
            tavlo::DocumentSession::open(tavlo::pathFromUtf8(args->document), run.scratch(), open);
        // A document with no entries is refused before any save is attempted.
        if (session.entryCount() == 0) throw tdk::CommandFailed("没有数据可保存!");
        session.setReadOnly(false);  // an upgrade file is written whatever DOC's opening mode
        try {
            // saveUpgradeFile returns the path it wrote, which is printed in UTF-8.
            const auto written = tavlo::saveUpgradeFile(session, target, typed);
            std::cout << "保存在：" << tavlo::pathToUtf8(written) << '\n';
        } catch (const tavlo::SaveRefused&) {
            throw tdk::CommandFailed("没有数据可保存!");
        } catch (const tavlo::SaveFailed&) {
            throw tdk::CommandFailed("没有数据可保存!");
        }
    });
}

}  // namespace
TDK_COMMAND(setupUpgrade);
