#pragma once
// Decoding RTF pictures to pixels where the core can do it without a
// windowing library: JPEG through libjpeg. The Qt layer turns the pixels into
// an image; metafiles stay opaque bytes.

#include <cstdint>

#include "common/bytes.h"

namespace tavlo {

struct RgbImage {
    int width = 0;
    int height = 0;
    Bytes rgb;  // width * height * 3 bytes, rows top to bottom
};

// Largest picture decoded, in pixels; bigger ones are refused rather than
// allocated (a forged header can claim 65535 x 65535).
inline constexpr int64_t kMaxDecodedPixels = 64LL * 1024 * 1024;

// Decodes a baseline or progressive JPEG to 8-bit RGB. False on any error
// (the image is then empty).
bool decodeJpeg(ByteView jpeg, RgbImage& image);

// The size a JPEG's header gives, without decoding its pixels. False when the
// header cannot be read.
bool readJpegSize(ByteView jpeg, int& width, int& height);

}  // namespace tavlo
