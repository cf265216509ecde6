#pragma once
// Puts "软件设置(&R)" into the window's "设置(&S)" menu and dresses the window
// in the settings it did not apply by itself (menu and button colours, the
// catalogue pane's layout, the default format of new text).

namespace tavlo {

class WindowParts;
class UserPrompts;
class ProgramSettingsDialog;
class WindowAppearance;

struct ProgramSettings {
    WindowAppearance* appearance = nullptr;
};

ProgramSettings installProgramSettings(WindowParts& window, UserPrompts& prompts);

// The dialog, made afresh from the current settings each time it is asked
// for (one at a time).
ProgramSettingsDialog* showProgramSettings(WindowParts& window, UserPrompts& prompts);

}  // namespace tavlo
