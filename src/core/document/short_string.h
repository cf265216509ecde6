#pragma once
// Length-prefixed strings in fixed slots: byte 0 is the length, the text
// follows. A slot of capacity n takes n + 1 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo {

// The text of the slot; a length byte above the capacity is clamped to it.
std::string readShortString(const uint8_t* slot, size_t capacity);

// Stores GBK text, cut to the capacity without splitting a double-byte
// character. The unused rest of the slot is zeroed so no stale text lingers.
void writeShortString(uint8_t* slot, size_t capacity, std::string_view gbk);

}  // namespace tavlo
