/*
 * Gives a picture's new width and height: Enlarge and Reduce scale it by 20 percent, and Fit
 * shrinks it into the browser, less a margin, keeping its proportions.
 */
#include "picture_zoom.h"

#include <cmath>

namespace tavlo {

QSize zoomedPictureSize(PictureZoom zoom, QSize picture, QSize browser) {
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0) return picture;
    auto scaled = [&](double percent) {
        return QSize(static_cast<int>(std::lround(w * percent / 100.0)),
                     static_cast<int>(std::lround(h * percent / 100.0)));
    };
    switch (zoom) {
    case PictureZoom::Enlarge: return scaled(100 + 20);
    case PictureZoom::Reduce: return scaled(100 - 20);
    case PictureZoom::Fit: break;
    }
    const double availableWidth = browser.width() - 40;
    const double availableHeight = browser.height() - 30;
    const double widthRatio = availableWidth / w;
    const double heightRatio = availableHeight / h;
    // The tighter side sets the percent, truncated: 2000x1000 in a 1040x830 browser leaves
    // 1000x800, with ratios 0.5 and 0.8, so 50 percent and 1000x500.
    const int percent = heightRatio >= widthRatio ? static_cast<int>(100.0 * availableWidth / w)
                                                  : static_cast<int>(100.0 * availableHeight / h);
    // At 100 or more the picture already fits, and at 0 or less the browser is smaller than its
    // margins; either way the size stays.
    if (percent >= 100 || percent <= 0) return picture;
    return scaled(percent);
}

}  // namespace tavlo
