// The session holder: start-up restore and refresh, the order of setUser and logOut, what they
// reload, and that a user change never leaves the previous user's session behind.
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include "auth_fixture.h"
#include "components/authorized.h"
#include "components/buttons/soft_icon_button.h"
#include "components/dialogs/exit_dialog.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "favorites/providers/favorites_provider.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/providers/feed_provider.h"
#include "home_page/providers/home_page_provider.h"
#include "last_watch/last_watched_provider.h"
#include "navigation/nav_session.h"
#include "user_profile_page/providers/profile_provider.h"
#include "provider_container.h"
#include "utils/api_service.h"

using authtest::run;
using testsupport::FakeAnswer;

namespace session_test {
// Builds the "RefreshToken" reply for user 7, so a test chooses just the two tokens. The rank is
// taken from authtest::userJson(7), which keeps it in the shape the fixture's user has.
QJsonObject refreshReply(const QString& token, const QString& refresh)
{
    return QJsonObject{{"token", token},
                       {"refreshToken", refresh},
                       {"tokenCreated", "2026-12-03T00:00:00Z"},
                       {"userId", 7},
                       {"name", "Кира"},
                       {"rank", authtest::userJson(7).value("rank")}};
}

// Owns the five holders for one test. AuthProvider receives raw pointers to them, so a test
// declares its Holders before the provider: locals are destroyed in reverse order, and the
// provider is gone before what it points at.
struct Holders {
    FeedProvider feed;
    ProfileProvider profile;
    HomePageProvider home;
    LastWatchedProvider lastWatched;
    FavoritesProvider favorites{SharedPrefs::instance(), false};
    // Hands out the addresses of the members, so the result holds good just as long as this object
    // lives and stays in place.
    AuthProvider::Holders all() { return {&feed, &profile, &home, &lastWatched, &favorites}; }
};
} // namespace session_test

using namespace session_test;

class TestSession : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each data row, so request counts
    // start afresh. The empty favourites list answers the reload that a signed-in user sets off.
    void init()
    {
        fixture = std::make_unique<authtest::Fixture>();
        fixture->backend->setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(QByteArray("[]")));
    }
    // Runs after the test function has returned, even when a check ended it early. The test's own
    // holders and provider are destroyed by then, so the backend goes last.
    void cleanup() { fixture.reset(); }

    // run waits until refreshToken has ended, so a count of 0 means that the call finished without
    // a request, not that one was still to come.
    void startWithoutStoredUserSendsNothing()
    {
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        run(auth.refreshToken());
        QVERIFY(!auth.isSignedIn());
        QCOMPARE(fixture->backend->count("RefreshToken"), 0);
    }

    // The restore and the renewal are both silent: the spy is attached before refreshToken starts
    // and must still read 0 after the new token has been stored.
    void startRestoresTheStoredUserBeforeTheFirstWait()
    {
        // The user is stored before the provider is built, as it would be at a restart.
        run(SharedPrefs::instance().setAuthUser(authtest::user(7, "old-token", "old-refresh")));
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::json(refreshReply("new-token", "new-refresh")).after(200));
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        QSignalSpy notified(&auth, &ChangeNotifier::changed);
        // spawn comes back while the reply is still held for 200 ms, so the next two checks see
        // the restored user with the old token. With run the test would wait for the reply and
        // miss that state.
        spawn(auth.refreshToken());
        QVERIFY(auth.isSignedIn()); // before the reply
        QCOMPARE(auth.user()->token, QStringLiteral("old-token"));
        // The wait polls the stored token, and the next line reads the provider's user with no
        // further wait. The user in memory must therefore be renewed by the time the new token can
        // be read from storage.
        QVERIFY(testsupport::waitUntil([&] { return SharedPrefs::instance().token() == "new-token"; }));
        QCOMPARE(auth.user()->token, QStringLiteral("new-token"));
        QCOMPARE(SharedPrefs::instance().refreshToken(), QStringLiteral("new-refresh"));
        // The request body is the old refresh token as a bare JSON string, quotes included, not an
        // object.
        QCOMPARE(fixture->backend->requests("RefreshToken").first().body, QByteArray(R"("old-refresh")"));
        QCOMPARE(notified.count(), 0);
    }

    // Three ways for a renewal to fail. Status 0 is no HTTP status: it marks the row in which the
    // connection is reset. The last row is a success status whose body has a token but lacks the
    // other fields of refreshReply.
    void failedRefreshKeepsTheStoredUser_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unreachable") << 0 << QByteArray();
        QTest::newRow("401") << 401 << QByteArray();
        QTest::newRow("200 incomplete") << 200 << QByteArray(R"({"token":"t"})");
    }
    // Whatever the failure, the provider and the storage must both keep "old-token": a failed
    // renewal at start-up does not sign the user out.
    void failedRefreshKeepsTheStoredUser()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        run(SharedPrefs::instance().setAuthUser(authtest::user(7, "old-token", "old-refresh")));
        if (status == 0)
            fixture->backend->setAnswer("RefreshToken", FakeAnswer::resetBeforeRequest());
        else
            fixture->backend->setAnswer("RefreshToken", FakeAnswer::json(body, status));
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        run(auth.refreshToken());
        QVERIFY(auth.isSignedIn());
        QCOMPARE(auth.user()->token, QStringLiteral("old-token"));
        QCOMPARE(SharedPrefs::instance().token(), QStringLiteral("old-token"));
        // The renewal is the shared refresh itself: its own 401 starts no second one.
        QCOMPARE(fixture->backend->count("RefreshToken"), 1);
    }

    // The start-up renewal and a request answered 401 while it runs share one "RefreshToken": the
    // request waits for it and retries with the new token, or, when it is refused, gets its 401
    // with no refresh of its own. The refused refresh token is not sent again: a later 401 comes
    // back at once.
    void startUpRenewalAndA401ShareOneRefresh_data()
    {
        // Selects the refresh answer: false gives the new tokens, true gives a 401.
        QTest::addColumn<bool>("refused");
        QTest::newRow("renewed") << false;
        QTest::newRow("refused") << true;
    }
    // Runs the renewal and one feed request side by side and tells from the request counts whether
    // they shared a refresh.
    void startUpRenewalAndA401ShareOneRefresh()
    {
        QFETCH(bool, refused);
        run(SharedPrefs::instance().setAuthUser(authtest::user(7, "old-token", "old-refresh")));
        // The 300 ms delay keeps the renewal in flight while "GetFeed" goes out and gets its 401.
        // An immediate answer could end the renewal first, and nothing would be shared.
        fixture->backend->setAnswer("RefreshToken",
                                    (refused ? FakeAnswer::withStatus(401)
                                             : FakeAnswer::json(refreshReply("new-token", "new-refresh")))
                                        .after(300));
        // The answer depends on the token sent, so the retry succeeds just when it carries the
        // renewed one.
        fixture->backend->setHandler("GetFeed", [](const testsupport::RecordedRequest& r) {
            return r.header("authorization") == "Bearer new-token" ? FakeAnswer::json(QByteArray("[]"))
                                                                    : FakeAnswer::withStatus(401);
        });
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        // The co_return gives the void task a value, so that has_value() can tell when it has
        // ended. The provider is passed as an argument because a coroutine's frame keeps its
        // parameters, while captures would die with the temporary lambda.
        const auto renewal = testsupport::start([](AuthProvider* a) -> QCoro::Task<bool> {
            co_await a->refreshToken();
            co_return true;
        }(&auth));
        ApiService api;
        const auto feed = testsupport::start(api.httpGetJson(QStringLiteral("GetFeed"), {}));
        QVERIFY(testsupport::waitUntil([&] { return renewal->has_value() && feed->has_value(); }, 10000));

        QCOMPARE(fixture->backend->count("RefreshToken"), 1);
        QCOMPARE((*feed)->statusCode, refused ? 401 : 200);
        // Renewed: the first request with the old token gets 401 and the retry gets 200, which
        // makes 2. Refused: there is no retry, so the count stays at 1.
        QCOMPARE(fixture->backend->count("GetFeed"), refused ? 1 : 2);
        QCOMPARE(auth.user()->token, refused ? QStringLiteral("old-token") : QStringLiteral("new-token"));
        QCOMPARE(SharedPrefs::instance().token(), auth.user()->token);
        if (!refused)
            return;
        // Reached in the refused case alone. This request gets a 401 with no refresh running, and
        // the refresh count must stay at 1.
        const auto later = authtest::run(api.httpGetJson(QStringLiteral("GetFeed"), {}));
        QCOMPARE(later.statusCode, 401);
        QCOMPARE(fixture->backend->count("RefreshToken"), 1);
    }

    // The reply carries valid new tokens but arrives for a session that has been logged out.
    // Applying it would sign the user back in.
    void logOutDuringTheStartUpRefreshStaysSignedOut()
    {
        run(SharedPrefs::instance().setAuthUser(authtest::user(7, "old-token", "old-refresh")));
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::json(refreshReply("new-token", "new-refresh")).after(300));
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        bool refreshed = false;
        // The pointers are parameters, not captures, because the lambda object is gone before the
        // coroutine resumes. They point at locals, so the test waits for the flag before it
        // returns.
        spawn([](AuthProvider* a, bool* done) -> QCoro::Task<void> {
            co_await a->refreshToken();
            *done = true;
        }(&auth, &refreshed));
        run(auth.logOut());
        // Waiting for the refresh call to end lets the checks below cover anything it might still
        // have written after the log-out.
        QVERIFY(testsupport::waitUntil([&] { return refreshed; }));
        QVERIFY(!auth.user());
        QVERIFY(!SharedPrefs::instance().user());
        // QString treats null and empty as equal, so this accepts either form of a missing token.
        QCOMPARE(SharedPrefs::instance().token(), QString());
    }

    // A sign-in that is still writing its session when the start-up refresh answers: the refresh
    // belongs to the session that ended and must not overwrite the new one.
    void signInDuringTheStartUpRefreshKeepsTheNewUser()
    {
        run(SharedPrefs::instance().setAuthUser(authtest::user(7, "old-token", "old-refresh")));
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::json(refreshReply("new-token", "new-refresh")).after(150));
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        bool refreshed = false;
        spawn([](AuthProvider* a, bool* done) -> QCoro::Task<void> {
            co_await a->refreshToken();
            *done = true;
        }(&auth, &refreshed));
        // Held writes keep setUser(8) unfinished while the refresh for user 7 gets its answer. The
        // mode changes after user 7 has been stored, so that first write goes through.
        fixture->secureStore.state().writeMode = testsupport::FakeSecureStore::Mode::Hold;
        bool signedIn = false;
        spawn([](AuthProvider* a, bool* done) -> QCoro::Task<void> {
            co_await a->setUser(authtest::user(8, "token-8", "refresh-8"));
            *done = true;
        }(&auth, &signedIn));
        QVERIFY(testsupport::waitUntil([&] { return refreshed; }));
        // The mode goes back to Normal before the release, so writes that setUser makes after it
        // resumes are not held in their turn.
        fixture->secureStore.state().writeMode = testsupport::FakeSecureStore::Mode::Normal;
        fixture->secureStore.releaseHeld();
        QVERIFY(testsupport::waitUntil([&] { return signedIn; }));
        QCOMPARE(SharedPrefs::instance().user()->userId, 8);
        QCOMPARE(SharedPrefs::instance().token(), QStringLiteral("token-8"));
        QCOMPARE(SharedPrefs::instance().refreshToken(), QStringLiteral("refresh-8"));
        QCOMPARE(auth.user()->userId, 8);
    }

    // Follows the order through a listener that records the state at the moment of the
    // notification, then waits for the reloads.
    void setUserStoresNotifiesThenReloads()
    {
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        QStringList seen;
        // The slot runs inside the emission, so the text shows what a listener would find there
        // and not the state after setUser has ended.
        connect(&auth, &ChangeNotifier::changed, this, [&] {
            // At the notification the user is stored and set; the reloads have not started.
            seen << QStringLiteral("stored=%1 set=%2 feed=%3")
                        .arg(SharedPrefs::instance().userId(), QString::number(auth.user()->userId))
                        .arg(fixture->backend->count("GetFavoriteLog"));
        });
        run(auth.setUser(authtest::user(7)));
        // The single entry also shows that setUser notified once.
        QCOMPARE(seen, QStringList{"stored=7 set=7 feed=0"});
        QVERIFY(auth.isSignedIn());
        // These two are asked without going through the provider, so each must have been told of
        // the sign-in as well.
        QVERIFY(NavSession::isSignedIn());
        QVERIFY(Authorized::session().signedIn());
        // The reloads can outlast setUser, so their requests are polled for instead of being
        // checked at once.
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("GetFavoriteLog") == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("MostCommentedAnimes") == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("LatestWatch") == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("GetUserFavoriteAnimes") == 1; }));
        QCOMPARE(h.profile.profileId(), std::optional<qint64>(7));
        QCOMPARE(CrashReporter::userIdentifier(), QStringLiteral("7"));
    }

    // What counts is the user id, not the token: user 7 with the new token "t2" leaves the loaded
    // profile alone, while user 8 replaces it.
    void setUserOfTheHeldProfileFetchesNoProfile()
    {
        Holders h;
        run(SharedPrefs::instance().setAuthUser(authtest::user(7)));
        run(h.profile.fetchProfile(true));
        // The spy is attached after the first fetch, so that fetch's own notifications are not
        // counted.
        QSignalSpy profileChanges(&h.profile, &ChangeNotifier::changed);
        AuthProvider auth(SharedPrefs::instance(), h.all());
        run(auth.setUser(authtest::user(7, "t2")));
        // Gives a fetch started by mistake a moment to notify before the count is read.
        QTest::qWait(20);
        QCOMPARE(profileChanges.count(), 0);
        run(auth.setUser(authtest::user(8)));
        QVERIFY(testsupport::waitUntil([&] { return h.profile.profileId() == 8; }));
    }

    // Logs out with "/settings" and "/profile" open above "/", and records what listeners see on
    // the way down to one route.
    void logOutFromTwoRoutesDeep()
    {
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        run(auth.setUser(authtest::user(7)));
        // The sign-in's own requests are awaited first. Otherwise a late one could be taken for a
        // reload caused by the log-out.
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("GetFavoriteLog") == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("MostCommentedAnimes") == 1; }));
        fixture->nav->pushNamed(QStringLiteral("/settings"));
        fixture->nav->pushNamed(QStringLiteral("/profile"));
        QCOMPARE(fixture->routeNames().size(), 3);

        QStringList seen;
        connect(&auth, &ChangeNotifier::changed, this, [&] {
            seen << QStringLiteral("signedIn=%1 loggingOut=%2 routes=%3 stored=%4")
                        .arg(auth.isSignedIn())
                        .arg(auth.isLoggingOut())
                        .arg(fixture->routeNames().size())
                        .arg(SharedPrefs::instance().user().has_value());
        });
        run(auth.logOut());
        // Two notifications are expected. At the first the user is gone from memory and storage,
        // but the three routes are still there and isLoggingOut is set. At the second the stack is
        // down to "/" and the flag is cleared.
        QCOMPARE(seen, (QStringList{"signedIn=0 loggingOut=1 routes=3 stored=0",
                                    "signedIn=0 loggingOut=0 routes=1 stored=0"}));
        QCOMPARE(fixture->routeNames(), QStringList{"/"});
        // The guest reloads: rows for userId "0"; the history empties without a request.
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("MostCommentedAnimes") == 2; }));
        QCOMPARE(fixture->backend->requests("MostCommentedAnimes").last().query(QStringLiteral("userId")), QStringLiteral("0"));
        QVERIFY(h.lastWatched.items.isEmpty());
        // Still the one request from the sign-in.
        QCOMPARE(fixture->backend->count("LatestWatch"), 1);
        QVERIFY(!h.profile.profileId());
        QVERIFY(!NavSession::isSignedIn());
        QCOMPARE(SharedPrefs::instance().token(), QString());
    }

    // Takes the path a person takes: signOut opens the dialog, and the log-out follows from its
    // exit button.
    void exitDialogConfirmLogsOut()
    {
        Holders h;
        AuthProvider auth(SharedPrefs::instance(), h.all());
        run(auth.setUser(authtest::user(7)));
        auth.signOut();
        ExitDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] { return (dialog = fixture->window.findChild<ExitDialog*>()) != nullptr; }));
        KitButton* button = dialog->exitButton();
        // Aims at the centre of buttonRect(), the button's own area inside the widget, converted
        // to whole pixels.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->buttonRect().center().toPoint());
        // Both conditions are needed: during a log-out the user is already gone while isLoggingOut
        // is still true, and the routes are closed in between.
        QVERIFY(testsupport::waitUntil([&] { return !auth.user() && !auth.isLoggingOut(); }));
        QVERIFY(testsupport::waitUntil([&] { return fixture->window.findChild<ExitDialog*>() == nullptr; }));
        QCOMPARE(fixture->routeNames(), QStringList{"/"});
    }

    // Asking for the provider must bring the feed holder into being as well, with
    // hasFeedProvider() showing the state before and after.
    void containerCreatesTheFiveHoldersFirst()
    {
        resetProvidersForTests();
        QVERIFY(!providers().hasFeedProvider());
        AuthProvider* auth = providers().authProvider();
        QVERIFY(auth && auth == AuthProvider::current());
        QVERIFY(providers().hasFeedProvider());
        // Created with their first loads: the rows ask for a guest's titles; a guest's feed and
        // history send nothing.
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("MostCommentedAnimes") == 1; }));
        QVERIFY(!providers().lastWatchedProvider()->isLoading);
        QVERIFY(!providers().feedProvider()->isLoading());
        QCOMPARE(fixture->backend->count("GetFavoriteLog"), 0);
        QCOMPARE(fixture->backend->count("LatestWatch"), 0);
        // A second request returns the same object and does not build another.
        QCOMPARE(providers().authProvider(), auth);
        resetProvidersForTests();
        QVERIFY(!AuthProvider::current());
    }

    // Nothing here calls refreshToken: creating the provider through the container must itself
    // start the renewal and the loading of favourites.
    void restartWithStoredUserLoadsTheFavourites()
    {
        run(SharedPrefs::instance().setAuthUser(authtest::user(7)));
        resetProvidersForTests();
        providers().authProvider();
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("GetUserFavoriteAnimes") == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("RefreshToken") == 1; }));
        resetProvidersForTests();
    }

    // Counts from `before`: signing in makes before + 1, the renewed token adds none, and logging
    // out makes before + 2. Had the renewal reloaded too, the last count would be before + 3.
    void catalogueReloadsForAnotherUser()
    {
        // The catalogue's titles carry the signed-in user's list states: a change of user reloads
        // the pages shown, a token renewal of the same user does not.
        const QJsonObject title{{"animeId", 1}, {"name", "T"}, {"russianName", "Т"}, {"image", "/i.jpg"},
                                {"status", "released"}, {"date", "2023-04-01T00:00:00"}, {"kind", 1},
                                {"rating", 7.5}, {"episodes", 12}, {"currentEpisodes", 12}, {"memberCount", 1},
                                {"userRating", 0}, {"userState", QJsonValue()}, {"fullImageLink", "/f.jpg"},
                                {"imageWorldArt", "none"}};
        fixture->backend->setAnswer("ListAnime", FakeAnswer::json(QJsonValue(QJsonArray{title})));
        // The home screen's announced row asks "ListAnime" too (status "anons" only): not counted.
        const auto catalogueRequests = [this] {
            // Each comparison gives 0 or 1, so the sum is the number of requests whose status is
            // not "anons".
            int n = 0;
            for (const auto& r : fixture->backend->requests("ListAnime"))
                n += r.query(QStringLiteral("status")) != QStringLiteral("anons");
            return n;
        };
        resetProvidersForTests();
        AuthProvider* auth = providers().authProvider();
        AnimeListProvider* catalogue = providers().animeListProvider();
        run(catalogue->loadList());
        QCOMPARE(catalogue->list.size(), 1);
        const int before = catalogueRequests();
        run(auth->setUser(authtest::user(7)));
        QVERIFY(testsupport::waitUntil([&] { return catalogueRequests() == before + 1; }));
        run(auth->setUser(authtest::user(7, "renewed-token")));
        run(auth->logOut());
        QVERIFY(testsupport::waitUntil([&] { return catalogueRequests() == before + 2; }));
        // The wait above ends as soon as the count is reached. The pause lets a surplus request
        // arrive before the exact comparison.
        QTest::qWait(50);
        QCOMPARE(catalogueRequests(), before + 2);
        resetProvidersForTests();
    }

private:
    // Set by init and emptied by cleanup, so it is null between tests.
    std::unique_ptr<authtest::Fixture> fixture;
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
