#pragma once
// Window geometry of the runner as pure functions: DPI scaling of the main window, the mini
// player's placement, minimum size and 16:9 resize, drag offsets and title-bar colour values.
// All rectangles are in physical (screen) pixels unless a name says logical.
#include <cstdint>

namespace runner {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    static Rect fromXYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    bool operator==(const Rect&) const = default;
};

constexpr unsigned kLogicalDpi = 96;
constexpr int kMainWindowX = 10;
constexpr int kMainWindowY = 10;
constexpr int kMainWindowWidth = 1280;
constexpr int kMainWindowHeight = 720;

constexpr int kMiniPlayerDefaultWidth = 480;
constexpr int kMiniPlayerDefaultHeight = 270;
constexpr int kMiniPlayerMargin = 24;
constexpr int kMiniPlayerMinimumWidth = 240;
constexpr double kMiniPlayerAspectRatio = 1.7777777777777777;
constexpr int kMiniPlayerTimerId = 2;
constexpr int kMiniPlayerTimerPeriodMs = 8;

// Resize edge mask bits.
constexpr int kEdgeLeft = 1;
constexpr int kEdgeTop = 2;
constexpr int kEdgeRight = 4;
constexpr int kEdgeBottom = 8;

// DPI / 96; a reported DPI of 0 counts as 96.
double dpiScale(unsigned dpi);

// Truncates toward zero into the int range (NaN gives 0, out-of-range values saturate).
int truncateToInt(double value);

// number * numerator / denominator rounded to the nearest integer (halves away from zero), with a
// 64-bit intermediate; -1 when the denominator is 0 or the result does not fit.
int mulDiv(int number, int numerator, int denominator);

// The main window's outer rectangle: logical origin and size each times DPI / 96, truncated.
Rect scaledWindowRect(Point logicalOrigin, Size logicalSize, unsigned dpi);

// Margin of the mini player from the work area's right and bottom edges at `dpi` (0 = 96).
int miniPlayerMargin(unsigned dpi);
// The mini player's rectangle: logical size scaled to `dpi` (0 = 96), bottom-right corner of the
// work area inset by the margin.
Rect miniPlayerRect(const Rect& workArea, int logicalWidth, int logicalHeight, unsigned dpi);

// Minimum mini-player size while resizing: width 240 x scale, height width / (16:9), truncated.
Size miniPlayerMinimumSize(double scale);

// Drag offset in physical pixels from a pointer position inside the window in logical pixels.
Point dragOffset(double dx, double dy, double scale);

// Window position while moving: the point grabbed at the start stays under the pointer.
Point dragPosition(Point pointer, Point offset);

// One resize step: the dragged edges follow the pointer (bounded by the minimum size), the size
// keeps 16:9 with the width leading whenever a horizontal edge is dragged, and the edges opposite
// to the dragged ones stay in place.
Rect resizeMiniPlayer(const Rect& window, Point pointer, int edgeMask, double scale);

// Windows colour value (0x00BBGGRR) from the application's 0xAARRGGBB; alpha and higher bits are
// dropped.
uint32_t colorRefFromArgb(int64_t argb);

} // namespace runner
