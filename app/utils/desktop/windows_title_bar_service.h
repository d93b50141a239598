#pragma once
// Hands the theme's title-bar colours to the runner (channel "velmora/window_theme").
#include <QCoroTask>

struct MyTheme;

class WindowsTitleBarService {
public:
    static constexpr const char* kChannel = "velmora/window_theme";
    // Sends "setTitleBarColor" with backgroundColor / foregroundColor (32-bit ARGB integers) and
    // isLight. Errors of the call are not caught.
    static QCoro::Task<void> syncTheme(const MyTheme& theme);
};
