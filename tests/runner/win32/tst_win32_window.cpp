// The Win32 main window with the test app.dll, in this process (needs a display): created hidden
// and shown after the first frame, DPI-scaled creation and WM_DPICHANGED, the view filling the
// client area, F11 as one event that the application never sees, channel calls acting on the real
// window (full screen, mini player, the leave-full-screen-first fault), the media key.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/window_geometry.h"
#include "embedder/method_channel.h"
#include "win32/flutter_window.h"
#include "win32_check.h"

using namespace runner;
using embedder::EncodableMap;
using embedder::EncodableValue;
using embedder::MethodChannel;
using embedder::MethodResponse;

namespace {

std::string appLog()
{
    HMODULE app = GetModuleHandleW(L"app.dll");
    using LogFn = const char* (*)();
    auto fn = app ? reinterpret_cast<LogFn>(reinterpret_cast<void*>(GetProcAddress(app, "velmora_test_app_log")))
                  : nullptr;
    return fn ? fn() : "";
}

void clearAppLog()
{
    HMODULE app = GetModuleHandleW(L"app.dll");
    using ClearFn = void (*)();
    if (auto fn = app ? reinterpret_cast<ClearFn>(reinterpret_cast<void*>(GetProcAddress(app, "velmora_test_app_clear_log")))
                      : nullptr)
        fn();
}

int countOf(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// Runs the runner's message loop until `done` holds or `ms` pass.
bool pumpUntil(FlutterWindow& window, const std::function<bool()>& done, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (window.PreTranslateMessage(msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void pump(FlutterWindow& window)
{
    pumpUntil(window, [] { return false; }, 50);
}

RECT windowRect(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

bool sameRect(const RECT& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

MethodResponse callChannel(FlutterWindow& window, const char* channelName, const std::string& method,
                           const EncodableValue& args)
{
    MethodChannel channel(window.view_controller()->messenger(), channelName);
    MethodResponse response;
    int replies = 0;
    channel.invokeMethod(method, args, [&](const MethodResponse& r) {
        response = r;
        ++replies;
    });
    CHECK_EQ(replies, 1); // answered at once, inside the window's thread
    return response;
}

void runWindowScenario()
{
    embedder::Win32Project project;
    project.entrypointArguments = {"--window-test"};
    FlutterWindow window(project);
    const bool created = window.Create(L"V E L M O R A", {10, 10}, {1280, 720});
    CHECK(created);
    if (!created) {
        std::printf("creation error: %s\n", window.creation_error().c_str());
        return;
    }
    HWND hwnd = window.GetHandle();
    CHECK(!IsWindowVisible(hwnd)); // hidden until the first frame

    // DPI-scaled outer rectangle at the monitor of (10, 10).
    const unsigned dpi = embedder::GetDpiForMonitorHandle(MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONEAREST));
    const Rect expected = scaledWindowRect({10, 10}, {1280, 720}, dpi);
    CHECK(sameRect(windowRect(hwnd), expected));
    std::printf("dpi %u, window %s\n", dpi, show(windowRect(hwnd)).c_str());

    CHECK(pumpUntil(window, [&] { return IsWindowVisible(hwnd) != FALSE; }));
    const std::string start = appLog();
    CHECK_EQ(countOf(start, "visible-before-first-frame 0\n"), 1);
    CHECK_EQ(countOf(start, "visible-after-first-frame 1\n"), 1);
    CHECK_EQ(countOf(start, "arg 2d2d77696e646f772d74657374\n"), 1); // "--window-test"
    // The application's start-up calls, answered through the real handlers.
    CHECK_EQ(countOf(start, "reply isFullscreen success false\n"), 1);
    CHECK_EQ(countOf(start, "reply setFullscreen error bad_args Missing enabled flag.\n"), 1);
    CHECK_EQ(countOf(start, "reply setTitleBarColor success null\n"), 1);
    CHECK_EQ(countOf(start, "reply setEnabled success null\n"), 1);
    CHECK_EQ(countOf(start, "reply isEnabled success false\n"), 1);
    if (countOf(start, "started") != 1)
        std::printf("app log:\n%s\n", start.c_str());

    // The view and the application's root window fill the client area.
    HWND view = window.view_controller()->view();
    HWND root = window.view_controller()->rootWindow();
    RECT client{};
    GetClientRect(hwnd, &client);
    RECT rootRect{};
    GetClientRect(root, &rootRect);
    CHECK_EQ(rootRect.right, client.right);
    CHECK_EQ(rootRect.bottom, client.bottom);
    CHECK(GetParent(view) == hwnd);
    CHECK(GetParent(root) == view);

    // F11 on the application's window: one event, never seen by the application's keys.
    clearAppLog();
    PostMessageW(root, WM_KEYDOWN, VK_F11, 0);
    PostMessageW(root, WM_KEYDOWN, 'A', 0);
    pumpUntil(window, [] { return countOf(appLog(), "key 0x41") == 1; });
    std::string log = appLog();
    CHECK_EQ(countOf(log, "event fullscreen toggleFullscreenRequested null\n"), 1);
    CHECK_EQ(countOf(log, "key 0x7a"), 0);
    CHECK_EQ(countOf(log, "key 0x41"), 1);

    // Full screen covers the monitor without a frame; leaving restores the placement.
    const RECT normal = windowRect(hwnd);
    clearAppLog();
    CHECK(callChannel(window, "velmora/window_fullscreen", "setFullscreen",
                      EncodableValue(EncodableMap{{"enabled", true}})).isSuccess());
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    pump(window);
    CHECK_EQ(show(windowRect(hwnd)), show(info.rcMonitor));
    CHECK((GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION);
    CHECK_EQ(countOf(appLog(), "event fullscreen fullscreenChanged {\"isFullscreen\": true}\n"), 1);
    CHECK(callChannel(window, "velmora/window_fullscreen", "setFullscreen",
                      EncodableValue(EncodableMap{{"enabled", false}})).isSuccess());
    pump(window);
    CHECK_EQ(show(windowRect(hwnd)), show(normal));
    CHECK((GetWindowLongW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW);

    // Mini player: a frameless topmost popup at the work area's corner.
    CHECK(callChannel(window, "velmora/window_mini_player", "setEnabled",
                      EncodableValue(EncodableMap{{"enabled", true}})).isSuccess());
    pump(window);
    const Rect work{int(info.rcWork.left), int(info.rcWork.top), int(info.rcWork.right), int(info.rcWork.bottom)};
    const Rect mini = miniPlayerRect(work, 480, 270, embedder::GetDpiForWindowHandle(hwnd));
    CHECK(sameRect(windowRect(hwnd), mini));
    std::printf("mini player %s\n", show(windowRect(hwnd)).c_str());
    CHECK((GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) != 0);
    CHECK((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);

    // A resize started without the left button held ends at the first timer tick, unmoved.
    CHECK(callChannel(window, "velmora/window_mini_player", "beginResize",
                      EncodableValue(EncodableMap{{"edge", 4.0}})).isSuccess());
    CHECK_EQ(window.core().ResizeEdgeMask(), 4);
    CHECK(pumpUntil(window, [&] { return window.core().ResizeEdgeMask() == 0; }, 2000));
    CHECK(sameRect(windowRect(hwnd), mini));

    // Full screen on top of the mini player, then leaving the mini player: back to normal.
    clearAppLog();
    CHECK(callChannel(window, "velmora/window_fullscreen", "setFullscreen",
                      EncodableValue(EncodableMap{{"enabled", true}})).isSuccess());
    CHECK(callChannel(window, "velmora/window_mini_player", "setEnabled",
                      EncodableValue(EncodableMap{{"enabled", false}})).isSuccess());
    pump(window);
    log = appLog();
    CHECK(log.find("fullscreenChanged {\"isFullscreen\": false}") < log.find("miniPlayerChanged {\"isMiniPlayer\": false}"));
    CHECK_EQ(show(windowRect(hwnd)), show(normal));
    CHECK((GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) == 0);
    CHECK((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0);
    const MethodResponse full = callChannel(window, "velmora/window_fullscreen", "isFullscreen", EncodableValue());
    CHECK(full.result == EncodableValue(false));

    // The media key: hot key 1 and app command 14 while enabled (the application enabled it at
    // start-up), nothing once disabled.
    clearAppLog();
    SendMessageW(hwnd, WM_HOTKEY, 1, 0);
    SendMessageW(hwnd, WM_APPCOMMAND, WPARAM(hwnd), LPARAM(14) << 16);
    SendMessageW(hwnd, WM_APPCOMMAND, WPARAM(hwnd), LPARAM(15) << 16);
    CHECK_EQ(countOf(appLog(), "event media playPause null\n"), 2);
    CHECK(callChannel(window, "velmora/desktop_media_controls", "setEnabled",
                      EncodableValue(EncodableMap{{"enabled", false}})).isSuccess());
    SendMessageW(hwnd, WM_HOTKEY, 1, 0);
    CHECK_EQ(countOf(appLog(), "event media playPause null\n"), 2);

    // A DPI change moves and sizes the window to the suggested rectangle; the view follows.
    RECT suggested{100, 80, 100 + 1920, 80 + 1080};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    pump(window);
    CHECK_EQ(show(windowRect(hwnd)), show(suggested));
    GetClientRect(hwnd, &client);
    GetClientRect(root, &rootRect);
    CHECK_EQ(rootRect.right, client.right);
    CHECK_EQ(rootRect.bottom, client.bottom);

    // Closing without quit-on-close: the window goes, no quit message.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    CHECK(window.GetHandle() == nullptr);
    MSG quit;
    CHECK(!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace

int main()
{
    RUN_TEST(runWindowScenario);
    return TEST_EXIT_CODE();
}
