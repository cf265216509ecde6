/*
 * Decides how a started program begins by asking iniopenfile whether the main or help slot of its
 * own file holds a document. The state it fills is local and discarded.
 */
#include "package/program_start.h"

#include "package/slot_table.h"

namespace tavlo {

ProgramStart chooseProgramStart(StartKind kind, const fs::path& program) {
    ExecutableDocumentState state;
    switch (kind) {
        case StartKind::Editor:
            return iniopenfile(program, kMainDocumentSlot, 1, state) == 1 ? ProgramStart::Reader
                                                                          : ProgramStart::Editor;
        case StartKind::HelpDocument:
            return iniopenfile(program, kHelpDocumentSlot, 0, state) == 1 ? ProgramStart::Help
                                                                          : ProgramStart::HelpMissing;
        case StartKind::Document:
            break;
    }
    // A named document starts the editor, as an empty main slot does.
    return ProgramStart::Editor;
}

}  // namespace tavlo
