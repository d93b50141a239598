// A Qt-free application library (app.dll) for the Win32 runner tests. It plays the application's
// part: creates its root window inside the runner's view, draws a first frame off screen, calls
// the four window channels at start-up and records what it saw (arguments, visibility around the
// first frame, replies, runner events, key presses reaching it).
//   --report <path>        write the record to <path> (UTF-8, one line per fact) once started
//   --close-when-started   then close the runner's window (the process ends with code 0)
//   --fail                 return 3 from the entry point
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "embedder/method_channel.h"
#include "embedder/native_host.h"

namespace test_app {

using namespace embedder;

// The entry point stores the arguments, creates the root window, opens the channels, hands the
// root to the host and returns. Work continues when the registered redraw message reaches
// RootProc, which draws a frame and reports it to the host. The first frame also triggers startUp,
// which makes the channel calls, writes the report and may ask the window to close. Window
// procedure and channel callbacks reach their data through the global g_state, so it has to be set
// before a window or channel exists. The log grows in the order of events, and replies that come
// after the report is written stay in memory.
struct State {
    NativeEngineHost* host = nullptr;
    HWND root = nullptr;
    std::string log;
    std::string reportPath;
    bool closeWhenStarted = false;
    int frames = 0;
    std::unique_ptr<MethodChannel> fullscreen;
    std::unique_ptr<MethodChannel> media;
    std::unique_ptr<MethodChannel> theme;
    std::unique_ptr<MethodChannel> mini;
};

State* g_state = nullptr; // lives for the process, like the application's static services

// Appends one fact as one line. It uses g_state without a check, which is why the entry point
// creates the state before it records the first argument.
void record(const std::string& line)
{
    g_state->log += line;
    g_state->log += '\n';
}

// Arguments are recorded as hex so that spaces, line breaks and non-ASCII bytes cannot disturb the
// line format. Reading through unsigned char keeps the table index in 0 to 15: the byte 0xD0
// becomes "d0". An empty string gives no digits.
std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string describe(const MethodResponse& r)
{
    switch (r.kind) {
    case MethodResponse::Kind::Success:
        return "success " + r.result.debugString();
    case MethodResponse::Kind::Error:
        return "error " + r.errorCode + " " + r.errorMessage;
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    // Reached for NotImplemented and for a kind outside the enumeration, so the function has a
    // result on each path.
    return "notImplemented";
}

HWND topLevel()
{
    // The root is a child inside the runner's view, so its visibility and rectangle are not those
    // of the frame window. GA_ROOT climbs the parent chain to the top-level window.
    return GetAncestor(g_state->root, GA_ROOT);
}

void call(MethodChannel& channel, const std::string& method, const EncodableValue& args)
{
    // The method name is captured by value because the reply may arrive after this function and
    // its parameters are gone.
    channel.invokeMethod(method, args, [method](const MethodResponse& r) {
        record("reply " + method + " " + describe(r));
    });
}

void writeReport()
{
    if (g_state->reportPath.empty())
        return;
    // The length -1 makes the first call count the terminator too. If the conversion fails, n is 0
    // and the buffer keeps a single null character, so the path is empty, opening it fails and no
    // report is written.
    const int n = MultiByteToWideChar(CP_UTF8, 0, g_state->reportPath.c_str(), -1, nullptr, 0);
    std::wstring path(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, g_state->reportPath.c_str(), -1, path.data(), n);
    // Binary mode keeps '\n' as one byte; text mode would write "\r\n" and searches for complete
    // lines in the report would miss.
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return;
    std::fwrite(g_state->log.data(), 1, g_state->log.size(), f);
    std::fclose(f);
}

void startUp()
{
    RECT r{};
    GetWindowRect(topLevel(), &r);
    record("window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    call(*g_state->fullscreen, "isFullscreen", EncodableValue());
    // The flag is sent as an int32, unlike the bool for setEnabled below. Whatever the runner
    // answers is recorded as a reply line.
    call(*g_state->fullscreen, "setFullscreen", EncodableValue(EncodableMap{{"enabled", int32_t(1)}}));
    call(*g_state->theme, "setTitleBarColor",
         EncodableValue(EncodableMap{{"backgroundColor", int64_t(0xFF112233)},
                                     {"foregroundColor", int64_t(0xFFFFFFFF)},
                                     {"isLight", false}}));
    call(*g_state->media, "setEnabled", EncodableValue(EncodableMap{{"enabled", true}}));
    call(*g_state->mini, "isEnabled", EncodableValue());
    record("started");
    writeReport();
    // Posted, not sent, so that startUp and drawFrame return before the close is handled. The
    // report is already on disk by then.
    if (g_state->closeWhenStarted)
        PostMessageW(topLevel(), WM_CLOSE, 0, 0);
}

// One frame, drawn off screen (the window may still be hidden).
void drawFrame()
{
    HDC screen = GetDC(g_state->root);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 36);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT r{0, 0, 64, 36};
    HBRUSH brush = CreateSolidBrush(RGB(0x6d, 0x3c, 0xd6));
    FillRect(memory, &r, brush);
    DeleteObject(brush);
    // A bitmap must not be deleted while it is selected into a device context, so the old one is
    // put back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(g_state->root, screen);

    const bool first = g_state->frames++ == 0;
    if (first)
        record("visible-before-first-frame " + std::to_string(IsWindowVisible(topLevel()) ? 1 : 0));
    // Visibility is recorded directly before and after this call, which ties a change from 0 to 1
    // to the host's handling of the first frame.
    g_state->host->frameDrawn();
    if (first) {
        record("visible-after-first-frame " + std::to_string(IsWindowVisible(topLevel()) ? 1 : 0));
        startUp();
    }
}

LRESULT CALLBACK RootProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The number of a registered message is assigned at run time and is the same for programs that
    // register the same string. It is not a constant, so it is compared before the switch instead
    // of being a case.
    static const UINT forceRedraw = RegisterWindowMessageW(kForceRedrawMessageName);
    if (message == forceRedraw) {
        drawFrame();
        return 0;
    }
    switch (message) {
    case WM_KEYDOWN: {
        char text[16];
        std::snprintf(text, sizeof text, "key 0x%02x", unsigned(wparam));
        record(text);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint marks the area as painted; without it Windows would keep sending WM_PAINT.
        // Painting here does not count as a frame and does not notify the host.
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH brush = CreateSolidBrush(RGB(0x6d, 0x3c, 0xd6));
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void listen(MethodChannel& channel, const std::string& shortName)
{
    // Events are logged under the short name, for example "event media playPause null". Replying
    // with success answers the runner's call.
    channel.setMethodCallHandler([shortName](const MethodCall& c, const MethodReply& reply) {
        record("event " + shortName + " " + c.method + " " + c.arguments.debugString());
        reply.success();
    });
}

} // namespace test_app

extern "C" __declspec(dllexport) int velmora_app_entry(embedder::NativeEngineHost* host, int argc,
                                                       const char* const* argv)
{
    using namespace test_app;
    g_state = new State();
    g_state->host = host;
    // The list starts with the first real argument, not the program path. The value after --report
    // is recorded and examined like the others, as the index is not moved past it.
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        record("arg " + hex(a));
        // Returns before a window or channel exists, so later arguments are not recorded and the
        // host gets a non-zero result with nothing else set up.
        if (a == "--fail")
            return 3;
        if (a == "--report" && i + 1 < argc)
            g_state->reportPath = argv[i + 1];
        if (a == "--close-when-started")
            g_state->closeWhenStarted = true;
    }

    HMODULE self = nullptr;
    // Finds the module that contains RootProc, which is this library and not the executable. The
    // window class belongs to it, and the unchanged reference count means no FreeLibrary is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RootProc), &self);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RootProc;
    wc.hInstance = self;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VELMORA_TEST_APP_ROOT";
    RegisterClassW(&wc);
    HWND view = static_cast<HWND>(host->parentWindow());
    g_state->root = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                    view, nullptr, self, nullptr);
    if (!g_state->root)
        return 2;

    g_state->fullscreen = std::make_unique<MethodChannel>(host->messenger(), "velmora/window_fullscreen");
    g_state->media = std::make_unique<MethodChannel>(host->messenger(), "velmora/desktop_media_controls");
    g_state->theme = std::make_unique<MethodChannel>(host->messenger(), "velmora/window_theme");
    g_state->mini = std::make_unique<MethodChannel>(host->messenger(), "velmora/window_mini_player");
    // Handlers are attached before the root window is handed over, so events that follow from that
    // step are already recorded. The theme channel is used for calls alone and has no listener.
    listen(*g_state->fullscreen, "fullscreen");
    listen(*g_state->media, "media");
    listen(*g_state->mini, "mini");
    host->setRootWindow(g_state->root);
    return 0;
}

// The record so far, for tests that load the runner in their own process.
extern "C" __declspec(dllexport) const char* velmora_test_app_log()
{
    // The pointer refers to the live log and can become invalid with the next recorded line, so a
    // caller should copy the text before more messages run.
    return test_app::g_state ? test_app::g_state->log.c_str() : "";
}

extern "C" __declspec(dllexport) void velmora_test_app_clear_log()
{
    if (test_app::g_state)
        test_app::g_state->log.clear();
}

extern "C" __declspec(dllexport) HWND velmora_test_app_root()
{
    return test_app::g_state ? test_app::g_state->root : nullptr;
}
