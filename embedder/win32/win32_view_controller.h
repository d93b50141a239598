#pragma once
// The Win32 view controller: the runner's engine. It creates the view window (a child that the
// runner places over its client area), loads the application library from the "data" folder
// beside the executable, runs its entry point with the arguments, hosts the application's root
// window inside the view and reports the first drawn frame.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "embedder/in_process_messenger.h"
#include "embedder/native_host.h"
#include "embedder/plugin_registrar.h"

namespace embedder {

// Where the engine finds the application (paths relative to the executable's folder).
struct Win32Project {
    std::wstring dataFolder = L"data";
    std::wstring libraryName = L"app.dll";
    std::vector<std::string> entrypointArguments;
};

// DPI of a monitor and of a window; 96 when the system cannot tell.
unsigned GetDpiForMonitorHandle(HMONITOR monitor);
unsigned GetDpiForWindowHandle(HWND window);

class Win32ViewController final : public NativeEngineHost {
public:
    using TopLevelWindowProcDelegate =
        std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    // Creates the view (width x height physical pixels, a child of `parent`) and loads the
    // application library. On failure engine() is false and error() says why.
    Win32ViewController(HWND parent, int width, int height, const Win32Project& project);
    ~Win32ViewController() override;
    Win32ViewController(const Win32ViewController&) = delete;
    Win32ViewController& operator=(const Win32ViewController&) = delete;

    bool engine() const { return library_ != nullptr && entry_ != nullptr; }
    HWND view() const { return view_; }
    const std::string& error() const { return error_; }

    // The runner's end of the messenger and the plugin registry.
    BinaryMessenger& runnerMessenger() { return messengers_->runnerEnd(); }
    PluginRegistry& pluginRegistry() { return *plugins_; }

    // Runs the application's entry point with the project's arguments; its result (-1 without
    // an engine).
    int RunApplication();

    // Runs `callback` once when the next frame has been drawn.
    void SetNextFrameCallback(std::function<void()> callback);
    // Asks the application for a frame even when it scheduled none.
    void ForceRedraw();
    // Tells the application that the system fonts changed.
    void ReloadSystemFonts();
    // Lets the engine and plugins act on a top-level window message first.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                    LPARAM lparam);
    void RegisterTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate);

    // NativeEngineHost
    BinaryMessenger& messenger() override { return messengers_->appEnd(); }
    void* parentWindow() override { return view_; }
    void setRootWindow(void* window) override;
    void frameDrawn() override;

    HWND rootWindow() const { return root_; }
    bool hasDrawnFrame() const { return framesDrawn_ > 0; }

private:
    static LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void FitRootWindow();

    HWND view_ = nullptr;
    HWND root_ = nullptr;
    HMODULE library_ = nullptr;
    VelmoraNativeAppEntry entry_ = nullptr;
    std::vector<std::string> arguments_;
    std::string error_;
    // Kept for the whole process: the application's process-wide services hold channels on its
    // end until exit.
    InProcessMessengerPair* messengers_ = nullptr;
    std::unique_ptr<PluginRegistry> plugins_;
    std::function<void()> nextFrameCallback_;
    std::vector<TopLevelWindowProcDelegate> delegates_;
    unsigned framesDrawn_ = 0;
};

} // namespace embedder
