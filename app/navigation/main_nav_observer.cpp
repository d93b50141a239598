/*
 * Turns navigator callbacks into reports of the visible page. didPush(), didPop() and didReplace()
 * reduce to a route name and meet in setScreen(), which updates the observed name and analytics at
 * once, GlobalNavigator's selection after a delay and the Discord presence through a spawned task.
 */
#include "navigation/main_nav_observer.h"

#include "navigation/global_navigator.h"
#include "navigation/nav_log.h"
#include "navigation/route_name.h"
#include "utils/analytics_service.h"
#include "utils/async.h"
#include "utils/discord_activity_service.h"

MainNavObserver::MainNavObserver(GlobalNavigator& navigator) : navigator_(navigator) {}

MainNavObserver::~MainNavObserver()
{
    // The delayed selections must not fire once the observer is gone.
    for (auto& timer : pending_)
        if (timer)
            timer->cancel();
}

QString MainNavObserver::screenKey(const std::optional<QString>& name)
{
    return RouteName::keyOf(name);
}

void MainNavObserver::didPush(NavRoute* route, NavRoute*)
{
    if (route && !route->isPopup())
        setScreen(route->name());
}

void MainNavObserver::didPop(NavRoute*, NavRoute* previousRoute)
{
    setScreen(previousRoute ? previousRoute->name() : std::optional<QString>(QStringLiteral("/")));
}

void MainNavObserver::didReplace(NavRoute* newRoute, NavRoute*)
{
    if (newRoute)
        setScreen(newRoute->name());
}

void MainNavObserver::setScreen(const std::optional<QString>& name)
{
    const QString routeName = name.value_or(QStringLiteral("/"));
    const QString key = screenKey(routeName);
    // Full names are compared, so going from /anime/1 to /anime/2 counts as a change although both
    // have the key /anime. The selection and presence below run even for an unchanged name.
    if (routeName != navigator_.observedRouteName()) {
        navigator_.setObservedRouteName(routeName);
        AnalyticsService::setScreen(key);
        qCDebug(lcNavigation).noquote() << "Routes::" + key;
    }
    // Drops finished timers so that the list does not grow with navigation.
    std::erase_if(pending_, [](const ClockTimerHandle& t) { return !t || !t->isActive(); });
    GlobalNavigator* target = &navigator_;
    pending_.push_back(Clock::instance().schedule(GlobalNavigator::kSelectDelayMs, &navigator_,
                                                  [target, key] { target->selectScreen(key); }));
    spawn(DiscordActivityService::instance().showRoute(key));
}
