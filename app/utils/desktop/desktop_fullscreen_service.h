#pragma once
// Full screen of the main window (channel "velmora/window_fullscreen"): the runner reports F11
// ("toggleFullscreenRequested") and real changes ("fullscreenChanged"); the application decides and
// answers with "setFullscreen".
#include <QCoroTask>
#include <QObject>

class DesktopFullscreenService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "velmora/window_fullscreen";

    static DesktopFullscreenService& instance();
    // Installs the channel handler once per process.
    static void ensureInitialized();

    // Asks the window whether it is full screen (a failed or empty answer counts as not) and
    // requests the opposite state.
    static QCoro::Task<void> requestToggle();
    static QCoro::Task<void> setFullscreen(bool enabled);

    // The last state the runner reported.
    bool isFullscreen() const { return fullscreen_; }

signals:
    void fullscreenChanged(bool isFullscreen);

private:
    bool fullscreen_ = false;
};
