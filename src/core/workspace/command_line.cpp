/*
 * Turns a start command line into a document path, an entry title and a start kind by cutting
 * after the first ".tdk", matched without regard to case, and judging the document's file name.
 * windowClassName cuts the same text down to at most 63 characters, and instanceSocketName hashes
 * that name into a fixed-length socket name. handOverText and entryTitleFromHandOver put a marker
 * after an entry title and read the title back.
 */
#include "workspace/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "settings/recent_files.h"

namespace tavlo {

namespace {

constexpr std::string_view kDocumentExtension = ".tdk";
constexpr std::string_view kHandOverMarker = "!!!tdk!!!index";
constexpr size_t kClassNameLength = 63;

std::string fileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

CommandLine splitCommandLine(std::string_view arguments) {
    CommandLine line;
    // Positions found in the lower-cased copy are used on the original text. Example:
    // "D:\a\Notes.TDK Chapter 2" splits into "D:\a\Notes.TDK" and "Chapter 2". With no ".tdk", the
    // CommandLine comes back unfilled.
    const std::string lower = asciiLower(arguments);
    const size_t at = lower.find(kDocumentExtension);
    if (at == std::string::npos) return line;
    const size_t end = at + kDocumentExtension.size();
    line.documentPath = trimText(arguments.substr(0, end));
    line.entryTitle = trimText(arguments.substr(end));

    const std::string name = asciiLower(fileNameOf(line.documentPath));
    if (name == "tvdkexefile.tdk") {
        line.documentPath.clear();
        line.kind = StartKind::Editor;
    } else if (name == asciiLower("Tavlo文书帮助.tdk")) {
        line.kind = StartKind::HelpDocument;
    } else {
        line.kind = StartKind::Document;
    }
    return line;
}

CommandLine splitCommandLine(const std::vector<std::string>& arguments) {
    std::string joined;
    // Arguments are joined with single spaces, so a path that was split across arguments is whole
    // again before the search.
    for (const auto& a : arguments) {
        if (!joined.empty()) joined += ' ';
        joined += a;
    }
    return splitCommandLine(joined);
}

std::string windowClassName(std::string_view programPath, std::string_view arguments) {
    std::string line(programPath);
    if (!arguments.empty()) {
        line += ' ';
        line += arguments;
    }
    std::string text = asciiLower(trimText(line));
    size_t at = text.find(kDocumentExtension);
    if (at != std::string::npos) text.resize(at + kDocumentExtension.size());
    // A text holding little beyond the program path gives no class name.
    if (text.size() <= programPath.size() + 5) return {};
    if (text.size() >= kClassNameLength + 1) {
        if (at != std::string::npos) {
            // 1-based: the 63 characters from max(p - 63, 1).
            const size_t start = at >= kClassNameLength ? at - kClassNameLength : 0;
            // Example: ".tdk" at 100 keeps characters 37 to 99, the 63 just before the extension.
            text = text.substr(start, kClassNameLength);
        } else {
            text = text.substr(text.size() - kClassNameLength);
        }
    }
    return text;
}

std::string instanceSocketName(std::string_view className) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : className) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[40];
    // "tavlo-" plus 16 hex digits makes 22 characters, so equal class names give equal socket
    // names.
    std::snprintf(text, sizeof text, "tavlo-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string handOverText(std::string_view entryTitle) {
    return std::string(entryTitle) + std::string(kHandOverMarker);
}

std::optional<std::string> entryTitleFromHandOver(std::string_view text) {
    const size_t at = text.find(kHandOverMarker);
    // A marker at the very start means the title was empty, so handOverText("") reads back as no
    // title.
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::string title = trimText(text.substr(0, at));
    if (title.empty()) return std::nullopt;
    return title;
}

}  // namespace tavlo
