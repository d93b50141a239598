/*
 * Owns the life of a top-level window and routes its messages to the C++ object behind it. Create
 * registers the shared class and passes the object to CreateWindowExW; WndProc stores that pointer
 * on WM_NCCREATE, and later messages go through it to the virtual MessageHandler. Teardown can
 * start from Destroy or from Windows, and both paths meet in Destroy. A process-wide count of live
 * objects decides when the window class is unregistered.
 */
#include "win32/win32_window.h"

#include <dwmapi.h>

#include "core/window_geometry.h"
#include "win32/resource.h"
#include "win32/utils.h"
#include "win32/win32_view_controller.h"

namespace runner {

namespace win32_window_detail {

// Process-wide, main thread only.
int g_live_window_count = 0;
bool g_class_registered = false;

void RegisterWindowClass()
{
    if (g_class_registered)
        return;
    WNDCLASSW window_class{};
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = Win32Window::kWindowClassName;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    // Without a background brush Windows does not erase the client area, which is left to the
    // child window filling it.
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpfnWndProc = Win32Window::WndProc;
    RegisterClassW(&window_class); // the result is not tested
    // Set even if registration failed; the failure then surfaces as a null window in Create.
    g_class_registered = true;
}

void UnregisterWindowClass()
{
    UnregisterClassW(Win32Window::kWindowClassName, nullptr);
    // Lets a later Create register the class again.
    g_class_registered = false;
}

// The function is looked up at run time because older Windows lacks it. It has to be called during
// WM_NCCREATE, which is where WndProc does so.
void EnableFullDpiSupportIfAvailable(HWND hwnd)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(hwnd);
    FreeLibrary(user32);
}

} // namespace win32_window_detail

using namespace win32_window_detail;

Win32Window::Win32Window()
{
    ++g_live_window_count;
}

Win32Window::~Win32Window()
{
    // The count drops before Destroy so that the last object sees 0 there and unregisters the
    // class. The derived part is already gone at this point, so virtual calls reach only this
    // class's OnDestroy and MessageHandler.
    --g_live_window_count;
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size)
{
    // Drops the window of an earlier Create. This object is itself counted, so the class stays
    // registered.
    Destroy();
    RegisterWindowClass();

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    // The DPI has to come from the monitor, as there is no window to ask yet.
    const unsigned dpi = embedder::GetDpiForMonitorHandle(monitor);
    const Rect r = scaledWindowRect({origin.x, origin.y}, {size.width, size.height}, dpi);

    // The style lacks WS_VISIBLE, so the window stays hidden until Show. The last argument comes
    // back to WndProc as lpCreateParams.
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, r.left,
                                  r.top, r.width(), r.height(), nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    UpdateTheme(window);
    // window_handle_ was already set during CreateWindowExW, so OnCreate can use GetHandle. If it
    // returns false, the window remains until Destroy or the destructor.
    return OnCreate();
}

bool Win32Window::Show()
{
    return ShowWindow(window_handle_, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        EnableFullDpiSupportIfAvailable(window);
        auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
        that->window_handle_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // The pointer is still null for messages sent before WM_NCCREATE, and these get the default
    // handling.
    if (auto* that = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return that->MessageHandler(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first so that Destroy does not call DestroyWindow on a window already being
        // destroyed.
        window_handle_ = nullptr;
        Destroy();
        if (quit_on_close_)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        // Windows suggests a rectangle suited to the new DPI; taking it resizes the window, and
        // the WM_SIZE that follows refits the child.
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        if (child_content_) {
            const RECT rect = GetClientArea();
            MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        // Passes the keyboard focus on to the child, since the frame itself takes no text input.
        if (child_content_)
            SetFocus(child_content_);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        UpdateTheme(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::Destroy()
{
    OnDestroy();
    if (window_handle_) {
        // Sends WM_DESTROY before returning, so for a live window MessageHandler re-enters Destroy
        // from here and OnDestroy runs a second time.
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    if (g_live_window_count == 0)
        UnregisterWindowClass();
}

void Win32Window::SetChildContent(HWND content)
{
    child_content_ = content;
    // Reparenting comes before the move because a child's position is relative to its parent's
    // client area.
    SetParent(content, window_handle_);
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(child_content_);
}

// Left and top are 0, so right and bottom are the width and height. Without a window the call
// fails and the rectangle stays all zero.
RECT Win32Window::GetClientArea() const
{
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

bool Win32Window::OnCreate()
{
    return true;
}

void Win32Window::OnDestroy() {}

void UpdateTheme(HWND window)
{
    const auto light = ReadAppsUseLightTheme();
    if (!light)
        return;
    const BOOL enable_dark_mode = *light == 0;
    DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode,
                          sizeof(enable_dark_mode));
}

} // namespace runner
