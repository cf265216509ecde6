#pragma once
// The program's command line: a document path ending in ".tdk", optionally
// followed by the title of the entry to show; and the name under which a
// running instance for the same command line is found.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

enum class StartKind {
    Editor,        // no document named (or the placeholder "tvdkexefile.tdk")
    Document,      // a document file
    HelpDocument,  // "Tavlo文书帮助.tdk": the help document in the program's tail
};

struct CommandLine {
    std::string documentPath;  // up to and including ".tdk", trimmed; empty when none
    std::string entryTitle;    // the text after ".tdk", trimmed
    StartKind kind = StartKind::Editor;
};

// Splits the arguments after the program path. Arguments are joined with one
// blank first, so a path with blanks that arrived unquoted comes back whole.
// ".tdk" is found in any letter case; the path keeps its case.
CommandLine splitCommandLine(std::string_view arguments);
CommandLine splitCommandLine(const std::vector<std::string>& arguments);

// The instance name of a command line (program path, a blank, the
// arguments): trimmed, lower-cased, cut after the first ".tdk"; used only
// when longer than the program path plus 5, and then cut to its 63 bytes
// before ".tdk" (or its last 63 bytes without ".tdk") when 64 or longer.
// Empty when it is not used: the program then keeps its default name and no
// running instance is looked for.
std::string windowClassName(std::string_view programPath, std::string_view arguments);

// The local-socket name of the instance hand-over for a class name: a
// fixed-length file name (the class name may hold '/' and any bytes).
std::string instanceSocketName(std::string_view className);

// Hand-over of the entry title to the running instance.
std::string handOverText(std::string_view entryTitle);
// The title in a received hand-over text (the marker must follow at least one
// character); nullopt when the text is no hand-over or the title is empty.
std::optional<std::string> entryTitleFromHandOver(std::string_view text);

}  // namespace tavlo
