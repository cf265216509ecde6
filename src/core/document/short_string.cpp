/*
 * Reads and writes length-prefixed text in a slot of capacity + 1 bytes, which the caller must
 * provide.
 */
#include "document/short_string.h"

#include <algorithm>
#include <cstring>

#include "common/gbk.h"

namespace tavlo {

std::string readShortString(const uint8_t* slot, size_t capacity) {
    const size_t length = std::min<size_t>(slot[0], capacity);
    return std::string(reinterpret_cast<const char*>(slot + 1), length);
}

void writeShortString(uint8_t* slot, size_t capacity, std::string_view gbk) {
    // Capacity is capped at 255 because the length must fit the single length byte.
    const std::string text = gbkTruncate(gbk, std::min<size_t>(capacity, 255));
    slot[0] = static_cast<uint8_t>(text.size());
    std::memcpy(slot + 1, text.data(), text.size());
    std::memset(slot + 1 + text.size(), 0, capacity - text.size());
}

}  // namespace tavlo
