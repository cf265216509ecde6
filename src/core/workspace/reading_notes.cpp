/*
 * Locates, reads and writes per-document notes files in a folder under systemDir. The file name is
 * the GBK identity converted to UTF-8, used only after the raw bytes pass a plain-name check.
 * Writing turns every line end into CR LF before the file is replaced.
 */
#include "workspace/reading_notes.h"

#include <system_error>

#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

fs::path readingNotesFolder(const PlatformPaths& paths) {
    return paths.systemDir / pathFromUtf8("读书笔记");
}

std::optional<fs::path> readingNotesFile(const PlatformPaths& paths, std::string_view gbkIdentity) {
    // Any of these three would name the notes folder itself or its parent instead of a file inside
    // it.
    if (gbkIdentity.empty() || gbkIdentity == "." || gbkIdentity == "..") return std::nullopt;
    for (const char c : gbkIdentity) {
        const auto byte = static_cast<unsigned char>(c);
        // GBK trail bytes are 0x40 and above: '/', '\\' and controls are
        // never half of a character.
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') return std::nullopt;
    }
    // The check runs on the GBK bytes before conversion, so no converted character can bring in a
    // separator.
    return readingNotesFolder(paths) / pathFromUtf8(gbkToUtf8(gbkIdentity));
}

std::optional<std::string> readReadingNotes(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const Bytes bytes = readFile(file);
    // The bytes are returned unchanged, still GBK.
    return std::string(bytes.begin(), bytes.end());
}

void writeReadingNotes(const fs::path& file, std::string_view gbkText) {
    std::string out;
    // The extra sixteenth leaves room for the CR bytes that line ends gain.
    out.reserve(gbkText.size() + gbkText.size() / 16);
    for (size_t i = 0; i < gbkText.size(); ++i) {
        const char c = gbkText[i];
        // Example: "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n"; a lone CR, a lone LF and a CR LF pair
        // each give exactly one CR LF.
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < gbkText.size() && gbkText[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // A folder that cannot be made stops the call before anything is written.
    if (ec) throw IoError("cannot create " + pathToUtf8(file.parent_path()) + ": " + ec.message());
    writeFileAtomic(file, asBytes(out));
}

}  // namespace tavlo
