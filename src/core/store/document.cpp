/*
 * Names a picture cover's file from its format code: JPG for 1, GIF for 3, BMP otherwise.
 */
#include "store/document.h"

namespace tavlo {

std::string Cover::pictureFileName() const {
    switch (pictureFormat) {
        case 1:
            return "qdpic.jpg";
        case 3:
            return "qdpic.gif";
        default:
            return "qdpic.bmp";
    }
}

}  // namespace tavlo
