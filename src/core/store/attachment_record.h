#pragma once
// The 120-byte attachment record: where an attachment's compressed data lies,
// its size and its file name.

#include <array>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace tavlo {

struct AttachmentRecord {
    static constexpr size_t kSize = 120;
    static constexpr size_t kNameCapacity = 64;
    // The data starts with this prefix, which readers skip.
    static constexpr size_t kDataPrefixSize = 30;

    int32_t dataOffset = 0;  // position of the data prefix (scratch file, or relative to the data section)
    int32_t compressedLength = 0;
    int32_t sizeKB = 0;
    uint8_t location = 0;                // 1 = attachment scratch file, 0 = document file
    std::string name;                    // GBK
    std::array<uint8_t, kSize> image{};  // the record as read, reserved bytes included

    static AttachmentRecord fromImage(const uint8_t* in);
    void toImage(uint8_t* out) const;
};

}  // namespace tavlo
