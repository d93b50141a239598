#pragma once
// Opens the cast screens as bottom sheets above the page: the device list (closed by dragging it
// down or tapping outside) and the control sheet (closed only by its stop button, or by itself
// when casting ends while it is the current route). The content is placed under the page's video
// player and cast states again (the sheet lives above the page), takes a fixed 35 % of the
// window's height, and has an inner margin of 8.
#include <QPointer>
#include <QWidget>

class CastProvider;
class VideoPlayerProvider;

class CastSheets {
public:
    CastSheets() = delete;

    static constexpr double kHeightShare = 0.35;
    static constexpr int kMargin = 8;
    static constexpr int kCornerRadius = 20;

    // From a widget below the page (both states must be found above it).
    static void openDevicesList(const QWidget* context);
    static void openControlMenu(const QWidget* context);
    // With the page's states.
    static void openDevicesList(VideoPlayerProvider* player, CastProvider* cast);
    static void openControlMenu(VideoPlayerProvider* player, CastProvider* cast);

private:
    static void open(VideoPlayerProvider* player, CastProvider* cast, bool controlSheet);
};
