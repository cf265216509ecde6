#pragma once
// The start-up decisions that depend on the program's own tail: an e-book
// started without a document opens its appended document as a reader, the
// help name opens the help document slot. Also the window-less probes used
// to check that a program file with a tail still starts.

#include <QString>
#include <optional>

#include "workspace/command_line.h"

namespace tavlo {

class TForm1;

// Passed by the program entry: whether this is the reader build
// ("tdkexe.exs"), which ships without editing.
#ifdef TAVLO_READER_BUILD
#define TAVLO_IS_READER_BUILD true
#else
#define TAVLO_IS_READER_BUILD false
#endif

// "--version" prints the program name and version; "--start-probe" prints
// what a start without arguments would do ("reader", "editor") and the
// program's slot table. Both end the program before any window exists.
std::optional<int> runStartProbe(int argc, char** argv, bool readerBuild);

// After the window exists and before it is shown. Opens the own document or
// the help document as the command line asks; false when the program has to
// end (the help document is missing: "帮助文件已损坏!" was shown).
// The reader build also hides the commands that change the document.
bool startFromOwnFile(TForm1& window, const CommandLine& command, const QString& programPath, bool readerBuild);

}  // namespace tavlo
