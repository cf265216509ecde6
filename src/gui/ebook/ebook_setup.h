#pragma once
// Puts the e-book commands into the main window: "生成可执行文件(&M)" with its
// packaging panel, "更换文书图标(&G)" and the document settings "文书设置(&L)".

#include "platform_services.h"

namespace tavlo {

class WindowParts;
class PackagePanel;
class IconDialog;
class SettingsDialog;

// The panel lives as long as the window; the dialogs are made on first use
// and owned by the window.
struct EbookTools {
    PackagePanel* panel = nullptr;
    IconDialog* icon() const;
    SettingsDialog* settings() const;

    WindowParts* window = nullptr;
    UserPrompts* prompts = nullptr;
};

EbookTools installEbookTools(WindowParts& window, UserPrompts& prompts);

// The dialogs, made when first asked for (N69Click, "文书设置(&L)").
IconDialog* showIconDialog(WindowParts& window, UserPrompts& prompts);
SettingsDialog* showSettingsDialog(WindowParts& window, UserPrompts& prompts);

}  // namespace tavlo
