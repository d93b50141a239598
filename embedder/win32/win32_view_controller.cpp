/*
 * Hosts an application library inside a child window. The constructor creates the view, then loads
 * the library and finds its entry point; a step that fails writes error_ and returns, so library_
 * and entry_ stay null and engine() is false. RunApplication hands this object to the entry point,
 * and the application gives its window back through setRootWindow, which puts it inside the view.
 * From then on ViewProc passes the view's size and focus changes to that window, while redraw and
 * font requests reach it as posted messages. frameDrawn counts frames and fires the one-shot
 * callback.
 */
#include "win32/win32_view_controller.h"

namespace embedder {

namespace win32_view_controller_detail {

constexpr const wchar_t* kViewClassName = L"VELMORA_VIEW_WIN32";

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // L"é" gives n = 2, and the second call fills exactly those two bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

std::wstring executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return L".";
        // A truncated result reports the full buffer size, so only a smaller n proves that the
        // path is whole. Otherwise the buffer doubles, 260 to 520 and so on, and the call is
        // repeated.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // The result has no trailing separator: C:\app\run.exe gives C:\app, and the constructor adds
    // the backslash itself.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

} // namespace win32_view_controller_detail

unsigned GetDpiForMonitorHandle(HMONITOR monitor)
{
    using namespace win32_view_controller_detail;
    // Looked up once, at run time, so the program still starts on systems without this function.
    // The library is never freed, which keeps the pointer valid.
    static GetDpiForMonitorFn getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryW(L"Shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    if (getDpiForMonitor && monitor) {
        UINT x = 0;
        UINT y = 0;
        if (SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
            return x;
    }
    // Fallback: the DPI of the whole screen, or 96 if even that cannot be read, so callers can
    // divide by the result.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? unsigned(dpi) : 96u;
}

unsigned GetDpiForWindowHandle(HWND window)
{
    using namespace win32_view_controller_detail;
    static GetDpiForWindowFn getDpiForWindow = [] {
        // User32 is already loaded in a process that creates windows, so a handle without an added
        // reference is enough.
        HMODULE user32 = GetModuleHandleW(L"User32.dll");
        return user32 ? reinterpret_cast<GetDpiForWindowFn>(
                            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                      : nullptr;
    }();
    if (getDpiForWindow && window) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0)
            return dpi;
    }
    return GetDpiForMonitorHandle(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

Win32ViewController::Win32ViewController(HWND parent, int width, int height,
                                         const Win32Project& project)
    : arguments_(project.entrypointArguments)
{
    using namespace win32_view_controller_detail;
    messengers_ = new InProcessMessengerPair(); // deliveries run at once, on the main thread
    // Both ends of the messenger and the registry exist before the first early return, so the
    // accessors that dereference them work even when the constructor fails later.
    plugins_ = std::make_unique<PluginRegistry>(messengers_->runnerEnd());

    // A class name can be registered only once per process, so later controllers reuse it. After a
    // failure the flag stays false and the next controller tries again.
    static bool classRegistered = false;
    if (!classRegistered) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClassName;
        classRegistered = RegisterClassW(&wc) != 0;
    }
    // `this` travels as the creation parameter, and ViewProc stores it while this call is still
    // running. Messages handled during creation therefore see a null view_, which FitRootWindow
    // checks for.
    view_ = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            width, height, parent, nullptr, GetModuleHandleW(nullptr), this);
    if (!view_) {
        error_ = "cannot create the view window (error " + std::to_string(GetLastError()) + ")";
        return;
    }

    const std::wstring path =
        executableFolder() + L"\\" + project.dataFolder + L"\\" + project.libraryName;
    // Tested separately so that a missing file gets its own message; a load failure below can then
    // also mean a missing dependency.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error_ = "application library not found: " + narrow(path);
        return;
    }
    // The flag makes the loader search the library's own folder, instead of the executable's, for
    // the DLLs it depends on.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        error_ = "cannot load the application library " + narrow(path) + " (error " +
                 std::to_string(GetLastError()) + ")";
        return;
    }
    auto entry = reinterpret_cast<VelmoraNativeAppEntry>(
        reinterpret_cast<void*>(GetProcAddress(library, VELMORA_NATIVE_APP_ENTRY_NAME)));
    if (!entry) {
        FreeLibrary(library);
        error_ = "the application library " + narrow(path) + " has no entry point " +
                 VELMORA_NATIVE_APP_ENTRY_NAME;
        return;
    }
    // Both are set together and only here, so engine() is true only after every step has
    // succeeded.
    library_ = library;
    entry_ = entry;
}

Win32ViewController::~Win32ViewController()
{
    // The engine stops with its view; the library stays loaded (its windows and services may be
    // torn down by the application later in the process).
    if (view_) {
        // Cleared first, so messages sent during DestroyWindow find no controller and go to the
        // default procedure.
        SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
        DestroyWindow(view_);
        view_ = nullptr;
    }
}

int Win32ViewController::RunApplication()
{
    if (!engine())
        return -1;
    // The pointers borrow the strings in arguments_, which must stay unchanged while the entry
    // point runs. The closing null is not counted: two arguments give a count of 2 and three
    // pointers.
    std::vector<const char*> argv;
    argv.reserve(arguments_.size() + 1);
    for (const auto& a : arguments_)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return entry_(this, int(arguments_.size()), argv.data());
}

void Win32ViewController::SetNextFrameCallback(std::function<void()> callback)
{
    nextFrameCallback_ = std::move(callback);
}

void Win32ViewController::ForceRedraw()
{
    static const UINT redraw = RegisterWindowMessageW(kForceRedrawMessageName);
    if (view_)
        InvalidateRect(view_, nullptr, FALSE);
    if (root_)
        PostMessageW(root_, redraw, 0, 0);
}

void Win32ViewController::ReloadSystemFonts()
{
    static const UINT fontsChanged = RegisterWindowMessageW(kFontsChangedMessageName);
    if (root_)
        PostMessageW(root_, fontsChanged, 0, 0);
}

std::optional<LRESULT> Win32ViewController::HandleTopLevelWindowProc(HWND hwnd, UINT message,
                                                                     WPARAM wparam, LPARAM lparam)
{
    // Delegates run in registration order and the first one that returns a value ends the search.
    // A delegate must not register another during this loop, because push_back may move the
    // vector's storage.
    for (auto& d : delegates_) {
        if (auto result = d(hwnd, message, wparam, lparam))
            return result;
    }
    return std::nullopt;
}

void Win32ViewController::RegisterTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate)
{
    // An empty delegate is dropped, since calling an empty std::function throws.
    if (delegate)
        delegates_.push_back(std::move(delegate));
}

void Win32ViewController::setRootWindow(void* window)
{
    root_ = static_cast<HWND>(window);
    if (!root_ || !view_)
        return;
    if (GetParent(root_) != view_)
        SetParent(root_, view_);
    FitRootWindow();
    // If the view took the focus before the root window was known, WM_SETFOCUS had nowhere to pass
    // it, so that is made up for here.
    if (GetFocus() == view_)
        SetFocus(root_);
    if (framesDrawn_ == 0)
        ForceRedraw();
}

void Win32ViewController::frameDrawn()
{
    ++framesDrawn_;
    // The member is emptied before the call, so a callback may install a new one for the following
    // frame without it being wiped.
    if (auto callback = std::move(nextFrameCallback_)) {
        nextFrameCallback_ = nullptr;
        callback();
    }
}

void Win32ViewController::FitRootWindow()
{
    if (!root_ || !view_)
        return;
    RECT r{};
    GetClientRect(view_, &r);
    MoveWindow(root_, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
}

LRESULT CALLBACK Win32ViewController::ViewProc(HWND hwnd, UINT message, WPARAM wparam,
                                               LPARAM lparam)
{
    // The pointer is stored here, and creation goes on only if the default handling of this
    // message succeeds. Messages that arrive earlier find a null pointer and take the default path
    // below.
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<Win32ViewController*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        switch (message) {
        case WM_SIZE:
            self->FitRootWindow();
            return 0;
        case WM_SETFOCUS:
            if (self->root_)
                SetFocus(self->root_);
            return 0;
        case WM_ERASEBKGND:
            return 1; // the application paints the whole view
        default:
            break;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace embedder
