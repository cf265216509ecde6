#pragma once
// The light scramblings of the format. Their keys are stored in the file; they
// only keep texts from being readable at a glance.

#include <cstdint>
#include <span>

namespace tavlo {

// Adds (or subtracts) a key to every byte, modulo 256.
void addToBytes(std::span<uint8_t> bytes, uint8_t key);
void subtractFromBytes(std::span<uint8_t> bytes, uint8_t key);

// Description (and catalogue text of files up to "5.0.5"): + / - the header's
// scramble key H+129.
inline void scrambleDescription(std::span<uint8_t> bytes, uint8_t key) {
    addToBytes(bytes, key);
}
inline void unscrambleDescription(std::span<uint8_t> bytes, uint8_t key) {
    subtractFromBytes(bytes, key);
}

// Link address list: + / - 100.
inline constexpr uint8_t kLinkAddressListKey = 100;
inline void scrambleLinkAddressList(std::span<uint8_t> bytes) {
    addToBytes(bytes, kLinkAddressListKey);
}
inline void unscrambleLinkAddressList(std::span<uint8_t> bytes) {
    subtractFromBytes(bytes, kLinkAddressListKey);
}

// The 30-byte name block of a stored (not compressed) item of page kinds 4 to
// 6: each byte minus (low byte of the item prefix + 1).
inline uint8_t nameBlockKey(int32_t prefix) {
    return static_cast<uint8_t>((prefix & 0xFF) + 1);
}
inline void scrambleNameBlock(std::span<uint8_t> bytes, int32_t prefix) {
    addToBytes(bytes, nameBlockKey(prefix));
}
inline void unscrambleNameBlock(std::span<uint8_t> bytes, int32_t prefix) {
    subtractFromBytes(bytes, nameBlockKey(prefix));
}

}  // namespace tavlo
