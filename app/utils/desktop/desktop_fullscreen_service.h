#pragma once
// Full screen of the main window (channel "velmora/window_fullscreen"). The runner owns the window:
// it reports F11 ("toggleFullscreenRequested") and every real change ("fullscreenChanged"); the
// application decides and asks with "setFullscreen".
//
// A player page claims full screen with enterPlayerFullscreen and gives it back with
// exitPlayerFullscreen. When the window was already full screen (F11) as the claim began, the page
// neither sends "setFullscreen" true nor takes full screen away when it leaves: it gives back only
// what it took.
//
// Process-wide static state that lives until exit. Nothing here throws: every channel call
// swallows its own failure, and a failed "isFullscreen" counts as not full screen.
#include <QCoroTask>
#include <QObject>
#include <optional>

class DesktopFullscreenService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "velmora/window_fullscreen";

    // Installs the handler of the runner's calls once.
    static void ensureInitialized();
    // The object whose fullscreenChanged signal carries every full-screen state the runner
    // reports, repeats included. Reaching it installs the handler.
    static DesktopFullscreenService& changes();

    // "isFullscreen": the runner's answer when it is a boolean; nothing when the call fails.
    static QCoro::Task<std::optional<bool>> getIsFullscreen();
    // "setFullscreen" with "enabled".
    static QCoro::Task<void> setFullscreen(bool enabled);
    // Asks "isFullscreen" (nothing counts as false) and requests the opposite state. Run for the
    // runner's F11 event and the shell's F11 key.
    static QCoro::Task<void> requestToggle();

    // The player page's claim on full screen. The first call of a claim asks whether the window is
    // full screen already and remembers the answer; every call then sends "setFullscreen" true
    // unless it was.
    static QCoro::Task<void> enterPlayerFullscreen();
    // Shows the cursor, then ends the claim: "setFullscreen" false only when the claim made the
    // window full screen. Safe to repeat.
    static QCoro::Task<void> exitPlayerFullscreen();
    // "setCursorHidden", sent only when `hidden` differs from the last value sent.
    static QCoro::Task<void> setCursorHidden(bool hidden);

    // A player page holds a claim.
    static bool hasPlayerSession();
    // The window was already full screen when the open claim began (false without a claim).
    static bool playerSessionWasAlreadyFullscreen();
    // Forgets the claim and the last cursor value (tests).
    static void resetForTests();

signals:
    void fullscreenChanged(bool isFullscreen);
    // A player page's claim opened (before "setFullscreen" true is sent: the window still has its
    // own size) or ended (after "setFullscreen" false was answered). Reached through changes().
    void playerSessionChanged(bool open);

private:
    DesktopFullscreenService() = default;
    static DesktopFullscreenService& instance();

    bool playerSession_ = false;
    bool wasAlreadyFullscreen_ = false;
    // Counts the ends of claims: a claim whose first question is still out when its page gives it
    // back must not open afterwards.
    quint64 exits_ = 0;
    std::optional<bool> lastCursorHidden_;
};
