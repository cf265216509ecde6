#pragma once
// Pictures of a page as images for the editor, and images the user put into
// the editor as pictures for the page.

#include <QImage>
#include <QSizeF>

#include "richtext/rich_document.h"

namespace tavlo {

// The picture decoded; metafiles and undecodable data give a grey box of the
// picture's size so the page keeps its layout (the bytes are kept apart).
QImage imageOfPicture(const Picture& picture);
// The size the picture is shown at, in pixels at 96 dpi.
QSizeF displaySizeOf(const Picture& picture, const QImage& image);
// A 24-bit \dibitmap picture of an image (what rich-edit controls load).
Picture dibPictureOf(const QImage& image, QSizeF displaySize);

}  // namespace tavlo
