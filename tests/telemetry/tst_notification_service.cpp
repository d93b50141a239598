// velmora-test: sources=telemetry_fixture.cpp timeout=120
// Push topics and notification service: topic names, the tap -> route table, the in-app display
// filter, the stored topic list with a failing (desktop) and a working push platform, the
// permission prompt, the launch message and the delayed resubscription.
#include <QtTest>

#include "utils/account/user.h"
#include "support/test_env.h"
#include "telemetry_fixture.h"
#include "utils/analytics_client.h"
#include "utils/clock.h"
#include "utils/notification_service.h"
#include "utils/shared_prefs.h"

using telemetry_test::str;

namespace {

// Takes plain literals so that test rows stay short. Values are always strings, ids included,
// which lets rows hold malformed ones.
PushMessage message(std::initializer_list<std::pair<const char*, const char*>> data)
{
    PushMessage m;
    for (const auto& [k, v] : data)
        m.data.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return m;
}

// A push platform that works (or fails when told to) and records its calls.
class FakePushMessaging final : public PushMessaging {
public:
    bool fail = false;
    // Each call is noted before the failure check, so refused attempts are listed too.
    QStringList calls;

    QCoro::Task<void> setForegroundNotificationPresentationOptions(bool, bool, bool) override
    {
        calls.append(QStringLiteral("options"));
        co_return;
    }
    QCoro::Task<void> subscribeToTopic(QString topic) override
    {
        calls.append(QStringLiteral("subscribe:") + topic);
        // Thrown inside the coroutine, so it reaches the service when it awaits the task, as a
        // real platform error would.
        if (fail)
            throw PushMessagingError("unavailable");
        co_return;
    }
    QCoro::Task<void> unsubscribeFromTopic(QString topic) override
    {
        calls.append(QStringLiteral("unsubscribe:") + topic);
        if (fail)
            throw PushMessagingError("unavailable");
        co_return;
    }
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override
    {
        // Without a parentId this opens the comment itself: /anime/8/comment/3.
        co_return message({{"animeId", "8"}, {"commentId", "3"}});
    }
};

class FakePermission final : public NotificationPermission {
public:
    // Both status() and request() return this, and asking does not change it. The permission
    // therefore stays denied, and a second prompt is held back only by what the service remembers.
    NotificationPermissionStatus current = NotificationPermissionStatus::denied;
    int statusCalls = 0;
    int requests = 0;
    QCoro::Task<NotificationPermissionStatus> status() override
    {
        ++statusCalls;
        co_return current;
    }
    QCoro::Task<NotificationPermissionStatus> request() override
    {
        ++requests;
        co_return current;
    }
};

} // namespace

// Exercises NotificationService from two sides. The static functions for routes and display rules
// are checked with tables of messages; the instance is run against a fake push platform, a fake
// permission and recorded navigation callbacks. Platform, permission, navigation and preferences
// are shared by all the tests, so init() puts them back and a test that needs a working platform
// or a signed-in user sets it up before it creates its service.
class TestNotificationService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void topicNames();
    void tapRoutes_data();
    void tapRoutes();
    void inAppFilter_data();
    void inAppFilter();
    void desktopPlatformStoresNothingButChecksPermissionOnce();
    void workingPlatformKeepsTopicList();
    void messagesReachNavigation();
    void launchMessage();
    void resubscribesFiveSecondsAfterInit();

private:
    void signIn(qint64 userId);

    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<telemetry_test::CaptureFixture> fx_;
    // Routes the service asked to open, in order.
    QStringList pushed_;
    QList<PushMessage> dialogs_;
    // What the navigation callback reports as the open route; no value means that the route has no
    // name.
    std::optional<QString> currentRoute_;
};

void TestNotificationService::initTestCase()
{
    clock_ = std::make_unique<ScopedManualClock>();
    fx_ = std::make_unique<telemetry_test::CaptureFixture>();
    // The callbacks capture this test object while the service keeps them in shared state, so
    // cleanupTestCase has to replace them before the object goes away.
    NotificationService::setNavigation({
        [this](const QString& route) { pushed_.append(route); },
        [this] { return currentRoute_; },
        [this](const PushMessage& m) { dialogs_.append(m); },
    });
}

void TestNotificationService::cleanupTestCase()
{
    // Removes the callbacks first, so nothing can call into this object during the rest of the
    // teardown.
    NotificationService::setNavigation({});
    NotificationService::setPushMessaging(nullptr);
    NotificationService::setNotificationPermission(nullptr);
    fx_.reset();
    clock_.reset();
}

void TestNotificationService::init()
{
    fx_->reset();
    pushed_.clear();
    dialogs_.clear();
    currentRoute_.reset();
    NotificationService::setPushMessaging(nullptr); // the desktop platform again
    // A new fake for each test, so its call counts start at zero.
    NotificationService::setNotificationPermission(std::make_unique<FakePermission>());
    SharedPrefs& prefs = SharedPrefs::instance();
    for (const QString& topic : prefs.fcmTopics())
        QCoro::waitFor(prefs.removeFcmTopic(topic));
    // Nobody is signed in when a test starts; those that need a user call signIn().
    QCoro::waitFor(prefs.resetUser());
}

// Only the user id matters to these tests, since the filter compares it with a comment's author.
// The other fields just make the account complete.
void TestNotificationService::signIn(qint64 userId)
{
    User user;
    user.userId = userId;
    user.name = QStringLiteral("u");
    user.token = QStringLiteral("t");
    user.refreshToken = QStringLiteral("r");
    user.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QCoro::waitFor(SharedPrefs::instance().setAuthUser(user));
}

void TestNotificationService::topicNames()
{
    QCOMPARE(NotificationService::commentTopic(90), QStringLiteral("comment90"));
    QCOMPARE(NotificationService::animeTopic(123), QStringLiteral("anime123"));
    QCOMPARE(NotificationService::dubTopic(12, 3), QStringLiteral("anime123"));
}

// An empty route means that the tap opens nothing. Ids have to be plain numbers, and one bad id
// rejects the whole message instead of falling back to a shorter route.
void TestNotificationService::tapRoutes_data()
{
    QTest::addColumn<PushMessage>("msg");
    QTest::addColumn<QString>("route"); // empty: nothing opens
    QTest::newRow("title") << message({{"animeId", "5"}}) << "/anime/5";
    // For a reply the route leads to the parent comment, 40, and the reply itself, 90, goes into
    // the query.
    QTest::newRow("reply") << message({{"animeId", "5"}, {"commentId", "90"}, {"parentId", "40"}})
                           << "/anime/5/comment/40?reply=90";
    // When parent and comment are the same there is no reply to point at, so the query is left
    // out.
    QTest::newRow("parent is comment") << message({{"animeId", "5"}, {"commentId", "40"}, {"parentId", "40"}})
                                       << "/anime/5/comment/40";
    QTest::newRow("top-level comment") << message({{"animeId", "5"}, {"commentId", "90"}}) << "/anime/5/comment/90";
    // A parent of "0" counts as no parent, and the comment is opened as a top-level one.
    QTest::newRow("parent zero") << message({{"animeId", "5"}, {"commentId", "90"}, {"parentId", "0"}})
                                 << "/anime/5/comment/90";
    QTest::newRow("no title") << message({{"commentId", "90"}}) << "";
    // The number check keeps message text from adding path segments or, in the next row, a query
    // to the route.
    QTest::newRow("title not a number") << message({{"animeId", "5/../profile"}}) << "";
    QTest::newRow("title with query") << message({{"animeId", "5?reply=1"}}) << "";
    QTest::newRow("comment not a number") << message({{"animeId", "5"}, {"commentId", "x"}}) << "";
    // The trailing space makes "4 " invalid. It is not trimmed, and the valid title and comment do
    // not save the message.
    QTest::newRow("parent not a number") << message({{"animeId", "5"}, {"commentId", "9"}, {"parentId", "4 "}}) << "";
    QTest::newRow("empty title") << message({{"animeId", ""}}) << "";
}

void TestNotificationService::tapRoutes()
{
    QFETCH(PushMessage, msg);
    QFETCH(QString, route);
    // No route and an empty column both become an empty string, so one comparison covers both
    // outcomes.
    QCOMPARE(NotificationService::routeForOpenedMessage(msg).value_or(QString()), route);
}

void TestNotificationService::inAppFilter_data()
{
    QTest::addColumn<PushMessage>("msg");
    QTest::addColumn<QString>("current"); // "-" for no route name
    QTest::addColumn<qint64>("userId");   // 0 for nobody signed in
    QTest::addColumn<bool>("shown");
    const PushMessage title = message({{"animeId", "5"}});
    // Written by user 15. The rows below change only who is signed in: 20 sees it, 15 does not,
    // and with nobody signed in it is shown.
    const PushMessage comment = message({{"animeId", "5"}, {"commentId", "90"}, {"userId", "15"}});
    QTest::newRow("title elsewhere") << title << "/" << qint64(0) << true;
    QTest::newRow("no route name") << title << "-" << qint64(0) << true;
    // Nothing may pop up over the full-screen player, whatever the title.
    QTest::newRow("full-screen player") << title << "/fullScreenPlayer" << qint64(0) << false;
    QTest::newRow("same title open") << title << "/anime/5" << qint64(0) << false;
    // A page below the title counts as that title being open. The next row makes sure that whole
    // path segments are compared, so /anime/55 does not hide a message for title 5.
    QTest::newRow("same title at comment") << title << "/anime/5/comment/3" << qint64(0) << false;
    QTest::newRow("other title 55 open") << title << "/anime/55" << qint64(0) << true;
    // Without a title no route can be built, and a message that leads nowhere is not shown.
    QTest::newRow("no title") << message({{"commentId", "90"}}) << "/" << qint64(0) << false;
    QTest::newRow("comment by other") << comment << "/" << qint64(20) << true;
    QTest::newRow("own comment") << comment << "/" << qint64(15) << false;
    QTest::newRow("comment, signed out") << comment << "/" << qint64(0) << true;
    // A missing author and a missing user compare as equal, so this is treated like one's own
    // comment and hidden.
    QTest::newRow("comment without author, signed out")
        << message({{"animeId", "5"}, {"commentId", "90"}}) << "/" << qint64(0) << false;
    // "abc" counts as no author. That differs from user 20, so the message is shown.
    QTest::newRow("comment with unreadable author, signed in")
        << message({{"animeId", "5"}, {"commentId", "90"}, {"userId", "abc"}}) << "/" << qint64(20) << true;
    // The author differs from the user, but "9x" makes the route invalid and that alone hides the
    // message.
    QTest::newRow("bad route part") << message({{"animeId", "5"}, {"commentId", "9x"}, {"userId", "1"}}) << "/"
                                    << qint64(20) << false;
}

void TestNotificationService::inAppFilter()
{
    QFETCH(PushMessage, msg);
    QFETCH(QString, current);
    QFETCH(qint64, userId);
    QFETCH(bool, shown);
    // Table columns cannot easily hold a missing value, so "-" and 0 stand for it and are turned
    // into empty optionals here.
    const std::optional<QString> route = current == QLatin1String("-") ? std::nullopt : std::optional<QString>(current);
    const std::optional<qint64> user = userId == 0 ? std::nullopt : std::optional<qint64>(userId);
    QCOMPARE(NotificationService::shouldShowInApp(msg, route, user), shown);
}

void TestNotificationService::desktopPlatformStoresNothingButChecksPermissionOnce()
{
    auto permission = std::make_unique<FakePermission>();
    // Keeps a plain pointer for the counters, since ownership moves to the service on the next
    // line. It stays valid until another permission object is installed.
    FakePermission* perm = permission.get();
    NotificationService::setNotificationPermission(std::move(permission));
    NotificationService service;
    QCoro::waitFor(service.init());

    QCoro::waitFor(service.subscribeToAnime(12));
    // The permission check is not finished when subscribeToAnime returns, so the test waits for
    // the flag that records the prompt.
    QVERIFY(testsupport::waitUntil([&] { return SharedPrefs::instance().notificationRequestShown(); }));
    QCOMPARE(perm->requests, 1);
    // The desktop platform cannot subscribe, and a topic enters the list only after the platform
    // has accepted it.
    QVERIFY(SharedPrefs::instance().fcmTopics().isEmpty());

    QCoro::waitFor(service.subscribeOnComment(90));
    QCoro::waitFor(service.subscribeToDub(12, 3));
    // One status check for each of the three subscriptions. Waiting for the third ensures that a
    // second prompt would have had its chance before requests is compared.
    QVERIFY(testsupport::waitUntil([&] { return perm->statusCalls == 3; }));
    QCOMPARE(perm->requests, 1); // the prompt is asked for once
    QVERIFY(!service.isSubscribedToComment(90));
    QVERIFY(SharedPrefs::instance().fcmTopics().isEmpty());
    QCOMPARE(QCoro::waitFor(service.getDeviceId()), std::optional<QString>());
}

void TestNotificationService::workingPlatformKeepsTopicList()
{
    auto push = std::make_unique<FakePushMessaging>();
    FakePushMessaging* fake = push.get();
    NotificationService::setPushMessaging(std::move(push));
    NotificationService service;
    QCoro::waitFor(service.init());
    QCoro::waitFor(service.subscribeOnComment(90));
    QCoro::waitFor(service.subscribeToAnime(5));
    QCoro::waitFor(service.subscribeToDub(5, 2));
    QVERIFY(service.isSubscribedToComment(90));
    // The list comes back in sorted order, not in the order of subscription, which began with
    // comment90.
    QCOMPARE(SharedPrefs::instance().fcmTopics(), (QStringList{"anime5", "anime52", "comment90"}));

    QCoro::waitFor(service.unsubscribeFromDub(5, 2));
    // From here the platform refuses. The comment topic must stay listed, because the device would
    // still be receiving it.
    fake->fail = true;
    QCoro::waitFor(service.unsubscribeFromComment(90)); // fails: the list stays as it was
    QVERIFY(service.isSubscribedToComment(90));
    fake->fail = false;
    QCoro::waitFor(service.unsubscribeFromAnime(5));
    QCOMPARE(SharedPrefs::instance().fcmTopics(), QStringList{"comment90"});
    // The presentation options are set during init(), before the first topic call.
    QCOMPARE(fake->calls.first(), QStringLiteral("options"));
}

void TestNotificationService::messagesReachNavigation()
{
    auto push = std::make_unique<FakePushMessaging>();
    FakePushMessaging* fake = push.get();
    NotificationService::setPushMessaging(std::move(push));
    // Signed in before the service starts, so that messages by user 15 are recognised as the
    // user's own.
    signIn(15);
    NotificationService service;
    QCoro::waitFor(service.init());

    emit fake->messageOpenedApp(message({{"animeId", "5"}, {"commentId", "90"}, {"parentId", "40"}}));
    // The title is not a number, so this tap adds nothing and pushed_ keeps only the first route.
    emit fake->messageOpenedApp(message({{"animeId", "javascript:x"}}));
    QCOMPARE(pushed_, QStringList{"/anime/5/comment/40?reply=90"});

    // The route decides the last case: the message by user 16 is shown from /home, while the one
    // for title 7 is dropped once /anime/7 is open.
    currentRoute_ = QStringLiteral("/home");
    emit fake->messageReceived(message({{"animeId", "7"}, {"commentId", "1"}, {"userId", "15"}})); // own
    emit fake->messageReceived(message({{"animeId", "7"}, {"commentId", "1"}, {"userId", "16"}}));
    currentRoute_ = QStringLiteral("/anime/7");
    emit fake->messageReceived(message({{"animeId", "7"}}));
    // One of three messages passes the filter, and the author id below shows that it is the
    // second.
    QCOMPARE(dialogs_.size(), 1);
    QCOMPARE(dialogs_[0].data.value(QStringLiteral("userId")), QStringLiteral("16"));
}

void TestNotificationService::launchMessage()
{
    // init() only resets the fixture in this class. The client has to be started here, or the
    // failure report could not be captured.
    fx_->initClient();
    // Desktop: the query fails and is recorded.
    QCoro::waitFor(NotificationService::handleLaunchMessage());
    // The report follows once its stack is resolved off the UI thread.
    QVERIFY(testsupport::waitUntil([] { return PostHogClient::queueLength() > 0; }));
    fx_->flush();
    const auto events = fx_->events(QStringLiteral("$exception"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(str(events[0]["properties"]["reason"]), QStringLiteral("getInitialMessage failed"));
    QVERIFY(pushed_.isEmpty());

    // A platform with a launch message opens its route.
    NotificationService::setPushMessaging(std::make_unique<FakePushMessaging>());
    QCoro::waitFor(NotificationService::handleLaunchMessage());
    QCOMPARE(pushed_, QStringList{"/anime/8/comment/3"});
}

// The blocks run in order and build on the stored date. Each destroys its service before the next
// one is created, so there is one pending resubscription at a time. The date is still unset at the
// start because no earlier test in this class advances the clock.
void TestNotificationService::resubscribesFiveSecondsAfterInit()
{
    SharedPrefs& prefs = SharedPrefs::instance();
    {
        // Signed out: nothing happens.
        NotificationService service;
        QCoro::waitFor(service.init());
        clock_->clock().advance(NotificationService::kResubscribeDelayMs);
        QVERIFY(!prefs.lastResubscribeDate());
    }
    signIn(15);
    {
        NotificationService service;
        QCoro::waitFor(service.init());
        // One millisecond short of the delay nothing may happen; the single step below then
        // triggers it.
        clock_->clock().advance(NotificationService::kResubscribeDelayMs - 1);
        QVERIFY(!prefs.lastResubscribeDate());
        clock_->clock().advance(1);
        // The timer has fired, but the date is stored only when the asynchronous work is done.
        QVERIFY(testsupport::waitUntil([&] { return prefs.lastResubscribeDate().has_value(); }));
        // An exact comparison works because the manual clock does not move during the wait.
        QCOMPARE(*prefs.lastResubscribeDate(), clock_->clock().now());
    }
    // The reference for the two blocks below, which set the clock relative to it.
    const QDateTime first = *prefs.lastResubscribeDate();
    {
        // 11 h 59 min later: not yet due.
        clock_->clock().setNow(first.addSecs(12 * 3600 - 60));
        NotificationService service;
        QCoro::waitFor(service.init());
        clock_->clock().advance(NotificationService::kResubscribeDelayMs);
        QCOMPARE(*prefs.lastResubscribeDate(), first);
    }
    {
        // Exactly 43200 seconds later, and the start delay moves the clock slightly past that
        // before the check runs.
        clock_->clock().setNow(first.addSecs(12 * 3600));
        NotificationService service;
        QCoro::waitFor(service.init());
        clock_->clock().advance(NotificationService::kResubscribeDelayMs);
        // The date already has a value from the earlier block, so the wait looks for a newer one
        // and not merely for any.
        QVERIFY(testsupport::waitUntil([&] { return *prefs.lastResubscribeDate() > first; }));
    }
}

QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notification_service.moc"
