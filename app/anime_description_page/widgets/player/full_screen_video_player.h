#pragma once
// The full-screen player: a page route of the root navigator ("/fullScreenPlayer/<title id>")
// that covers the window with the same player view, driven by the same holders, as the title
// page's player section. Entering it hides the shell's side bar and makes the window borderless
// full screen (unless it already was); leaving gives back exactly what it took.
//
// It leaves in one way, the exit sequence, started by Esc, F, the full-screen control, a back
// request (the route refuses plain pops) or the window leaving full screen by F11 while the page
// holds the window full screen. Only one exit runs at a time; requests during it are ignored.
//
// The page also carries the phone behaviour of this code: landscape while open and portrait
// again on leaving, each followed by a wait for the window to take that shape (at most 700 ms of
// the Clock). On the desktop the requests have no effect and the window keeps its landscape
// shape, so leaving waits the full 700 ms with the orientation lock on and not at all with it off.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "anime_description_page/widgets/player/player_page_holders.h"

class NavRoute;
class VideoPlayerWidget;
class DesktopPlayerKeyboardListener;

class FullScreenVideoPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSettleBoundMs = 700;
    static constexpr qint64 kFrameMs = 16;
    static constexpr const char* kRoutePrefix = "/fullScreenPlayer/";

    enum class Orientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };
    using OrientationList = QList<Orientation>;
    static const OrientationList& landscapeOrientations();
    static const OrientationList& portraitOrientations();
    static const OrientationList& allOrientations();

    explicit FullScreenVideoPlayer(PlayerPageHolders holders, QWidget* parent = nullptr);
    ~FullScreenVideoPlayer() override;

    // The page route for `titleId`: opaque, full-screen, fading in and out; refuses plain pops
    // and answers a refused one with the exit sequence.
    static std::unique_ptr<NavRoute> route(qint64 titleId, PlayerPageHolders holders);
    static QString routeName(qint64 titleId);

    // The exit of the page that exists, or an empty function when none does.
    static std::function<QCoro::Task<void>()> openPageExit();

    // The exit sequence. Ignored while one runs.
    QCoro::Task<void> exitWithPreRotation();

    bool isExiting() const { return exiting_; }
    bool hasEntered() const { return entered_; }
    const PlayerPageHolders& holders() const { return holders_; }
    DesktopPlayerKeyboardListener* keyboard() const { return keyboard_; }
    VideoPlayerWidget* playerView() const { return view_; }

    // The orientations asked for last (empty before any request); a repeat is not asked again.
    static OrientationList lastAppliedOrientations();
    // Counts orientation requests (tests).
    static int orientationRequests();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Fence;

    bool isMounted() const;
    void startEnterWhenRouteSettled();
    QCoro::Task<void> enterLandscapeImmersive();
    // Waits frame by frame until the window's shape matches, at most kSettleBoundMs.
    static QCoro::Task<void> awaitViewSettled(QPointer<FullScreenVideoPlayer> page, bool landscape);
    static void applyOrientations(const OrientationList& list);
    void onWindowFullscreenChanged(bool isFullscreen);
    void syncCursorVisibility();

    PlayerPageHolders holders_;
    std::shared_ptr<Fence> fence_;
    QPointer<NavRoute> route_;
    VideoPlayerWidget* view_ = nullptr;
    DesktopPlayerKeyboardListener* keyboard_ = nullptr;
    bool exiting_ = false;
    bool enterScheduled_ = false;
    bool entered_ = false;
};
