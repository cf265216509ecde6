// tdk set: the document options an author chooses (title, opening mode, copy
// permission, hidden menus).
#include "command_registry.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "gbk_argument.h"

namespace {

struct SetArgs {
    tdk::EditArgs edit;
    std::string title;
    bool titleGiven = false;
    std::string mode;
    std::string copy;
    std::vector<int> hideMenus;
    bool hideGiven = false;
};

tavlo::OpeningMode parseMode(const std::string& mode) {
    if (mode == "normal") return tavlo::OpeningMode::Normal;
    if (mode == "readonly") return tavlo::OpeningMode::ReadOnly;
    if (mode == "browse") return tavlo::OpeningMode::Browse;
    throw tdk::CommandFailed("--mode must be normal, readonly or browse");
}

void apply(tavlo::DocumentSession& session, const SetArgs& a) {
    tavlo::Document& doc = session.document();
    if (a.titleGiven) doc.extension.setTitle(tavlo::gbkTruncate(tdk::gbkArgument(a.title, "文书标题"), 20));
    if (!a.mode.empty()) doc.openingMode = parseMode(a.mode);
    if (!a.copy.empty()) {
        if (a.copy != "allowed" && a.copy != "forbidden")
            throw tdk::CommandFailed("--copy must be allowed or forbidden");
        doc.copyForbidden = a.copy == "forbidden";
    }
    if (a.hideGiven) {
        for (int code : a.hideMenus)
            if (code < 0 || code > tavlo::kMenuCodeCount)
                throw tdk::CommandFailed("menu codes are 1 to " + std::to_string(tavlo::kMenuCodeCount) +
                                         " (0 = none)");
        for (int code = 1; code <= tavlo::kMenuCodeCount; ++code) {
            const bool hidden = std::find(a.hideMenus.begin(), a.hideMenus.end(), code) != a.hideMenus.end();
            doc.extension.setMenuHidden(code, hidden);
            doc.hiddenMenus[static_cast<size_t>(code - 1)] = hidden;
        }
    }
    session.markChanged();
}

void setupSet(CLI::App& app) {
    auto a = std::make_shared<SetArgs>();
    auto* cmd =
        app.add_subcommand("set", "Set the document's title, opening mode, copy permission and hidden menus");
    tdk::addEditOptions(cmd, a->edit);
    cmd->add_option("--title", a->title, "document title (at most 20 bytes of GBK)")
        ->each([a](const std::string&) { a->titleGiven = true; });
    cmd->add_option("--mode", a->mode, "opening mode: normal, readonly or browse");
    cmd->add_option("--copy", a->copy, "copying of pages: allowed or forbidden");
    cmd->add_option("--hide-menu", a->hideMenus,
                    "menu permission codes 1 to 17 to hide (all others shown; 0 = none)")
        ->each([a](const std::string&) { a->hideGiven = true; });
    cmd->callback([a] { tdk::runEdit(a->edit, [a](tavlo::DocumentSession& s) { apply(s, *a); }); });
}

}  // namespace
TDK_COMMAND(setupSet);
