/*
 * Reads and writes small text files as lists of lines, and provides one routine that appends,
 * replaces, deletes or reads a line by index. read checks the file's size before loading it and
 * its line count after splitting, and write joins the lines with CR LF and replaces the file
 * atomically. putsoftinidata reads the whole file, pads the list when needed, edits it in memory
 * and writes it all back, so a file with LF or CR ends comes back with CR LF after any writing
 * operation. Any exception along that path becomes a LineFileError result instead of propagating.
 */
#include "settings/line_file.h"

#include <algorithm>

#include "common/error.h"
#include "common/file_io.h"

namespace tavlo {

std::vector<std::string> LineFile::split(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // "\r\n" is stepped over as one break, any other break as one byte: "a\r\nb" gives
        // "a","b", while "a\n\nb" gives "a","","b". A final break adds no empty line, because the
        // loop stops once start reaches the end, and empty text gives no lines.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string LineFile::join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        // Every line, the last included, gets CR LF, so split(join(x)) returns x whenever no line
        // holds CR or LF. An empty list gives an empty file.
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> LineFile::read(const fs::path& file) {
    std::error_code ec;
    // An empty path, a missing file or a failed existence check gives an empty list rather than an
    // error.
    if (file.empty() || !fs::exists(file, ec)) return {};
    const uint64_t size = fileSize(file);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (size > kMaxFileSize) throw IoError("line file too large: " + pathToUtf8(file));
    const Bytes bytes = readFile(file);
    auto lines = split(asChars(bytes));
    if (lines.size() > kMaxLines) throw IoError("line file has too many lines: " + pathToUtf8(file));
    return lines;
}

void LineFile::write(const fs::path& file, const std::vector<std::string>& lines) {
    writeFileAtomic(file, asBytes(join(lines)));
}

LineFileResult putsoftinidata(const fs::path& file, std::string_view text, LineOp op, int index) {
    LineFileResult result;
    try {
        std::vector<std::string> lines = LineFile::read(file);
        // Read and both Replace ops must name a real line; Delete names one only when index >= 0.
        const bool addressesLine = op == LineOp::Replace || op == LineOp::Replace2 || op == LineOp::Read ||
                                   (op == LineOp::Delete && index >= 0);
        // Every operation but Append pads up to index, so the bound holds for all of them.
        if ((addressesLine && index < 0) || (op != LineOp::Append && index >= 0 &&
                                             static_cast<size_t>(index) >= LineFile::kMaxLines))
            throw IoError("line index out of range");
        // Padding makes every later subscript valid: index 5 on a two-line list resizes it to six,
        // adding four empty lines. Append skips this and ignores its index.
        if (op != LineOp::Append && index >= 0 && lines.size() <= static_cast<size_t>(index))
            lines.resize(static_cast<size_t>(index) + 1);

        switch (op) {
        case LineOp::Append:
            // Append never grows the list past kMaxLines.
            if (lines.size() >= LineFile::kMaxLines) throw IoError("line file full");
            lines.emplace_back(text);
            break;
        case LineOp::Replace:
        case LineOp::Replace2:
            lines[static_cast<size_t>(index)] = std::string(text);
            break;
        case LineOp::Delete:
            if (index >= 0) {
                lines.erase(lines.begin() + index);
            } else if (!text.empty()) {
                // Removes every line containing text. Empty text removes nothing, yet the
                // unchanged list is still written back.
                std::erase_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
            }
            break;
        case LineOp::Read:
            result.line = lines[static_cast<size_t>(index)];
            // Returning here skips the write, so Read never changes the file, whatever padding was
            // done in memory.
            return result;
        }
        // The hidden attribute the lists carried elsewhere has no meaning here.
        if (!file.empty()) LineFile::write(file, lines);
    } catch (const std::exception&) {
        result.code = MessageCode::LineFileError;
        // A failed Read thus yields an empty line alongside the error code.
        result.line.clear();
    }
    return result;
}

}  // namespace tavlo
