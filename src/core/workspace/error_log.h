#pragma once
// The error log of a failed unpacking of a packed web page or folder: lines 1
// to 7 of the log file are replaced (line 0 stays as it is).

#include <cstdint>
#include <filesystem>
#include <string>

#include "settings/line_file.h"

namespace tavlo {

struct UnpackFailure {
    std::string sourceFile;   // the packed source
    std::string targetFile;   // the file being written
    int64_t dataPosition = 0; // where the failing file's data began
    int64_t packedSize = 0;
    int64_t consumed = 0;     // bytes consumed so far
    int64_t lastResult = 0;   // result of the last decompression call
    int step = 0;
};

LineFileResult writeUnpackErrorLog(const std::filesystem::path& logFile, const UnpackFailure& failure);

}  // namespace tavlo
