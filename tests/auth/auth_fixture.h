#pragma once
// Shared set-up of the account tests: the fake backend (HTTPS, test CA) as the API host, a
// preference store in a temp folder over an in-memory secure store, a window with a root navigator
// and a snack-bar messenger, and the JSON of backend users.
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "components/fitted_text.h"
#include "utils/account/user.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "components/snack_bar.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/nav_window.h"
#include "support/test_ca.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/analytics_service.h"
#include "utils/api_host_resolver.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace authtest {

// Runs `task` to its end inside the event loop; a task that does not end fails the test run.
template <typename T>
T run(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result = testsupport::run(std::move(task), timeoutMs);
    if (!result)
        qFatal("task did not finish");
    return std::move(*result);
}

inline void run(QCoro::Task<void> task, int timeoutMs = 20000)
{
    if (!testsupport::run(std::move(task), timeoutMs))
        qFatal("task did not finish");
}

// A backend user record (the reply of a successful sign-in).
inline QJsonObject userJson(qint64 id, const QString& token = QStringLiteral("access-1"),
                            const QString& refresh = QStringLiteral("refresh-1"))
{
    const QJsonObject rank{{"rankId", 1},          {"nameEng", "Novice"}, {"nameRus", "Новичок"},
                           {"requiredMMR", 0},     {"commentLength", 300}, {"firstColor", "#FF8800"},
                           {"secondColor", QJsonValue()}};
    return QJsonObject{{"userId", id},          {"name", QStringLiteral("Кира")}, {"email", "kira@example.org"},
                       {"token", token},         {"error", false},                  {"isAdmin", false},
                       {"tokenCreated", "2026-12-01T10:00:00Z"}, {"rank", rank},    {"refreshToken", refresh}};
}

inline QByteArray userBody(qint64 id, const QString& token = QStringLiteral("access-1"),
                           const QString& refresh = QStringLiteral("refresh-1"))
{
    return QJsonDocument(userJson(id, token, refresh)).toJson(QJsonDocument::Compact);
}

inline User user(qint64 id, const QString& token = QStringLiteral("access-1"),
                 const QString& refresh = QStringLiteral("refresh-1"))
{
    return *User::fromJson(userJson(id, token, refresh));
}

// Every text shown inside a widget (labels and fitted texts), joined by "|".
inline QString textsOf(const QWidget* w)
{
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>())
        out << l->text();
    for (auto* t : w->findChildren<FittedText*>())
        out << t->text();
    return out.join(QLatin1Char('|'));
}

// The breadcrumbs without their time stamps.
inline QStringList breadcrumbs()
{
    static const QRegularExpression stamp(QStringLiteral("^\\S+ "));
    QStringList out;
    for (QString b : CrashReporter::breadcrumbs())
        out << b.remove(stamp);
    return out;
}

// Breadcrumbs of one provider's sign-in flow, as their event names ("start", ...).
inline QStringList authEvents(const QString& provider)
{
    QStringList out;
    const QString prefix = QStringLiteral("auth.") + provider + QLatin1Char('.');
    for (const QString& b : breadcrumbs())
        if (b.startsWith(prefix))
            out << b.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
    return out;
}

// The backend and the stores, set up before the window (Fixture's base).
class FixtureStores {
public:
    FixtureStores()
    {
        testsupport::trustTestCa();
        backend = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend);
        ApiHostResolver::instance().resetForTests();
        openStore();
        CrashReporter::resetForTests();
        AnalyticsService::resetForTests();
    }

    // A new preference store over the same folder and secure store (a restart).
    void openStore()
    {
        SecureStorage::setInstance(secureStore.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.path()));
        run(SharedPrefs::instance().init());
    }

    testsupport::TempDir dir;
    testsupport::FakeSecureStore secureStore;
    std::unique_ptr<testsupport::FakeBackend> backend;
};

class Fixture : public FixtureStores {
public:
    Fixture() = default;
    ~Fixture()
    {
        // Reloads a test started may still be talking to the backend; they use this test's
        // preference store, so let them end before it goes.
        testsupport::waitForExchangesToEnd(10000);
        QCoreApplication::processEvents();
        GlobalNavigator::instance().resetForTests();
        SharedPrefs::setInstance(nullptr);
    }

    // Texts of the snack bars shown so far (the current one first; shown bars are closed so the
    // next queued one appears).
    QStringList takeSnackBars()
    {
        QStringList out;
        QApplication::processEvents();
        while (SnackBarController* c = messenger->current()) {
            if (c->widget())
                out << textsOf(c->widget());
            messenger->hideCurrentSnackBar();
            QApplication::processEvents();
        }
        return out;
    }

    QStringList routeNames() const
    {
        QStringList out;
        for (NavRoute* r : nav->routes())
            out << r->name().value_or(QStringLiteral("<none>"));
        return out;
    }

    testsupport::NavWindow navWindow;
    QWidget& window = navWindow.window;
    AppNavigator* const nav = navWindow.nav;
    SnackBarMessenger* const messenger = navWindow.messenger;
};

} // namespace authtest
