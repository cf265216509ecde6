#pragma once
// Size rules of the picture buttons on a page that shows one picture.

#include <QSize>

namespace tavlo {

enum class PictureZoom { Enlarge, Reduce, Fit };

// The new width and height attributes of the picture; the same size when
// nothing changes (fit of a picture that already fits).
QSize zoomedPictureSize(PictureZoom zoom, QSize picture, QSize browser);

}  // namespace tavlo
