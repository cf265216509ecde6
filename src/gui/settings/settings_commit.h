#pragma once
// What the settings dialog edits and what its "确定" does, apart from its
// widgets: the record, the outside web editor (line 11 of the page options
// list), the three program pictures (copied into the pictures folder, named
// by lines 1 to 3 of the picture list) and the e-book icon.

#include <QString>
#include <QStringList>
#include <array>

#include "settings/settings_choices.h"
#include "settings/settings_record.h"
#include "workspace/workspace.h"

namespace tavlo {

class WindowParts;

struct FileChoice {
    bool on = false;
    QString file;
    bool operator==(const FileChoice&) const = default;
};

struct SettingsChoices {
    SettingsRecord record;
    QString webEditor;
    std::array<FileChoice, 3> pictures;  // indexed by ProgramPicture
    FileChoice ebookIcon;
};

// What the dialog shows on opening: the window's record, the editor line,
// the stored pictures that exist and the e-book icon when one is kept.
SettingsChoices currentChoices(const SettingsRecord& settings, const Workspace& workspace);

// The notice that refuses the choices before anything changes; empty when
// they can be applied (the e-book icon must be a 32x32 16-colour icon file).
QString refusalOf(const SettingsChoices& choices);

// The picture copy for a choice: the file the list line will name, or empty
// when the picture is off, missing or cannot be copied (the previous copy is
// removed whenever it is not the chosen file or the box is cleared).
QString storeProgramPicture(const Workspace& workspace, ProgramPicture picture, const FileChoice& choice);

// "生成EXE图标": copies the icon to the workspace's "exesofticon.ico" or
// removes that file. False when the copy could not be written.
bool storeEbookIcon(const Workspace& workspace, const FileChoice& choice);

struct CommitOutcome {
    bool settingsSaved = false;
    QStringList notices;
};

// "确定": writes the lists and the pictures, takes the record into the
// window, saves the settings file ("设置保存失败!" when it cannot be written;
// the window keeps the new values), gives the open document the new default
// text format and tells the window's parts (WindowEvents::settingsChanged).
// Call refusalOf first.
CommitOutcome commitSettings(WindowParts& window, const SettingsChoices& choices);

}  // namespace tavlo
