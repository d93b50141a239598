/*
 * Keeps a stack of routes inside one widget and animates the changes between them. A push or pop
 * first settles what is still moving, then changes the stack and tells the observers, while the
 * picture follows in an animation whose finish callback calls updateVisibility. The stack is
 * therefore already final while the widgets still move, and a leaving route is kept alive by that
 * callback. An application-wide event filter adds the swipe from the left edge, which drags the
 * top page by hand and ends in maybePop or in a slide back.
 */
#include "navigation/app_navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <algorithm>

#include "components/kit_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"

namespace app_navigator_detail {
// Shared by all navigators of the process. At 0 the push and pop animations are skipped, fades
// included; otherwise fades use their own length.
int g_transitionMs = 300;
constexpr int kPopupFadeMs = 150;
constexpr int kEdgeWidth = 20;        // width of the left edge that starts a back swipe
constexpr int kSwipeSlop = 8;         // movement before a press becomes a swipe
constexpr qreal kFlingVelocity = 1.0; // px per ms that closes the page whatever the distance
constexpr qint64 kFlingWindowMs = 80; // a release later than this after the last move is no fling

// Shares a route that leaves the stack; the last owner hides its widget and deletes it from the
// event loop (never inside the event handler that asked for the change).
std::shared_ptr<NavRoute> leaving(std::unique_ptr<NavRoute> route)
{
    // This deleter runs in place of delete when the last owner goes, often the animation's finish
    // callback. Ownership is shared because std::function needs copyable captures, which rules out
    // a unique_ptr there.
    return std::shared_ptr<NavRoute>(route.release(), [](NavRoute* r) {
        if (QWidget* w = r->widget())
            w->hide();
        r->deleteLater();
    });
}

// The kit's components reach the routes around them through here (installed with the first navigator).
void installKitRoutes()
{
    // The static initialiser runs once, so later navigators find the routes installed and leave
    // them alone.
    static const bool installed = [] {
        KitNavigator::Routes routes;
        // False means only that no navigator surrounds the widget. True means the request was
        // dealt with, even when nothing was closed.
        routes.popNearest = [](const QWidget* widget) {
            AppNavigator* nav = AppNavigator::of(widget);
            if (!nav)
                return false;
            // Only the page on top closes. A page already leaving (its slide-out still runs) or
            // one under another closes nothing: a second press there would close the page below.
            const NavRoute* route = NavRoute::of(widget);
            // The isCurrent test counts only for a route of this same navigator; a route of
            // another navigator blocks the pop only once it is inactive.
            if (route && (!route->isActive() || (route->navigator() == nav && !route->isCurrent())))
                return true;
            // Calls pop directly, so the route's willPop is not asked.
            nav->pop();
            return true;
        };
        routes.isInPhoneShell = [](const QWidget* widget) { return BottomBarNavigationRiverpod::maybeOf(widget) != nullptr; };
        routes.isBarrierDismissible = [](const QWidget* widget) {
            auto* route = qobject_cast<DialogRoute*>(NavRoute::of(widget));
            return route && route->barrierDismissible();
        };
        // A widget outside any route counts as closed.
        routes.isRouteClosed = [](const QWidget* widget) {
            NavRoute* route = NavRoute::of(widget);
            return !route || !route->isActive();
        };
        // Unlike popNearest, this reports false when the widget's route is not the current one,
        // and closes nothing then.
        routes.closeRoute = [](const QWidget* widget, const QVariant& result) {
            NavRoute* route = NavRoute::of(widget);
            if (!route || !route->isCurrent())
                return false;
            if (route->navigator() == GlobalNavigator::instance().navigator())
                GlobalNavigator::instance().pop(result);
            else
                route->navigator()->pop(result);
            return true;
        };
        KitNavigator::instance().setRoutes(std::move(routes));
        return true;
    }();
    (void)installed;
}
} // namespace app_navigator_detail

namespace apn = app_navigator_detail;

AppNavigator::AppNavigator(const QString& label, QWidget* parent) : QWidget(parent), label_(label)
{
    setObjectName(label.isEmpty() ? QStringLiteral("AppNavigator") : label);
    app_navigator_detail::installKitRoutes();
    // The filter sits on the application, so it sees mouse events for widgets outside this
    // navigator too; handleSwipe sorts those out.
    if (qApp)
        qApp->installEventFilter(this);
}

AppNavigator::~AppNavigator()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // Stopping short of the end emits no finished signal, so the finish callbacks do not run.
    // Clearing running_ then drops them, together with the leaving routes they hold.
    for (auto& r : running_)
        if (r.animation)
            r.animation->stop();
    running_.clear();
    // Routes complete (without a result) as the navigator goes away.
    while (!routes_.empty()) {
        // Taken off the stack before detach, so code that reacts to the completion no longer finds
        // the route there. The widget is deleted first, the route itself at the end of the pass.
        auto route = std::move(routes_.back());
        routes_.pop_back();
        route->detach(QVariant());
        delete route->widget();
    }
}

void AppNavigator::setTransitionDuration(int ms)
{
    // Negative lengths become 0, which turns the push and pop animations off.
    apn::g_transitionMs = std::max(0, ms);
}

int AppNavigator::transitionDuration()
{
    return apn::g_transitionMs;
}

bool AppNavigator::isAnimating() const
{
    // A page held by the pointer counts as moving although no entry in running_ exists for it.
    return !running_.empty() || swipe_.dragging;
}

void AppNavigator::addObserver(std::shared_ptr<NavigatorObserver> observer)
{
    if (observer)
        observers_.push_back(std::move(observer));
}

void AppNavigator::removeObserver(const std::shared_ptr<NavigatorObserver>& observer)
{
    // Removes each equal entry, so an observer added twice is notified twice but gone after one
    // removal.
    std::erase(observers_, observer);
}

template <typename F>
void AppNavigator::notify(F&& f)
{
    // Iterates over a copy, so an observer may add or remove observers from its callback. One
    // removed during the round stays alive and still gets this call.
    const auto observers = observers_;
    for (const auto& o : observers)
        f(*o);
}

// Ordered from bottom to top. The pointers do not own; the stack does.
QList<NavRoute*> AppNavigator::routes() const
{
    QList<NavRoute*> out;
    out.reserve(qsizetype(routes_.size()));
    for (const auto& r : routes_)
        out.append(r.get());
    return out;
}

std::optional<QString> AppNavigator::currentRouteName() const
{
    if (auto* top = topRoute())
        return top->name();
    return std::nullopt;
}

int AppNavigator::indexOf(const NavRoute* route) const
{
    // Compares addresses only, so a pointer to a route that has left the stack is never followed
    // and simply gives -1.
    for (size_t i = 0; i < routes_.size(); ++i)
        if (routes_[i].get() == route)
            return int(i);
    return -1;
}

AppNavigator* AppNavigator::of(const QWidget* widget)
{
    // The search starts at the widget itself, so a navigator passed in is its own answer, and with
    // nested navigators the innermost one wins.
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<AppNavigator*>(w))
            return nav;
    return nullptr;
}

// ---- stack operations ----------------------------------------------------------------------------

void AppNavigator::install(NavRoute* route)
{
    route->attach(this);
    if (QWidget* w = route->widget()) {
        // Laid out before it is shown, so the widget does not appear with an old geometry. Popups
        // also take the keyboard focus from the page beneath.
        route->layoutWidget(rect());
        w->show();
        w->raise();
        if (route->isPopup())
            w->setFocus(Qt::OtherFocusReason);
    }
}

// Lets a route go without an animation: it is hidden now and deleted from the event loop, so
// pointers held further up the call stack stay valid until then.
void AppNavigator::release(std::unique_ptr<NavRoute> route)
{
    if (!route)
        return;
    if (QWidget* w = route->widget())
        w->hide();
    route.release()->deleteLater();
}

NavRoute* AppNavigator::push(std::unique_ptr<NavRoute> route)
{
    if (!route)
        return nullptr;
    // Settles the earlier animations first, since their callbacks still move widgets that the new
    // animation is about to take over.
    finishAnimations();
    NavRoute* previous = topRoute();
    NavRoute* r = route.get();
    // On the stack before animateIn, which may call its callback at once; updateVisibility must
    // then already find the new route.
    routes_.push_back(std::move(route));
    install(r);
    animateIn(r, previous, [this] { updateVisibility(); });
    notify([&](NavigatorObserver& o) { o.didPush(r, previous); });
    emit stackChanged();
    return r;
}

NavRoute* AppNavigator::pushNamed(const QString& name, const QVariant& arguments)
{
    if (!factory_)
        return nullptr;
    return push(factory_(RouteSettings{name, arguments}));
}

NavRoute* AppNavigator::pushReplacement(std::unique_ptr<NavRoute> route, const QVariant& result)
{
    if (!route)
        return nullptr;
    // With nothing to replace this is a plain push, and result is dropped.
    if (routes_.empty())
        return push(std::move(route));
    finishAnimations();
    // The local copy keeps the old route alive for detach and the observers, even when animateIn
    // finishes at once and drops its own copy.
    std::shared_ptr<NavRoute> old = apn::leaving(std::move(routes_.back()));
    routes_.pop_back();
    NavRoute* r = route.get();
    routes_.push_back(std::move(route));
    install(r);
    old->detach(result);
    animateIn(r, old.get(), [this, old]() mutable {
        // The old route is no longer in routes_, so updateVisibility would not hide its widget.
        if (QWidget* w = old->widget())
            w->hide();
        // The route is deleted with the last copy of `old` held by this callback.
        updateVisibility();
    });
    notify([&](NavigatorObserver& o) { o.didReplace(r, old.get()); });
    emit stackChanged();
    return r;
}

NavRoute* AppNavigator::pushReplacementNamed(const QString& name, const QVariant& arguments)
{
    if (!factory_)
        return nullptr;
    return pushReplacement(factory_(RouteSettings{name, arguments}));
}

NavRoute* AppNavigator::pushAndRemoveUntil(std::unique_ptr<NavRoute> route, const RoutePredicate& keep)
{
    if (!route)
        return nullptr;
    finishAnimations();
    NavRoute* previous = topRoute();
    NavRoute* r = route.get();
    routes_.push_back(std::move(route));
    install(r);
    notify([&](NavigatorObserver& o) { o.didPush(r, previous); });

    // Remove the routes beneath the new one, from the top down, until one is kept.
    auto removed = std::make_shared<std::vector<std::unique_ptr<NavRoute>>>();
    // Index size - 2 is the route right under the new one. With A, B, C below a new D and keep
    // matching A, C goes first, then B, which leaves A, D. Without a predicate all routes below D
    // go.
    while (routes_.size() > 1) {
        const size_t i = routes_.size() - 2;
        if (keep && keep(*routes_[i]))
            break;
        std::unique_ptr<NavRoute> gone = std::move(routes_[i]);
        routes_.erase(routes_.begin() + qsizetype(i));
        NavRoute* below = i > 0 ? routes_[i - 1].get() : nullptr;
        gone->detach(QVariant());
        notify([&](NavigatorObserver& o) { o.didRemove(gone.get(), below); });
        // Removed routes wait here until the animation ends, because the former top still serves
        // as the picture beneath the incoming page.
        removed->push_back(std::move(gone));
    }
    animateIn(r, previous, [this, removed] {
        for (auto& gone : *removed)
            release(std::move(gone));
        removed->clear();
        updateVisibility();
    });
    emit stackChanged();
    return r;
}

NavRoute* AppNavigator::pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep,
                                                const QVariant& arguments)
{
    if (!factory_)
        return nullptr;
    return pushAndRemoveUntil(factory_(RouteSettings{name, arguments}), keep);
}

void AppNavigator::pop(const QVariant& result)
{
    // The bottom route is never popped; the call does nothing then, and result is not delivered.
    if (routes_.size() <= 1)
        return;
    finishAnimations();
    std::shared_ptr<NavRoute> route = apn::leaving(std::move(routes_.back()));
    // Off the stack before detach passes on the result, so whoever reacts to it finds the new top
    // in place.
    routes_.pop_back();
    NavRoute* newTop = topRoute();
    route->detach(result);
    notify([&](NavigatorObserver& o) { o.didPop(route.get(), newTop); });
    animateOut(route.get(), newTop, [this, route]() mutable {
        if (QWidget* w = route->widget())
            w->hide();
        updateVisibility();
    });
    emit stackChanged();
}

void AppNavigator::popUntil(const RoutePredicate& stop)
{
    // Each pop first finishes the animation of the one before, so only the last one is seen
    // moving. The routes complete without a result, willPop is not asked, and without a predicate
    // only the bottom route remains.
    while (routes_.size() > 1) {
        NavRoute* top = topRoute();
        if (stop && stop(*top))
            break;
        pop();
    }
}

void AppNavigator::removeRoute(NavRoute* route)
{
    const int i = indexOf(route);
    if (i < 0)
        return;
    // The index found above stays valid, because the finish callbacks do not change routes_.
    finishAnimations();
    std::unique_ptr<NavRoute> gone = std::move(routes_[size_t(i)]);
    routes_.erase(routes_.begin() + i);
    // Unlike pop, this takes a route from any position, the bottom included, and without
    // animation.
    NavRoute* below = i > 0 ? routes_[size_t(i - 1)].get() : nullptr;
    gone->detach(QVariant());
    notify([&](NavigatorObserver& o) { o.didRemove(gone.get(), below); });
    release(std::move(gone));
    updateVisibility();
    emit stackChanged();
}

bool AppNavigator::maybePop(const QVariant& result)
{
    NavRoute* top = topRoute();
    if (!top)
        return false;
    // True tells the caller that the request was used up, even if the route refused to close.
    // False comes from an empty stack or from Bubble, which passes the request outwards through
    // exitRequested.
    switch (top->willPop()) {
    case RoutePopDisposition::Pop:
        top->notifyPopInvoked(true);
        pop(result);
        return true;
    case RoutePopDisposition::DoNotPop:
        top->notifyPopInvoked(false);
        return true;
    case RoutePopDisposition::Bubble:
        top->notifyPopInvoked(true);
        emit exitRequested();
        return false;
    }
    return false;
}

void AppNavigator::refreshRoutes()
{
    for (const auto& r : routes_)
        r->refresh();
}

// ---- pictures ------------------------------------------------------------------------------------

void AppNavigator::updateVisibility()
{
    // Widgets in motion are left alone. Entries leave running_ before their finish callback runs,
    // so the last callback gets past this line and settles the picture.
    if (!running_.empty())
        return;
    int topPage = 0;
    // The topmost page and the popups over it are shown, the rest hidden. For page, page, dialog
    // topPage is 1, so the first page is hidden. A stack of popups alone keeps 0 and shows them
    // all.
    for (int i = int(routes_.size()) - 1; i >= 0; --i)
        if (!routes_[size_t(i)]->isPopup()) {
            topPage = i;
            break;
        }
    for (int i = 0; i < int(routes_.size()); ++i) {
        NavRoute* r = routes_[size_t(i)].get();
        QWidget* w = r->widget();
        if (!w)
            continue;
        // Drops the opacity effect left by a fade; other kinds of effect stay.
        if (w->graphicsEffect() && qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()))
            w->setGraphicsEffect(nullptr);
        // Needed after a slide, which leaves the page below a third of the width to the left.
        r->layoutWidget(rect());
        if (i >= topPage) {
            w->show();
            // Raising from the bottom up makes the widgets' stacking order match the routes.
            w->raise();
        } else {
            w->hide();
        }
    }
}

// Feeds onValue with eased values from 0 to 1 and then calls onFinish once. finishAnimations may
// bring that end forward; the destructor drops it.
void AppNavigator::startAnimation(int durationMs, int curve, std::function<void(qreal)> onValue,
                                  std::function<void()> onFinish)
{
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::Type(curve));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [onValue](const QVariant& v) { onValue(v.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        auto it = std::find_if(running_.begin(), running_.end(),
                               [animation](const Running& r) { return r.animation == animation; });
        // finishAnimations has already taken the entry and run its callbacks.
        if (it == running_.end())
            return;
        Running done = std::move(*it);
        // Erased before the callbacks, so updateVisibility does not count this animation as
        // running and a callback may start another one.
        running_.erase(it);
        animation->deleteLater();
        done.onValue(1.0);
        done.onFinish();
    });
    // Puts the widgets in their starting position before the first timer tick, so they do not
    // flash at their final place.
    onValue(0.0);
    // Recorded before start, because an animation of zero length ends inside start and its
    // finished handler must find the entry.
    running_.push_back({animation, std::move(onValue), std::move(onFinish)});
    animation->start();
}

void AppNavigator::finishAnimations()
{
    // Starts the slide back from the drag, which the loop below then completes at once.
    if (swipe_.dragging)
        endSwipe(false);
    while (!running_.empty()) {
        Running r = std::move(running_.front());
        // Removed before stop and the callbacks, so a finished signal finds no entry and onFinish
        // cannot run twice. Taking the front anew each time also allows callbacks to change the
        // list.
        running_.erase(running_.begin());
        if (r.animation) {
            r.animation->stop();
            r.animation->deleteLater();
        }
        r.onValue(1.0);
        r.onFinish();
    }
}

void AppNavigator::animateIn(NavRoute* route, NavRoute* below, std::function<void()> done)
{
    QWidget* w = route->widget();
    const RouteTransition t = route->transition();
    // Nothing to animate: done runs before animateIn returns, so callers must have the stack ready
    // by then.
    if (!w || apn::g_transitionMs == 0 || t == RouteTransition::None || !isVisible()) {
        done();
        return;
    }
    // Guarded pointers, because either widget may be deleted while the animation runs.
    QPointer<QWidget> pw = w;
    QPointer<QWidget> bw = below ? below->widget() : nullptr;
    const int width = std::max(1, this->width());
    switch (t) {
    case RouteTransition::SlideFromRight:
        if (bw && !below->isPopup())
            bw->show();
        w->raise();
        // The lower page moves a third as far as the new one. At width 900 and v = 0.5 the new
        // page is at 450 and the lower one at -150.
        startAnimation(apn::g_transitionMs, QEasingCurve::OutCubic,
                       [pw, bw, width](qreal v) {
                           if (pw)
                               pw->move(int(width * (1.0 - v)), 0);
                           if (bw)
                               bw->move(int(-width / 3.0 * v), 0);
                       },
                       std::move(done));
        break;
    case RouteTransition::SlideFromLeft:
    case RouteTransition::SlideFromRightTab: {
        // Starts one full width to the left or right; the page below stays where it is.
        const int sign = t == RouteTransition::SlideFromLeft ? -1 : 1;
        if (bw)
            bw->show();
        w->raise();
        startAnimation(apn::g_transitionMs, QEasingCurve::InOutCubic,
                       [pw, width, sign](qreal v) {
                           if (pw)
                               pw->move(int(sign * width * (1.0 - v)), 0);
                       },
                       std::move(done));
        break;
    }
    case RouteTransition::Fade:
    case RouteTransition::SheetUp: {
        // The widget owns the effect, and replacing or clearing it deletes it, hence the guarded
        // pointer in the callback.
        auto* effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(0.0);
        w->setGraphicsEffect(effect);
        QPointer<QGraphicsOpacityEffect> pe = effect;
        startAnimation(route->fadeMs().value_or(apn::kPopupFadeMs), QEasingCurve::OutCubic,
                       [pe](qreal v) {
                           if (pe)
                               pe->setOpacity(v);
                       },
                       std::move(done));
        break;
    }
    case RouteTransition::None:
        done();
        break;
    }
}

void AppNavigator::animateOut(NavRoute* route, NavRoute* below, std::function<void()> done)
{
    QWidget* w = route->widget();
    if (!w || apn::g_transitionMs == 0 || !isVisible() || !w->isVisible()) {
        done();
        return;
    }
    QPointer<QWidget> pw = w;
    QPointer<QWidget> bw = below ? below->widget() : nullptr;
    const int width = std::max(1, this->width());
    // A Fade page without its own length does not fade out but slides to the right, as does a page
    // that came in with None.
    if (route->isPopup() || (route->transition() == RouteTransition::Fade && route->fadeMs())) {
        // A page with its own fade length fades out over the page below it.
        if (bw && !route->isPopup())
            bw->show();
        auto* effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
        QPointer<QGraphicsOpacityEffect> pe = effect;
        startAnimation(route->fadeMs().value_or(apn::kPopupFadeMs), QEasingCurve::InCubic,
                       [pe](qreal v) {
                           if (pe)
                               pe->setOpacity(1.0 - v);
                       },
                       std::move(done));
        return;
    }
    // Continues from the current position, so a swiped page does not jump. At width 900, released
    // at 500, it runs from 500 to 900 while the page below runs from -133 to 0.
    const int startX = w->x();
    int belowStart = -width / 3;
    if (bw) {
        if (!bw->isVisible())
            bw->move(belowStart, 0);
        else
            belowStart = bw->x();
        bw->show();
        w->raise();
    }
    startAnimation(apn::g_transitionMs, QEasingCurve::OutCubic,
                   [pw, bw, width, startX, belowStart](qreal v) {
                       if (pw)
                           pw->move(int(startX + (width - startX) * v), 0);
                       if (bw)
                           bw->move(int(belowStart * (1.0 - v)), 0);
                   },
                   std::move(done));
}

void AppNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Running animations captured the old width, so they end before the routes are laid out anew.
    // This ends a drag as well.
    finishAnimations();
    for (const auto& r : routes_)
        r->layoutWidget(rect());
}

// ---- edge swipe ----------------------------------------------------------------------------------

bool AppNavigator::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // The release that handleSwipe sends itself passes through this filter again; the flag
        // lets it reach its target. Objects that are not widgets, such as windows, also receive
        // mouse events and are skipped.
        if (!swipe_.sendingCancel && watched->isWidgetType())
            return handleSwipe(static_cast<QWidget*>(watched), event);
        break;
    default:
        break;
    }
    return false;
}

bool AppNavigator::handleSwipe(QWidget* target, QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        // An ignored press travels up to the parents: only its sight inside the top page counts.
        NavRoute* top = topRoute();
        QWidget* topPage = top ? top->widget() : nullptr;
        if (!topPage || !(topPage == target || topPage->isAncestorOf(target)))
            return false;
        swipe_.tracking = false;
        // Only a left press on a page that slid in from the right, with a route below it and
        // nothing moving, can start a swipe.
        if (me->button() != Qt::LeftButton || !top || top->isPopup() || !canPop()
            || top->transition() != RouteTransition::SlideFromRight || !running_.empty())
            return false;
        QWidget* page = top->widget();
        if (!page || !(page == target || page->isAncestorOf(target)))
            return false;
        // Measured in the navigator's coordinates: x = 19 starts tracking, x = 20 does not. The
        // press itself still goes to the widget, as it may turn out to be a click.
        if (mapFromGlobal(global).x() >= apn::kEdgeWidth)
            return false;
        swipe_ = Swipe{};
        swipe_.tracking = true;
        swipe_.pressGlobal = global;
        swipe_.pressTarget = target;
        swipe_.route = top;
        swipe_.lastMs = QDateTime::currentMSecsSinceEpoch();
        swipe_.lastX = global.x();
        return false;
    }
    if (!swipe_.tracking)
        return false;
    // The top route changed since the press, so the movement no longer belongs to it.
    if (!swipe_.route || swipe_.route != topRoute()) {
        swipe_ = Swipe{};
        return false;
    }
    const int dx = global.x() - swipe_.pressGlobal.x();
    const int dy = global.y() - swipe_.pressGlobal.y();
    if (event->type() == QEvent::MouseMove) {
        if (!swipe_.dragging) {
            // The movement must be rightward and more horizontal than vertical: dx 10 with dy 4
            // starts the drag, while dx 5 with dy 9 ends the tracking and leaves the gesture to
            // the widget.
            if (dx > apn::kSwipeSlop && std::abs(dx) > std::abs(dy)) {
                swipe_.dragging = true;
                swipe_.lastMs = QDateTime::currentMSecsSinceEpoch();
                swipe_.lastX = global.x();
                swipe_.velocity = 0;
                // The pressed widget must not see a click at the end of the swipe.
                if (swipe_.pressTarget) {
                    swipe_.sendingCancel = true;
                    // The position lies far outside the widget, so a button takes the release as a
                    // cancelled press.
                    QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000),
                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(swipe_.pressTarget, &cancel);
                    swipe_.sendingCancel = false;
                }
                if (NavRoute* below = routes_.size() > 1 ? routes_[routes_.size() - 2].get() : nullptr)
                    if (QWidget* bw = below->widget()) {
                        bw->move(-width() / 3, 0);
                        bw->show();
                        swipe_.route->widget()->raise();
                    }
            } else {
                if (std::abs(dy) > apn::kSwipeSlop)
                    swipe_ = Swipe{};
                return false;
            }
        } else if (global.x() != swipe_.lastX) {
            // The velocity comes from the last horizontal step alone: 24 pixels in 16 ms give 1.5.
            // Moves without a change in x do not refresh lastMs, so a pointer moving only
            // vertically counts as resting.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // Two moves within the same millisecond keep the earlier velocity and avoid a division
            // by zero.
            if (now > swipe_.lastMs)
                swipe_.velocity = qreal(global.x() - swipe_.lastX) / qreal(now - swipe_.lastMs);
            swipe_.lastMs = now;
            swipe_.lastX = global.x();
        }
        const int x = std::clamp(dx, 0, width());
        swipe_.route->widget()->move(x, 0);
        if (NavRoute* below = routes_.size() > 1 ? routes_[routes_.size() - 2].get() : nullptr)
            if (QWidget* bw = below->widget())
                bw->move(int(-width() / 3.0 * (1.0 - qreal(x) / std::max(1, width()))), 0);
        return true;
    }
    // Release. A pointer that rested before it was lifted carries no fling.
    const bool dragging = swipe_.dragging;
    const bool resting = QDateTime::currentMSecsSinceEpoch() - swipe_.lastMs > apn::kFlingWindowMs;
    // At width 900 a drag of 451 pixels closes the page at any speed; one of 200 needs more than 1
    // pixel per ms and a release within 80 ms of the last step.
    if (dragging)
        endSwipe(dx > width() / 2 || (!resting && swipe_.velocity > apn::kFlingVelocity));
    swipe_ = Swipe{};
    // Only a release that ended a drag is withheld from the widget; a plain click passes.
    return dragging;
}

void AppNavigator::endSwipe(bool commit)
{
    QPointer<NavRoute> route = swipe_.route;
    // Cleared before maybePop: otherwise finishAnimations inside pop would slide the page back
    // first, and the closing animation would start from the wrong place.
    swipe_.dragging = false;
    swipe_.tracking = false;
    if (!route)
        return;
    if (commit && route == topRoute()) {
        // The route may refuse, so a swipe obeys willPop. The guarded pointer covers a route
        // deleted during the call.
        maybePop();
        if (route && route == topRoute()) // the route kept itself: slide it back
            commit = false;
        else
            return;
    }
    QPointer<QWidget> pw = route->widget();
    NavRoute* below = routes_.size() > 1 ? routes_[routes_.size() - 2].get() : nullptr;
    QPointer<QWidget> bw = below ? below->widget() : nullptr;
    if (!pw)
        return;
    const int startX = pw->x();
    const int belowStart = bw ? bw->x() : 0;
    const int width = std::max(1, this->width());
    // The way back takes half the usual time, and at least 1 ms even when transitions are off. The
    // page below returns to a third of the width to the left before updateVisibility hides it.
    startAnimation(std::max(1, apn::g_transitionMs / 2), QEasingCurve::OutCubic,
                   [pw, bw, startX, belowStart, width](qreal v) {
                       if (pw)
                           pw->move(int(startX * (1.0 - v)), 0);
                       if (bw)
                           bw->move(int(belowStart + (-width / 3.0 - belowStart) * v), 0);
                   },
                   [this] { updateVisibility(); });
}
