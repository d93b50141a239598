#pragma once
// The main window's behaviour behind the window channels, shared by the Win32 runner and the
// Linux host: full-screen and mini-player modes with their saved states, the 8 ms move/resize
// gesture, the hidden cursor, the media key and the title-bar colours. The platform provides the
// window operations (WindowPlatform); this class decides when and in which order they happen and
// which events go to the application.
#include <memory>
#include <optional>

#include "window_channels.h"
#include "window_geometry.h"

namespace runner {

class WindowPlatform {
public:
    virtual ~WindowPlatform() = default;

    virtual bool HasWindow() const = 0;
    // The window's DPI; 0 when unknown (counts as 96).
    virtual unsigned WindowDpi() const = 0;

    // Full screen: save style and placement; go borderless over the whole monitor; restore.
    virtual void SaveFullscreenState() = 0;
    virtual void EnterFullscreen() = 0;
    virtual void RestoreFullscreenState() = 0;

    // Mini player: save style and placement; become a frameless always-on-top window at `rect`
    // and show it; restore style, leave the topmost band, restore placement.
    virtual void SaveMiniPlayerState() = 0;
    // Work area (monitor without the taskbar) of the monitor nearest to the window.
    virtual Rect WorkArea() const = 0;
    virtual void EnterMiniPlayer(const Rect& rect) = 0;
    virtual void RestoreMiniPlayerState() = 0;

    // The gesture timer (id 2, 8 ms); starting it while it runs restarts it.
    virtual void StartGestureTimer() = 0;
    virtual void StopGestureTimer() = 0;
    virtual bool IsLeftButtonDown() const = 0;
    virtual std::optional<Point> CursorPosition() const = 0;
    virtual std::optional<Rect> WindowRect() const = 0;
    // Moves the window (topmost, size unchanged, not activated).
    virtual void MoveWindowTopmost(Point position) = 0;
    // Moves and sizes the window (topmost, not activated).
    virtual void SetWindowRectTopmost(const Rect& rect) = 0;

    // One call per change of the cursor's visibility.
    virtual void ShowCursor(bool show) = 0;
    // Registers the global play/pause key (no auto-repeat); true when it worked.
    virtual bool RegisterMediaKey() = 0;
    virtual void UnregisterMediaKey() = 0;
    virtual void ApplyTitleBarColors(const TitleBarColors& colors) = 0;
};

class MainWindowCore : public WindowChannelTarget {
public:
    explicit MainWindowCore(WindowPlatform& platform);
    ~MainWindowCore() override;

    // Opens the four channels on the runner's end of the messenger (OnCreate).
    void OpenChannels(embedder::BinaryMessenger& messenger);
    // Shows a hidden cursor again, releases the media key and closes the channels (OnDestroy).
    void OnDestroy();

    // Window messages turned into channel traffic.
    void OnToggleFullscreenKey();   // F11 key-down
    void OnMediaPlayPause();        // hot key or app command while media controls are enabled
    bool MediaControlsEnabled() const { return mediaControlsEnabled_; }
    void OnGestureTimer();          // every tick of timer 2

    // WindowChannelTarget
    void SetFullscreen(bool enabled) override;
    bool IsFullscreen() const override { return fullscreen_; }
    void SetCursorHidden(bool hidden) override;
    void SetMediaControlsEnabled(bool enabled) override;
    void SetTitleBarColors(const std::optional<TitleBarColors>& colors) override;
    void SetMiniPlayer(bool enabled, int width, int height) override;
    bool IsMiniPlayer() const override { return miniPlayer_; }
    void BeginDrag(double dx, double dy) override;
    void BeginResize(int edgeMask) override;

    // DPI / 96 of the window; 1.0 without a window.
    double GetDpiScale() const;

    bool CursorHidden() const { return cursorHidden_; }
    bool HotKeyRegistered() const { return hotKeyRegistered_; }
    int ResizeEdgeMask() const { return resizeEdges_; }
    Point DragOffset() const { return dragOffset_; }

private:
    void ShowHiddenCursor();
    void ReleaseMediaKey();

    WindowPlatform& platform_;
    std::unique_ptr<WindowChannels> channels_;
    bool fullscreen_ = false;
    bool miniPlayer_ = false;
    Point dragOffset_;
    int resizeEdges_ = 0;
    bool mediaControlsEnabled_ = false;
    bool cursorHidden_ = false;
    bool hotKeyRegistered_ = false;
};

} // namespace runner
