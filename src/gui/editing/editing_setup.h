#pragma once
// Puts page and catalogue editing into the main window.

#include "platform_services.h"

namespace tavlo {

class WindowParts;
class CatalogueEditor;
class PageEditor;
class LinkEditor;
class PageButtons;

struct Editing {
    CatalogueEditor* catalogue = nullptr;
    PageEditor* page = nullptr;
    LinkEditor* links = nullptr;
    PageButtons* buttons = nullptr;
};

// The editors are owned by the window.
Editing installEditing(WindowParts& window, UserPrompts& prompts, ShellService& shell);

}  // namespace tavlo
