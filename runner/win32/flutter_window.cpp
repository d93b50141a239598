/*
 * Hosts the engine's view inside the runner's top-level window and carries out the window
 * operations that core_ requests through WindowPlatform. Control runs both ways: Win32 messages
 * enter at MessageHandler, which hands a few to core_ and offers the rest to the engine before the
 * base class, while core_ calls back into the overrides that change style, position, timer, hot
 * key and title bar. Fullscreen and mini-player each have their own saved state, and the Save call
 * must precede the matching Enter and Restore calls because both read it.
 */
#include "win32/flutter_window.h"

#include <dwmapi.h>

#include "core/plugin_registrant.h"
#include "win32/utils.h"

namespace runner {

FlutterWindow::FlutterWindow(const embedder::Win32Project& project)
    : project_(project), core_(*this)
{
}

FlutterWindow::~FlutterWindow() = default;

bool FlutterWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;

    const RECT frame = GetClientArea();
    view_controller_ = std::make_unique<embedder::Win32ViewController>(
        GetHandle(), frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!view_controller_->engine() || !view_controller_->view()) {
        // The message is copied out before the reset deletes the controller it is read from.
        creation_error_ = view_controller_->error();
        view_controller_.reset();
        return false;
    }
    // Plugins and channels are in place before RunApplication, so the application can use them
    // from its first call.
    RegisterPlugins(view_controller_->pluginRegistry());
    core_.OpenChannels(view_controller_->runnerMessenger());
    SetChildContent(view_controller_->view());

    // The window is still hidden here. The callback is set before the redraw is requested, so the
    // frame that redraw produces is the one that shows the window.
    view_controller_->SetNextFrameCallback([this] { this->Show(); });
    view_controller_->ForceRedraw();

    // The engine runs the application's entry point; it creates its root window in the view.
    const int started = view_controller_->RunApplication();
    if (started != 0) {
        creation_error_ =
            "the application did not start (entry point returned " + std::to_string(started) + ")";
        return false;
    }
    return true;
}

// Can run more than once per window: Create reaches it through Destroy before a window exists, and
// a teardown begun by Destroy reaches it again from WM_DESTROY. Each step must therefore cope with
// having nothing left to release. core_ goes first, while the messenger its channels were opened
// on still exists.
void FlutterWindow::OnDestroy()
{
    core_.OnDestroy();
    view_controller_.reset();
    Win32Window::OnDestroy();
}

bool FlutterWindow::PreTranslateMessage(const MSG& message)
{
    HWND window = GetHandle();
    if (!window || (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) ||
        message.wParam != VK_F11)
        return false;
    // Other windows of this thread, such as a separate dialog, keep their own F11.
    if (message.hwnd != window && !IsChild(window, message.hwnd))
        return false;
    // Alt+F11 arrives as WM_SYSKEYDOWN but is sent on as WM_KEYDOWN, the one form MessageHandler
    // tests. SendMessageW bypasses the queue, so the message does not come back through this
    // filter.
    SendMessageW(window, WM_KEYDOWN, message.wParam, message.lParam);
    return true;
}

// A case that takes its message returns 0; one that breaks, such as a timer with another id or a
// media key while media controls are off, lets the message go on to the engine and then the base
// class.
LRESULT FlutterWindow::MessageHandler(HWND hwnd, UINT const message, WPARAM const wparam,
                                      LPARAM const lparam)
{
    switch (message) {
    case WM_KEYDOWN:
        if (wparam == VK_F11) {
            core_.OnToggleFullscreenKey(); // the application decides
            return 0;
        }
        break;
    case WM_TIMER:
        if (wparam == kMiniPlayerTimer) {
            core_.OnGestureTimer();
            return 0;
        }
        break;
    case WM_HOTKEY:
        if (wparam == WPARAM(kMediaHotKeyId) && core_.MediaControlsEnabled()) {
            core_.OnMediaPlayPause();
            return 0;
        }
        break;
    case WM_APPCOMMAND:
        // The command sits in the low 12 bits of the high word, below the 4 device bits: a high
        // word of 0x800E gives 0x00E, which is 14, play/pause.
        if (((lparam >> 16) & 0xFFF) == kAppCommandMediaPlayPause && core_.MediaControlsEnabled()) {
            core_.OnMediaPlayPause();
            return 0;
        }
        break;
    default:
        break;
    }

    // Messages also arrive while CreateWindowExW is running and after OnDestroy, when there is no
    // controller. A result from the engine ends the handling, so the base class does not see that
    // message.
    if (view_controller_) {
        if (auto result = view_controller_->HandleTopLevelWindowProc(hwnd, message, wparam, lparam))
            return *result;
        if (message == WM_FONTCHANGE)
            view_controller_->ReloadSystemFonts();
    }
    return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
}

unsigned FlutterWindow::WindowDpi() const
{
    return embedder::GetDpiForWindowHandle(GetHandle());
}

void FlutterWindow::Save(SavedState& state) const
{
    state.style = GetWindowLongW(GetHandle(), GWL_STYLE);
    state.ex_style = GetWindowLongW(GetHandle(), GWL_EXSTYLE);
    // GetWindowPlacement requires the structure's length to be set beforehand.
    state.placement.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(GetHandle(), &state.placement);
}

void FlutterWindow::SaveFullscreenState()
{
    Save(fullscreen_saved_);
}

// Builds on the saved style, not the live one, so SaveFullscreenState must have run. rcMonitor
// covers the taskbar too and may have negative coordinates: a monitor at {-1920, 0, 0, 1080} gives
// x = -1920 and a width of 0 - (-1920) = 1920.
void FlutterWindow::EnterFullscreen()
{
    HWND window = GetHandle();
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    SetWindowLongW(window, GWL_STYLE, fullscreen_saved_.style & ~WS_OVERLAPPEDWINDOW);
    SetWindowLongW(window, GWL_EXSTYLE, fullscreen_saved_.ex_style);
    const RECT& m = info.rcMonitor;
    SetWindowPos(window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void FlutterWindow::RestoreFullscreenState()
{
    HWND window = GetHandle();
    SetWindowLongW(window, GWL_STYLE, fullscreen_saved_.style);
    SetWindowLongW(window, GWL_EXSTYLE, fullscreen_saved_.ex_style);
    // The placement holds the show state as well as the normal rectangle, so a window that was
    // maximized comes back maximized.
    SetWindowPlacement(window, &fullscreen_saved_.placement);
    // Moves nothing; SWP_FRAMECHANGED makes Windows recompute the frame, without which the
    // restored style bits might not show.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

void FlutterWindow::SaveMiniPlayerState()
{
    Save(mini_player_saved_);
}

// The monitor area without the taskbar, in screen coordinates: a 1920x1080 primary monitor with a
// 40-pixel taskbar at the bottom gives {0, 0, 1920, 1040}.
Rect FlutterWindow::WorkArea() const
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(GetHandle(), MONITOR_DEFAULTTONEAREST), &info);
    return {int(info.rcWork.left), int(info.rcWork.top), int(info.rcWork.right),
            int(info.rcWork.bottom)};
}

void FlutterWindow::EnterMiniPlayer(const Rect& rect)
{
    HWND window = GetHandle();
    SetWindowLongW(window, GWL_STYLE, (mini_player_saved_.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    SetWindowLongW(window, GWL_EXSTYLE, mini_player_saved_.ex_style);
    SetWindowPos(window, HWND_TOPMOST, rect.left, rect.top, rect.width(), rect.height(),
                 SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void FlutterWindow::RestoreMiniPlayerState()
{
    HWND window = GetHandle();
    SetWindowLongW(window, GWL_STYLE, mini_player_saved_.style);
    SetWindowLongW(window, GWL_EXSTYLE, mini_player_saved_.ex_style);
    // SWP_NOZORDER must stay out of these flags: it would make the call ignore HWND_NOTOPMOST and
    // leave the window above all others.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPlacement(window, &mini_player_saved_.placement);
}

// Without a callback the ticks arrive as WM_TIMER in MessageHandler.
void FlutterWindow::StartGestureTimer()
{
    SetTimer(GetHandle(), kMiniPlayerTimer, kMiniPlayerTimerPeriodMs, nullptr);
}

// KillTimer does not remove a WM_TIMER already in the queue, so one more OnGestureTimer can follow
// this call. The handle is null once WM_DESTROY has been handled.
void FlutterWindow::StopGestureTimer()
{
    if (GetHandle())
        KillTimer(GetHandle(), kMiniPlayerTimer);
}

bool FlutterWindow::IsLeftButtonDown() const
{
    // The high bit means the button is down now; a value of 0x0001 has only the low bit set and
    // counts as up.
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

std::optional<runner::Point> FlutterWindow::CursorPosition() const
{
    POINT p{};
    if (!GetCursorPos(&p))
        return std::nullopt;
    return runner::Point{int(p.x), int(p.y)};
}

std::optional<Rect> FlutterWindow::WindowRect() const
{
    RECT r{};
    if (!GetWindowRect(GetHandle(), &r))
        return std::nullopt;
    return Rect{int(r.left), int(r.top), int(r.right), int(r.bottom)};
}

void FlutterWindow::MoveWindowTopmost(runner::Point position)
{
    SetWindowPos(GetHandle(), HWND_TOPMOST, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

void FlutterWindow::SetWindowRectTopmost(const Rect& rect)
{
    SetWindowPos(GetHandle(), HWND_TOPMOST, rect.left, rect.top, rect.width(), rect.height(),
                 SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

// Windows keeps a display counter, not a flag, so each hide needs one matching show. The call
// needs its leading :: because the plain name would find this method and recurse.
void FlutterWindow::ShowCursor(bool show)
{
    ::ShowCursor(show ? TRUE : FALSE);
}

// False when the key is already registered elsewhere. MOD_NOREPEAT keeps a held key from sending
// repeated WM_HOTKEY messages.
bool FlutterWindow::RegisterMediaKey()
{
    return RegisterHotKey(GetHandle(), kMediaHotKeyId, MOD_NOREPEAT, VK_MEDIA_PLAY_PAUSE) != FALSE;
}

void FlutterWindow::UnregisterMediaKey()
{
    UnregisterHotKey(GetHandle(), kMediaHotKeyId);
}

void FlutterWindow::ApplyTitleBarColors(const TitleBarColors& colors)
{
    HWND window = GetHandle();
    // Results are ignored, so an attribute this Windows does not support leaves the others in
    // effect.
    for (const auto& [attribute, value] : TitleBarAttributeValues(colors)) {
        const DWORD v = value;
        DwmSetWindowAttribute(window, attribute, &v, sizeof v);
    }
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

} // namespace runner
