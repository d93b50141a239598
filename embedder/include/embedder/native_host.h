#pragma once
// What the Win32 view controller offers the application library (app.dll) it loads. Plain C++
// and native window handles only: app.dll is built with the same compiler as the runner.
#include "embedder/binary_messenger.h"

namespace embedder {

class NativeEngineHost {
public:
    virtual ~NativeEngineHost() = default;
    // The application's end of the messenger; the runner answers the window channels on the other
    // end.
    virtual BinaryMessenger& messenger() = 0;
    // The view window (HWND) that hosts the application's root window.
    virtual void* parentWindow() = 0;
    // Hosts `window` (an HWND, normally a child of parentWindow()) so that it fills the view and
    // receives the keyboard focus with it.
    virtual void setRootWindow(void* window) = 0;
    // The application drew a frame. After the first one the runner shows its window.
    virtual void frameDrawn() = 0;
};

// Window messages (registered by name, RegisterWindowMessageW) that the view posts to the root
// window: draw a frame even when nothing changed; the system fonts changed.
inline constexpr const wchar_t* kForceRedrawMessageName = L"velmora.force_redraw";
inline constexpr const wchar_t* kFontsChangedMessageName = L"velmora.fonts_changed";

} // namespace embedder

extern "C" {
// Exported by app.dll under VELMORA_NATIVE_APP_ENTRY_NAME. `argv` holds the runner's command-line
// arguments after the program path, as UTF-8. Returns 0 when the application started.
typedef int (*VelmoraNativeAppEntry)(embedder::NativeEngineHost* host, int argc,
                                     const char* const* argv);
}
#define VELMORA_NATIVE_APP_ENTRY_NAME "velmora_app_entry"
