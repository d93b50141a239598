// velmora-test: sources=telemetry_fixture.cpp timeout=180
// Analytics client and facade against a capture server on loopback: wire format, queue bound,
// retries and drops, single flight, identity, timers and lifecycle.
#include <QRegularExpression>
#include <QtTest>

#include "telemetry_fixture.h"
#include "utils/analytics_client.h"
#include "utils/analytics_service.h"
#include "utils/app_lifecycle.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"
#include "utils/account/user.h"

using telemetry_test::keysOf;
using telemetry_test::str;
using testsupport::FakeAnswer;

namespace {

// Runs one flush and reports its end through a plain pointer, so the flag must outlive the
// coroutine.
QCoro::Task<void> flushAndMark(bool* done)
{
    co_await PostHogClient::flush();
    *done = true;
}

} // namespace

// All tests share one manual clock and one fixture; init() puts the client, server and settings
// back to a known state before each of them. Qt Test runs the slots in the order they are
// declared.
class TestAnalyticsClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void bodyHasDocumentedShape();
    void unavailableWithoutHostOrKey();
    void queueKeepsNewest300();
    void statusDecidesDelivery_data();
    void statusDecidesDelivery();
    void failingEventIsDroppedAfterFiveAttempts();
    void refusedEventIsDroppedAndFlushGoesOn();
    void flushIsSingleFlightAndTakesLateCaptures();
    void identifySendsAnonDistinctIdOnce();
    void facadeEvents();
    void timersAndLifecycle();
    void anonymousIdWaitsForTheStore();

private:
    // Moves the clock in 10-second steps and lets each flush finish before the next step (a jump
    // over a request in flight would run into its 15-second time limit).
    void advanceIdle(qint64 ms);

    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<telemetry_test::CaptureFixture> fx_;
    // A member rather than a local, because the preference store opened on it stays installed
    // after its test function returns.
    testsupport::TempDir laterStoreDir_;
};

void TestAnalyticsClient::initTestCase()
{
    // The manual clock goes in before the fixture, so that whatever the fixture sets up already
    // finds it in place.
    clock_ = std::make_unique<ScopedManualClock>();
    fx_ = std::make_unique<telemetry_test::CaptureFixture>();
}

void TestAnalyticsClient::cleanupTestCase()
{
    // The fixture goes first: its destructor resets the analytics client, which should happen
    // while the manual clock still exists.
    fx_.reset();
    clock_.reset();
}

void TestAnalyticsClient::advanceIdle(qint64 ms)
{
    // Moves in whole flush intervals, so a value between two multiples is rounded up; 300 s makes
    // 30 steps. Each step needs an empty queue within waitUntil's default 5 s, so call this only
    // while the server accepts events.
    for (qint64 done = 0; done < ms; done += PostHogClient::flushIntervalMs) {
        clock_->clock().advance(PostHogClient::flushIntervalMs);
        QVERIFY(testsupport::waitUntil([] { return PostHogClient::queueLength() == 0; }));
    }
}

void TestAnalyticsClient::init()
{
    // Earlier tests may leave the application paused or the project key empty, so state and
    // settings are restored before the client starts.
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    BuildSettings::instance().analyticsHost = fx_->server().host();
    BuildSettings::instance().analyticsKey = telemetry_test::kProjectKey;
    fx_->reset();
    // Has to come last: captures made before initialisation are dropped, so the client must be
    // ready when the test body begins.
    fx_->initClient();
}

void TestAnalyticsClient::bodyHasDocumentedShape()
{
    PostHogClient::setGlobalProperty(QStringLiteral("environment"), QJsonValue(QStringLiteral("production")));
    PostHogClient::Properties props = PostHogClient::Properties::object();
    // "zeta" is put in before "alpha" on purpose: a JSON type that sorts its keys would fail the
    // order check below.
    props["zeta"] = 1;
    props["alpha"] = "a";
    props["$lib"] = "own"; // an event's own property replaces the library label
    PostHogClient::capture(QStringLiteral("custom_event"), props);
    // Global properties are merged at send time: a key set after the capture still travels.
    PostHogClient::setGlobalProperty(QStringLiteral("api_host"), QJsonValue(QStringLiteral("h2.example")));
    fx_->flush();

    const auto requests = fx_->server().requestsForPath(telemetry_test::kCapturePath);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].verb, QByteArray("POST"));
    QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));

    const auto body = fx_->events().first();
    QCOMPARE(keysOf(body), (QStringList{"api_key", "event", "distinct_id", "timestamp", "properties"}));
    QCOMPARE(str(body["api_key"]), telemetry_test::kProjectKey);
    QCOMPARE(str(body["event"]), QStringLiteral("custom_event"));
    QVERIFY(!PostHogClient::anonymousId().isEmpty());
    QCOMPARE(str(body["distinct_id"]), PostHogClient::anonymousId());
    // UTC with exactly three digits of milliseconds, such as 2024-01-02T03:04:05.678Z.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                .match(str(body["timestamp"]))
                .hasMatch());

    const QStringList keys = keysOf(body["properties"]);
    const qsizetype session = keys.indexOf(QStringLiteral("$session_id"));
    QVERIFY(session > 0);
    QVERIFY(keys.indexOf(QStringLiteral("environment")) < session);
    QVERIFY(keys.indexOf(QStringLiteral("api_host")) < session);
    QVERIFY(keys.indexOf(QStringLiteral("$os")) < session);
    // Global properties come before "$session_id", the event's own after "$lib". The event set
    // "$lib" last, yet it stays in the library label's place and only its value changes, so the
    // tail is "$session_id", "$lib", "zeta", "alpha".
    QCOMPARE(keys.mid(session), (QStringList{"$session_id", "$lib", "zeta", "alpha"}));
    QCOMPARE(str(body["properties"]["$lib"]), QStringLiteral("own"));
    QCOMPARE(str(body["properties"]["api_host"]), QStringLiteral("h2.example"));
    QCOMPARE(str(body["properties"]["$os"]), QStringLiteral("windows"));
    QCOMPARE(str(body["properties"]["$session_id"]), PostHogClient::sessionId());

    // The anonymous id is kept in the preference store for later runs.
    QCOMPARE(SharedPrefs::instance().posthogAnonymousId().value_or(QString()), PostHogClient::anonymousId());
}

void TestAnalyticsClient::unavailableWithoutHostOrKey()
{
    // init() has already started the client with a valid key, so it must be reset before it can
    // start without one.
    PostHogClient::resetForTests();
    BuildSettings::instance().analyticsKey.clear();
    fx_->initClient();
    PostHogClient::capture(QStringLiteral("dropped"));
    QCOMPARE(PostHogClient::queueLength(), 0);
    fx_->flush();
    // Counts requests to any path, so an attempt to reach the server elsewhere would fail the test
    // too.
    QCOMPARE(fx_->server().totalCount(), 0);

    // Before initialisation every capture is dropped too.
    PostHogClient::resetForTests();
    // With the key back, the missing initialisation is the only reason left for the next capture
    // to be dropped.
    BuildSettings::instance().analyticsKey = telemetry_test::kProjectKey;
    PostHogClient::capture(QStringLiteral("early"));
    QCOMPARE(PostHogClient::queueLength(), 0);
}

void TestAnalyticsClient::queueKeepsNewest300()
{
    // The bound is inclusive, so this makes 301 captures, "e0" to "e300". One more than the queue
    // holds, it pushes out the oldest, "e0", and the flush sends "e1" to "e300" in order.
    for (int i = 0; i <= 300; ++i)
        PostHogClient::capture(QStringLiteral("e%1").arg(i));
    QCOMPARE(PostHogClient::queueLength(), 300);
    fx_->flush();
    const QStringList names = fx_->eventNames();
    QCOMPARE(names.size(), 300);
    QCOMPARE(names.first(), QStringLiteral("e1"));
    QCOMPARE(names.last(), QStringLiteral("e300"));
    QCOMPARE(PostHogClient::queueLength(), 0);
}

void TestAnalyticsClient::statusDecidesDelivery_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("abort");
    // What one flush leaves of a single captured event: 0 when it was delivered or given up, 1
    // when it is kept for another attempt. A redirect counts as a failure to retry, while 429 is
    // dropped like 400.
    QTest::addColumn<int>("leftInQueue");
    QTest::newRow("200 sent") << 200 << false << 0;
    QTest::newRow("204 sent") << 204 << false << 0;
    QTest::newRow("302 retried") << 302 << false << 1;
    QTest::newRow("400 dropped") << 400 << false << 0;
    QTest::newRow("429 dropped") << 429 << false << 0;
    QTest::newRow("500 retried") << 500 << false << 1;
    // The status is unused in this row, because the answer is a reset connection.
    QTest::newRow("connection reset retried") << 0 << true << 1;
}

void TestAnalyticsClient::statusDecidesDelivery()
{
    QFETCH(int, status);
    QFETCH(bool, abort);
    QFETCH(int, leftInQueue);
    // The Location header has a meaning only for the 302 row; it leads to another loopback port,
    // away from the capture path.
    fx_->server().setPathAnswer(telemetry_test::kCapturePath,
                                abort ? FakeAnswer::resetAfterRequest()
                                      : FakeAnswer::withStatus(status).withHeader("Location", "https://127.0.0.1:1/x"));
    PostHogClient::capture(QStringLiteral("one"));
    fx_->flush();
    // (Qt itself may resend a request whose connection was reset; the event still is not delivered.)
    QVERIFY(fx_->server().countPath(telemetry_test::kCapturePath) >= 1);
    QCOMPARE(PostHogClient::queueLength(), leftInQueue);
}

void TestAnalyticsClient::failingEventIsDroppedAfterFiveAttempts()
{
    fx_->server().setPathAnswer(telemetry_test::kCapturePath, FakeAnswer::withStatus(503));
    PostHogClient::capture(QStringLiteral("a"));
    PostHogClient::capture(QStringLiteral("b"));
    // A retryable failure ends the flush, so "b" behind it is not tried. After these four flushes
    // the server has seen "a" four times and both events are still queued.
    for (int i = 1; i <= 4; ++i) {
        fx_->flush();
        QCOMPARE(fx_->server().countPath(telemetry_test::kCapturePath), i); // front event only
        QCOMPARE(PostHogClient::queueLength(), 2);
    }
    fx_->flush(); // fifth failure of "a": dropped, and "b" gets its first attempt in the same flush
    QCOMPARE(fx_->eventNames(), (QStringList{"a", "a", "a", "a", "a", "b"}));
    QCOMPARE(PostHogClient::queueLength(), 1);
    // "b" already failed once in the flush that dropped "a". Four more failures make five, which
    // empties the queue after ten requests in all.
    for (int i = 0; i < 4; ++i)
        fx_->flush();
    QCOMPARE(PostHogClient::queueLength(), 0);
    QCOMPARE(fx_->events(QStringLiteral("b")).size(), 5);
}

void TestAnalyticsClient::refusedEventIsDroppedAndFlushGoesOn()
{
    // Unlike a 503, a 400 does not end the flush: the refused event is removed and the same flush
    // goes on to "next".
    fx_->server().enqueuePath(telemetry_test::kCapturePath, FakeAnswer::withStatus(400));
    PostHogClient::capture(QStringLiteral("refused"));
    PostHogClient::capture(QStringLiteral("next"));
    fx_->flush();
    QCOMPARE(fx_->eventNames(), (QStringList{"refused", "next"}));
    QCOMPARE(PostHogClient::queueLength(), 0);
}

void TestAnalyticsClient::flushIsSingleFlightAndTakesLateCaptures()
{
    // The 300 ms delay keeps the first request open long enough for the second flush and the late
    // capture to happen during it.
    fx_->server().enqueuePath(telemetry_test::kCapturePath, FakeAnswer::json(QByteArray("{}")).after(300));
    PostHogClient::capture(QStringLiteral("first"));
    bool firstDone = false;
    bool secondDone = false;
    spawn(flushAndMark(&firstDone));
    // Waits until the server has the request, not just until the flush was started, so that the
    // overlap is certain.
    QVERIFY(testsupport::waitUntil([&] { return fx_->server().countPath(telemetry_test::kCapturePath) == 1; }));
    // While the first request waits: a second flush joins, a new capture goes behind.
    spawn(flushAndMark(&secondDone));
    PostHogClient::capture(QStringLiteral("late"));
    QVERIFY(testsupport::waitUntil([&] { return firstDone && secondDone; }, 10000));
    // Had the second flush sent the queue by itself, "first" would appear twice. "late" was
    // captured after both flushes began and is still sent before they end.
    QCOMPARE(fx_->eventNames(), (QStringList{"first", "late"}));
    QCOMPARE(PostHogClient::queueLength(), 0);
}

void TestAnalyticsClient::identifySendsAnonDistinctIdOnce()
{
    const QString anon = PostHogClient::anonymousId();
    QVERIFY(!anon.isEmpty());
    PostHogClient::capture(QStringLiteral("before"));
    PostHogClient::identify(QStringLiteral("15"));
    PostHogClient::identify(QStringLiteral("15"));
    PostHogClient::identify(QStringLiteral("20"));
    PostHogClient::capture(QStringLiteral("after"));
    fx_->flush();

    // Repeating "15" sends nothing, so three identify calls give two "$identify" events. Each
    // names the id it replaces: first the anonymous id, then "15" when "20" takes over.
    QCOMPARE(fx_->eventNames(), (QStringList{"before", "$identify", "$identify", "after"}));
    const auto events = fx_->events();
    QCOMPARE(str(events[0]["distinct_id"]), anon); // captured before identify, sent after it
    QCOMPARE(str(events[1]["distinct_id"]), QStringLiteral("15"));
    QCOMPARE(str(events[1]["properties"]["$anon_distinct_id"]), anon);
    QCOMPARE(str(events[2]["distinct_id"]), QStringLiteral("20"));
    QCOMPARE(str(events[2]["properties"]["$anon_distinct_id"]), QStringLiteral("15"));
    QCOMPARE(str(events[3]["distinct_id"]), QStringLiteral("20"));
}

void TestAnalyticsClient::facadeEvents()
{
    AnalyticsService analytics;
    AnalyticsService::setScreen(QStringLiteral("/anime"));
    // The same screen again is not reported, so three setScreen calls give two "$screen" events.
    AnalyticsService::setScreen(QStringLiteral("/anime"));
    AnalyticsService::setScreen(QStringLiteral("/"));
    analytics.setAnime(42);
    analytics.share(QStringLiteral("user"), 7, QStringLiteral("Имя"));
    analytics.setLogin(QStringLiteral("vkSignIn"));
    User user;
    user.userId = 31;
    user.name = QStringLiteral("Аня");
    // One call produces two events, "$identify" and then "$set", which already carries the new
    // user's id.
    analytics.setUser(user);
    fx_->flush();

    QCOMPARE(fx_->eventNames(),
             (QStringList{"$screen", "$screen", "select_content", "share", "login", "$identify", "$set"}));
    const auto events = fx_->events();
    QCOMPARE(str(events[0]["properties"]["$screen_name"]), QStringLiteral("/anime"));
    QCOMPARE(str(events[1]["properties"]["$screen_name"]), QStringLiteral("/"));
    QCOMPARE(str(events[2]["properties"]["content_type"]), QStringLiteral("anime"));
    // The numeric id 42 travels as a string.
    QCOMPARE(str(events[2]["properties"]["item_id"]), QStringLiteral("42"));
    const QStringList shareKeys = keysOf(events[3]["properties"]);
    // Cutting the list behind "$lib" leaves only the event's own keys, whatever global properties
    // come before them.
    QCOMPARE(shareKeys.mid(shareKeys.indexOf(QStringLiteral("$lib")) + 1),
             (QStringList{"content_type", "item_id", "method", "name"}));
    QCOMPARE(str(events[3]["properties"]["method"]), QStringLiteral("share"));
    QCOMPARE(str(events[3]["properties"]["name"]), QStringLiteral("Имя"));
    QCOMPARE(str(events[4]["properties"]["method"]), QStringLiteral("vkSignIn"));
    QCOMPARE(str(events[6]["distinct_id"]), QStringLiteral("31"));
    QCOMPARE(str(events[6]["properties"]["$set"]["name"]), QStringLiteral("Аня"));
}

void TestAnalyticsClient::timersAndLifecycle()
{
    // The 10-second timer flushes.
    PostHogClient::capture(QStringLiteral("queued"));
    // Nothing here calls flush(): moving the clock by one interval must be enough to send the
    // event.
    advanceIdle(PostHogClient::flushIntervalMs);
    QCOMPARE(fx_->eventNames(), QStringList{"queued"});

    // Heartbeat every 300 s while in the foreground (the flush timer sends it).
    advanceIdle(PostHogClient::heartbeatIntervalMs - PostHogClient::flushIntervalMs);
    // The two advances add up to 10 + 290 = 300 s, one heartbeat interval, hence exactly one
    // heartbeat.
    QCOMPARE(fx_->events(QStringLiteral("app_heartbeat")).size(), 1);

    // Leaving the foreground flushes at once and stops heartbeats.
    PostHogClient::capture(QStringLiteral("on_leave"));
    AppLifecycle::instance().setState(AppLifecycleState::hidden);
    QVERIFY(!PostHogClient::isForeground());
    // The clock stands still during this wait, so the state change has to cause the flush, not the
    // 10-second timer.
    QVERIFY(testsupport::waitUntil([&] { return fx_->events(QStringLiteral("on_leave")).size() == 1; }));
    advanceIdle(PostHogClient::heartbeatIntervalMs);
    // Another 300 s have passed in the background, and the count is still the one from before.
    QCOMPARE(fx_->events(QStringLiteral("app_heartbeat")).size(), 1);

    // Back to the foreground first, so that pausing is again a departure from it and is tested
    // apart from hiding.
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    QVERIFY(PostHogClient::isForeground());
    PostHogClient::capture(QStringLiteral("paused_flush"));
    AppLifecycle::instance().setState(AppLifecycleState::paused);
    QVERIFY(testsupport::waitUntil([&] { return fx_->events(QStringLiteral("paused_flush")).size() == 1; }));
}

void TestAnalyticsClient::anonymousIdWaitsForTheStore()
{
    // Start-up initialises the client before it opens the preference store.
    PostHogClient::resetForTests();
    // Replaces the store that the fixture opened with one that is not open yet. init() does not
    // put the old one back, so a test added after this one would run on this store.
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), laterStoreDir_.path()));
    fx_->initClient();
    QVERIFY(PostHogClient::anonymousId().isEmpty());
    // Queued while no id exists. The flush after the store opens fills in the distinct id, whereas
    // an event captured with a known id keeps that one.
    PostHogClient::capture(QStringLiteral("early"));

    QCoro::waitFor(SharedPrefs::instance().init());
    fx_->flush();
    const QString stored = SharedPrefs::instance().posthogAnonymousId().value_or(QString());
    QVERIFY(!stored.isEmpty());
    QCOMPARE(fx_->events().size(), 1);
    QCOMPARE(str(fx_->events()[0]["distinct_id"]), stored);

    // The next run finds the same id.
    PostHogClient::resetForTests();
    // Only the client's memory was reset; the store stayed open, so the id must come from there
    // instead of being made anew.
    fx_->initClient();
    QCOMPARE(PostHogClient::anonymousId(), stored);
}

// The tests need an event loop but no GUI. The .moc include below is required because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAnalyticsClient)
#include "tst_analytics_client.moc"
