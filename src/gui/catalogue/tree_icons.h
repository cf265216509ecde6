#pragma once
// The catalogue's tree images by number, drawn by us: 1 folder, 2 page,
// 3 to 12 the ten icons an author may choose, 13 to 21 the page kinds
// (spreadsheet, Word, presentation, PDF, compiled help, program, JPEG, GIF,
// bitmap). Painted as vectors, so they stay crisp at any tree size.

#include <QIcon>
#include <QPixmap>

namespace tavlo {

inline constexpr int kTreeImageCount = 22;

// The icon of an image number; numbers out of range give the page icon.
QIcon treeImageIcon(int image);
QPixmap paintTreeImage(int image, int size);

}  // namespace tavlo
