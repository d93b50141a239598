/*
 * Computes the runner's window rectangles, drag positions and title-bar colour without touching a
 * window, so each result depends on the arguments alone. Two scaling styles sit side by side:
 * truncateToInt() drops the fraction for the main window, the resize minimum and drags, while
 * mulDiv() rounds to nearest for the mini player's placement. The resize step builds on the
 * minimum size and rederives one side from the other to hold the aspect ratio.
 */
#include "window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace runner {

double dpiScale(unsigned dpi)
{
    return dpi == 0 ? 1.0 : double(dpi) / double(kLogicalDpi);
}

int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Converting a double outside the int range to int is undefined behaviour in C++, so both
    // limits are tested before the cast.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

int mulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * int64_t(numerator);
    int64_t d = denominator;
    int64_t p = product;
    if (d < 0) {
        d = -d;
        p = -p;
    }
    // Adding half the divisor before dividing rounds to nearest. The negative branch works on the
    // magnitude because integer division truncates toward zero: 1 * 144 / 96 gives (144 + 48) / 96
    // = 2, and -1 gives -2.
    const int64_t result = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}

Rect scaledWindowRect(Point logicalOrigin, Size logicalSize, unsigned dpi)
{
    const double scale = dpiScale(dpi);
    return Rect::fromXYWH(truncateToInt(logicalOrigin.x * scale),
                          truncateToInt(logicalOrigin.y * scale),
                          truncateToInt(logicalSize.width * scale),
                          truncateToInt(logicalSize.height * scale));
}

int miniPlayerMargin(unsigned dpi)
{
    return mulDiv(kMiniPlayerMargin, int(dpi == 0 ? kLogicalDpi : dpi), int(kLogicalDpi));
}

Rect miniPlayerRect(const Rect& workArea, int logicalWidth, int logicalHeight, unsigned dpi)
{
    const int d = int(dpi == 0 ? kLogicalDpi : dpi);
    const int width = mulDiv(logicalWidth, d, int(kLogicalDpi));
    const int height = mulDiv(logicalHeight, d, int(kLogicalDpi));
    const int margin = miniPlayerMargin(dpi);
    // With a work area ending at 1920 x 1040, a logical 480 x 270 and 144 DPI, the size is 720 x
    // 405 and the margin 36, so the corner lands at 1164, 599.
    return Rect::fromXYWH(workArea.right - margin - width, workArea.bottom - margin - height, width,
                          height);
}

Size miniPlayerMinimumSize(double scale)
{
    const int width = truncateToInt(kMiniPlayerMinimumWidth * scale);
    // The height comes from the already truncated width: scale 1.5 gives 360, then 202.5, cut to
    // 202.
    return {width, truncateToInt(width / kMiniPlayerAspectRatio)};
}

Point dragOffset(double dx, double dy, double scale)
{
    return {truncateToInt(scale * dx), truncateToInt(scale * dy)};
}

Point dragPosition(Point pointer, Point offset)
{
    return {pointer.x - offset.x, pointer.y - offset.y};
}

Rect resizeMiniPlayer(const Rect& window, Point pointer, int edgeMask, double scale)
{
    const Size minimum = miniPlayerMinimumSize(scale);
    int left = window.left;
    int top = window.top;
    int right = window.right;
    int bottom = window.bottom;
    if (edgeMask & kEdgeLeft)
        left = std::min(pointer.x, right - minimum.width);
    if (edgeMask & kEdgeRight)
        right = std::max(pointer.x, left + minimum.width);
    if (edgeMask & kEdgeTop)
        top = std::min(pointer.y, bottom - minimum.height);
    if (edgeMask & kEdgeBottom)
        bottom = std::max(pointer.y, top + minimum.height);

    int width = 0;
    int height = 0;
    // An edge mask with neither left nor right, zero included, lets the height lead. Dragging the
    // left edge of a 480 x 270 window at 100, 100 to x = 250 gives width 330 and height 185.
    if (edgeMask & (kEdgeLeft | kEdgeRight)) {
        width = std::max(right - left, minimum.width);
        height = truncateToInt(width / kMiniPlayerAspectRatio);
    } else {
        height = std::max(bottom - top, minimum.height);
        width = truncateToInt(height * kMiniPlayerAspectRatio);
    }
    // The position is worked out again from the fixed edge, because the ratio may have changed the
    // side that was not dragged.
    const int x = (edgeMask & kEdgeLeft) ? right - width : left;
    const int y = (edgeMask & kEdgeTop) ? bottom - height : top;
    return Rect::fromXYWH(x, y, width, height);
}

uint32_t colorRefFromArgb(int64_t argb)
{
    const uint32_t v = uint32_t(uint64_t(argb) & 0xFFFFFFFFu);
    const uint32_t red = (v >> 16) & 0xFF;
    const uint32_t green = (v >> 8) & 0xFF;
    const uint32_t blue = v & 0xFF;
    // Red ends up in the lowest byte and blue in the third: 0xFF112233 becomes 0x00332211.
    return red + green * 256u + blue * 65536u;
}

} // namespace runner
