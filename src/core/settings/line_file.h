#pragma once
// Small line-indexed text files (settings lists, the open-document journal,
// the error log). Lines are bytes (GBK for the program's own texts); reading
// accepts CR LF, LF or CR line ends, writing uses CR LF.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_codes.h"

namespace tavlo {

namespace fs = std::filesystem;

class LineFile {
public:
    // Bounds that keep a damaged file or a wild index from eating memory.
    static constexpr uint64_t kMaxFileSize = 16u << 20;
    static constexpr size_t kMaxLines = 1u << 20;

    // The lines of a file; a missing file gives none. Throws IoError when the
    // file cannot be read or is larger than kMaxFileSize.
    static std::vector<std::string> read(const fs::path& file);
    // Writes the lines atomically; throws IoError.
    static void write(const fs::path& file, const std::vector<std::string>& lines);

    static std::vector<std::string> split(std::string_view text);
    static std::string join(const std::vector<std::string>& lines);
};

// Operations of the line-file routine, with their stored numbers.
enum class LineOp : int {
    Append = -1,    // add text as a new last line
    Replace = 1,    // replace line index (2 does the same)
    Replace2 = 2,
    Delete = 3,     // index >= 0: delete that line; index < 0: every line containing text
    Read = 10,      // return line index; the file is not written
};

struct LineFileResult {
    MessageCode code = MessageCode::None;  // LineFileError when reading or writing failed
    std::string line;                      // the line read by LineOp::Read
    bool ok() const { return code == MessageCode::None; }
};

// The line-file routine. Except for Append the list is first padded with
// empty lines until it has more than index lines (Read pads only in memory).
// Every op but Read writes the list back when the file name is not empty.
// Failures (unreadable or unwritable file, negative or huge index where a
// line is addressed) give MessageCode::LineFileError.
LineFileResult putsoftinidata(const fs::path& file, std::string_view text, LineOp op, int index);

// Convenience forms of the routine.
inline LineFileResult readLine(const fs::path& file, int index) {
    return putsoftinidata(file, {}, LineOp::Read, index);
}
inline LineFileResult appendLine(const fs::path& file, std::string_view text) {
    return putsoftinidata(file, text, LineOp::Append, 0);
}
inline LineFileResult replaceLine(const fs::path& file, int index, std::string_view text) {
    return putsoftinidata(file, text, LineOp::Replace, index);
}
inline LineFileResult deleteLine(const fs::path& file, int index) {
    return putsoftinidata(file, {}, LineOp::Delete, index);
}
inline LineFileResult deleteLinesContaining(const fs::path& file, std::string_view text) {
    return putsoftinidata(file, text, LineOp::Delete, -1);
}

}  // namespace tavlo
