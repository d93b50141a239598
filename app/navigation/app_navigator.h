#pragma once
// A navigator: a stack of routes shown in one widget. The top page fills the widget; pop-ups above
// it are drawn over it with their barrier; covered pages keep their widgets (and state) hidden.
// Stack operations take effect at once (routes(), observers, results); only the pictures animate.
//
// The root navigator of the application and the phone shell's nested navigator are both
// AppNavigators. Widgets find theirs with AppNavigator::of(widget).
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "navigation/nav_route.h"

class QVariantAnimation;

// Hears about stack changes (the route observer of the root navigator, tests).
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(NavRoute* route, NavRoute* previousRoute) { (void)route, (void)previousRoute; }
    // `previousRoute` is the route now on top (null when none).
    virtual void didPop(NavRoute* route, NavRoute* previousRoute) { (void)route, (void)previousRoute; }
    virtual void didReplace(NavRoute* newRoute, NavRoute* oldRoute) { (void)newRoute, (void)oldRoute; }
    virtual void didRemove(NavRoute* route, NavRoute* previousRoute) { (void)route, (void)previousRoute; }
};

class AppNavigator : public QWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<std::unique_ptr<NavRoute>(const RouteSettings&)>;
    using RoutePredicate = std::function<bool(const NavRoute&)>;

    explicit AppNavigator(const QString& label = QString(), QWidget* parent = nullptr);
    ~AppNavigator() override;

    QString label() const { return label_; }
    void setRouteFactory(RouteFactory factory) { factory_ = std::move(factory); }
    void addObserver(std::shared_ptr<NavigatorObserver> observer);
    void removeObserver(const std::shared_ptr<NavigatorObserver>& observer);

    // --- stack operations (each returns the route it installed, or null) ---
    NavRoute* push(std::unique_ptr<NavRoute> route);
    NavRoute* pushNamed(const QString& name, const QVariant& arguments = QVariant());
    // Replaces the top route; the old one completes with `result`.
    NavRoute* pushReplacement(std::unique_ptr<NavRoute> route, const QVariant& result = QVariant());
    NavRoute* pushReplacementNamed(const QString& name, const QVariant& arguments = QVariant());
    // Pushes `route`, then removes the routes beneath it, from the top down, until `keep` answers
    // yes for one (a predicate that never does leaves the new route alone on the stack).
    NavRoute* pushAndRemoveUntil(std::unique_ptr<NavRoute> route, const RoutePredicate& keep);
    NavRoute* pushNamedAndRemoveUntil(const QString& name, const RoutePredicate& keep,
                                      const QVariant& arguments = QVariant());
    // Pops the top route with `result`. The last route is never popped.
    void pop(const QVariant& result = QVariant());
    // Pops while the top route does not satisfy `stop` (and can be popped).
    void popUntil(const RoutePredicate& stop);
    // Removes `route` wherever it is in the stack (completes it without a result).
    void removeRoute(NavRoute* route);
    // A back press: asks the top route's pop scopes. Pops when allowed; answers whether the press
    // was dealt with. A press on the first route that is let through emits exitRequested().
    bool maybePop(const QVariant& result = QVariant());

    bool canPop() const { return routes_.size() > 1; }
    int depth() const { return int(routes_.size()); }
    QList<NavRoute*> routes() const;
    NavRoute* topRoute() const { return routes_.empty() ? nullptr : routes_.back().get(); }
    // Name of the route on top (none when it has no name or the stack is empty).
    std::optional<QString> currentRouteName() const;
    // Whether the route on top is the navigator's first route.
    bool hasOnlyOnePage() const { return routes_.size() == 1; }

    // Runs refresh() on every page route (after a sign-in change and the like).
    void refreshRoutes();

    // The nearest navigator above `widget` (the widget itself when it is one), or null.
    static AppNavigator* of(const QWidget* widget);

    // Length of page transitions in milliseconds; 0 switches animations off (tests).
    static void setTransitionDuration(int ms);
    static int transitionDuration();
    // True while a transition or a swipe runs.
    bool isAnimating() const;

signals:
    // After every stack change.
    void stackChanged();
    // A back press went past the first route (the platform may end the application).
    void exitRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class NavRoute;
    void install(NavRoute* route);
    // Hides the route's widget and deletes the route from the event loop.
    void release(std::unique_ptr<NavRoute> route);
    void updateVisibility();
    // Shows `route` coming in over `below`; `done` runs when the picture has settled.
    void animateIn(NavRoute* route, NavRoute* below, std::function<void()> done);
    // Shows the leaving `route` going out and `below` coming back; `done` runs at the end.
    void animateOut(NavRoute* route, NavRoute* below, std::function<void()> done);
    void startAnimation(int durationMs, int curve, std::function<void(qreal)> onValue,
                        std::function<void()> onFinish);
    void finishAnimations();
    int indexOf(const NavRoute* route) const;
    template <typename F> void notify(F&& f);

    // Edge swipe of the top page.
    bool handleSwipe(QWidget* target, QEvent* event);
    void endSwipe(bool commit);

    QString label_;
    RouteFactory factory_;
    std::vector<std::unique_ptr<NavRoute>> routes_;
    std::vector<std::shared_ptr<NavigatorObserver>> observers_;
    struct Running {
        QPointer<QVariantAnimation> animation;
        std::function<void(qreal)> onValue;
        std::function<void()> onFinish;
    };
    std::vector<Running> running_;

    struct Swipe {
        bool sendingCancel = false;
        bool tracking = false;
        bool dragging = false;
        QPoint pressGlobal;
        QPointer<QWidget> pressTarget;
        QPointer<NavRoute> route;
        qint64 lastMs = 0;
        qreal velocity = 0;
        int lastX = 0;
    } swipe_;
};
