/*
 * Turns picture bytes into a form an EPUB can hold. JPEG, PNG and GIF are recognised by their
 * leading signature and copied unchanged. Windows bitmaps are decoded by decodeDib into an
 * RgbImage and re-encoded by encodePng. Both bookPicture overloads end in the same signature
 * checks or in pngOfDib, and any failure along the way yields nullopt rather than an error.
 */
#include "export/epub_pictures.h"

#include <zlib.h>

#include <cstring>

namespace tavlo {

namespace {

// Little-endian reads, the byte order of bitmap headers; the top byte is widened before shifting
// so it cannot land in the sign bit of int.
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool isJpeg(ByteView b) {
    return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}
bool isPng(ByteView b) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() > 8 && std::memcmp(b.data(), sig, 8) == 0;
}
bool isGif(ByteView b) {
    return b.size() > 6 &&
           (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0);
}

BookPicture keep(ByteView b, const char* extension, const char* mediaType) {
    return BookPicture{extension, mediaType, Bytes(b.begin(), b.end())};
}

std::optional<BookPicture> pngOfDib(ByteView dib) {
    RgbImage image;
    if (!decodeDib(dib, image)) return std::nullopt;
    Bytes png = encodePng(image);
    if (png.empty()) return std::nullopt;
    return BookPicture{"png", "image/png", std::move(png)};
}

void appendBe32(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Writes one PNG chunk: the big-endian data length, the four-byte type, the data, then the CRC-32
// of type and data only, not of the length.
void appendChunk(Bytes& out, const char* type, ByteView data) {
    appendBe32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    appendBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::optional<BookPicture> bookPicture(ByteView file) {
    if (isJpeg(file)) return keep(file, "jpg", "image/jpeg");
    if (isPng(file)) return keep(file, "png", "image/png");
    if (isGif(file)) return keep(file, "gif", "image/gif");
    // A bitmap file: its 14-byte file header is skipped, leaving the DIB that decodeDib reads.
    if (file.size() > 14 && file[0] == 'B' && file[1] == 'M') return pngOfDib(file.subspan(14));
    return std::nullopt;
}

std::optional<BookPicture> bookPicture(const Picture& picture) {
    const ByteView data(picture.data);
    switch (picture.format) {
        // Stored PNG and JPEG data still goes through the signature checks, so data with the wrong
        // label is either recognised for what it is or refused.
        case PictureFormat::Png:
        case PictureFormat::Jpeg:
            return bookPicture(data);
        case PictureFormat::Dib:
            return pngOfDib(data);
        default:
            return std::nullopt;
    }
}

bool decodeDib(ByteView dib, RgbImage& image) {
    if (dib.size() < 12) return false;
    const uint32_t headerSize = le32(dib.data());
    int64_t width = 0, height = 0;
    int bits = 0;
    uint32_t compression = 0, coloursUsed = 0;
    size_t paletteEntrySize = 4;
    // A 12-byte core header has 16-bit sizes, no compression field and three-byte palette entries;
    // a larger header must fit inside the data.
    if (headerSize == 12) {
        width = le16(&dib[4]);
        height = le16(&dib[6]);
        bits = le16(&dib[10]);
        paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= dib.size()) {
        width = static_cast<int32_t>(le32(&dib[4]));
        height = static_cast<int32_t>(le32(&dib[8]));
        bits = le16(&dib[14]);
        compression = le32(&dib[16]);
        coloursUsed = le32(&dib[32]);
    } else {
        return false;
    }
    // A negative height marks rows stored top to bottom; otherwise the last stored row is the top
    // of the image.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width * height > kMaxDecodedPixels) return false;
    // Uncompressed only; 32-bit bitmaps with bit fields use the usual masks.
    if (!(compression == 0 || (compression == 3 && bits == 32))) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;

    size_t offset = headerSize;
    // Bit-field bitmaps with a 40-byte header carry three 4-byte colour masks after it, and these
    // are skipped.
    if (compression == 3 && headerSize == 40) offset += 12;
    std::vector<Rgb> palette;
    if (bits <= 8) {
        // The palette holds coloursUsed entries capped at 256, or 2^bits when coloursUsed is zero:
        // 16 for a 4-bit bitmap with coloursUsed 0. Entries are stored blue, green, red.
        const size_t count = coloursUsed ? std::min<size_t>(coloursUsed, 256) : size_t{1} << bits;
        if (offset + count * paletteEntrySize > dib.size()) return false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &dib[offset + i * paletteEntrySize];
            palette.push_back(Rgb{p[2], p[1], p[0]});
        }
        offset += count * paletteEntrySize;
    }
    // Each row is padded to a multiple of four bytes: width 5 at 24 bits gives (120 + 31) / 32 = 4
    // words, a 16-byte stride.
    const size_t stride = static_cast<size_t>((width * bits + 31) / 32) * 4;
    if (offset + stride * static_cast<size_t>(height) > dib.size()) return false;

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.assign(static_cast<size_t>(width * height) * 3, 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = &dib[offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y)];
        uint8_t* out = &image.rgb[static_cast<size_t>(y * width) * 3];
        for (int64_t x = 0; x < width; ++x, out += 3) {
            if (bits >= 24) {
                const uint8_t* p = row + x * (bits / 8);
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
                continue;
            }
            // Packed pixels start at the high bits of a byte: at 4 bits, x = 3 reads row[1] with
            // shift 8 - 4 * 2 = 0, the low nibble. Indexes past the palette give Rgb{}.
            const int perByte = 8 / bits;
            const uint8_t byte = row[x / perByte];
            const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
            const size_t index = (byte >> shift) & ((1 << bits) - 1);
            const Rgb c = index < palette.size() ? palette[index] : Rgb{};
            out[0] = c.r, out[1] = c.g, out[2] = c.b;
        }
    }
    return true;
}

Bytes encodePng(const RgbImage& image) {
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    Bytes raw;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // no filter
        const auto* row = &image.rgb[rowBytes * static_cast<size_t>(y)];
        raw.insert(raw.end(), row, row + rowBytes);
    }
    // compress2 writes a zlib stream, the format an IDAT chunk holds; on failure empty bytes are
    // returned, which pngOfDib turns into nullopt.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return {};
    packed.resize(packedSize);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBe32(header, static_cast<uint32_t>(image.width));
    appendBe32(header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

}  // namespace tavlo
