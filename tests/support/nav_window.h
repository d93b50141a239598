#pragma once
// A window with a root navigator registered with the global navigator (a blank page for any route
// name, "/" pushed) and a snack-bar messenger, shown at 900 × 700. Transitions and snack-bar
// animations take no time. Header-only.
#include <memory>

#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "components/snack_bar.h"
#include "support/event_drain.h"

namespace testsupport {

class NavWindow {
public:
    NavWindow()
    {
        AppNavigator::setTransitionDuration(0);
        SnackBarMessenger::setAnimationDuration(0);
        GlobalNavigator::instance().resetForTests();
        window.resize(900, 700);
        nav = new AppNavigator(QStringLiteral("root"), &window);
        nav->setGeometry(0, 0, 900, 700);
        nav->setRouteFactory([](const RouteSettings& settings) -> std::unique_ptr<NavRoute> {
            return std::make_unique<PageRoute>(settings, [](QWidget*) { return new QWidget; });
        });
        GlobalNavigator::instance().setNavigator(nav);
        messenger = new SnackBarMessenger(&window);
        GlobalNavigator::instance().setMessenger(messenger);
        nav->pushNamed(QStringLiteral("/"));
        window.show();
    }
    ~NavWindow()
    {
        GlobalNavigator::instance().resetForTests();
        // The routes go with their navigator and complete; their openers (an openDialog or a
        // pushed page awaited by a test's code) resume from the event loop, so they finish here
        // rather than being left suspended when the test ends.
        delete nav;
        drainPostedEvents();
    }
    NavWindow(const NavWindow&) = delete;
    NavWindow& operator=(const NavWindow&) = delete;

    QWidget window;
    AppNavigator* nav = nullptr;
    SnackBarMessenger* messenger = nullptr;
};

} // namespace testsupport
