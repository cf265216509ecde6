#pragma once
// Puts page and catalogue editing into the main window.

#include "platform_services.h"

namespace tavlo {

class WindowParts;
class CatalogueEditor;
class PageEditor;
class LinkEditor;
class PageButtons;
class PasswordCommands;

struct Editing {
    CatalogueEditor* catalogue = nullptr;
    PageEditor* page = nullptr;
    LinkEditor* links = nullptr;
    PageButtons* buttons = nullptr;
    PasswordCommands* passwords = nullptr;
};

// The editors are owned by the window.
Editing installEditing(WindowParts& window, UserPrompts& prompts, ShellService& shell);

}  // namespace tavlo
