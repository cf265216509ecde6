#pragma once
// Whole-file and ranged reads and writes with clear errors.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

// Reads the whole file; throws IoError when it cannot.
Bytes readFile(const fs::path& path);
// Reads count bytes at offset; throws IoError when the file is shorter.
Bytes readFileRange(const fs::path& path, uint64_t offset, uint64_t count);
uint64_t fileSize(const fs::path& path);

// Writes the file in one go (truncating).
void writeFile(const fs::path& path, ByteView bytes);
void appendFile(const fs::path& path, ByteView bytes);

// Writes to a temporary file beside the target, flushes it to disk and moves
// it into place, so the target is either the old file or the complete new one.
void writeFileAtomic(const fs::path& path, ByteView bytes);
// Moves a finished temporary file over the target after flushing it to disk.
void commitFile(const fs::path& temporary, const fs::path& target);

// A path from a UTF-8 string (std::filesystem would otherwise use the locale).
inline fs::path pathFromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}
inline std::string pathToUtf8(const fs::path& p) {
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace tavlo
