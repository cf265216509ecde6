#include "workspace/error_log.h"

#include <cstdio>
#include <vector>

#include "common/gbk.h"

namespace tavlo {

LineFileResult writeUnpackErrorLog(const std::filesystem::path& logFile, const UnpackFailure& failure) {
    const std::string values[] = {
        failure.sourceFile,
        failure.targetFile,
        std::to_string(failure.dataPosition),
        std::to_string(failure.packedSize),
        std::to_string(failure.consumed),
        std::to_string(failure.lastResult),
        std::to_string(failure.step),
    };
    LineFileResult result;
    try {
        auto lines = LineFile::read(logFile);
        if (lines.size() < 8) lines.resize(8);
        for (size_t i = 0; i < 7; ++i) lines[i + 1] = values[i];
        LineFile::write(logFile, lines);
    } catch (const std::exception&) {
        result.code = MessageCode::LineFileError;
    }
    return result;
}

std::string errorLogLine(const ErrorLogEntry& entry) {
    auto field = [](std::string_view utf8) {
        // One line, one field: line breaks and tabs become spaces.
        std::string text(utf8);
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        return utf8ToGbkReplacing(text, [](char32_t cp) {
            char buf[16];
            std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
            return std::string(buf);
        });
    };
    return field(entry.time) + '\t' + field(entry.operation) + '\t' + std::to_string(entry.step) + '\t' +
           field(entry.detail);
}

LineFileResult appendErrorLog(const std::filesystem::path& logFile, const ErrorLogEntry& entry) {
    LineFileResult result;
    try {
        auto lines = LineFile::read(logFile);
        // Padding keeps every appended entry at index kErrorLogHead or later, so the head lines
        // stay free for the other records.
        if (lines.size() < kErrorLogHead) lines.resize(kErrorLogHead);
        lines.push_back(errorLogLine(entry));
        // Example: at 510 lines the erase runs from index 9 up to index 10 (end minus 500),
        // dropping only the oldest entry and leaving 9 + 500 lines.
        if (lines.size() > kErrorLogHead + kErrorLogKept)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(kErrorLogHead),
                        lines.end() - static_cast<std::ptrdiff_t>(kErrorLogKept));
        // The error is ignored here; the write that follows decides whether the call succeeds.
        std::error_code ec;
        std::filesystem::create_directories(logFile.parent_path(), ec);
        LineFile::write(logFile, lines);
    } catch (const std::exception&) {
        result.code = MessageCode::LineFileError;
    }
    return result;
}

}  // namespace tavlo
