// tdk passwd: change the open or the modify password, as the change-password
// dialog does: the header is rewritten in place (or the result saved with --as).
#include "command_registry.h"
#include "common/gbk.h"
#include "document/password_slot.h"
#include "edit_session.h"
#include "gbk_argument.h"

namespace {

// The change-password dialog's fields take at most this many characters.
constexpr size_t kPasswordMaxCharacters = 10;

struct PasswdArgs {
    tdk::EditArgs edit;
    std::string openNew, modifyNew, old;
    bool openGiven = false, modifyGiven = false;
};

void setupPasswd(CLI::App& app) {
    auto a = std::make_shared<PasswdArgs>();
    auto* cmd = app.add_subcommand("passwd", "Change the open or the modify password (empty = none)");
    tdk::addEditOptions(cmd, a->edit);
    cmd->add_option("--open", a->openNew, "new open password")->each([a](const std::string&) {
        a->openGiven = true;
    });
    cmd->add_option("--modify", a->modifyNew, "new modify password")->each([a](const std::string&) {
        a->modifyGiven = true;
    });
    cmd->add_option("--old", a->old, "the current password (of the one being changed)");
    cmd->callback([a] {
        if (a->openGiven == a->modifyGiven)
            throw tdk::CommandFailed("give exactly one of --open and --modify");
        const int which = a->openGiven ? 1 : 2;
        const std::string fresh = tdk::gbkArgument(a->openGiven ? a->openNew : a->modifyNew, "新密码");
        // Refused before the document is opened; the core refuses it too.
        try {
            tavlo::checkPasswordFitsSlot(fresh);
        } catch (const tavlo::PasswordTooLong& e) {
            throw tdk::CommandFailed(e.what());
        }
        if (tavlo::gbkCharCount(fresh) > kPasswordMaxCharacters)
            throw tdk::CommandFailed("密码最多" + std::to_string(kPasswordMaxCharacters) + "个字符。");
        tdk::EditArgs edit = a->edit;
        // The old open password also opens the document.
        if (which == 1 && !edit.passwordGiven && !a->old.empty()) {
            edit.password = a->old;
            edit.passwordGiven = true;
        }
        tdk::EditOptions options;
        options.skipModifyPasswordCheck = which == 2;
        options.saveInPlace = false;
        const bool inPlace = edit.saveAs.empty();
        tdk::runEdit(
            edit,
            [&](tavlo::DocumentSession& s) {
                s.changePassword(which, tavlo::utf8ToGbk(a->old), fresh, inPlace);
            },
            options);
    });
}

}  // namespace
TDK_COMMAND(setupPasswd);
