#include "workspace/error_log.h"

#include <vector>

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

}  // namespace tavlo
