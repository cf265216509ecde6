#pragma once
// Where the pieces of a window skin go. A skin is eleven frame pictures
// (corners, edges, the caption-button panel and its three buttons) and a
// position list: runs of decimal digits, read in order as the tops and lefts
// of the caption buttons, the top of the caption text and its colour.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavlo {

// Every run of decimal digits in text, in order. A run too long for an int
// is read as kSkinNumberLimit.
inline constexpr int kSkinNumberLimit = 100000;
std::vector<int> skinLayoutNumbers(std::string_view text);

struct SkinLayoutNumbers {
    // Minimise, maximise, close: inside the caption-button panel.
    std::array<int, 3> buttonTop{};
    std::array<int, 3> buttonLeft{};
    int captionTop = 0;
    uint8_t captionRed = 0, captionGreen = 0, captionBlue = 0;
};
// The ten numbers of a position list; nothing when it holds fewer. Colour
// values above 255 are read as 255.
std::optional<SkinLayoutNumbers> parseSkinLayout(std::string_view text);

struct SkinSize {
    int width = 0;
    int height = 0;
};

struct SkinRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }    // one past the last column
    int bottom() const { return y + height; }  // one past the last row
    bool operator==(const SkinRect&) const = default;
};

// The pieces by their number in the skin: 1 top-left corner, 2 top edge,
// 3 left edge, 4 right edge, 5 bottom edge, 6 caption-button panel, 7 to 9
// minimise, maximise and close, 10 ("a") bottom-left corner, 11 ("b")
// bottom-right corner.
enum SkinPiece : int {
    TopLeft = 0,
    TopEdge,
    LeftEdge,
    RightEdge,
    BottomEdge,
    ButtonPanel,
    MinimiseButton,
    MaximiseButton,
    CloseButton,
    BottomLeft,
    BottomRight,
    SkinPieceCount
};

struct SkinFrameLayout {
    // In window coordinates; the buttons lie inside the button panel.
    std::array<SkinRect, SkinPieceCount> pieces{};
    // What the frame leaves for the window's own contents.
    SkinRect page;
    // The caption text: from the right of the left edge to the button panel.
    SkinRect caption;
};

// The frame of a window `width` x `height` whose pictures have these natural
// sizes. `frameMargin` is what the system frame takes on the right and at
// the bottom (0 for a window without one). Sizes that do not fit give empty
// (never negative) rectangles.
SkinFrameLayout layoutSkinFrame(int width, int height, const std::array<SkinSize, SkinPieceCount>& pictures,
                                const SkinLayoutNumbers& numbers, int frameMargin = 0);

}  // namespace tavlo
