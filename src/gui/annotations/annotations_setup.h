#pragma once
// Puts the parts of the notes that lie over the page into the main window:
// the note panel with its pop-up and the reading notes. The bookmark tab
// and the attachment panel are built with the window's panes.

#include "platform_services.h"

namespace tavlo {

class WindowParts;
class NotePanel;
class ReadingNotesPanel;

struct Annotations {
    NotePanel* notes = nullptr;
    ReadingNotesPanel* readingNotes = nullptr;
};

// The panels are children of the window; call once the page links exist.
Annotations installAnnotations(WindowParts& window, MessageSink& prompts);

}  // namespace tavlo
