#pragma once
// Shared pieces of the navigation tests: a preference store of its own (temp folder, in-memory
// secure store) with sign-in helpers, and a root navigator over the real route table.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "utils/account/user.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"
#include "navigation/nav_session.h"
#include "navigation/routes.h"
#include "components/snack_bar.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/analytics_service.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

namespace navtest {

inline bool runTask(QCoro::Task<void> task, int timeoutMs = 10000)
{
    return testsupport::run(std::move(task), timeoutMs);
}

inline User makeUser(qint64 id, bool admin = false, const QString& name = QStringLiteral("Кира"))
{
    const QJsonObject rank{{"rankId", 1}, {"nameEng", "Novice"}, {"nameRus", "Новичок"}, {"requiredMMR", 0},
                           {"commentLength", 300}, {"firstColor", "#FF8E7CFF"}, {"secondColor", "#FFE25BB5"}};
    const QJsonObject json{{"userId", id},     {"name", name},     {"token", "t"},
                           {"error", false},   {"isAdmin", admin}, {"tokenCreated", "2026-01-01T10:00:00Z"},
                           {"rank", rank},     {"refreshToken", "r"}};
    auto user = User::fromJson(json);
    Q_ASSERT(user);
    return *user;
}

// A preference store of the test's own, installed as the store of the run.
class Session {
public:
    Session()
    {
        secure_ = store_.storage();
        auto prefs = std::make_unique<SharedPrefs>(*secure_, dir_.path());
        prefs_ = prefs.get();
        SharedPrefs::setInstance(std::move(prefs));
        runTask([](SharedPrefs* p) -> QCoro::Task<void> { co_await p->init(); }(prefs_));
    }
    ~Session() { SharedPrefs::setInstance(nullptr); }

    void signIn(qint64 id, bool admin = false)
    {
        runTask(prefs_->setAuthUser(makeUser(id, admin)));
        NavSession::instance().notifySessionChanged();
    }
    void signOut()
    {
        runTask(prefs_->resetUser());
        NavSession::instance().notifySessionChanged();
    }
    SharedPrefs& prefs() { return *prefs_; }

private:
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore store_;
    std::unique_ptr<SecureStorage> secure_;
    SharedPrefs* prefs_ = nullptr;
};

// Resets the process-wide navigation state between tests.
inline void resetNavigationState()
{
    GlobalNavigator::instance().resetForTests();
    BottomBarNavigationProvider::instance().resetForTests();
    AnalyticsService::resetForTests();
}

// Names of the routes on `nav`, bottom first ("<none>" for unnamed routes).
inline QStringList routeNames(const AppNavigator& nav)
{
    QStringList out;
    for (NavRoute* r : nav.routes())
        out << r->name().value_or(QStringLiteral("<none>"));
    return out;
}

} // namespace navtest
