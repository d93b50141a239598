#pragma once
// The runner's main window on Linux: hosts the application's view, registers the plugins, answers
// the four window channels with Qt and the desktop's services, and shows itself only after the
// view has drawn its first frame.
//
// Desktop services used here: full screen as a frameless window covering the screen (with the
// window manager's full-screen state), the mini player as a frameless always-on-top window at the
// corner of the screen's available geometry, the media play/pause key through an MPRIS player on
// the session bus, the cursor through an override cursor. There is no DWM: title-bar colours are
// stored and acknowledged, and the light/dark preference comes from the desktop's colour scheme.
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/main_window_core.h"
#include "embedder/in_process_messenger.h"
#include "embedder/plugin_registrar.h"
#include "qt/view_controller.h"

namespace runner {

class MprisService;
class DesktopColorScheme;

class LinuxMainWindow : public QWidget, private WindowPlatform {
    Q_OBJECT
public:
    struct Project {
        QString libraryPath;                 // the application library; empty: none is loaded
        std::vector<std::string> arguments;  // entry-point arguments, UTF-8
    };

    // `messengers` must outlive the window and everything the application library keeps of its
    // end (process-wide services hold channels until exit).
    explicit LinuxMainWindow(embedder::InProcessMessengerPair& messengers);
    ~LinuxMainWindow() override;

    // Sets up the hidden window (logical origin and size), the view controller with the
    // application library, the plugins and the channels. False with `error` when the library
    // cannot be loaded.
    bool Create(const QString& title, QPoint origin, QSize size, const Project& project,
                QString* error);
    // Runs the application's entry point with the project's arguments; its result.
    int RunApplication();

    embedder::ViewController* viewController() const { return controller_.get(); }
    embedder::PluginRegistry& plugins() { return *plugins_; }
    MainWindowCore& core() { return core_; }
    MprisService& mpris() { return *mpris_; }

    // Title-bar state (stored; the window manager draws the frame).
    std::optional<TitleBarColors> titleBarColors() const { return titleBarColors_; }
    // Dark title bar: from the desktop's colour scheme, then from "setTitleBarColor".
    std::optional<bool> darkTitleBar() const { return darkTitleBar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SavedState {
        Qt::WindowFlags flags;
        Qt::WindowStates states;
        QRect geometry;
    };
    SavedState SaveState() const;
    void RestoreState(const SavedState& state);

    // WindowPlatform
    bool HasWindow() const override { return created_; }
    unsigned WindowDpi() const override;
    void SaveFullscreenState() override;
    void EnterFullscreen() override;
    void RestoreFullscreenState() override;
    void SaveMiniPlayerState() override;
    Rect WorkArea() const override;
    void EnterMiniPlayer(const Rect& rect) override;
    void RestoreMiniPlayerState() override;
    void StartGestureTimer() override;
    void StopGestureTimer() override;
    bool IsLeftButtonDown() const override;
    std::optional<Point> CursorPosition() const override;
    std::optional<Rect> WindowRect() const override;
    void MoveWindowTopmost(Point position) override;
    void SetWindowRectTopmost(const Rect& rect) override;
    void ShowCursor(bool show) override;
    bool RegisterMediaKey() override;
    void UnregisterMediaKey() override;
    void ApplyTitleBarColors(const TitleBarColors& colors) override;

    embedder::InProcessMessengerPair& messengers_;
    MainWindowCore core_;
    std::unique_ptr<embedder::ViewController> controller_;
    std::unique_ptr<embedder::PluginRegistry> plugins_;
    MprisService* mpris_ = nullptr;
    DesktopColorScheme* colorScheme_ = nullptr;
    QTimer gestureTimer_;
    Project project_;
    bool created_ = false;
    SavedState fullscreenSaved_{};
    SavedState miniPlayerSaved_{};
    std::optional<TitleBarColors> titleBarColors_;
    std::optional<bool> darkTitleBar_;
};

} // namespace runner
