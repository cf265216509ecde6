/*
 * Tests length-prefixed string slots, each a length byte followed by up to capacity bytes of GBK
 * text.
 */
#include "document/short_string.h"

#include <gtest/gtest.h>

#include <array>

#include "common/gbk.h"

namespace tavlo {

TEST(ShortString, LengthByteBeyondCapacityIsClamped) {
    std::array<uint8_t, 6> slot = {200, 'a', 'b', 'c', 'd', 'e'};
    // Reading never goes past the capacity, so a length byte of 200 yields just the five stored
    // bytes.
    EXPECT_EQ(readShortString(slot.data(), 5), "abcde");
}

TEST(ShortString, WriteCutsWithoutSplittingGbkAndClearsTheRest) {
    std::array<uint8_t, 8> slot;
    slot.fill(0xEE);
    // Three GBK characters (6 bytes) into capacity 5: only two fit whole.
    writeShortString(slot.data(), 5, utf8ToGbk("未知者"));
    EXPECT_EQ(slot[0], 4);
    EXPECT_EQ(readShortString(slot.data(), 5), utf8ToGbk("未知"));
    // Capacity 5 spans bytes 1 to 5, and the unused bytes within it are zeroed.
    EXPECT_EQ(slot[5], 0);
    EXPECT_EQ(slot[6], 0xEE) << "bytes past the slot are untouched";
}

}  // namespace tavlo
