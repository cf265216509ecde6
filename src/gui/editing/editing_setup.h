#pragma once
// Puts page and catalogue editing into the main window.

#include "platform_services.h"

namespace tavlo {

class TForm1;
class CatalogueEditor;
class PageEditor;

struct Editing {
    CatalogueEditor* catalogue = nullptr;
    PageEditor* page = nullptr;
};

// The editors are owned by the window.
Editing installEditing(TForm1& window, UserPrompts& prompts, ShellService& shell);

}  // namespace tavlo
