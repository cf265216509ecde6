/*
 * Little-endian 32-bit reads and writes over raw pointers, plus conversions between byte vectors,
 * spans and char strings. The integer functions touch exactly four bytes at p, so callers must
 * make sure four bytes exist there.
 */
#pragma once
// Little-endian integers and byte buffers, the currency of every stored format.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline int32_t readI32(const uint8_t* p) {
    // The bytes are combined as unsigned and cast once at the end, so a top byte of 0x80 or more
    // gives a negative value: 01 00 00 80 reads as -2147483647.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}
inline uint32_t readU32(const uint8_t* p) { return static_cast<uint32_t>(readI32(p)); }

inline void writeI32(uint8_t* p, int32_t value) {
    // Converting to unsigned first keeps the shifts defined for negative values; -1 is written as
    // FF FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void appendI32(Bytes& out, int32_t value) {
    uint8_t b[4];
    writeI32(b, value);
    out.insert(out.end(), b, b + 4);
}

inline void appendBytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
inline void appendBytes(Bytes& out, std::string_view s) {
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(s.data()),
               reinterpret_cast<const uint8_t*>(s.data()) + s.size());
}

// The returned span and view alias the argument's storage and are valid only while it lives;
// toString and toBytes make copies.
inline ByteView asBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string_view asChars(ByteView b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline std::string toString(ByteView b) { return std::string(asChars(b)); }
inline Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace tavlo
