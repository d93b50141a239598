/*
 * Forwards navigation requests to the functions held in `shell_` and `routes_`. Each call tests
 * its function first, since calling an empty std::function throws, and otherwise falls back to a
 * fixed answer.
 */
#include "components/kit_navigator.h"

KitNavigator& KitNavigator::instance()
{
    // Allocated and never deleted, so the object stays valid even while other statics are
    // destroyed at exit.
    static KitNavigator* navigator = new KitNavigator;
    return *navigator;
}

void KitNavigator::pushNamed(const QString& routeName, const QVariant& arguments) const
{
    if (shell_.pushNamed)
        shell_.pushNamed(routeName, arguments);
}

void KitNavigator::pushHome() const
{
    if (shell_.pushHome)
        shell_.pushHome();
}

void KitNavigator::pushNamedAndRemoveUntil(const QString& routeName) const
{
    if (shell_.pushNamedAndRemoveUntil)
        shell_.pushNamedAndRemoveUntil(routeName);
}

bool KitNavigator::onlyOnePage() const
{
    // A missing function counts as true here, unlike in the route queries that use &&.
    return !shell_.onlyOnePage || shell_.onlyOnePage();
}

bool KitNavigator::hasBottomBar() const
{
    return !shell_.hasBottomBar || shell_.hasBottomBar();
}

qreal KitNavigator::bottomBarHeight() const
{
    return shell_.bottomBarHeight ? shell_.bottomBarHeight() : kDefaultBottomBarHeight;
}

bool KitNavigator::popNearest(const QWidget* widget) const
{
    return routes_.popNearest && routes_.popNearest(widget);
}

bool KitNavigator::isInPhoneShell(const QWidget* widget) const
{
    return routes_.isInPhoneShell && routes_.isInPhoneShell(widget);
}

bool KitNavigator::isBarrierDismissible(const QWidget* widget) const
{
    return routes_.isBarrierDismissible && routes_.isBarrierDismissible(widget);
}

bool KitNavigator::isRouteClosed(const QWidget* widget) const
{
    // Without the function the route counts as closed, so a caller does not take it for an active
    // one.
    return !routes_.isRouteClosed || routes_.isRouteClosed(widget);
}

bool KitNavigator::closeRoute(const QWidget* widget, const QVariant& result) const
{
    // False means either that no function is installed or that it declined to close the route.
    return routes_.closeRoute && routes_.closeRoute(widget, result);
}
