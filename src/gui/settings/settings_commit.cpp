/*
 * Moves the program settings between the dialog and the places they are kept: the SettingsRecord,
 * a line of the page options list for the web editor, the picture list lines with their copies in
 * a '.files' folder beside that list, and the e-book icon scratch file. currentChoices reads from
 * all of these, and refusalOf checks the icon before anything is written. commitSettings then
 * writes each store, saves the record, updates the open document's default format and emits
 * settingsChanged. Failures in the list files are posted as one message; icon and record failures
 * come back as notices.
 */
#include "settings_commit.h"

#include <QFileInfo>

#include "common/file_io.h"
#include "common/gbk.h"
#include "package/program_icon.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "window_parts.h"

namespace tavlo {

namespace {

constexpr int kWebEditorLine = 11;

std::string gbkOf(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

fs::path picturesFolder(const Workspace& workspace) {
    fs::path folder = workspace.pictureList();
    folder += ".files";
    return folder;
}

// softbkimgisex: the copy line `line` names, when it exists.
fs::path storedPicture(const Workspace& workspace, ProgramPicture picture) {
    // The copy's name is the slot name plus extensions picked from the text of the list line. An
    // unreadable line, or a file that is not there, gives an empty path.
    const ProgramPictureSlot slot = programPictureSlot(picture);
    const LineFileResult r = readLine(workspace.pictureList(), slot.line);
    if (!r.ok()) return {};
    std::string name = slot.name;
    for (const char* ext : {".bmp", ".jpg", ".gif"})
        if (r.line.find(ext) != std::string::npos) name += ext;
    const fs::path file = picturesFolder(workspace) / name;
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file : fs::path();
}

// With an error code given, any error (such as a missing file) counts as two different files.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

// A picture is on exactly when its copy exists, and the icon when the scratch file exists, so the
// dialog shows the copies' paths rather than the files first chosen.
SettingsChoices currentChoices(const SettingsRecord& settings, const Workspace& workspace) {
    SettingsChoices c;
    c.record = settings;
    c.webEditor =
        QString::fromStdString(gbkToUtf8(readLine(workspace.pageOptionsList(), kWebEditorLine).line));
    for (ProgramPicture p :
         {ProgramPicture::WindowBackground, ProgramPicture::TitleBar, ProgramPicture::CatalogueBackground}) {
        const fs::path stored = storedPicture(workspace, p);
        c.pictures[static_cast<size_t>(p)] = {!stored.empty(), stored.empty() ? QString() : qpath(stored)};
    }
    std::error_code ec;
    if (fs::is_regular_file(workspace.iconScratch(), ec))
        c.ebookIcon = {true, qpath(workspace.iconScratch())};
    return c;
}

// The icon file is read only when its box is on; a file that cannot be read is checked as empty
// bytes.
QString refusalOf(const SettingsChoices& choices) {
    if (choices.ebookIcon.on) {
        Bytes icon;
        try {
            icon = readFile(fspath(choices.ebookIcon.file));
        } catch (const std::exception&) {
            icon.clear();
        }
        if (!isSixteenColourIcon(icon)) return QString::fromUtf8(kIconRefusedText);
    }
    return {};
}

// When the chosen file already is the copy, it is kept; otherwise the old copy and any file at the
// target name are removed first. An off row, an empty path, a path that is not a regular file, or
// a failed copy returns an empty path, so the list line then names nothing.
QString storeProgramPicture(const Workspace& workspace, ProgramPicture picture, const FileChoice& choice) {
    const fs::path folder = picturesFolder(workspace);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path chosen = fspath(choice.file);
    const fs::path target = folder / pictureCopyName(picture, pathToUtf8(chosen.filename()));
    const bool keepsCopy = choice.on && !choice.file.isEmpty() && sameFile(chosen, target);
    if (!keepsCopy) {
        // The previous copy goes, whatever its extension was.
        const fs::path previous = storedPicture(workspace, picture);
        if (!previous.empty()) fs::remove(previous, ec);
        fs::remove(target, ec);
    }
    if (!choice.on || choice.file.isEmpty() || !fs::is_regular_file(chosen, ec)) return {};
    if (!keepsCopy) {
        try {
            writeFileAtomic(target, readFile(chosen));
        } catch (const std::exception&) {
            return {};
        }
    }
    return qpath(target);
}

// Off removes the scratch file, and choosing the scratch file itself keeps it. Otherwise the
// chosen file is copied over it, and only a failed copy returns false.
bool storeEbookIcon(const Workspace& workspace, const FileChoice& choice) {
    const fs::path scratch = workspace.iconScratch();
    std::error_code ec;
    if (!choice.on) {
        fs::remove(scratch, ec);
        return true;
    }
    const fs::path chosen = fspath(choice.file);
    if (sameFile(chosen, scratch)) return true;
    try {
        writeFileAtomic(scratch, readFile(chosen));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

CommitOutcome commitSettings(WindowParts& window, const SettingsChoices& choices) {
    CommitOutcome outcome;
    const Workspace& workspace = window.workspace();
    SettingsRecord& live = window.settings();
    bool listFailed = false;

    // The outside web editor (line 11 of the page options list).
    listFailed |= !replaceLine(workspace.pageOptionsList(), kWebEditorLine, gbkOf(choices.webEditor)).ok();
    // The e-book icon.
    if (!storeEbookIcon(workspace, choices.ebookIcon)) outcome.notices << QStringLiteral("设置保存失败!");
    // The pictures, in the order window background, catalogue background,
    // title bar; each line names its copy or nothing.
    for (ProgramPicture p :
         {ProgramPicture::WindowBackground, ProgramPicture::CatalogueBackground, ProgramPicture::TitleBar}) {
        const QString copy = storeProgramPicture(workspace, p, choices.pictures[static_cast<size_t>(p)]);
        listFailed |= !replaceLine(workspace.pictureList(), programPictureSlot(p).line, gbkOf(copy)).ok();
    }
    if (listFailed) window.messages().post(MessageCode::LineFileError);

    // The record: every field the dialog edits. The icon number (set in the
    // properties panel) and the version stay the window's.
    const uint8_t iconNumber = live.defaultIconNumber();
    // The whole live record is replaced by the dialog's, then the two fields the dialog does not
    // own are put back.
    live = choices.record;
    live.setDefaultIconNumber(iconNumber);
    live.setVersion(SettingsRecord::kCurrentVersion);

    try {
        saveSettings(window.paths().settingsFile(), live);
        outcome.settingsSaved = true;
    } catch (const std::exception&) {
        outcome.notices << QStringLiteral("设置保存失败!");
    }

    // The open document's default text format follows the settings; the
    // change marks it modified. A read-only document keeps its own.
    DocumentController& document = window.controller();
    // The format is built from live, which is assigned before the save, so the document follows
    // the new settings even when writing the settings file failed.
    if (document.hasDocument() && document.canEdit()) {
        const Bytes format = writeDefaultPageFormat(defaultPageFormatOf(live));
        try {
            document.changeDocumentOptions([&](Document& doc) { doc.defaultFormatting = format; });
        } catch (const std::exception&) {
            // refused (a save is running): the document keeps its format
        }
    }
    // Emitted whatever failed above, so the window applies the live record it now holds.
    Q_EMIT window.events().settingsChanged();
    return outcome;
}

}  // namespace tavlo
