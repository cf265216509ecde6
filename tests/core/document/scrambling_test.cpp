/*
 * Tests the byte-wise scrambles: description bytes add the key modulo 256, link address lists add
 * 100, and name blocks subtract a key derived from a prefix value.
 */
#include "document/scrambling.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace tavlo {

TEST(Scrambling, KeysWrapModulo256) {
    Bytes bytes = {0, 1, 200, 255};
    const Bytes original = bytes;
    scrambleDescription(bytes, 167);
    // 200 + 167 = 367 wraps to 111, and 255 + 167 = 422 wraps to 166.
    EXPECT_EQ(bytes, (Bytes{167, 168, 111, 166}));
    unscrambleDescription(bytes, 167);
    EXPECT_EQ(bytes, original);

    scrambleLinkAddressList(bytes);
    EXPECT_EQ(bytes, (Bytes{100, 101, 44, 99}));
    unscrambleLinkAddressList(bytes);
    EXPECT_EQ(bytes, original);
}

TEST(Scrambling, NameBlockKeyIsLowPrefixBytePlusOne) {
    EXPECT_EQ(nameBlockKey(0), 1);
    // The key is the prefix's low byte plus one, so 0x34 + 1 = 0x35, and a low byte of 0xFF wraps
    // to 0.
    EXPECT_EQ(nameBlockKey(0x1234), 0x35);
    EXPECT_EQ(nameBlockKey(0xFF), 0) << "255 + 1 wraps to no change";
    EXPECT_EQ(nameBlockKey(-1), 0);
    Bytes name = {'1', '2'};
    // unscrambleNameBlock takes the prefix, not the key, so 0x10 subtracts 0x11.
    unscrambleNameBlock(name, 0x10);
    EXPECT_EQ(name, (Bytes{'1' - 0x11, '2' - 0x11}));
}

}  // namespace tavlo
