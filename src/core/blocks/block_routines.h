#pragma once
// The legacy block routines, as the rest of the program calls them: thin
// wrappers over compressed_block.h and item_scrambling.h with their old results.
// Positions are 0-based file positions. "savetmpf.tmp" lives in the temporary
// workspace folder given by the caller.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/message_codes.h"

namespace tavlo {

namespace fs = std::filesystem;

constexpr const char* kScrambleScratchName = "savetmpf.tmp";
// Destination meaning "keep the result in memory and the raw output too".
constexpr const char* kNoFileDestination = "no file";
// Result of DeCompressionfile for a chunk sequence.
constexpr int64_t kChunkSequenceResult = 24;
// Expansions above this size check the free space first.
constexpr int64_t kFreeSpaceCheckLength = 5242880;
// Shown when that check fails (UTF-8; the caller shows it, titled "提示").
constexpr const char* kDiskSpaceShortText =
    "系统盘所剩空间不足!调用文件出错!请退出程序，清理下硬盘!";

// Where an expansion leaves its result when no file is written.
struct ExpansionOutput {
    std::optional<Bytes> stream;  // the memory stream
    std::optional<Bytes> raw;     // the raw output buffer (destination "no file")
};

// Compresses `length` bytes of `source` from `start` (length 0: the whole file
// from its start) into one block, unscrambling them first through
// "savetmpf.tmp" when key >= 1. Returns the block size and leaves the block in
// `out`; 0 when the source name is empty or the file is missing.
int64_t Compressionfile(const fs::path& source, int32_t key, int64_t length, int64_t start,
                        const fs::path& workspace, Bytes& out);

// Appends `source` from `start` to the end of `destination` as a block or chunk
// sequence; returns the bytes appended. A destination that cannot be opened
// (missing) sets `pending` to SaveDataError and gives 0; so does a missing
// source (pending untouched).
int64_t Compressionfile1(const fs::path& source, const fs::path& destination, int64_t start,
                         MessageCode* pending = nullptr);

// Expands the item of `length` bytes at `position` of `source`. Results: the
// expanded length for a single block, 24 for a chunk sequence, -1 when the
// drive of `workspace` has less free space than `length` (checked above 5 MiB),
// 0 when the source is missing. Bad data throws FormatError. With a memory
// destination a chunk sequence's pieces are all kept, in order.
int64_t DeCompressionfile(const fs::path& source, const std::string& destination, int mode,
                          int64_t length, int64_t position, const fs::path& workspace,
                          ExpansionOutput* out = nullptr);

// Expands one block. Destination "" keeps the result in out->stream; "no file"
// keeps out->stream and out->raw; a UTF-8 path writes it there. Mode 1 creates
// or overwrites, modes 0 and 2 to 5 append when the file exists, mode 6 writes
// nothing and keeps the stream. Returns the expanded length, 0 when the source
// is missing.
int64_t DeCompressionfile1(const fs::path& source, const std::string& destination, int mode,
                           int64_t length, int64_t position, ExpansionOutput* out = nullptr);

// Reads `count` stored bytes at `position`, unscrambles them when key > 0 (mode
// 0: minus the key; otherwise window scrambling, last byte kept) and returns
// them, or writes them to `destination` when it is not empty (then returns an
// empty buffer). Throws IoError when the source is missing or short.
Bytes getdatatobuf(const fs::path& source, int64_t position, int mode, const fs::path& destination,
                   int32_t key, int64_t count);

// Reads `count` bytes at `start`, unscrambles them with the window scrambling
// over the whole item and writes them to workspace/"savetmpf.tmp". 1 on
// success, 0 on any failure.
int jmdatafile(const fs::path& source, int64_t start, int32_t key, int64_t count,
               const fs::path& workspace);

}  // namespace tavlo
