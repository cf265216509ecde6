// tdk set: the document options an author chooses (title, opening mode, copy
// permission, hidden menus, window caption and status line, and every reader
// option of "文书设置" by name: --option music-on=1).
#include "command_registry.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "gbk_argument.h"
#include "store/document_options.h"

namespace {

// The *Given flags tell an option given as empty apart from an option left out, so an empty title,
// caption, status line or menu list still counts as given; mode and copy use an empty string to
// mean "not given".
struct SetArgs {
    tdk::EditArgs edit;
    std::string title;
    bool titleGiven = false;
    std::string mode;
    std::string copy;
    std::vector<int> hideMenus;
    bool hideGiven = false;
    std::string caption;
    bool captionGiven = false;
    std::string status;
    bool statusGiven = false;
    std::vector<std::string> options;  // NAME=VALUE
};

// A switch takes on/off as well as 1/0.
int32_t optionArgument(const tavlo::DocumentOption& option, const std::string& text) {
    // on/yes and off/no are accepted only for switches. Any other text, including 1 or 0, must
    // parse as a whole number within minimum..maximum; for an option ranging 0 to 1, "2" is
    // refused.
    if (option.isSwitch()) {
        if (text == "on" || text == "yes") return 1;
        if (text == "off" || text == "no") return 0;
    }
    const auto n = tavlo::parseWholeNumber(text);
    if (!n || *n < option.minimum || *n > option.maximum)
        throw tdk::CommandFailed(std::string(option.name) + " takes " + std::to_string(option.minimum) + " to " +
                                 std::to_string(option.maximum) + (option.isSwitch() ? " (or on/off)" : ""));
    return *n;
}

void setNamedOption(tavlo::Document& doc, const std::string& assignment) {
    // The split is at the first '=', so "music-on=1" gives name "music-on" and value "1", and any
    // later '=' stays in the value.
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) throw tdk::CommandFailed("--option takes NAME=VALUE, got " + assignment);
    const std::string name = assignment.substr(0, eq);
    const tavlo::DocumentOption* option = tavlo::findDocumentOption(name);
    // An unknown name is refused before any value is parsed.
    if (!option) throw tdk::CommandFailed("no document option named " + name + " (tdk info --json lists them)");
    tavlo::setOptionValue(doc, *option, optionArgument(*option, assignment.substr(eq + 1)));
}

tavlo::OpeningMode parseMode(const std::string& mode) {
    if (mode == "normal") return tavlo::OpeningMode::Normal;
    if (mode == "readonly") return tavlo::OpeningMode::ReadOnly;
    if (mode == "browse") return tavlo::OpeningMode::Browse;
    throw tdk::CommandFailed("--mode must be normal, readonly or browse");
}

void apply(tavlo::DocumentSession& session, const SetArgs& a) {
    tavlo::Document& doc = session.document();
    // The title is converted to GBK first, then cut to 20 bytes.
    if (a.titleGiven) doc.extension.setTitle(tavlo::gbkTruncate(tdk::gbkArgument(a.title, "文书标题"), 20));
    if (!a.mode.empty()) doc.openingMode = parseMode(a.mode);
    if (!a.copy.empty()) {
        if (a.copy != "allowed" && a.copy != "forbidden")
            throw tdk::CommandFailed("--copy must be allowed or forbidden");
        doc.copyForbidden = a.copy == "forbidden";
    }
    if (a.hideGiven) {
        // Every code is validated before any menu changes, so one bad code leaves all menus as
        // they were; 0 passes the check but matches no code, so "--hide-menu 0" shows every menu.
        for (int code : a.hideMenus)
            if (code < 0 || code > tavlo::kMenuCodeCount)
                throw tdk::CommandFailed("menu codes are 1 to " + std::to_string(tavlo::kMenuCodeCount) +
                                         " (0 = none)");
        // Each code from 1 to kMenuCodeCount is rewritten, so any code not listed becomes shown.
        // The state is kept both in the extension and in hiddenMenus at index code-1.
        for (int code = 1; code <= tavlo::kMenuCodeCount; ++code) {
            const bool hidden = std::find(a.hideMenus.begin(), a.hideMenus.end(), code) != a.hideMenus.end();
            doc.extension.setMenuHidden(code, hidden);
            doc.hiddenMenus[static_cast<size_t>(code - 1)] = hidden;
        }
    }
    // Assignments are applied in the order given, so a later assignment of the same name is set
    // after an earlier one.
    for (const std::string& assignment : a.options) setNamedOption(doc, assignment);
    // Caption and status line form one composed string, so the part not given is read back from
    // the current extension and kept.
    if (a.captionGiven || a.statusGiven) {
        const std::string title =
            a.captionGiven ? tdk::gbkArgument(a.caption, "窗口标题") : doc.extension.captionTitle();
        const std::string status =
            a.statusGiven ? tdk::gbkArgument(a.status, "文书提示信息") : doc.extension.captionStatusLine();
        doc.extension.setCustomCaption(tavlo::composeCaption(title, status));
    }
    // The menu mask is redrawn with a random source whenever hidden menus or reader options were
    // changed.
    if (a.hideGiven || !a.options.empty()) tavlo::redrawMenuMask(doc, tavlo::defaultRandom());
    // The session is marked changed even when no option was given.
    session.markChanged();
}

void setupSet(CLI::App& app) {
    auto a = std::make_shared<SetArgs>();
    auto* cmd =
        app.add_subcommand("set", "Set the document's title, caption, opening mode, copy permission, hidden menus and reader options");
    tdk::addEditOptions(cmd, a->edit);
    cmd->add_option("--title", a->title, "document title (at most 20 bytes of GBK)")
        ->each([a](const std::string&) { a->titleGiven = true; });
    cmd->add_option("--mode", a->mode, "opening mode: normal, readonly or browse");
    cmd->add_option("--copy", a->copy, "copying of pages: allowed or forbidden");
    cmd->add_option("--hide-menu", a->hideMenus,
                    "menu permission codes 1 to 17 to hide (all others shown; 0 = none)")
        ->each([a](const std::string&) { a->hideGiven = true; });
    cmd->add_option("--caption", a->caption, "main window caption (the part before \"!end!\")")
        ->each([a](const std::string&) { a->captionGiven = true; });
    cmd->add_option("--status-line", a->status, "status line text (the part after \"!end!\"); empty = none")
        ->each([a](const std::string&) { a->statusGiven = true; });
    cmd->add_option("--option", a->options, "reader option NAME=VALUE, e.g. music-on=1 or startup-skin=2");
    cmd->callback([a] { tdk::runEdit(a->edit, [a](tavlo::DocumentSession& s) { apply(s, *a); }); });
}

}  // namespace
TDK_COMMAND(setupSet);
