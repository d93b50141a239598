#pragma once
// The runner's main window: hosts the engine (our Win32 view controller running app.dll),
// registers the plugins, answers the four window channels and shows itself once the application
// has drawn its first frame. F11, the mini-player timer, the play/pause hot key and the play/pause
// app command become channel traffic here.
#include <windows.h>

#include <memory>

#include "core/main_window_core.h"
#include "win32/win32_view_controller.h"
#include "win32/win32_window.h"

namespace runner {

class FlutterWindow : public Win32Window, private WindowPlatform {
public:
    explicit FlutterWindow(const embedder::Win32Project& project);
    ~FlutterWindow() override;

    // Keyboard messages for the window or any of its children pass here first (from the message
    // loop): an F11 key-down goes to the main window's own handler and never reaches the
    // application. True when the message was taken.
    bool PreTranslateMessage(const MSG& message);

    embedder::Win32ViewController* view_controller() const { return view_controller_.get(); }
    MainWindowCore& core() { return core_; }
    // Why OnCreate failed (the engine's message), empty otherwise.
    const std::string& creation_error() const { return creation_error_; }
    // DPI / 96 of the window; 1.0 without a window.
    double GetDpiScale() const { return core_.GetDpiScale(); }

    static constexpr UINT_PTR kMiniPlayerTimer = 2;
    static constexpr int kMediaHotKeyId = 1;
    static constexpr int kAppCommandMediaPlayPause = 14;

protected:
    bool OnCreate() override;
    void OnDestroy() override;
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    // WindowPlatform
    bool HasWindow() const override { return GetHandle() != nullptr; }
    unsigned WindowDpi() const override;
    void SaveFullscreenState() override;
    void EnterFullscreen() override;
    void RestoreFullscreenState() override;
    void SaveMiniPlayerState() override;
    Rect WorkArea() const override;
    void EnterMiniPlayer(const Rect& rect) override;
    void RestoreMiniPlayerState() override;
    void StartGestureTimer() override;
    void StopGestureTimer() override;
    bool IsLeftButtonDown() const override;
    std::optional<runner::Point> CursorPosition() const override;
    std::optional<Rect> WindowRect() const override;
    void MoveWindowTopmost(runner::Point position) override;
    void SetWindowRectTopmost(const Rect& rect) override;
    void ShowCursor(bool show) override;
    bool RegisterMediaKey() override;
    void UnregisterMediaKey() override;
    void ApplyTitleBarColors(const TitleBarColors& colors) override;

    struct SavedState {
        LONG style = 0;
        LONG ex_style = 0;
        WINDOWPLACEMENT placement{};
        SavedState() { placement.length = sizeof(WINDOWPLACEMENT); }
    };
    void Save(SavedState& state) const;

    embedder::Win32Project project_;
    std::unique_ptr<embedder::Win32ViewController> view_controller_;
    MainWindowCore core_;
    SavedState mini_player_saved_;
    SavedState fullscreen_saved_;
    std::string creation_error_;
};

} // namespace runner
