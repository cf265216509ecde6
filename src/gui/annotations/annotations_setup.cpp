/*
 * Builds the note panel and the reading-notes panel as children of the main window and returns
 * both pointers together.
 */
#include "annotations_setup.h"

#include "note_panel.h"
#include "reading_notes_panel.h"
#include "window_parts.h"

namespace tavlo {

Annotations installAnnotations(WindowParts& window, MessageSink& prompts) {
    QWidget* host = &window.mainWindow();
    Annotations parts;
    parts.notes = new NotePanel(window, prompts, host);
    parts.readingNotes = new ReadingNotesPanel(window, prompts, host);
    return parts;
}

}  // namespace tavlo
