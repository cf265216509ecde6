/*
 * Turns a skin's position list into numbers and places the eleven frame pictures in a window.
 * skinLayoutNumbers splits out the digit runs, and parseSkinLayout maps the first ten to button
 * and caption positions. layoutSkinFrame combines those with the pictures' natural sizes to
 * compute each piece, the page area and the caption box. Every rectangle goes through rect, which
 * clamps width and height to zero.
 */
#include "package/skin_layout.h"

#include <algorithm>

namespace tavlo {

namespace {

// Where the caption text starts: clear of the window's left edge.
constexpr int kCaptionLeft = 8;

// Only the size is clamped; x and y are kept even when negative.
SkinRect rect(int x, int y, int width, int height) {
    return {x, y, std::max(width, 0), std::max(height, 0)};
}

}  // namespace

std::vector<int> skinLayoutNumbers(std::string_view text) {
    std::vector<int> numbers;
    bool inNumber = false;
    long long value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Clamping at each step keeps value from overflowing: "1234567" reads 12345, then
            // 100000, and stays there.
            value = std::min<long long>(value * 10 + (c - '0'), kSkinNumberLimit);
            inNumber = true;
        } else if (inNumber) {
            numbers.push_back(static_cast<int>(value));
            inNumber = false;
            value = 0;
        }
    }
    // A run at the very end of the text is flushed here. Any non-digit separates runs, so "-5"
    // reads as 5 and "12,x34" as {12, 34}.
    if (inNumber) numbers.push_back(static_cast<int>(value));
    return numbers;
}

std::optional<SkinLayoutNumbers> parseSkinLayout(std::string_view text) {
    const std::vector<int> n = skinLayoutNumbers(text);
    // Numbers beyond the tenth are ignored.
    if (n.size() < 10) return std::nullopt;
    SkinLayoutNumbers out;
    for (int i = 0; i < 3; ++i) {
        out.buttonTop[i] = n[i];
        out.buttonLeft[i] = n[3 + i];
    }
    out.captionTop = n[6];
    // The numbers come from digit runs and are never negative, so only the upper bound needs
    // clamping.
    auto colour = [](int v) { return static_cast<uint8_t>(std::min(v, 255)); };
    out.captionRed = colour(n[7]);
    out.captionGreen = colour(n[8]);
    out.captionBlue = colour(n[9]);
    return out;
}

SkinFrameLayout layoutSkinFrame(int width, int height, const std::array<SkinSize, SkinPieceCount>& pictures,
                                const SkinLayoutNumbers& numbers, int frameMargin) {
    auto size = [&](SkinPiece p) { return pictures[p]; };
    SkinFrameLayout out;
    auto& p = out.pieces;
    const int cornerHeight = size(TopLeft).height;
    // The left and right edges are as wide as the bottom corners below them.
    const int sideWidth = size(BottomLeft).width;
    const int rightWidth = size(BottomRight).width;

    p[TopLeft] = rect(0, 0, size(TopLeft).width, cornerHeight);
    // The button panel sits against the right edge, minus the system frame margin.
    p[ButtonPanel] = rect(width - size(ButtonPanel).width - frameMargin, 0, size(ButtonPanel).width,
                          size(ButtonPanel).height);
    // The top edge fills the gap between the top-left corner and the panel.
    p[TopEdge] = rect(size(TopLeft).width, 0, p[ButtonPanel].x - size(TopLeft).width, size(TopEdge).height);

    // Height 400, a bottom-left picture 30 high and margin 4 put the bottom row at 366. The bottom
    // edge takes its height from the bottom-left corner.
    const int bottomTop = height - size(BottomLeft).height - frameMargin;
    p[BottomLeft] = rect(0, bottomTop, sideWidth, size(BottomLeft).height);
    p[BottomRight] = rect(width - rightWidth - frameMargin, bottomTop, rightWidth, size(BottomRight).height);
    p[BottomEdge] = rect(sideWidth, bottomTop, p[BottomRight].x - sideWidth, size(BottomLeft).height);

    // The side edges run from below the corner height down to the bottom row; the right edge
    // reuses the left edge's height.
    p[LeftEdge] = rect(0, cornerHeight, sideWidth, bottomTop - cornerHeight);
    p[RightEdge] = rect(width - rightWidth - frameMargin, cornerHeight, rightWidth, p[LeftEdge].height);

    const SkinPiece buttons[] = {MinimiseButton, MaximiseButton, CloseButton};
    // Button x is relative to the panel, but y is taken as given, because the panel starts at row
    // 0.
    for (int i = 0; i < 3; ++i)
        p[buttons[i]] = rect(p[ButtonPanel].x + numbers.buttonLeft[i], numbers.buttonTop[i],
                             size(buttons[i]).width, size(buttons[i]).height);

    // The page is what lies between the side edges and between the corner height and the bottom
    // row.
    out.page =
        rect(p[LeftEdge].width, cornerHeight, p[RightEdge].x - p[LeftEdge].width, bottomTop - cornerHeight);
    // The caption runs from x 8 to the panel and from captionTop down to the corner height.
    out.caption = rect(kCaptionLeft, numbers.captionTop, p[ButtonPanel].x - kCaptionLeft,
                       cornerHeight - numbers.captionTop);
    return out;
}

}  // namespace tavlo
