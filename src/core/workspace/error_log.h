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

// One failure a user was told of, with what the notice leaves out.
struct ErrorLogEntry {
    std::string time;       // "yyyy-mm-dd hh:mm:ss"
    std::string operation;  // UTF-8, as the user knows it ("保存", "打开页面")
    int step = 0;           // the operation's step counter, 0 when it has none
    std::string detail;     // UTF-8, technical
};

// Lines 0 to 8 are kept for the records above; every reported failure is
// appended after them as one tab-separated line (time, operation, step,
// detail; GBK, characters GBK cannot hold as \uXXXX). Only the newest
// kErrorLogKept lines stay, so the log never grows without bound.
constexpr size_t kErrorLogHead = 9;
constexpr size_t kErrorLogKept = 500;
LineFileResult appendErrorLog(const std::filesystem::path& logFile, const ErrorLogEntry& entry);
std::string errorLogLine(const ErrorLogEntry& entry);

}  // namespace tavlo
