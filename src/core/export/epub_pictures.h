#pragma once
// Pictures in a form every EPUB reader shows: JPEG, PNG and GIF are taken as
// they are, Windows bitmaps (with or without their file header) are turned
// into PNG. Anything else (metafiles, icons, TIFF) has no such form here.

#include <optional>
#include <string>

#include "common/bytes.h"
#include "richtext/picture_decode.h"
#include "richtext/rich_document.h"

namespace tavlo {

struct BookPicture {
    std::string extension;  // "jpg", "png" or "gif"
    std::string mediaType;  // "image/jpeg", ...
    Bytes bytes;
};

// A picture file's bytes, recognised by their signature; nothing when they
// are neither JPEG, PNG, GIF nor a readable bitmap.
std::optional<BookPicture> bookPicture(ByteView file);
// A picture of a rich-text page.
std::optional<BookPicture> bookPicture(const Picture& picture);

// A device-independent bitmap without its 14-byte file header (1, 4, 8, 24
// or 32 bits per pixel, uncompressed). False for anything else.
bool decodeDib(ByteView dib, RgbImage& image);
// An 8-bit RGB PNG of the image.
Bytes encodePng(const RgbImage& image);

}  // namespace tavlo
