/*
 * Adds or subtracts one key to each byte in place, wrapping modulo 256, so subtracting undoes
 * adding.
 */
#include "document/scrambling.h"

namespace tavlo {

void addToBytes(std::span<uint8_t> bytes, uint8_t key) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(b + key);
}

void subtractFromBytes(std::span<uint8_t> bytes, uint8_t key) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(b - key);
}

}  // namespace tavlo
