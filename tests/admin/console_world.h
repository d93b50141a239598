#pragma once
// A window with the root navigator over the real route table and the settings, console and help
// screens registered, a snack-bar messenger, and helpers to read what the user sees. Transitions
// and snack-bar animations take no time. Used by the console and the settings screen tests.
#include <QLabel>
#include <QTest>
#include <memory>

#include "admin_page/admin_registration.h"
#include "components/fitted_text.h"
#include "components/snack_bar.h"
#include "home_page/screens/help_page.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/main_nav_observer.h"
#include "navigation/nav_route.h"
#include "navigation/routes.h"
#include "settings_page/screens/settings_page.h"
#include "support/event_drain.h"
#include "support/test_env.h"
#include "utils/shared_prefs.h"

namespace consoletest {

inline void registerScreens()
{
    AppNavigator::setTransitionDuration(0);
    SnackBarMessenger::setAnimationDuration(0);
    registerSettingsScreens();
    registerAdminScreens();
    registerHelpScreens();
}

class World {
public:
    explicit World(QSize size = QSize(1280, 720))
    {
        GlobalNavigator::instance().resetForTests();
        routes = std::make_unique<Routes>(SharedPrefs::instance());
        window = std::make_unique<QWidget>();
        window->resize(size);
        nav = new AppNavigator(QStringLiteral("root"), window.get());
        nav->setGeometry(QRect(QPoint(0, 0), size));
        nav->setRouteFactory(routes->factory());
        GlobalNavigator::instance().setNavigator(nav);
        messenger = new SnackBarMessenger(window.get());
        GlobalNavigator::instance().setMessenger(messenger);
        window->show();
    }
    ~World()
    {
        GlobalNavigator::instance().resetForTests();
        window.reset();
        testsupport::drainPostedEvents();
        routes.reset();
    }

    // Pushes `name` and waits until its page is on top.
    QWidget* open(const QString& name)
    {
        nav->pushNamed(name);
        testsupport::waitUntil([&] { return !nav->isAnimating() && topPage(); });
        return topPage();
    }
    QWidget* topPage() const
    {
        auto* route = qobject_cast<PageRoute*>(nav->topRoute());
        return route ? route->content() : nullptr;
    }
    template <typename T> T* top() const { return qobject_cast<T*>(topPage()); }

    // The texts of the snack bar on screen ("" without one).
    QString snackText() const
    {
        SnackBarController* current = messenger->current();
        if (!current || !current->widget())
            return {};
        QStringList texts;
        for (auto* label : current->widget()->findChildren<QLabel*>())
            texts << label->text();
        for (auto* fitted : current->widget()->findChildren<FittedText*>())
            texts << fitted->text();
        return texts.join(QLatin1Char(' '));
    }

    std::unique_ptr<Routes> routes;
    std::unique_ptr<QWidget> window;
    AppNavigator* nav = nullptr;
    SnackBarMessenger* messenger = nullptr;
};

} // namespace consoletest
