/*
 * Turns a stored RTF picture into a QImage for display, works out the size it is shown at, and
 * turns a QImage back into a 24-bit DIB picture. imageOfPicture decodes DIB, device-dependent
 * bitmap, JPEG and PNG data; a failure or any other format becomes a grey box sized by
 * displaySizeOf. displaySizeOf prefers the goal size in twips, then the decoded image, then
 * \picw/\pich, and caps each side at kMaxBoxSide. dibPictureOf writes a bottom-up BGR bitmap and
 * records the display size as its goal size, which displaySizeOf turns back into the same size up
 * to rounding and scale.
 */
#include "picture_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>

#include "richtext/picture_decode.h"
#include "richtext/rtf_reader.h"

namespace tavlo {
namespace {

// A placeholder never grows past this, whatever size a picture claims.
constexpr int kMaxBoxSide = 4000;

QByteArray bytesOf(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Writes the four bytes low byte first, whatever the host's byte order.
void putLe32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putLe16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

// A \dibitmap is a .bmp file without its 14-byte file header; Qt reads it
// once the header is put back.
QImage imageOfDib(const Bytes& dib) {
    // A 12-byte core header is the smallest accepted. headerSize must fit inside the data, so the
    // header reads below stay within it.
    if (dib.size() < 12) return {};
    const uint32_t headerSize = readU32(dib.data());
    if (headerSize < 12 || headerSize > dib.size()) return {};
    uint64_t paletteBytes = 0;
    if (headerSize >= 40) {
        const int bits = dib[14] | (dib[15] << 8);
        const uint32_t compression = readU32(dib.data() + 16);
        uint32_t colours = readU32(dib.data() + 32);
        if (colours == 0 && bits <= 8) colours = 1u << bits;
        paletteBytes = uint64_t{colours} * 4;
        // A 40-byte header with compression 3 or 6 is followed by 12 or 16 bytes of colour masks
        // before the pixels.
        if (headerSize == 40 && (compression == 3 || compression == 6))
            paletteBytes += compression == 3 ? 12 : 16;
    } else {
        // Core headers keep the bit count at offset 10 and use 3-byte palette entries. For
        // example, 4 bits gives an offset of 14 + 12 + 16*3 = 74.
        const int bits = dib[10] | (dib[11] << 8);
        if (bits <= 8) paletteBytes = (uint64_t{1} << bits) * 3;
    }
    const uint64_t offset = 14 + headerSize + paletteBytes;
    // A pixel offset past the end of the built file gives no image.
    if (offset > 14 + dib.size()) return {};
    QByteArray file;
    file.reserve(static_cast<qsizetype>(dib.size() + 14));
    file.append("BM", 2);
    putLe32(file, static_cast<uint32_t>(14 + dib.size()));
    putLe32(file, 0);
    putLe32(file, static_cast<uint32_t>(offset));
    file.append(bytesOf(dib));
    return QImage::fromData(file, "BMP");
}

// A device-dependent bitmap (\wbitmap): rows top to bottom, widthBytes each.
QImage imageOfWbitmap(const Picture& p) {
    const int w = p.picW, h = p.picH, stride = p.widthBytes;
    // Rejects empty or oversized pictures, and data shorter than stride times height, before any
    // pixel is read.
    if (w <= 0 || h <= 0 || stride <= 0 || int64_t{w} * h > kMaxDecodedPixels) return {};
    if (int64_t{stride} * h > static_cast<int64_t>(p.data.size())) return {};
    // Planes below 1 count as 1, and only 1, 24 or 32 bits per pixel are drawn.
    const int bits = p.bitsPixel * std::max(p.planes, 1);
    if (bits != 1 && bits != 24 && bits != 32) return {};
    // Each row's pixels must fit in widthBytes: 100 pixels at 24 bits need at least 300 bytes.
    if (int64_t{w} * bits > int64_t{stride} * 8) return {};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = p.data.data() + size_t(stride) * y;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (bits == 1) {
                // 1-bit rows are read most significant bit first, and set bits are white. For
                // example, x = 10 reads byte 1 shifted right by 5.
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else {
                // Pixel bytes are blue, green, red; at 32 bits the fourth byte is skipped.
                const uint8_t* px = row + x * (bits / 8);
                out[x] = qRgb(px[2], px[1], px[0]);
            }
        }
    }
    return image;
}

QImage imageOfJpeg(const Bytes& data) {
    RgbImage rgb;
    if (!decodeJpeg(data, rgb)) return {};
    QImage image(rgb.rgb.data(), rgb.width, rgb.height, rgb.width * 3, QImage::Format_RGB888);
    return image.copy();  // own the pixels before rgb goes away
}

}  // namespace

QImage imageOfPicture(const Picture& p) {
    QImage image;
    switch (p.format) {
        case PictureFormat::Dib:
            image = imageOfDib(p.data);
            break;
        case PictureFormat::Wbitmap:
            image = imageOfWbitmap(p);
            break;
        case PictureFormat::Jpeg:
            image = imageOfJpeg(p.data);
            break;
        case PictureFormat::Png:
            image = QImage::fromData(bytesOf(p.data), "PNG");
            break;
        default:
            break;
    }
    if (!image.isNull()) return image;
    // With a null image, the size comes only from the picture's own numbers.
    const QSizeF size = displaySizeOf(p, QImage());
    QImage box(qBound(8, qRound(size.width()), kMaxBoxSide), qBound(8, qRound(size.height()), kMaxBoxSide),
               QImage::Format_RGB32);
    box.fill(QColor(0xD8, 0xD8, 0xD8));
    return box;
}

QSizeF displaySizeOf(const Picture& p, const QImage& image) {
    // A scale of zero or less counts as 100 percent.
    const double sx = (p.scaleX > 0 ? p.scaleX : 100) / 100.0;
    const double sy = (p.scaleY > 0 ? p.scaleY : 100) / 100.0;
    double w = 0, h = 0;
    // The goal size is used only when both sides are set, at 15 twips per pixel. For example, 2880
    // by 1440 at scaleX 50 and scaleY 100 gives 96 by 96.
    if (p.goalW > 0 && p.goalH > 0) {
        w = p.goalW / 15.0;
        h = p.goalH / 15.0;
    } else if (!image.isNull()) {
        w = image.width();
        h = image.height();
    } else if (p.format == PictureFormat::Emf || p.format == PictureFormat::Wmf) {
        // Metafile \picw/\pich are hundredths of a millimetre.
        w = p.picW * 96.0 / 2540.0;
        h = p.picH * 96.0 / 2540.0;
    } else {
        w = p.picW;
        h = p.picH;
    }
    // Zero or negative sizes fall back to 64 by 48 before scaling.
    if (w <= 0 || h <= 0) {
        w = 64;
        h = 48;
    }
    // Only an upper cap is applied here; imageOfPicture adds the lower bound of 8.
    return {std::min(w * sx, double(kMaxBoxSide)), std::min(h * sy, double(kMaxBoxSide))};
}

Picture dibPictureOf(const QImage& source, QSizeF displaySize) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes, padded to 16.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray dib;
    dib.reserve(40 + stride * h);
    putLe32(dib, 40);
    putLe32(dib, static_cast<uint32_t>(w));
    // A positive height marks the rows as stored bottom-up, which the loop below follows.
    putLe32(dib, static_cast<uint32_t>(h));
    putLe16(dib, 1);
    putLe16(dib, 24);
    // Compression 0 means uncompressed; the two colour counts written last are zero because 24-bit
    // data has no palette.
    putLe32(dib, 0);
    putLe32(dib, static_cast<uint32_t>(stride * h));
    putLe32(dib, 3780);  // 96 dpi in pixels per metre
    putLe32(dib, 3780);
    putLe32(dib, 0);
    putLe32(dib, 0);
    for (int y = h - 1; y >= 0; --y) {  // bottom-up rows
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            dib.append(static_cast<char>(qBlue(row[x])));
            dib.append(static_cast<char>(qGreen(row[x])));
            dib.append(static_cast<char>(qRed(row[x])));
        }
        dib.append(QByteArray(stride - w * 3, '\0'));
    }
    Picture p;
    p.format = PictureFormat::Dib;
    p.data.assign(dib.begin(), dib.end());
    p.picW = w;
    p.picH = h;
    // An invalid or empty display size falls back to the image's pixel size. For example, a
    // display size of 100 by 50 gives goalW 1500 and goalH 750.
    const QSizeF size = displaySize.isValid() && !displaySize.isEmpty() ? displaySize : QSizeF(w, h);
    p.goalW = qRound(size.width() * 15);
    p.goalH = qRound(size.height() * 15);
    readPictureSize(p);
    return p;
}

}  // namespace tavlo
