/*
 * Holds the app-wide navigation state and forwards requests to the root navigator and the
 * snack-bar messenger. Both are set from outside and may be absent, so the operations check for
 * them on each call. The first instance() call also wires this object into the mini player service
 * and the kit's components, which reach it through callbacks and forwarded signals. selectScreen()
 * records the current route, and that key decides whether hasBottomBar() holds and so how high a
 * snack bar floats. The coroutines differ in when they complete: pushNamed(), openDialog() and
 * openModalBottomSheet() wait for the route to close, while push() and pushReplace() finish at
 * once.
 */
#include "navigation/global_navigator.h"

#include <QLoggingCategory>

#include "components/kit_navigator.h"
#include "components/snack_bars.h"
#include "navigation/nav_log.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/desktop/desktop_mini_player_service.h"

namespace global_navigator_detail {

void logNoNavigator(const char* operation)
{
    qCWarning(lcNavigation) << operation << "without a root navigator";
}

void logWillPop(const QString& routeKey)
{
    qCDebug(lcNavigation).noquote() << "onWillPop " + routeKey;
}

} // namespace global_navigator_detail

GlobalNavigator& GlobalNavigator::instance()
{
    // Built on first use and never deleted. The callbacks capture `created` instead of calling
    // instance(), because entering this initialiser again before it has finished is undefined
    // behaviour.
    static GlobalNavigator* navigator = [] {
        auto* created = new GlobalNavigator;
        // The mini player window hides the side bar while it is on.
        DesktopMiniPlayerService::setSideBar({[created] { return created->showSideNavBar(); },
                                              [created](bool shown) { created->setShowSideNavBar(shown); }});
        // The kit's components navigate and follow the shell through here.
        KitNavigator& kit = KitNavigator::instance();
        KitNavigator::Shell shell;
        shell.pushNamed = [created](const QString& routeName, const QVariant& arguments) {
            // pushNamed() completes only when the page closes, so the task is handed to spawn()
            // and the caller is not held up.
            spawn(created->pushNamed(routeName, arguments));
        };
        shell.pushHome = [created] { spawn(created->pushReplace()); };
        shell.pushNamedAndRemoveUntil = [created](const QString& routeName) { created->pushNamedAndRemoveUntil(routeName); };
        shell.onlyOnePage = [created] { return created->onlyOnePage(); };
        shell.hasBottomBar = [created] { return created->hasBottomBar(); };
        shell.bottomBarHeight = [created] { return created->bottomBarHeight(); };
        kit.setShell(std::move(shell));
        QObject::connect(created, &ChangeNotifier::changed, &kit, &KitNavigator::changed);
        QObject::connect(created, &GlobalNavigator::onlyOnePageChanged, &kit, &KitNavigator::onlyOnePageChanged);
        return created;
    }();
    return *navigator;
}

const QStringList& GlobalNavigator::bottomBarRouteKeys()
{
    static const QStringList keys = {QStringLiteral("/home"),     QStringLiteral("/animes"),
                                     QStringLiteral("/myAnimeList"), QStringLiteral("/seasons"),
                                     QStringLiteral("/calendar"), QStringLiteral("/friendsList"),
                                     QStringLiteral("/")};
    return keys;
}

// The QPointer turns null by itself when the navigator is destroyed, after which the null checks
// below apply. Setting it sends no notification.
void GlobalNavigator::setNavigator(AppNavigator* navigator)
{
    navigator_ = navigator;
}

void GlobalNavigator::setMessenger(SnackBarMessenger* messenger)
{
    messenger_ = messenger;
}

void GlobalNavigator::setShowSideNavBar(bool show)
{
    showSideNavBar_ = show;
    notifyListeners();
}

void GlobalNavigator::setBottomBarHeight(qreal height)
{
    // The comparison is with the stored height, so small steps add up: from 56, a height of 56.4
    // is ignored but a following 56.8 is stored.
    if (std::abs(height - bottomBarHeight_) > 0.5)
        bottomBarHeight_ = height;
}

bool GlobalNavigator::hasBottomBar() const
{
    // The key must match exactly: "/animes" has a bottom bar, "/anime/12" does not.
    return bottomBarRouteKeys().contains(currentRouteKey_);
}

// Unlike the notifying setters, this one signals only a real change, through a signal of its own.
void GlobalNavigator::setOnlyOnePage(bool value)
{
    if (onlyOnePage_ == value)
        return;
    onlyOnePage_ = value;
    emit onlyOnePageChanged(value);
}

// ---- navigation ----------------------------------------------------------------------------------

QCoro::Task<void> GlobalNavigator::pushNamed(QString routeName, QVariant arguments)
{
    if (!navigator_)
        co_return;
    NavRoute* route = navigator_->pushNamed(routeName, arguments);
    if (!route)
        co_return;
    // Kept as a local in the coroutine, so `route` is not touched again after the wait, when the
    // closed page may be gone.
    const RouteCompletion completion = route->completion();
    co_await completion;
}

QCoro::Task<void> GlobalNavigator::push(std::unique_ptr<NavRoute> route)
{
    // Without a navigator the route is destroyed unused together with the coroutine's parameter.
    if (navigator_)
        navigator_->push(std::move(route));
    co_return;
}

QCoro::Task<void> GlobalNavigator::pushReplace()
{
    if (navigator_)
        navigator_->pushReplacementNamed(QStringLiteral("/"));
    co_return;
}

void GlobalNavigator::pushNamedAndRemoveUntil(const QString& routeName)
{
    // The predicate accepts no route, so none of the old ones is kept.
    if (navigator_)
        navigator_->pushNamedAndRemoveUntil(routeName, [](const NavRoute&) { return false; });
}

void GlobalNavigator::popUntil(const QString& routeName)
{
    if (!navigator_)
        return;
    // With "/", "/animes" and "/anime/5" on the stack, popUntil("/animes") removes one page. A
    // name that is not there stops at "/". The name() test keeps an unnamed route from matching an
    // empty `routeName`, and isFirst() keeps the last page from being popped.
    navigator_->popUntil([routeName](const NavRoute& route) {
        const QString name = route.name().value_or(QString());
        return (route.name() && (name == routeName || name == QLatin1String("/"))) || route.isFirst();
    });
}

void GlobalNavigator::pop(const QVariant& result)
{
    if (navigator_)
        navigator_->pop(result);
}

bool GlobalNavigator::canPop() const
{
    return navigator_ && navigator_->canPop();
}

// ---- messages and pop-ups ------------------------------------------------------------------------

qreal GlobalNavigator::snackBarBottomMargin(bool hasBottomBar, qreal bottomBarHeight, qreal bottomSystemInset)
{
    if (!hasBottomBar)
        return 8;
    // With a bar of 56 and an inset of 20 the margin is 36 + 8 = 44. An inset taller than the bar
    // counts as 0 and leaves 8.
    return std::max<qreal>(0, bottomBarHeight - bottomSystemInset) + 8;
}

SnackBarController* GlobalNavigator::showSnackBar(SnackBar bar)
{
    SnackBarMessenger* messenger = messenger_;
    if (!messenger && navigator_) {
        // No messenger of the window: show the bars over the root navigator itself.
        messenger = navigator_->findChild<SnackBarMessenger*>(QString(), Qt::FindDirectChildrenOnly);
        // The new messenger is found again by the search above on the next call, so bars do not
        // end up with one messenger each. messenger_ stays unset, so one given later by the window
        // takes over.
        if (!messenger)
            messenger = new SnackBarMessenger(navigator_);
    }
    if (!messenger)
        return nullptr;
    const qreal bottom = snackBarBottomMargin(hasBottomBar(), bottomBarHeight_, bottomSystemInset_);
    // The caller's margin and persist values are overwritten here: a bar persists exactly when it
    // carries an action.
    bar.margin = QMargins(12, 0, 12, qRound(bottom));
    bar.persist = bar.action.has_value();
    return messenger->showSnackBar(std::move(bar));
}

QCoro::Task<QVariant> GlobalNavigator::openDialog(QWidget* dialog, bool barrierDismissible)
{
    if (!navigator_) {
        global_navigator_detail::logNoNavigator("openDialog");
        // The dialog was handed over by the caller, so it has to be deleted here when no route can
        // take it.
        delete dialog;
        co_return QVariant();
    }
    NavRoute* route = navigator_->push(std::make_unique<DialogRoute>(dialog, barrierDismissible));
    const RouteCompletion completion = route->completion();
    co_return co_await completion;
}

QCoro::Task<QVariant> GlobalNavigator::openModalBottomSheet(QColor backgroundColor, BottomSheetRoute::Builder builder,
                                                            bool enableDrag, bool isDismissible)
{
    if (!navigator_) {
        global_navigator_detail::logNoNavigator("openModalBottomSheet");
        co_return QVariant();
    }
    NavRoute* route = navigator_->push(
        std::make_unique<BottomSheetRoute>(backgroundColor, std::move(builder), enableDrag, isDismissible));
    const RouteCompletion completion = route->completion();
    co_return co_await completion;
}

// ---- shell bookkeeping ---------------------------------------------------------------------------

void GlobalNavigator::selectScreen(const QString& routeKey)
{
    // The key is stored first, because setOnlyOnePage() may emit and its listeners should already
    // read the new route.
    currentRouteKey_ = routeKey;
    setOnlyOnePage(navigator_ ? navigator_->hasOnlyOnePage() : false);
    notifyListeners();
}

QCoro::Task<void> GlobalNavigator::onWillPop()
{
    global_navigator_detail::logWillPop(currentRouteKey_);
    // A monotonic clock keeps the window right when the system time is changed.
    const qint64 now = Clock::instance().monotonicMs();
    // After a first press at 1000 ms, one at 2500 returns here and does not extend the window; a
    // press at 3001 counts as a first one again.
    if (lastBackPressMs_ && now - *lastBackPressMs_ <= kExitWindowMs)
        co_return; // the exit is armed already: the next back press goes through
    lastBackPressMs_ = now;
    showSnackBar(SnackBars::exit());
    exitArmed_ = true;
    notifyListeners();
    // The sleep lasts as long as the window tested above, so the flag read by the shells drops
    // when the window runs out.
    co_await sleepFor(kExitWindowMs);
    exitArmed_ = false;
    notifyListeners();
}

// Restores the values the members are declared with. Fields are written directly, so no signal is
// sent.
void GlobalNavigator::resetForTests()
{
    navigator_ = nullptr;
    messenger_ = nullptr;
    currentRouteKey_ = QStringLiteral("/");
    observedRouteName_ = QStringLiteral("/");
    showSideNavBar_ = true;
    exitArmed_ = false;
    lastBackPressMs_.reset();
    bottomBarHeight_ = 56.0;
    bottomSystemInset_ = 0.0;
    onlyOnePage_ = true;
}
