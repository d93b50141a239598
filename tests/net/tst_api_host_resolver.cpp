// API host fail-over with two loopback backends: which failures switch hosts, which requests are
// repeated on the new host (a POST only when it certainly never left), one probe per switch, the
// stored choice, and the return to the primary host on an injected clock.
#include <QTest>

#include "net_fixture.h"
#include "support/test_ca.h"
#include "utils/analytics_client.h"
#include "utils/api_host_resolver.h"
#include "utils/api_service.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/iso8601.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;
using testsupport::RecordedRequest;

namespace {

// Accepts whatever JSON value it gets and never returns an empty optional, so a result without a
// value in these tests can't come from the reader turning the body down.
std::optional<QJsonValue> readAny(const QJsonValue& v)
{
    return v;
}

} // namespace

// Each test runs against two fresh loopback backends and a fresh preference store, while the
// resolver, the build settings, the breadcrumbs and the analytics properties are process-wide.
// init() therefore puts that shared state back before every test and every data row. Assertions
// mostly count the requests each backend received, which shows both where a request went and how
// often.
class TestApiHostResolver : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> primary_;
    std::unique_ptr<FakeBackend> fallback_;
    // Holds the store that is installed as the global SharedPrefs instance. At most one fixture
    // may be alive at a time, because destroying any of them clears that instance.
    std::unique_ptr<nettest::PrefsFixture> prefs_;

    ApiHostResolver& resolver() { return ApiHostResolver::instance(); }

    // Runs a request to its end. If the run yields no result, the caller gets a
    // default-constructed HttpResponse, so it can read the fields without testing an optional
    // first.
    HttpResponse runResponse(QCoro::Task<HttpResponse> task)
    {
        auto r = nettest::run(std::move(task));
        return r ? *r : HttpResponse{};
    }

    // Reads the host that analytics events are tagged with. A property that is absent or isn't a
    // string gives a null QString, which can't equal a real host name in the comparisons.
    QString apiHostKey() const
    {
        const auto v = PostHogClient::globalProperty(QStringLiteral("api_host"));
        return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
    }

    // Compares only the end of each breadcrumb, so text in front of the message doesn't matter,
    // and searches the whole list, so later breadcrumbs don't hide the one looked for.
    static bool hasBreadcrumbEndingWith(const QString& text)
    {
        const QStringList crumbs = CrashReporter::breadcrumbs();
        return std::any_of(crumbs.begin(), crumbs.end(), [&](const QString& c) { return c.endsWith(text); });
    }

    // A new run: the store holds what the last run left, then init() runs as at start-up.
    void restart(const std::optional<QString>& storedHost, const std::optional<QString>& since)
    {
        // Only the values given are written. An omitted argument leaves its key out of the file
        // altogether, which is a different case from storing an empty string.
        QJsonObject stored;
        if (storedHost)
            stored.insert(QStringLiteral("active_api_host_key"), *storedHost);
        if (since)
            stored.insert(QStringLiteral("active_api_host_since_key"), *since);
        // The old fixture has to go before the new one is built. Assigning straight away would
        // construct the new fixture first, installing its store, and then run the old destructor,
        // which sets the global instance to null.
        prefs_.reset();
        prefs_ = std::make_unique<nettest::PrefsFixture>(QStringLiteral("t1"), QStringLiteral("r1"), stored);
        // Drops the host held in memory, so that init() has to work from the stored entries, as a
        // newly started process would.
        resolver().resetForTests();
        QVERIFY(nettest::run(resolver().init()));
    }

private slots:
    void initTestCase()
    {
        // The host-lookup case must fail fast even where no name server answers.
        qputenv("RES_OPTIONS", "timeout:1 attempts:1");
        // Done once, ahead of the first backend, so that the certificate setup is in place before
        // any test opens a connection.
        testsupport::trustTestCa();
    }

    // Runs before every test function and again for every data row, so request counts start from
    // zero each time.
    void init()
    {
        primary_ = std::make_unique<FakeBackend>();
        fallback_ = std::make_unique<FakeBackend>();
        testsupport::pointApiAt(*primary_, fallback_.get());
        // The resolver outlives the single test. Without this reset, a test that ended on the
        // fall-back host would make the next one start there.
        resolver().resetForTests();
        prefs_ = std::make_unique<nettest::PrefsFixture>();
        CrashReporter::resetForTests();
        // Clears the host left by an earlier test, which could otherwise satisfy a check through
        // apiHostKey().
        PostHogClient::setGlobalProperty(QStringLiteral("api_host"), QJsonValue());
    }

    void cleanup()
    {
        // The fixture goes first, which uninstalls the global store while both backends still
        // exist.
        prefs_.reset();
        primary_.reset();
        fallback_.reset();
    }

    void inspectStatusClassifiesGateways()
    {
        for (int s : {502, 503, 504, 521, 522, 523, 525})
            QCOMPARE(ApiHostResolver::inspectStatus(s), std::optional(ApiHostFailure::gateway));
        // 520 and 524 lie next to codes that do count, so the set is a list and not a range. 599
        // is the status these tests see when no HTTP answer arrived at all; it isn't a gateway
        // answer either.
        for (int s : {200, 401, 404, 500, 520, 524, 599})
            QVERIFY(!ApiHostResolver::inspectStatus(s));
    }

    // Eight GETs hang on the primary host and time out together. They must share a single probe
    // and a single switch, and each must then be repeated on the fall-back host.
    void getsFailOverTogetherAfterATimeoutWithOneProbe()
    {
        // Installed before the requests start, so that their time-outs are measured on this clock
        // and expire only when the test advances it.
        ScopedManualClock clock;
        primary_->setAnswer(QStringLiteral("GetHome"), FakeAnswer::hangForever());
        fallback_->setAnswer(QStringLiteral("GetHome"), FakeAnswer::json(QByteArray("[1]")));
        ApiService api;
        constexpr int n = 8;
        std::vector<nettest::Slot<ApiResult<QJsonValue>>> results;
        // Started without awaiting, so that all eight are pending at once; running them one by one
        // would let the first switch hosts before the second began.
        for (int i = 0; i < n; ++i)
            results.push_back(nettest::start(api.httpGet(QStringLiteral("GetHome"), {}, readAny)));
        // Qt opens at most six connections per host; the rest wait in its queue.
        QVERIFY(primary_->waitForCount(QStringLiteral("GetHome"), 6));
        // Advancing only after six requests have arrived makes sure the attempts are really under
        // way. One step of the full attempt time-out then ends them, including the two still
        // queued.
        clock->advance(ApiService::kAttemptTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] {
            return std::all_of(results.begin(), results.end(), [](const auto& s) { return s->has_value(); });
        }));
        for (const auto& r : results)
            QVERIFY((*r)->hasValue());
        QCOMPARE(fallback_->count(QStringLiteral("IsOnCheck")), 1);
        // Every one of the eight is repeated exactly once, including those that never got a
        // connection to the primary host.
        QCOMPARE(fallback_->count(QStringLiteral("GetHome")), n);
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 0);

        const RecordedRequest probe = fallback_->requests(QStringLiteral("IsOnCheck")).first();
        QCOMPARE(probe.verb, QByteArray("GET"));
        QCOMPARE(probe.header("accept"), QByteArray("text/plain"));
        // The fixture has a signed-in session, so the missing header shows that the probe leaves
        // the user's token out.
        QVERIFY(!probe.hasHeader("authorization"));

        QVERIFY(resolver().isOnFallback());
        QCOMPARE(resolver().activeHost(), fallback_->host());
        QCOMPARE(prefs_->prefs().activeApiHost(), std::optional(fallback_->host()));
        // The manual clock has stood still since its one advance, so the stored time can be
        // compared for equality and not just within a tolerance.
        QCOMPARE(Iso8601::parse(prefs_->prefs().activeApiHostSince().value_or(QString())), std::optional(clock->now()));
        QCOMPARE(apiHostKey(), fallback_->host());
        const QString crumb = QStringLiteral("api host switched: %1 -> %2 (timeout)").arg(primary_->host(), fallback_->host());
        QVERIFY(hasBreadcrumbEndingWith(crumb));

        // Later requests go straight to the fall-back host.
        QVERIFY(nettest::run(api.httpGet(QStringLiteral("GetHome"), {}, readAny))->hasValue());
        QCOMPARE(fallback_->count(QStringLiteral("GetHome")), n + 1);
    }

    // A host that resets every connection: the GET reaches it once, the other host gets one probe
    // and, when healthy, the one repeat. No attempt is the transport's own.
    void resettingHostGetsOneAttemptAndOneProbe_data()
    {
        QTest::addColumn<bool>("probeResets");
        QTest::newRow("fall-back healthy") << false;
        QTest::newRow("fall-back resets the probe") << true;
    }
    void resettingHostGetsOneAttemptAndOneProbe()
    {
        QFETCH(bool, probeResets);
        primary_->setAnswer(QStringLiteral("GetHome"), FakeAnswer::resetAfterRequest());
        fallback_->setAnswer(QStringLiteral("GetHome"), FakeAnswer::json(QByteArray("[1]")));
        if (probeResets)
            fallback_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::resetAfterRequest());
        ApiService api;
        const auto result = nettest::run(api.httpGet(QStringLiteral("GetHome"), {}, readAny));
        QVERIFY(result);
        // When the probe fails there is no switch, and the caller gets the failure instead of a
        // value.
        QCOMPARE(result->hasValue(), !probeResets);
        QCOMPARE(primary_->count(QStringLiteral("GetHome")), 1);
        QCOMPARE(fallback_->count(QStringLiteral("IsOnCheck")), 1);
        // The repeat depends on the probe: one GET reaches a healthy fall-back host, none reaches
        // one that reset the probe.
        QCOMPARE(fallback_->count(QStringLiteral("GetHome")), probeResets ? 0 : 1);
    }

    // Failures after the request may have reached the server: the host switches, the POST is not
    // sent again.
    void postIsNotRepeatedAfterItMayHaveBeenSent_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::newRow("reset after the request") << false;
        QTest::newRow("time-out") << true;
    }
    // Covers both ways of losing the answer to a POST that the server has already received.
    // Sending it again could post the same comment twice.
    void postIsNotRepeatedAfterItMayHaveBeenSent()
    {
        QFETCH(bool, hang);
        ScopedManualClock clock;
        primary_->setAnswer(QStringLiteral("Comments"), hang ? FakeAnswer::hangForever() : FakeAnswer::resetAfterRequest());
        fallback_->setAnswer(QStringLiteral("Comments"), FakeAnswer::json(QByteArray("{}")));
        ApiService api;
        auto slot = nettest::start(api.httpPostNoJsonHeader(QStringLiteral("Comments"), {}, {{QStringLiteral("text"), QStringLiteral("hi")}}));
        // Proves that the request reached the server before the time-out is triggered, which is
        // the condition this test is about.
        QVERIFY(primary_->waitForCount(QStringLiteral("Comments"), 1));
        if (hang)
            clock->advance(ApiService::kAttemptTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        // The caller sees 599, the status for a request without an HTTP answer, even though the
        // host has switched.
        QCOMPARE((*slot)->statusCode, 599);
        QCOMPARE(primary_->count(QStringLiteral("Comments")), 1);
        QCOMPARE(fallback_->count(QStringLiteral("Comments")), 0);
        // The switch stands for later requests.
        QCOMPARE(fallback_->count(QStringLiteral("IsOnCheck")), 1);
        QVERIFY(resolver().isOnFallback());
    }

    // Failures before anything was sent: the POST is repeated once on the healthy host.
    void postIsRepeatedWhenItCertainlyNeverLeft_data()
    {
        QTest::addColumn<QString>("primaryKind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection refused") << QStringLiteral("refused") << QStringLiteral("socket");
        QTest::newRow("TLS handshake") << QStringLiteral("tls") << QStringLiteral("tls");
        QTest::newRow("host lookup") << QStringLiteral("dns") << QStringLiteral("dns");
    }
    void postIsRepeatedWhenItCertainlyNeverLeft()
    {
        QFETCH(QString, primaryKind);
        QFETCH(QString, reason);
        // Declared outside the branches so that the untrusted backend keeps listening until the
        // test ends. Created inside the branch, it would be gone before the POST, and the failure
        // would be a refused connection instead of a TLS error.
        std::unique_ptr<FakeBackend> untrusted;
        QString primaryHost;
        if (primaryKind == QLatin1String("refused")) {
            primaryHost = testsupport::refusingLoopbackHost();
        } else if (primaryKind == QLatin1String("tls")) {
            untrusted = std::make_unique<FakeBackend>(FakeBackend::Mode::HttpsUntrusted);
            primaryHost = untrusted->host();
        } else {
            // The .invalid top-level domain is reserved and never resolves, so this fails at the
            // lookup on any machine.
            primaryHost = QStringLiteral("no-such-host.invalid");
        }
        BuildSettings::instance().apiPrimaryHost = primaryHost;
        fallback_->setAnswer(QStringLiteral("AddLike"), FakeAnswer::json(QByteArray("{\"ok\":1}")));
        ApiService api;
        const HttpResponse r = runResponse(api.httpPost(QStringLiteral("AddLike"), {}, QJsonObject{}));
        // The 200 can only come from the fall-back host, as none of the three primary addresses
        // can complete a request.
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(fallback_->count(QStringLiteral("AddLike")), 1);
        // The reason in brackets tells the three failures apart; the status and the counts are the
        // same for all of them.
        QVERIFY(hasBreadcrumbEndingWith(QStringLiteral("api host switched: %1 -> %2 (%3)").arg(primaryHost, fallback_->host(), reason)));
    }

    // Shows that a gateway status switches hosts for both verbs, but only the GET is repeated.
    void gatewayStatuses()
    {
        primary_->setAnswer(QStringLiteral("GetList"), FakeAnswer::withStatus(503));
        fallback_->setAnswer(QStringLiteral("GetList"), FakeAnswer::json(QByteArray("[]")));
        ApiService api;
        const auto get = nettest::run(api.httpGet(QStringLiteral("GetList"), {}, readAny));
        QVERIFY(get->hasValue()); // switched and repeated on the fall-back host
        QCOMPARE(fallback_->count(QStringLiteral("GetList")), 1);

        // A PUT answered 503 comes back as it is, and the host still switches.
        resolver().resetForTests();
        // With the resolver back on the primary host, the PUT meets the 503 there. Without the
        // reset it would go straight to the fall-back host, where the GET left the resolver.
        primary_->setAnswer(QStringLiteral("Edit"), FakeAnswer::withStatus(503, "busy"));
        const HttpResponse put = runResponse(api.httpPut(QStringLiteral("Edit"), {}));
        QCOMPARE(put.statusCode, 503);
        // The server's own body is kept, so the caller can still read the answer although a switch
        // took place in between.
        QCOMPARE(put.body, QByteArray("busy"));
        QCOMPARE(fallback_->count(QStringLiteral("Edit")), 0);
        QVERIFY(resolver().isOnFallback());
    }

    void probeVerdicts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("true") << 200 << QByteArray("true") << true;
        // Either boolean word counts as healthy, whatever its value. Surrounding white space and
        // letter case are ignored, so " FALSE\n" passes.
        QTest::newRow("false, padded, upper case") << 200 << QByteArray(" FALSE\n") << true;
        QTest::newRow("ok") << 200 << QByteArray("ok") << false;
        // The body alone isn't enough: "true" with status 500 is still unhealthy.
        QTest::newRow("500") << 500 << QByteArray("true") << false;
    }
    void probeVerdicts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, healthy);
        fallback_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::text(body, status));
        QCOMPARE(*nettest::run(resolver().probe(fallback_->host())), healthy);
        // A host that refuses the connection gives a plain false, so callers of probe() need no
        // separate error path for it.
        QCOMPARE(*nettest::run(resolver().probe(testsupport::refusingLoopbackHost())), false);
    }

    void probeTimesOutAfterFiveSeconds()
    {
        ScopedManualClock clock;
        fallback_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::hangForever());
        auto slot = nettest::start(resolver().probe(fallback_->host()));
        QVERIFY(fallback_->waitForCount(QStringLiteral("IsOnCheck"), 1));
        // Stops one millisecond short of the limit, where the probe must still be pending; the
        // next single millisecond ends it.
        clock->advance(ApiHostResolver::kProbeTimeoutMs - 1);
        QVERIFY(!slot->has_value());
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        QCOMPARE(**slot, false);
    }

    void unhealthyTargetBlocksTheSwitch()
    {
        ScopedManualClock clock;
        primary_->setAnswer(QStringLiteral("GetX"), FakeAnswer::hangForever());
        // Status 200 with a body that isn't a boolean word, so the fall-back host answers but
        // fails the probe.
        fallback_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::text("ok"));
        ApiService api;
        auto slot = nettest::start(api.httpGet(QStringLiteral("GetX"), {}, readAny));
        QVERIFY(primary_->waitForCount(QStringLiteral("GetX"), 1));
        clock->advance(ApiService::kAttemptTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        QCOMPARE((*slot)->statusCode, 599);
        QVERIFY(!resolver().isOnFallback());
        // A blocked switch must leave nothing in the store, or the next start would begin on a
        // host that was never adopted.
        QVERIFY(!prefs_->prefs().activeApiHost());
        QCOMPARE(fallback_->count(QStringLiteral("GetX")), 0);
    }

    // Calls the fail-over directly, with no failed request before it. The target is whichever host
    // isn't active, so a second call leads back to the primary.
    void failoverFromCurrentSwitchesBothWays()
    {
        QVERIFY(*nettest::run(resolver().failoverFromCurrent()));
        QCOMPARE(resolver().activeHost(), fallback_->host());
        QVERIFY(*nettest::run(resolver().failoverFromCurrent()));
        QCOMPARE(resolver().activeHost(), primary_->host());
        QVERIFY(resolver().primaryCheckedAt().has_value()); // adopting the primary counts as a check
        QVERIFY(CrashReporter::breadcrumbs().last().endsWith(
            QStringLiteral("api host switched: %1 -> %2 (reachability_check)").arg(fallback_->host(), primary_->host())));
    }

    // Follows one run along a single clock: start on the fall-back host, a failed restore, two
    // attempts that come too early, then the successful one. The steps build on each other, since
    // each probe time decides when the next probe is due.
    void startOnStoredFallbackAndRestoreRules()
    {
        ScopedManualClock clock;
        // Ten minutes on the fall-back host: no probe at start.
        restart(fallback_->host(), Iso8601::toIsoString(clock->now().addSecs(-10 * 60)));
        QVERIFY(resolver().isOnFallback());
        QCOMPARE(apiHostKey(), fallback_->host());
        // The stored time is ten minutes old, below the thirty-minute limit, so start-up keeps the
        // fall-back host without asking the primary.
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 0);

        // The first restore attempt probes at once (no check time yet); the primary is down.
        primary_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::withStatus(500));
        QVERIFY(nettest::run(resolver().maybeRestorePrimary()));
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 1);
        QVERIFY(resolver().isOnFallback());

        // Ten minutes later: too early, no probe.
        clock->advance(10 * 60 * 1000);
        // The call completes normally but skips the probe, so the count stays at 1.
        QVERIFY(nettest::run(resolver().maybeRestorePrimary()));
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 1);

        // Thirty minutes after the first probe, the primary is back.
        primary_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::text("true"));
        // 10 minutes plus 20 minutes less 1 ms is 29:59.999 since the first probe, still too
        // early. The extra millisecond below makes it exactly 30:00, which shows that the limit
        // itself already allows a probe.
        clock->advance(20 * 60 * 1000 - 1);
        QVERIFY(nettest::run(resolver().maybeRestorePrimary()));
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 1);
        clock->advance(1);
        QVERIFY(nettest::run(resolver().maybeRestorePrimary()));
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 2);
        QVERIFY(!resolver().isOnFallback());
        // The recovered primary is stored by name; the entry isn't removed.
        QCOMPARE(prefs_->prefs().activeApiHost(), std::optional(primary_->host()));
        QVERIFY(CrashReporter::breadcrumbs().last().endsWith(QStringLiteral("(primary_recovered)")));

        // On the primary host nothing happens.
        clock->advance(60 * 60 * 1000);
        // An hour has passed, so the waiting time can't be what holds the probe back; being on the
        // primary host is.
        QVERIFY(nettest::run(resolver().maybeRestorePrimary()));
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")), 2);
    }

    // Offsets are kept as text because the data function runs before init() and the test body,
    // when there is no manual clock yet. A leading minus means minutes before now; other text is
    // stored as it stands.
    void startOnStaleFallbackProbesAtOnce_data()
    {
        QTest::addColumn<QString>("since");
        QTest::newRow("forty minutes old") << QStringLiteral("-40");
        QTest::newRow("exactly thirty minutes") << QStringLiteral("-30");
        QTest::newRow("absent") << QString();
        QTest::newRow("not a date") << QStringLiteral("garbage");
    }
    void startOnStaleFallbackProbesAtOnce()
    {
        QFETCH(QString, since);
        ScopedManualClock clock;
        primary_->setAnswer(QStringLiteral("IsOnCheck"), FakeAnswer::text("true"));
        std::optional<QString> sinceText;
        // For example, "-40" becomes 40 * 60 = 2400 seconds before the clock's time. "garbage"
        // goes into the store unchanged, and an empty value leaves sinceText unset, so the key is
        // missing.
        if (since.startsWith('-'))
            sinceText = Iso8601::toIsoString(clock->now().addSecs(since.toInt() * 60));
        else if (!since.isEmpty())
            sinceText = since;
        restart(fallback_->host(), sinceText);
        // Both the probe and the switch are waited for, so the test doesn't need them to be
        // finished when init() returns.
        QVERIFY(primary_->waitForCount(QStringLiteral("IsOnCheck"), 1));
        QVERIFY(testsupport::waitUntil([&] { return !resolver().isOnFallback(); }));
    }

    void otherStoredHostsKeepThePrimary_data()
    {
        QTest::addColumn<QString>("stored");
        // A marker, not a host name. Qt Test calls the data function before init(), so the primary
        // backend and its address don't exist yet; the test body puts in the real host.
        QTest::newRow("primary") << QStringLiteral("primary");
        QTest::newRow("unknown host") << QStringLiteral("old.example.com");
        QTest::newRow("nothing") << QString();
    }
    void otherStoredHostsKeepThePrimary()
    {
        QFETCH(QString, stored);
        std::optional<QString> value;
        if (stored == QLatin1String("primary"))
            value = primary_->host();
        else if (!stored.isEmpty())
            value = stored;
        // No start time is passed, though a missing one makes a stored fall-back host probe at
        // once. Here it must have no effect, because the stored host isn't the fall-back.
        restart(value, std::nullopt);
        QVERIFY(!resolver().isOnFallback());
        QCOMPARE(resolver().activeHost(), primary_->host());
        // The sum is zero only if neither host was probed.
        QCOMPARE(primary_->count(QStringLiteral("IsOnCheck")) + fallback_->count(QStringLiteral("IsOnCheck")), 0);
    }

    void unsupportedUrlFailsWithoutProbe()
    {
        // A failure without a class (not a transport failure of a listed kind) never switches.
        const auto action = [](QString) -> QCoro::Task<HttpOutcome> {
            // Builds the failure directly, without any network traffic, so the resolver's reaction
            // is tested on its own.
            co_return HttpOutcome::fromFailure(NetworkFailure::unsupportedUrl(QUrl(QStringLiteral("file:///x"))));
        };
        const auto out = nettest::run(resolver().run(action, true));
        // The failure must come back to the caller with its class still empty.
        QVERIFY(out && out->failure && !out->failure->failureClass);
        QCOMPARE(fallback_->count(QStringLiteral("IsOnCheck")), 0);
        QVERIFY(!resolver().isOnFallback());
    }
};

// Supplies a main() with a QCoreApplication, enough for the event loop that networking needs, so
// no display is required. The .moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestApiHostResolver)
#include "tst_api_host_resolver.moc"
