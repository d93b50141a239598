#pragma once
// Shared pieces of the sign-in screen tests: a preference store of the test's own, a fake backend
// the API points at, and a root navigator over the real route table with the sign-in screens
// registered.
#include <QTest>
#include <memory>

#include "../navigation/nav_fixture.h"
#include "authorization_page/authorization_screens.h"
#include "navigation/main_nav_observer.h"
#include "support/fake_backend.h"
#include "support/test_ca.h"
#include "utils/build_settings.h"
#include "utils/crash_reporter.h"
#include "provider_container.h"

namespace authtest {

inline void initOnce()
{
    AppNavigator::setTransitionDuration(0);
    SnackBarMessenger::setAnimationDuration(0);
    testsupport::trustTestCa();
    BuildSettings::instance().analyticsHost = QStringLiteral("127.0.0.1:9");
    BuildSettings::instance().analyticsKey = QStringLiteral("test-key");
    registerAuthorizationScreens();
}

// The preference store of the test run: made once, so that requests still in flight when a test
// ends never outlive the store they read the token from.
inline navtest::Session& store()
{
    static navtest::Session* session = new navtest::Session;
    return *session;
}

// One test's world: backend, a fresh session container over the signed-out store, and a window with
// the root navigator.
struct World {
    testsupport::FakeBackend backend;
    navtest::Session* session = nullptr;
    std::unique_ptr<Routes> routes;
    std::unique_ptr<QWidget> window;
    AppNavigator* nav = nullptr;

    explicit World(QSize size = QSize(1000, 700))
    {
        navtest::resetNavigationState();
        CrashReporter::resetForTests();
        testsupport::pointApiAt(backend);
        session = &store();
        session->signOut();
        resetProvidersForTests();
        routes = std::make_unique<Routes>(session->prefs());
        window = std::make_unique<QWidget>();
        window->resize(size);
        nav = new AppNavigator(QStringLiteral("root"), window.get());
        nav->setGeometry(QRect(QPoint(0, 0), size));
        nav->setRouteFactory(routes->factory());
        nav->addObserver(std::make_shared<MainNavObserver>(GlobalNavigator::instance()));
        GlobalNavigator::instance().setNavigator(nav);
        GlobalNavigator::instance().setMessenger(new SnackBarMessenger(window.get()));
        nav->pushNamed(QStringLiteral("/"));
        window->show();
    }
    ~World()
    {
        window.reset();
        resetProvidersForTests();
        routes.reset();
        navtest::resetNavigationState();
    }

    // The content widget of the top page route.
    QWidget* topPage() const
    {
        auto* route = qobject_cast<PageRoute*>(nav->topRoute());
        return route ? route->content() : nullptr;
    }
    template <typename T> T* top() const { return qobject_cast<T*>(topPage()); }
};

inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace authtest
