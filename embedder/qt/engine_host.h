#pragma once
// What the runner's view controller offers the application library it loads.
#include <functional>

#include "embedder/binary_messenger.h"

class QWidget;

namespace embedder {

class EngineHost {
public:
    virtual ~EngineHost() = default;
    // The app's end of the messenger; the runner answers the window channels on the other end
    // (use QtMethodChannel from qt/qt_method_channel.h on it).
    virtual BinaryMessenger& messenger() = 0;
    // Places the application's root widget in the view (the view takes ownership). The view
    // reports its first drawn frame to the runner, which then shows the window.
    virtual void setRootWidget(QWidget* root) = 0;
    // The runner's top-level window (for dialogs and window-state queries).
    virtual QWidget* topLevelWindow() = 0;
    // Runs `callback` once, on the event loop, after the view has drawn its first frame (at once
    // on the next event-loop turn when that frame was already drawn). Hosts that do not track
    // frames run it right away.
    virtual void addFirstFrameCallback(std::function<void()> callback) { callback(); }
};

} // namespace embedder

extern "C" {
// Exported by the application library under VELMORA_APP_ENTRY_NAME. `argv` holds the runner's
// command-line arguments after the program path, as UTF-8. Returns 0 when the application
// started; the runner then runs the event loop.
typedef int (*VelmoraAppEntry)(embedder::EngineHost* host, int argc, const char* const* argv);
}
#define VELMORA_APP_ENTRY_NAME "velmora_app_entry"
