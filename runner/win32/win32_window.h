#pragma once
// Base of the runner's top-level window: registers the window class, creates a DPI-aware window,
// binds each Win32 window to its object, hosts one child window that fills the client area,
// follows the system's light/dark app theme in the title bar and, when asked, posts the quit
// message when the window is destroyed.
#include <windows.h>

#include <string>

namespace runner {

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the hidden window; origin and size are logical pixels, scaled for the monitor that
    // contains the origin. True when the window exists and OnCreate succeeded.
    bool Create(const std::wstring& title, const Point& origin, const Size& size);
    // Shows the window normally; true when it was already visible.
    bool Show();
    // Tears the window down; safe without a window.
    void Destroy();
    void SetChildContent(HWND content);
    HWND GetHandle() const { return window_handle_; }
    void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }
    RECT GetClientArea() const;

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    static constexpr const wchar_t* kWindowClassName = L"FLUTTER_RUNNER_WIN32_WINDOW";

protected:
    virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    bool quit_on_close_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};

// Applies the system's app theme ("AppsUseLightTheme") to the title bar of `window`: dark when the
// value is 0, light otherwise, unchanged when it cannot be read.
void UpdateTheme(HWND window);

} // namespace runner
