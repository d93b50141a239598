#pragma once
// Watches the root navigator and reports every change of the visible page: to analytics (the
// screen key), to the Discord presence and to GlobalNavigator (observed route name at once; current
// route key and single-page flag 50 ms later). Pop-ups (dialogs, sheets, menus) are not pages:
// pushing one reports nothing, closing one reports the page below again.
#include <QString>

#include "navigation/app_navigator.h"
#include "utils/clock.h"

class GlobalNavigator;

class MainNavObserver : public NavigatorObserver {
public:
    explicit MainNavObserver(GlobalNavigator& navigator);
    ~MainNavObserver() override;

    void didPush(NavRoute* route, NavRoute* previousRoute) override;
    void didPop(NavRoute* route, NavRoute* previousRoute) override;
    void didReplace(NavRoute* newRoute, NavRoute* oldRoute) override;

    // "/" for "/" or an absent name, else "/" + the first path segment of the name.
    static QString screenKey(const std::optional<QString>& name);

private:
    void setScreen(const std::optional<QString>& name);

    GlobalNavigator& navigator_;
    std::vector<ClockTimerHandle> pending_;
};
