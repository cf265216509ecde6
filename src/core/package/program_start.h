#pragma once
// What a started program does with its own tail: with no document named it
// opens the e-book document appended to it as a reader, and the help name
// "Tavlo文书帮助.tdk" opens the help document slot.

#include <filesystem>

#include "workspace/command_line.h"

namespace tavlo {

namespace fs = std::filesystem;

enum class ProgramStart {
    Editor,       // no document in the tail (or a document was named)
    Reader,       // open the main document slot as a reader
    Help,         // open the help document slot
    HelpMissing,  // "帮助文件已损坏!", then the window closes
};

// The decision for a start of kind `kind` by the program file `program`. An
// unreadable program counts as one without documents.
ProgramStart chooseProgramStart(StartKind kind, const fs::path& program);

}  // namespace tavlo
