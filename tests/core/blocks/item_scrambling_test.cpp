/*
 * Checks the window-based byte shifting. Unscrambling subtracts the key from bytes modulo 256 and
 * scrambling adds it back. The tests map which positions a given length, key and end mode touch,
 * confirm that scrambling then unscrambling restores the input, and check that the whole-item
 * shift wraps modulo 256.
 */
#include "blocks/item_scrambling.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "common/bytes.h"

namespace tavlo {
namespace {

// Positions (as inclusive ranges) that unscrambling changed.
std::vector<std::pair<size_t, size_t>> changedRanges(size_t count, int32_t key, WindowEnd end) {
    Bytes data(count);
    std::iota(data.begin(), data.end(), 0);
    const Bytes before = data;
    unscrambleWindows(data, key, end);
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < count; ++i) {
        if (data[i] == before[i]) continue;
        // A changed byte must be exactly the original minus the key in uint8 arithmetic. With key
        // 10, byte 5 becomes 251.
        EXPECT_EQ(static_cast<uint8_t>(data[i] + key), before[i]) << i;
        // Consecutive changed positions extend the last range, so positions 0 through 1033
        // collapse into the single pair {0, 1033}.
        if (!ranges.empty() && ranges.back().second + 1 == i)
            ranges.back().second = i;
        else
            ranges.push_back({i, i});
    }
    return ranges;
}

TEST(ItemScrambling, WindowsChangeTheirEdgesOnly) {
    using R = std::vector<std::pair<size_t, size_t>>;
    const auto keep = WindowEnd::KeepLastByte, whole = WindowEnd::WholeItem;
    struct Case {
        size_t count;
        int32_t key;
        WindowEnd end;
        R changed;
    };
    // The expected ranges show that each changed run is 1024 plus the key long: key 10 gives 1034
    // and key 59 gives 1083. The second run always ends at 10238, so it starts at 10239 minus that
    // length. Key 60 changes every byte, and keys of zero or below change none.
    const Case cases[] = {
        {20000, 10, keep, {{0, 1033}, {9205, 10238}}},
        {20000, 10, whole, {{0, 1033}, {9205, 10238}}},
        {20000, 60, keep, {{0, 19999}}},
        {20000, 0, keep, {}},
        {20000, -3, whole, {}},
        // The last byte: kept by page reads, changed in the scratch copy.
        {1034, 10, keep, {{0, 1032}}},
        {1034, 10, whole, {{0, 1033}}},
        {9300, 1, whole, {{0, 1024}, {9214, 9299}}},
        // A second window starts at 40960.
        {45000, 59, keep, {{0, 1082}, {9156, 10238}, {40960, 42042}}},
        {1, 10, whole, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " bytes, key " << c.key);
        EXPECT_EQ(changedRanges(c.count, c.key, c.end), c.changed);
    }
}

TEST(ItemScrambling, ScramblingRoundTrips) {
    // Keys from 60 upward are included here; in the range test, key 60 changed every byte of the
    // item.
    for (int32_t key : {1, 37, 59, 60, 200, 300}) {
        for (auto end : {WindowEnd::KeepLastByte, WindowEnd::WholeItem}) {
            Bytes data(90000);
            std::iota(data.begin(), data.end(), 7);
            const Bytes plain = data;
            scrambleWindows(data, key, end);
            // The data must differ after scrambling, so every listed key and end mode has to alter
            // at least one byte.
            EXPECT_NE(data, plain);
            unscrambleWindows(data, key, end);
            EXPECT_EQ(data, plain) << key;
        }
    }
}

TEST(ItemScrambling, WholeItemShiftIsModulo256) {
    Bytes data = {0, 1, 200, 255};
    // 0 - 200 wraps to 56, 1 - 200 wraps to 57, and 255 - 200 gives 55.
    unscrambleBytes(data, 200);
    EXPECT_EQ(data, (Bytes{56, 57, 0, 55}));
    scrambleBytes(data, 456);  // 456 = 200 modulo 256
    EXPECT_EQ(data, (Bytes{0, 1, 200, 255}));
    // INT32_MIN is -2^31, which is a multiple of 256, so the shift is 0 and the bytes stay as they
    // are.
    unscrambleBytes(data, INT32_MIN);  // no overflow for extreme keys
    EXPECT_EQ(data, (Bytes{0, 1, 200, 255}));
}

}  // namespace
}  // namespace tavlo
