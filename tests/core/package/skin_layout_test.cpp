#include "package/skin_layout.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

TEST(SkinLayout, NumbersAreRunsOfDigits) {
    struct Case {
        const char* text;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"6 6 6\r\n4 28 52\r\n8\r\n255 240 210\r\n", {6, 6, 6, 4, 28, 52, 8, 255, 240, 210}},
        {"12", {12}},  // the last run counts without a separator after it
        {"a1b22,333;", {1, 22, 333}},
        {"-5 +7 0x10", {5, 7, 0, 10}},
        {"99999999999999999999 3", {kSkinNumberLimit, 3}},
        {"", {}},
        {"no digits", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(skinLayoutNumbers(c.text), c.numbers);
    }
}

TEST(SkinLayout, PositionListNeedsTenNumbers) {
    EXPECT_FALSE(parseSkinLayout("6 6 6 4 28 52 8 1 2").has_value());
    const auto n = parseSkinLayout("1 2 3\n4 5 6\n7\n10 900 30 extra 5");
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->buttonTop, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(n->buttonLeft, (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(n->captionTop, 7);
    EXPECT_EQ(n->captionRed, 10);
    EXPECT_EQ(n->captionGreen, 255);  // colour values stop at 255
    EXPECT_EQ(n->captionBlue, 30);
}

class SkinFrame : public ::testing::Test {
protected:
    // Pieces of different sizes, so a piece taking another's size shows.
    std::array<SkinSize, SkinPieceCount> m_sizes{{
        {120, 30},  // 1 top-left
        {8, 28},    // 2 top edge
        {5, 8},     // 3 left edge
        {7, 8},     // 4 right edge
        {8, 6},     // 5 bottom edge
        {78, 30},   // 6 button panel
        {20, 18},   // 7
        {21, 18},   // 8
        {22, 18},   // 9
        {6, 9},     // a bottom-left
        {4, 10},    // b bottom-right
    }};
    SkinLayoutNumbers m_numbers = *parseSkinLayout("6 7 8 4 28 52 9 0 0 0");
};

TEST_F(SkinFrame, PiecesGoWhereTheWindowSizeAndPicturesSay) {
    const SkinFrameLayout l = layoutSkinFrame(800, 600, m_sizes, m_numbers, 6);
    const auto& p = l.pieces;
    EXPECT_EQ(p[TopLeft], (SkinRect{0, 0, 120, 30}));
    EXPECT_EQ(p[ButtonPanel], (SkinRect{800 - 78 - 6, 0, 78, 30}));
    EXPECT_EQ(p[TopEdge], (SkinRect{120, 0, 716 - 120, 28}));
    EXPECT_EQ(p[BottomLeft], (SkinRect{0, 600 - 9 - 6, 6, 9}));
    EXPECT_EQ(p[BottomRight], (SkinRect{800 - 4 - 6, 585, 4, 10}));
    // The bottom edge runs between the corners, as high as the left one.
    EXPECT_EQ(p[BottomEdge], (SkinRect{6, 585, 790 - 6, 9}));
    // The side edges run from under the top corner to the bottom corners,
    // as wide as those.
    EXPECT_EQ(p[LeftEdge], (SkinRect{0, 30, 6, 585 - 30}));
    EXPECT_EQ(p[RightEdge], (SkinRect{790, 30, 4, 555}));
    // Buttons inside the panel at the listed tops and lefts.
    EXPECT_EQ(p[MinimiseButton], (SkinRect{716 + 4, 6, 20, 18}));
    EXPECT_EQ(p[MaximiseButton], (SkinRect{716 + 28, 7, 21, 18}));
    EXPECT_EQ(p[CloseButton], (SkinRect{716 + 52, 8, 22, 18}));
    EXPECT_EQ(l.page, (SkinRect{6, 30, 790 - 6, 555}));
    EXPECT_EQ(l.caption, (SkinRect{8, 9, 716 - 8, 21}));
}

TEST_F(SkinFrame, WithoutASystemFrameThePiecesReachTheWindowsEdges) {
    for (const SkinSize window : {SkinSize{640, 480}, SkinSize{1280, 1000}, SkinSize{300, 100}}) {
        SCOPED_TRACE(window.width);
        const SkinFrameLayout l = layoutSkinFrame(window.width, window.height, m_sizes, m_numbers);
        const auto& p = l.pieces;
        EXPECT_EQ(p[ButtonPanel].right(), window.width);
        EXPECT_EQ(p[RightEdge].right(), window.width);
        EXPECT_EQ(p[BottomRight].right(), window.width);
        EXPECT_EQ(p[BottomLeft].bottom(), window.height);
        EXPECT_EQ(p[TopEdge].right(), p[ButtonPanel].x);
        EXPECT_EQ(p[BottomEdge].right(), p[BottomRight].x);
        // The page and the frame do not overlap and leave no gap.
        EXPECT_EQ(l.page.x, p[LeftEdge].right());
        EXPECT_EQ(l.page.right(), p[RightEdge].x);
        EXPECT_EQ(l.page.y, p[TopLeft].bottom());
        EXPECT_EQ(l.page.bottom(), p[BottomEdge].y);
    }
}

TEST_F(SkinFrame, ATooSmallWindowGivesEmptyPiecesNotNegativeOnes) {
    const SkinFrameLayout l = layoutSkinFrame(50, 20, m_sizes, m_numbers, 6);
    for (const SkinRect& r : l.pieces) {
        EXPECT_GE(r.width, 0);
        EXPECT_GE(r.height, 0);
    }
    EXPECT_EQ(l.page.height, 0);
    EXPECT_EQ(l.pieces[TopEdge].width, 0);
}

}  // namespace
}  // namespace tavlo
