/*
 * Shows the video player as a page of its own and runs the sequences that take it into and out of
 * full screen. Once the route's animation has ended, the page requests its orientations and then
 * takes the window full screen. Back requests, the keyboard listener, the process-wide exit action
 * and the window leaving full screen lead to one exit sequence, which requests orientations again,
 * gives the window back, removes the route and then resets the player's flag. The open page and
 * the last orientation list are process-wide state. The sequences are coroutines that can outlive
 * the page, so they hold guarded pointers and check them again after waiting.
 */
#include "anime_description_page/widgets/player/full_screen_video_player.h"

#include <QPalette>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider_scope.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "utils/async.h"
#include "utils/desktop/desktop_fullscreen_service.h"

namespace full_screen_video_player_detail {

// The page that exists (its exit is the process-wide exit action), or null.
QPointer<FullScreenVideoPlayer>& openPage()
{
    // A guarded pointer, so a page that has been deleted reads as null here.
    static QPointer<FullScreenVideoPlayer> page;
    return page;
}

// The list applied last, shared by successive pages; it has no value until the first request.
std::optional<FullScreenVideoPlayer::OrientationList>& orientationCache()
{
    static std::optional<FullScreenVideoPlayer::OrientationList> cache;
    return cache;
}

int& orientationRequestCount()
{
    static int count = 0;
    return count;
}

// Takes the guarded pointer by value, so a page destroyed before the call makes this a no-op.
QCoro::Task<void> exitPage(QPointer<FullScreenVideoPlayer> page)
{
    if (page)
        co_await page->exitWithPreRotation();
}

// The stored setting; on by default.
bool orientationLockSetting(const VideoPlayerProvider* player)
{
    return player ? player->orientationLock() : true;
}

// An already finished task. It lets the orientation actions return a task on both branches without
// being coroutines themselves, so no suspended frame refers to a lambda's captures.
QCoro::Task<void> noWait()
{
    co_return;
}

} // namespace full_screen_video_player_detail

using namespace full_screen_video_player_detail;

// Orientation changes of one page never overlap: each run waits for the one in progress (its
// failure ignored), then runs its own action.
class FullScreenVideoPlayer::Fence {
public:
    using Action = std::function<QCoro::Task<void>()>;

    // The shared pointer is taken by value, so the coroutine keeps the fence alive even when the
    // page that owns it is destroyed during the wait.
    static QCoro::Task<void> run(std::shared_ptr<Fence> fence, Action action)
    {
        // A loop and not a single check: several callers may wait on the same run, and the first
        // to resume installs its own entry, which the others must then wait for as well.
        while (fence->running_) {
            // Copied out because the entry is reset when its run ends. Copies share one state,
            // which is how completing `mine` below wakes the waiters.
            const Completer<void> running = fence->running_->second;
            co_await running.future();
        }
        const quint64 id = ++fence->nextId_;
        Completer<void> mine;
        fence->running_.emplace(id, mine);
        std::exception_ptr failure;
        try {
            co_await action();
        } catch (...) {
            // Held back until the fence is released; rethrowing here would leave the waiters
            // suspended forever. Only this run's own caller sees the failure.
            failure = std::current_exception();
        }
        // Cleared before completing, so that a waiter resumed by the completion finds the fence
        // free.
        if (fence->running_ && fence->running_->first == id)
            fence->running_.reset();
        mine.complete();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::optional<std::pair<quint64, Completer<void>>> running_;
    quint64 nextId_ = 0;
};

// ---- orientation lists --------------------------------------------------------------------------

const FullScreenVideoPlayer::OrientationList& FullScreenVideoPlayer::landscapeOrientations()
{
    static const OrientationList list{Orientation::landscapeLeft, Orientation::landscapeRight};
    return list;
}

const FullScreenVideoPlayer::OrientationList& FullScreenVideoPlayer::portraitOrientations()
{
    static const OrientationList list{Orientation::portraitUp, Orientation::portraitDown};
    return list;
}

const FullScreenVideoPlayer::OrientationList& FullScreenVideoPlayer::allOrientations()
{
    static const OrientationList list{Orientation::portraitUp, Orientation::portraitDown, Orientation::landscapeLeft,
                                      Orientation::landscapeRight};
    return list;
}

// Equality includes the order of the list. Requesting landscape, landscape and then all counts as
// two requests, because the repeated one returns early.
void FullScreenVideoPlayer::applyOrientations(const OrientationList& list)
{
    auto& cache = orientationCache();
    if (cache && *cache == list)
        return;
    // The desktop has no preferred orientations: the request is recorded and has no effect.
    ++orientationRequestCount();
    cache = list;
}

FullScreenVideoPlayer::OrientationList FullScreenVideoPlayer::lastAppliedOrientations()
{
    // Empty when nothing has been applied yet.
    return orientationCache().value_or(OrientationList{});
}

int FullScreenVideoPlayer::orientationRequests()
{
    return orientationRequestCount();
}

// ---- route --------------------------------------------------------------------------------------

QString FullScreenVideoPlayer::routeName(qint64 titleId)
{
    return QString::fromLatin1(kRoutePrefix) + QString::number(titleId);
}

std::unique_ptr<NavRoute> FullScreenVideoPlayer::route(qint64 titleId, PlayerPageHolders holders)
{
    // The builder captures the holders by value, as it can run after this function has returned.
    auto route = std::make_unique<PageRoute>(RouteSettings{routeName(titleId), QVariant(titleId)},
                                             [holders](QWidget*) { return new FullScreenVideoPlayer(holders); });
    route->setTransition(RouteTransition::Fade);
    // The scope callback is stored in the route itself, so it holds a guarded pointer and not an
    // owning one.
    QPointer<PageRoute> self = route.get();
    // A plain pop (a back request) is refused and answered with the exit sequence.
    route->addPopScope([] { return false; },
                       [self](bool didPop) {
                           // With `didPop` true the route is already leaving, and the exit
                           // sequence has nothing left to start.
                           if (didPop || !self)
                               return;
                           if (auto* page = qobject_cast<FullScreenVideoPlayer*>(self->content()))
                               spawn(exitPage(page));
                       });
    return route;
}

// Returns an empty function when no page is open, so callers must test it before calling. A
// returned action stays harmless after the page is gone, since it holds only a guarded pointer.
std::function<QCoro::Task<void>()> FullScreenVideoPlayer::openPageExit()
{
    QPointer<FullScreenVideoPlayer> page = openPage();
    if (!page)
        return {};
    return [page]() { return exitPage(page); };
}

// ---- page ---------------------------------------------------------------------------------------

FullScreenVideoPlayer::FullScreenVideoPlayer(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), fence_(std::make_shared<Fence>())
{
    setObjectName(QStringLiteral("FullScreenVideoPlayer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The page lives on the root navigator, outside the title page: the holders are provided again.
    if (holders_.player)
        VideoPlayerProviderScope::attach(this, holders_.player);
    if (holders_.dubs)
        DubsProviderScope::attach(this, holders_.dubs);
    if (holders_.cast)
        CastProviderScope::attach(this, holders_.cast);

    view_ = new VideoPlayerWidget(holders_, false);
    QPointer<FullScreenVideoPlayer> self = this;
    DesktopPlayerKeyboardListener::Action exit = [self]() { return exitPage(self); };
    keyboard_ = new DesktopPlayerKeyboardListener(holders_, view_, true, exit, exit, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keyboard_);

    openPage() = this;
    connect(&DesktopFullscreenService::changes(), &DesktopFullscreenService::fullscreenChanged, this,
            &FullScreenVideoPlayer::onWindowFullscreenChanged);
    if (holders_.ui)
        connect(holders_.ui, &ChangeNotifier::changed, this, &FullScreenVideoPlayer::syncCursorVisibility);
}

FullScreenVideoPlayer::~FullScreenVideoPlayer()
{
    // A newer page may have registered itself before this one is destroyed; its entry must stay.
    if (openPage().data() == this)
        openPage() = nullptr;
    // The window's full screen and the cursor are given back even when the page goes without its
    // exit sequence; the player's full-screen flag and the side bar are not.
    spawn(DesktopFullscreenService::setCursorHidden(false));
    spawn(DesktopFullscreenService::exitPlayerFullscreen());
}

bool FullScreenVideoPlayer::isMounted() const
{
    if (NavRoute* r = NavRoute::of(this))
        return r->isActive();
    // Without a route around it, the page counts as mounted for as long as it exists.
    return true;
}

void FullScreenVideoPlayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later show events, for example after the window was hidden, must not start the enter
    // sequence again.
    if (enterScheduled_)
        return;
    enterScheduled_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, &FullScreenVideoPlayer::startEnterWhenRouteSettled);
}

void FullScreenVideoPlayer::startEnterWhenRouteSettled()
{
    NavRoute* r = NavRoute::of(this);
    AppNavigator* nav = r ? r->navigator() : nullptr;
    if (nav && nav->isAnimating()) {
        // The route is still coming in: look again next frame.
        QTimer::singleShot(int(kFrameMs), this, &FullScreenVideoPlayer::startEnterWhenRouteSettled);
        return;
    }
    spawn(enterLandscapeImmersive());
}

// Waits at least one frame, then until the window's shape matches or the time limit passes. At
// 1280 × 720, landscape matches after the first frame; portrait does not, so the wait runs to its
// limit and falls back to allowing all orientations. A square window counts as portrait.
QCoro::Task<void> FullScreenVideoPlayer::awaitViewSettled(QPointer<FullScreenVideoPlayer> page, bool landscape)
{
    const qint64 start = Clock::instance().monotonicMs();
    do {
        co_await sleepFor(kFrameMs);
        // The page can be deleted during the sleep, and its window is read next.
        if (!page)
            co_return;
        const QSize size = page->window()->size(); // logical pixels
        if (size.width() > 0 && size.height() > 0 && (size.width() > size.height()) == landscape)
            co_return;
    } while (Clock::instance().monotonicMs() - start <= kSettleBoundMs);
    applyOrientations(allOrientations());
    co_await sleepFor(kFrameMs);
}

QCoro::Task<void> FullScreenVideoPlayer::enterLandscapeImmersive()
{
    QPointer<FullScreenVideoPlayer> self = this;
    if (!isMounted() || (holders_.player && holders_.player->isAndroidTv))
        co_return;
    // Read before the first wait, as the members are out of reach once the page is gone.
    const bool lock = orientationLockSetting(holders_.player);
    // The immersive system mode has no effect on the desktop.
    Fence::Action landscape = [self, lock]() -> QCoro::Task<void> {
        if (!lock) {
            applyOrientations(allOrientations());
            return noWait();
        }
        applyOrientations(landscapeOrientations());
        return awaitViewSettled(self, true);
    };
    std::shared_ptr<Fence> fence = fence_;
    co_await Fence::run(fence, std::move(landscape));
    // A page that went away meanwhile must not take the window full screen afterwards.
    if (!self || !self->isMounted())
        co_return;
    self->entered_ = true;
    co_await DesktopFullscreenService::enterPlayerFullscreen();
}

QCoro::Task<void> FullScreenVideoPlayer::exitWithPreRotation()
{
    if (exiting_)
        co_return;
    // Set before the window leaves full screen: the resulting change signal reaches
    // `onWindowFullscreenChanged`, which would otherwise start a second exit.
    exiting_ = true;
    QPointer<FullScreenVideoPlayer> self = this;
    QPointer<VideoPlayerProvider> player = holders_.player;
    try {
        if (!(player && player->isAndroidTv)) {
            const bool lock = orientationLockSetting(player);
            Fence::Action portrait = [self, lock]() -> QCoro::Task<void> {
                if (!lock) {
                    applyOrientations(allOrientations());
                    return noWait();
                }
                applyOrientations(portraitOrientations());
                return awaitViewSettled(self, false);
            };
            std::shared_ptr<Fence> fence = fence_;
            co_await Fence::run(fence, std::move(portrait));
        }
        // Runs even when the page vanished during the orientation wait, so the window is still
        // given back.
        co_await DesktopFullscreenService::exitPlayerFullscreen();
        if (!self)
            co_return;
        if (!self->isMounted()) {
            self->exiting_ = false;
            co_return;
        }
        if (NavRoute* r = NavRoute::of(self); r && r->navigator() && r->navigator()->canPop()) {
            AppNavigator* nav = r->navigator();
            // If another route lies on top, a pop would close that one instead, so this route is
            // removed by reference.
            if (nav->topRoute() == r)
                nav->pop();
            else
                nav->removeRoute(r);
        }
        // Bound to the application and to a copied player pointer because removing the route can
        // destroy the page. It runs on a later turn of the event loop.
        QTimer::singleShot(0, QCoreApplication::instance(), [player] {
            if (player)
                player->setIsFullscreen(false);
            GlobalNavigator::instance().setShowSideNavBar(true);
        });
        if (self)
            self->exiting_ = false;
    } catch (...) {
        // Releases the guard so that a failed exit can be tried again.
        if (self)
            self->exiting_ = false;
        throw;
    }
}

void FullScreenVideoPlayer::onWindowFullscreenChanged(bool isFullscreen)
{
    // F11 took the window out of full screen: close the page when it made the window full screen;
    // a window that was full screen before the page opened is left alone.
    if (!isMounted() || isFullscreen || exiting_ || !holders_.player || !holders_.player->isFullscreen())
        return;
    if (!DesktopFullscreenService::hasPlayerSession() || DesktopFullscreenService::playerSessionWasAlreadyFullscreen())
        return;
    spawn(exitWithPreRotation());
}

// Runs on each notification of the interface state: the cursor is hidden while the controls are
// hidden. Outside full screen it is left untouched.
void FullScreenVideoPlayer::syncCursorVisibility()
{
    if (!holders_.ui || !holders_.player || !holders_.player->isFullscreen())
        return;
    spawn(DesktopFullscreenService::setCursorHidden(!holders_.ui->showPlayerInterface));
}
