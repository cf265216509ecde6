/*
 * Tests CatalogueEntry's binary image. toImage writes a 56-byte record and fromImage reads it
 * back, keeping padding bytes so that a round trip restores every field. fromOldImage reads the
 * older 20-byte layout and leaves the fields it lacks at zero.
 */
#include "document/catalogue_entry.h"

#include <gtest/gtest.h>

namespace tavlo {

TEST(CatalogueEntry, ImageRoundTripKeepsEveryFieldAndPadding) {
    CatalogueEntry e;
    e.pageOffset = 0x01020304;
    e.linkOffset = -1;
    e.linkLength = 77;
    e.bookmarked = 1;
    e.reserved13 = 9;
    e.pageKind = 10;
    e.source = 1;
    e.pageLength = 123456;
    e.iconIndex = 5;
    e.musicOffset = 8;
    e.musicLength = 99;
    e.musicKind = 2;
    e.displayFlags = 11;
    e.searchTextLength = 40;
    e.storage = 4;
    e.noCopy = 1;
    e.attachmentCount = 3;
    e.attachmentOffset = 240;
    e.attachmentsChanged = 1;
    e.padding21 = {1, 2, 3};
    e.padding34 = {4, 5};
    e.padding42 = {6, 7};
    e.padding53 = {8, 9, 10};
    // Spot checks of the layout: pageKind at byte 14, displayFlags at 33, iconIndex at 35, and the
    // attachment offset as a 32-bit value at 48. The padding runs start at 21 and 42, and the last
    // padding byte sits at 55.
    uint8_t image[56];
    e.toImage(image);
    EXPECT_EQ(image[14], 10);
    EXPECT_EQ(readI32(image + 48), 240);
    EXPECT_EQ(image[33], 11);
    EXPECT_EQ(image[21], 1);
    EXPECT_EQ(image[35], 5);
    EXPECT_EQ(image[42], 6);
    EXPECT_EQ(image[55], 10);
    EXPECT_EQ(CatalogueEntry::fromImage(image), e);
    // The main page length is the page length less the search text and 4 more bytes: 123456 - 40 -
    // 4 = 123412.
    EXPECT_EQ(e.mainPageLength(), 123456 - 40 - 4);
}

// In the old layout, page offset, link offset and page length sit at bytes 0, 4 and 16. The icon
// index and search text length are absent there, so they come back zero.
TEST(CatalogueEntry, OldTwentyByteImage) {
    uint8_t image[20] = {};
    writeI32(image, 5);
    writeI32(image + 4, -1);
    image[14] = 0;
    writeI32(image + 16, 300);
    auto e = CatalogueEntry::fromOldImage(image);
    EXPECT_EQ(e.pageOffset, 5);
    EXPECT_EQ(e.linkOffset, -1);
    EXPECT_EQ(e.pageLength, 300);
    EXPECT_EQ(e.iconIndex, 0);
    EXPECT_EQ(e.searchTextLength, 0);
}

}  // namespace tavlo
