/*
 * Shifts bytes by a key taken modulo 256, added to scramble and subtracted to unscramble, either
 * over every byte or in windows spaced 40960 bytes apart, each shifting bytes at both of its
 * edges.
 */
#include "blocks/item_scrambling.h"

#include <cstddef>

namespace tavlo {

namespace {

constexpr int32_t kWholeItemKey = 60;
constexpr size_t kWindowStep = 40960;
constexpr size_t kWindowLast = 10238;  // offset of a window's last shifted byte
constexpr size_t kEdgeBase = 1024;     // a window shifts key + 1024 bytes at each edge

// The key modulo 256, negated for unscrambling (no signed overflow for any key).
uint8_t shiftOf(int32_t key, bool subtract) {
    // Casting through uint32 keeps the low byte of any key, negative ones too: key 300 shifts by
    // 44, and unscrambling adds 212.
    const auto k = static_cast<uint8_t>(static_cast<uint32_t>(key));
    return subtract ? static_cast<uint8_t>(0u - k) : k;
}

void shiftAll(std::span<uint8_t> data, uint8_t d) {
    for (auto& b : data) b = static_cast<uint8_t>(b + d);
}

void shiftWindows(std::span<uint8_t> data, int32_t key, WindowEnd end, bool subtract) {
    const uint8_t d = shiftOf(key, subtract);
    // Keys 0 or below change nothing; from 60 up every byte shifts.
    if (key <= 0 || data.empty()) return;
    if (key >= kWholeItemKey) {
        shiftAll(data, d);
        return;
    }
    const size_t count = data.size();
    const size_t inside = end == WindowEnd::KeepLastByte ? count - 1 : count;
    // Key 10 gives 1034, so the first window shifts bytes 0 to 1033 and 9205 to 10238;
    // KeepLastByte leaves the final byte alone.
    const size_t edge = static_cast<size_t>(key) + kEdgeBase;  // j runs 0 .. key + 1023
    for (size_t w = 0; w < count - 1; w += kWindowStep) {
        for (size_t j = 0; j < edge; ++j) {
            if (w + j < inside) data[w + j] = static_cast<uint8_t>(data[w + j] + d);
            if (w + kWindowLast - j < inside)
                data[w + kWindowLast - j] = static_cast<uint8_t>(data[w + kWindowLast - j] + d);
        }
    }
}

}  // namespace

void unscrambleBytes(std::span<uint8_t> data, int32_t key) { shiftAll(data, shiftOf(key, true)); }
void scrambleBytes(std::span<uint8_t> data, int32_t key) { shiftAll(data, shiftOf(key, false)); }

void unscrambleWindows(std::span<uint8_t> data, int32_t key, WindowEnd end) {
    shiftWindows(data, key, end, true);
}
void scrambleWindows(std::span<uint8_t> data, int32_t key, WindowEnd end) {
    shiftWindows(data, key, end, false);
}

}  // namespace tavlo
