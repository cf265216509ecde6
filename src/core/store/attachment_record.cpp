/*
 * Converts a fixed-size attachment record between its raw bytes and named fields. The whole byte
 * image is kept, so bytes without a field come back unchanged, and the fields are laid over it:
 * three 32-bit integers at offsets 0, 4 and 8, a location byte at 32 and a short name string from
 * 33.
 */
#include "store/attachment_record.h"

#include <algorithm>

namespace tavlo {

namespace {
constexpr size_t kLocation = 32, kName = 33;
}

AttachmentRecord AttachmentRecord::fromImage(const uint8_t* in) {
    AttachmentRecord r;
    std::copy_n(in, kSize, r.image.begin());
    r.dataOffset = readI32(in);
    r.compressedLength = readI32(in + 4);
    r.sizeKB = readI32(in + 8);
    r.location = in[kLocation];
    // A damaged length byte never reads past the name slot.
    const size_t length = std::min<size_t>(in[kName], kNameCapacity);
    r.name.assign(reinterpret_cast<const char*>(in + kName + 1), length);
    return r;
}

void AttachmentRecord::toImage(uint8_t* out) const {
    // The stored image is copied first so the fields written next overwrite only their own bytes.
    std::copy(image.begin(), image.end(), out);
    writeI32(out, dataOffset);
    writeI32(out + 4, compressedLength);
    writeI32(out + 8, sizeKB);
    out[kLocation] = location;
    const size_t length = std::min(name.size(), kNameCapacity);
    out[kName] = static_cast<uint8_t>(length);
    std::fill_n(out + kName + 1, kNameCapacity, 0);
    std::copy_n(name.begin(), length, out + kName + 1);
}

}  // namespace tavlo
