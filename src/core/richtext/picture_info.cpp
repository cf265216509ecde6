// Picture sizes from the pictures' own headers. Only headers are read; the
// Qt layer decodes pixels.

#include <algorithm>
#include <cstddef>

#include "richtext/picture_decode.h"
#include "richtext/rtf_reader.h"

namespace tavlo {
namespace {

// Big-endian, as PNG stores its sizes.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Little-endian and signed, as a bitmap info header stores its sizes.
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

}  // namespace

// Sets the pixel size from the picture's own header, 0 by 0 when it cannot be read; Emf, Wmf and
// Other pictures always get 0.
void readPictureSize(Picture& picture) {
    const Bytes& d = picture.data;
    int w = 0, h = 0;
    switch (picture.format) {
        case PictureFormat::Png:
            // Checks the start of the signature and the IHDR chunk type at bytes 12 and 13; width
            // and height follow at 16 and 20, capped at 2^30 so the int stays positive.
            if (d.size() >= 24 && d[0] == 0x89 && d[1] == 'P' && d[12] == 'I' && d[13] == 'H') {
                w = static_cast<int>(std::min<uint32_t>(be32(&d[16]), 1u << 30));
                h = static_cast<int>(std::min<uint32_t>(be32(&d[20]), 1u << 30));
            }
            break;
        case PictureFormat::Jpeg:
            // readJpegSize may fill w and h before it fails, so they are reset.
            if (d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD8 && !readJpegSize(d, w, h)) w = h = 0;
            break;
        case PictureFormat::Dib:
            // The 12-byte header has 16-bit width and height at bytes 4 and 6.
            if (d.size() >= 12 && le32(&d[0]) == 12) {
                w = d[4] | (d[5] << 8);
                h = d[6] | (d[7] << 8);
            } else if (d.size() >= 40 && le32(&d[0]) >= 40) {
                w = le32(&d[4]);
                h = le32(&d[8]);
                // A negative height marks rows stored top to bottom, so only the sign is dropped;
                // INT32_MIN cannot be negated and ends as 0 by 0, as does a negative width.
                if (h < 0 && h != INT32_MIN) h = -h;
                if (w < 0 || h < 0) w = h = 0;
            }
            break;
        case PictureFormat::Wbitmap:
            // This format has no header of its own here; the \picw and \pich values are used.
            w = picture.picW;
            h = picture.picH;
            break;
        default:
            break;
    }
    picture.pixelWidth = w;
    picture.pixelHeight = h;
}

}  // namespace tavlo
