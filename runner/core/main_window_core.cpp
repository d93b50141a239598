/*
 * Keeps the main window's modes as flags and turns requests and window messages into ordered
 * platform calls. Requests arrive from the channels through the WindowChannelTarget methods; a
 * mode change updates the platform, then the flag, and then notifies the application if channels
 * are open. Drag and resize share one timer: BeginDrag or BeginResize starts it, and resizeEdges_
 * tells OnGestureTimer which of the two is running, with 0 meaning drag. OnDestroy has to run
 * while the platform still has its window, because ReleaseMediaKey does nothing without one.
 */
#include "main_window_core.h"

namespace runner {

MainWindowCore::MainWindowCore(WindowPlatform& platform) : platform_(platform) {}

MainWindowCore::~MainWindowCore() = default;

void MainWindowCore::OpenChannels(embedder::BinaryMessenger& messenger)
{
    // Closes the old channels before the new ones open; assignment alone would build the second
    // set while the first still held the same names.
    channels_.reset();
    channels_ = std::make_unique<WindowChannels>(messenger, *this);
}

void MainWindowCore::OnDestroy()
{
    ShowHiddenCursor();
    ReleaseMediaKey();
    platform_.StopGestureTimer();
    channels_.reset();
}

void MainWindowCore::OnToggleFullscreenKey()
{
    if (channels_)
        channels_->SendToggleFullscreenRequested();
}

void MainWindowCore::OnMediaPlayPause()
{
    if (mediaControlsEnabled_ && channels_)
        channels_->SendPlayPause();
}

double MainWindowCore::GetDpiScale() const
{
    if (!platform_.HasWindow())
        return 1.0;
    return dpiScale(platform_.WindowDpi());
}

void MainWindowCore::ShowHiddenCursor()
{
    if (cursorHidden_) {
        cursorHidden_ = false;
        platform_.ShowCursor(true);
    }
}

void MainWindowCore::ReleaseMediaKey()
{
    if (hotKeyRegistered_ && platform_.HasWindow()) {
        platform_.UnregisterMediaKey();
        hotKeyRegistered_ = false;
    }
}

void MainWindowCore::SetFullscreen(bool enabled)
{
    // A request for the current state ends here, so it neither overwrites the saved window state
    // nor sends an event.
    if (enabled == fullscreen_ || !platform_.HasWindow())
        return;
    if (enabled) {
        platform_.SaveFullscreenState();
        platform_.EnterFullscreen();
        fullscreen_ = true;
    } else {
        platform_.RestoreFullscreenState();
        fullscreen_ = false;
        // A cursor hidden during full screen must not stay hidden over the normal window.
        ShowHiddenCursor();
    }
    if (channels_)
        channels_->NotifyFullscreenChanged(fullscreen_);
}

void MainWindowCore::SetCursorHidden(bool hidden)
{
    if (hidden == cursorHidden_)
        return;
    cursorHidden_ = hidden;
    platform_.ShowCursor(!hidden);
}

void MainWindowCore::SetMediaControlsEnabled(bool enabled)
{
    // Remembered even without a window, since OnMediaPlayPause depends on this flag and not on the
    // hot key. A failed registration leaves hotKeyRegistered_ false, so the next enable tries
    // again.
    mediaControlsEnabled_ = enabled;
    if (!platform_.HasWindow())
        return;
    if (!enabled)
        ReleaseMediaKey();
    else if (!hotKeyRegistered_)
        hotKeyRegistered_ = platform_.RegisterMediaKey();
}

void MainWindowCore::SetTitleBarColors(const std::optional<TitleBarColors>& colors)
{
    if (!colors || !platform_.HasWindow())
        return;
    platform_.ApplyTitleBarColors(*colors);
}

void MainWindowCore::SetMiniPlayer(bool enabled, int width, int height)
{
    if (enabled == miniPlayer_ || !platform_.HasWindow())
        return;
    if (enabled) {
        // Full screen is left first: the normal window's style and placement are what the mini
        // player saves and later restores.
        if (fullscreen_)
            SetFullscreen(false);
        platform_.SaveMiniPlayerState();
        platform_.EnterMiniPlayer(
            miniPlayerRect(platform_.WorkArea(), width, height, platform_.WindowDpi()));
    } else {
        // Mirror of the way in: a full screen entered on top of the mini player is left first,
        // so its saved state (the mini player's style) is used now and not later on a normal
        // window.
        if (fullscreen_)
            SetFullscreen(false);
        platform_.RestoreMiniPlayerState();
        platform_.StopGestureTimer();
        resizeEdges_ = 0;
    }
    // Set after any SetFullscreen(false) above, so the application hears of leaving full screen
    // before it hears of the mini player.
    miniPlayer_ = enabled;
    if (channels_)
        channels_->NotifyMiniPlayerChanged(miniPlayer_);
}

void MainWindowCore::BeginDrag(double dx, double dy)
{
    if (!platform_.HasWindow() || !miniPlayer_)
        return;
    dragOffset_ = dragOffset(dx, dy, GetDpiScale());
    resizeEdges_ = 0;
    platform_.StartGestureTimer();
}

void MainWindowCore::BeginResize(int edgeMask)
{
    if (!platform_.HasWindow() || !miniPlayer_ || edgeMask == 0)
        return;
    resizeEdges_ = edgeMask;
    platform_.StartGestureTimer();
}

void MainWindowCore::OnGestureTimer()
{
    if (!platform_.HasWindow())
        return;
    // The button is polled on each tick, so releasing it ends the gesture wherever the pointer is.
    if (!miniPlayer_ || !platform_.IsLeftButtonDown()) {
        platform_.StopGestureTimer();
        resizeEdges_ = 0;
        return;
    }
    const auto pointer = platform_.CursorPosition();
    const auto window = platform_.WindowRect();
    // A failed reading skips only this tick; the timer keeps running.
    if (!pointer || !window)
        return;
    if (resizeEdges_ == 0) {
        platform_.MoveWindowTopmost(dragPosition(*pointer, dragOffset_));
        return;
    }
    platform_.SetWindowRectTopmost(resizeMiniPlayer(*window, *pointer, resizeEdges_, GetDpiScale()));
}

} // namespace runner
