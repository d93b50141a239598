/*
 * Gives a profile test an isolated environment and the data to feed it. Constructing the fixture
 * replaces process-wide services (API host, secure storage, preferences) with test ones and clears
 * crash and analytics state, so two fixtures must not be alive at once. The JSON helpers build
 * answers that a test serialises for the backend, and the widget helpers read or click what the
 * screens then show. Asynchronous work goes through blocking runners, which end the whole test
 * program on a timeout.
 */
#pragma once
// Shared set-up of the profile tests: the fake backend (HTTPS, test CA) as the API host, a
// preference store in a temp folder over an in-memory secure store, a window with a root navigator
// and a snack-bar messenger, and the JSON of profiles and users.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <memory>

#include "components/fitted_text.h"
#include "components/kit_text.h"
#include "components/snack_bar.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/account/user.h"
#include "utils/analytics_service.h"
#include "utils/api_host_resolver.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"
#include "utils/url_encoder.h"

namespace profiletest {

// Blocks until the coroutine ends, then moves its value out, so move-only results work too. A
// timeout leaves the optional empty and qFatal aborts, so callers never see a missing value.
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

inline QJsonObject rankJson(const QJsonValue& first = QStringLiteral("#FF8800"),
                            const QJsonValue& second = QStringLiteral("#2266FF"))
{
    return QJsonObject{{"rankId", 3},     {"nameEng", "Adept"},   {"nameRus", "Знаток"}, {"requiredMMR", 500},
                       {"commentLength", 500}, {"firstColor", first}, {"secondColor", second}};
}

// A full "User" answer of user `id`.
inline QJsonObject profileJson(qint64 id)
{
    return QJsonObject{{"userId", id},
                       {"name", QStringLiteral("Мика %1").arg(id)},
                       {"imageUrl", "3"},
                       {"avatarId", 3},
                       {"completed", 120},
                       {"planned", 40},
                       {"banned", 5},
                       {"days", 31},
                       {"averageScore", 7.456},
                       {"totalEpisodes", 900},
                       {"friendCount", 12},
                       {"inviteCount", 3},
                       {"suggestedCount", 4},
                       {"isMyFriend", false},
                       {"hentai", false},
                       {"lastOnline", "2026-01-01T08:30:00Z"},
                       {"isBanned", false},
                       {"askedToRate", true},
                       {"mmr", 777},
                       {"rank", rankJson()},
                       {"comments", 15},
                       {"likes", 40},
                       {"dislikes", 2},
                       {"crown", QJsonArray{1.0, 1.0, 0.6, 0.5, 0.3}},
                       {"isBlocked", false}};
}

inline QByteArray body(const QJsonValue& v)
{
    // toObject() gives an empty object for anything that is not one, so null or a bare number is
    // sent as {}.
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// A signed-in user record.
inline User user(qint64 id, const QString& token = QStringLiteral("access-1"))
{
    const QJsonObject json{{"userId", id},       {"name", QStringLiteral("Кира")}, {"email", "kira@example.org"},
                           {"token", token},     {"error", false},                  {"isAdmin", false},
                           {"image", "5"},       {"tokenCreated", "2026-12-01T10:00:00Z"},
                           {"rank", rankJson()}, {"refreshToken", "refresh-1"}};
    // The result is dereferenced directly, so the keys above must stay enough for User::fromJson
    // to accept the record.
    return *User::fromJson(json);
}

// "key=value" of a request's query in order.
inline QStringList queryOf(const testsupport::RecordedRequest& r)
{
    QStringList out;
    for (const auto& [k, v] : r.queryItems)
        out << k + QLatin1Char('=') + v;
    return out;
}

// The texts shown inside a widget (labels, fitted and kit texts), joined by "|".
inline QString textsOf(const QWidget* w)
{
    // Texts come grouped by widget type, not in layout order. isVisibleTo(window) asks whether a
    // widget would show once its window does, so this works before the window is shown and still
    // skips parts hidden on their own.
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w->window()))
            out << l->text();
    for (auto* t : w->findChildren<FittedText*>())
        if (t->isVisibleTo(w->window()))
            out << t->text();
    for (auto* t : w->findChildren<KitText*>())
        if (t->isVisibleTo(w->window()))
            out << t->text();
    return out.join(QLatin1Char('|'));
}

// Clicks the header of a collapsible tile (the title page's tile the profile's sections use).
inline void clickTileHeader(QWidget* tile)
{
    QWidget* header = tile->findChild<QWidget*>(QStringLiteral("appExpansionTileHeader"));
    if (!header)
        qFatal("the tile has no header");
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
}

class Fixture {
public:
    Fixture()
    {
        // The order matters: the backend must exist before the API is pointed at it, and the
        // secure store must be installed before SharedPrefs is built, because its constructor
        // takes SecureStorage::instance().
        testsupport::trustTestCa();
        backend = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend);
        ApiHostResolver::instance().resetForTests();
        SecureStorage::setInstance(secureStore.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.path()));
        run(SharedPrefs::instance().init());
        CrashReporter::resetForTests();
        AnalyticsService::resetForTests();
    }
    ~Fixture()
    {
        // Open exchanges get up to 10 seconds to end, and pending events are delivered while the
        // navigator, preferences and backend still exist. The preferences are dropped before the
        // members, so before their temp folder goes.
        testsupport::waitForExchangesToEnd(10000);
        QCoreApplication::processEvents();
        GlobalNavigator::instance().resetForTests();
        SharedPrefs::setInstance(nullptr);
    }

    void signIn(qint64 id) { run(SharedPrefs::instance().setAuthUser(user(id))); }

    // Texts of the snack bars shown so far (shown bars are closed so the next queued one appears).
    QStringList takeSnackBars()
    {
        QStringList out;
        QApplication::processEvents();
        // A bar without a widget adds no entry but is still hidden, otherwise the loop would stay
        // on it.
        while (SnackBarController* c = navWindow.messenger->current()) {
            if (c->widget())
                out << textsOf(c->widget());
            navWindow.messenger->hideCurrentSnackBar();
            QApplication::processEvents();
        }
        return out;
    }

    // Members are destroyed in reverse order: the window goes first, then the backend, the secure
    // store and last the folder.
    testsupport::TempDir dir;
    testsupport::FakeSecureStore secureStore;
    std::unique_ptr<testsupport::FakeBackend> backend;
    testsupport::NavWindow navWindow;
};

} // namespace profiletest
