#pragma once
// Unscrambling of stored (uncompressed) items. The key is the item's 4-byte
// prefix; items written by this version have key 0 and are plain bytes. The
// scramblers exist only to make test data for old documents.

#include <cstdint>
#include <span>

namespace tavlo {

// Which positions the window scrambling may touch.
enum class WindowEnd {
    KeepLastByte,  // page reads: the item's last byte is never changed
    WholeItem,     // the scratch copy made for recompression: every position
};

// Every byte minus the key, modulo 256.
void unscrambleBytes(std::span<uint8_t> data, int32_t key);
void scrambleBytes(std::span<uint8_t> data, int32_t key);

// Window scrambling: a key of 60 or more shifts every byte; a smaller key shifts
// the first and last key + 1024 bytes of each 10239-byte window, windows
// starting every 40960 bytes. A key of 0 or below leaves the data alone.
void unscrambleWindows(std::span<uint8_t> data, int32_t key, WindowEnd end);
void scrambleWindows(std::span<uint8_t> data, int32_t key, WindowEnd end);

}  // namespace tavlo
