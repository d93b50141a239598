#pragma once
// The mini player window (channel "velmora/window_mini_player"): the main window shrinks to a
// compact always-on-top player at the corner of the screen, and the title page shows its mini
// player content in place of the page while isActive() is true. The runner moves and resizes the
// window itself once beginDrag / beginResize tell it where the pointer grabbed it.
//
// Entering hides the desktop shell's side bar and leaving shows it again when it was shown before
// entering. The side bar belongs to the navigation shell, which hands its flag over with
// setSideBar(); without it the side bar is left alone.
//
// Process-wide static state that lives until exit. Nothing here throws: every channel call
// swallows its own failure. A failed enter leaves isActive() false and puts the side bar back.
#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <functional>

class DesktopMiniPlayerService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "velmora/window_mini_player";
    static constexpr int kWidth = 480;  // logical pixels
    static constexpr int kHeight = 270; // logical pixels

    // The shell's side-bar flag: read, and write (which notifies the shell).
    struct SideBar {
        std::function<bool()> isShown;
        std::function<void(bool)> setShown;
    };
    static void setSideBar(SideBar sideBar);

    // The object whose isActiveChanged signal reports every change of isActive().
    static DesktopMiniPlayerService& instance();
    // True while the main window is the mini player window.
    static bool isActive();

    // Installs the handler of the runner's calls once.
    static void ensureInitialized();
    // Hides the side bar (remembering whether it was shown) and asks for the mini player window;
    // isActive() turns true once the runner agrees.
    static QCoro::Task<void> enter();
    // Asks for the normal window, clears isActive() and shows the side bar again when it was shown
    // at the last enter.
    static QCoro::Task<void> exit();
    // "beginDrag" with the pointer's position inside the mini player; only while active.
    static QCoro::Task<void> beginDrag(QPointF offset);
    // "beginResize" with the edge mask (1 left, 2 top, 4 right, 8 bottom); only while active.
    static QCoro::Task<void> beginResize(int edgeMask);

    // How many times enter() was called in this run (the player's requests, observed by tests).
    static int enterRequests();
    // Forgets the active flag and the remembered side-bar flag (tests).
    static void resetForTests();

signals:
    void isActiveChanged(bool active);

private:
    DesktopMiniPlayerService() = default;
    void setActive(bool active);

    bool active_ = false;
    bool sideBarWasShown_ = false; // at the last enter; kept after exit
    int enterRequests_ = 0;
};
