// The shared HTTP client over the loopback fake backend: trust through the added root, the scheme
// guard, no cookies, and the classification of transport failures (class, "not sent" certainty,
// classifier text).
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QThreadPool>
#include <utility>

#include "net_test_util.h"
#include "support/fake_backend.h"
#include "support/test_ca.h"
#include "utils/clock.h"
#include "utils/my_client.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;

class TestMyClient : public QObject {
    Q_OBJECT

private:
    static HttpOutcome send(const QUrl& url, QByteArray verb = "GET", QByteArray body = {}, qint64 timeoutMs = 10000)
    {
        HttpRequest r;
        r.url = url;
        r.verb = verb;
        r.body = body;
        if (!body.isEmpty())
            r.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        return *nettest::run(MyClient::instance().send(r, timeoutMs));
    }

private slots:
    void initTestCase()
    {
        // The host-lookup cases must fail fast even where no name server answers.
        qputenv("RES_OPTIONS", "timeout:1 attempts:1");
        testsupport::trustTestCa();
        testsupport::trustTestCa(); // idempotent
        const auto roots = QSslConfiguration::defaultConfiguration().caCertificates();
        QCOMPARE(roots.count(testsupport::TestCa::shared().caCertificate()), 1);
        // Each root once, whatever this machine's store lists (tst_system_trust shows, with a
        // store of its own, that the system's roots stay listed beside the added ones).
        QCOMPARE(QSet<QSslCertificate>(roots.begin(), roots.end()).size(), roots.size());
    }

    // The bundle handed to the video engine: the roots the process trusts, in the same order.
    void trustedRootsPemHoldsTheRootsTheProcessTrusts()
    {
        const QList<QSslCertificate> bundle = QSslCertificate::fromData(MyClient::trustedRootsPem(), QSsl::Pem);
        QCOMPARE(bundle, QSslConfiguration::defaultConfiguration().caCertificates());
        QCOMPARE(bundle.count(testsupport::TestCa::shared().caCertificate()), 1);
    }

    void addTrustedRootRejectsGarbage()
    {
        const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
        QVERIFY(!MyClient::addTrustedRoot("-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n"));
        QVERIFY(!MyClient::addTrustedRoot(QByteArray()));
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }

    void bundledRootIsAdded()
    {
        QVERIFY(MyClient::addBundledRootCertificates());
        bool found = false;
        for (const auto& c : QSslConfiguration::defaultConfiguration().caCertificates())
            found = found || c.subjectInfo(QSslCertificate::CommonName).contains(QStringLiteral("ISRG Root X1"));
        QVERIFY(found);
    }

    void rootsLoadedInBackgroundArriveBeforeTheFirstExchange()
    {
        FakeBackend backend;
        MyClient::addBundledRootCertificatesInBackground();
        // Sent at once: the exchange waits for the roots, then verifies as usual.
        const HttpOutcome o = send(backend.url(QStringLiteral("/api/IsOnCheck")));
        QVERIFY(o.answered());
        QCOMPARE(o.response->statusCode, 200);
        const QList<QSslCertificate> roots = QSslConfiguration::defaultConfiguration().caCertificates();
        // The root added before (the test CA) stays; the bundled one joins it.
        QCOMPARE(roots.count(testsupport::TestCa::shared().caCertificate()), 1);
        QFile bundled(QStringLiteral(":/certs/isrg_root_x1.pem"));
        QVERIFY(bundled.open(QIODevice::ReadOnly));
        QVERIFY(roots.contains(QSslCertificate::fromData(bundled.readAll(), QSsl::Pem).first()));
    }

    // The development override's root is added right after the background load starts: it joins
    // that load (the system store is parsed once, on the worker thread) and arrives with it.
    void rootAddedWhileRootsLoadJoinsThatLoad()
    {
        const QSslCertificate extra = testsupport::TestCa::shared().serverCertificate();
        const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
        QVERIFY(!before.contains(extra));
        MyClient::addBundledRootCertificatesInBackground();
        QVERIFY(MyClient::addTrustedRoot(extra.toPem()));
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
        QVERIFY(nettest::run(MyClient::instance().whenTrustedRootsReady()));
        const auto after = QSslConfiguration::defaultConfiguration().caCertificates();
        QCOMPARE(after.count(extra), 1);
        QCOMPARE(after.count(testsupport::TestCa::shared().caCertificate()), 1);
        QVERIFY(after.size() >= before.size() + 1);
    }

    // The load's thread has exited by the time the roots arrive: OpenSSL frees what it keeps for a
    // thread only as that thread exits, and a thread parked in a pool keeps it for the rest of the
    // run (one still exiting as the process ended left it as a leak).
    void rootsLoadLeavesNoThreadBehind()
    {
        const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        // Parked pool threads of earlier tests go first (the pool's wait ends them), so that a
        // pooled load would start one.
        QThreadPool::globalInstance()->waitForDone();
        qsizetype settled = threads();
        QVERIFY(testsupport::waitUntil([&] {
            QTest::qWait(300);
            const qsizetype now = threads();
            return std::exchange(settled, now) == now;
        }));
        const qsizetype before = threads();
        MyClient::addBundledRootCertificatesInBackground();
        QVERIFY(nettest::run(MyClient::instance().whenTrustedRootsReady()));
        QCOMPARE(threads(), before);
    }

    void answersOverVerifiedTls()
    {
        FakeBackend backend;
        backend.setPathAnswer(QStringLiteral("/hello"), FakeAnswer::text("hi there", 418).withHeader("X-Thing", "1"));
        const HttpOutcome o = send(backend.url(QStringLiteral("/hello")));
        QVERIFY2(o.answered(), o.failure ? qPrintable(o.failure->message) : "");
        QCOMPARE(o.response->statusCode, 418); // a status is an answer, not a failure
        QCOMPARE(o.response->body, QByteArray("hi there"));
        QCOMPARE(o.response->header("x-thing"), QByteArray("1"));
    }

    void recordsRequestsFaithfully()
    {
        FakeBackend backend;
        HttpRequest r;
        r.url = QUrl::fromEncoded("https://" + backend.host().toLatin1() + "/api/Echo?b=2&a=x%2By%20z&empty=&c");
        r.verb = "POST";
        r.body = R"({"k":"v"})";
        r.headers = {qMakePair(QByteArray("authorization"), QByteArray("Bearer abc")),
                     qMakePair(QByteArray("content-type"), QByteArray("application/json")),
                     qMakePair(QByteArray("store"), QByteArray("google"))};
        QVERIFY(nettest::run(MyClient::instance().send(r, 10000))->answered());
        QCOMPARE(backend.count(QStringLiteral("Echo")), 1);
        const auto rec = backend.requests(QStringLiteral("Echo")).first();
        QCOMPARE(rec.verb, QByteArray("POST"));
        QCOMPARE(rec.apiMethod(), QStringLiteral("Echo"));
        QCOMPARE(rec.rawQuery, QByteArray("b=2&a=x%2By%20z&empty=&c"));
        QCOMPARE(rec.queryItems.size(), 4);
        QCOMPARE(rec.queryItems[0].first, QStringLiteral("b"));
        QCOMPARE(rec.query(QStringLiteral("a")), QStringLiteral("x+y z"));
        QCOMPARE(rec.query(QStringLiteral("empty")), QStringLiteral(""));
        QVERIFY(rec.query(QStringLiteral("missing")).isNull());
        QCOMPARE(rec.body, QByteArray(R"({"k":"v"})"));
        const auto names = rec.headerNames();
        QVERIFY(names.indexOf("authorization") < names.indexOf("content-type"));
        QVERIFY(names.indexOf("content-type") < names.indexOf("store"));
        // No built-in answer: 404.
        QCOMPARE(send(backend.url(QStringLiteral("/nothing"))).response->statusCode, 404);
    }

    void queuedAnswersThenDefaultAndKeepAlive()
    {
        FakeBackend backend;
        backend.setAnswer(QStringLiteral("M"), FakeAnswer::json(QByteArray("[1]")));
        backend.enqueue(QStringLiteral("M"), FakeAnswer::withStatus(401));
        backend.enqueue(QStringLiteral("M"), FakeAnswer::json(QByteArray("{}"), 201));
        QCOMPARE(send(backend.url(QStringLiteral("/api/M"))).response->statusCode, 401);
        QCOMPARE(send(backend.url(QStringLiteral("/api/M"))).response->statusCode, 201);
        QCOMPARE(send(backend.url(QStringLiteral("/api/M"))).response->body, QByteArray("[1]"));
        // Built-in answers.
        QCOMPARE(send(backend.url(QStringLiteral("/api/IsOnCheck"))).response->body, QByteArray("false"));
        const auto reqs = backend.requests();
        QCOMPARE(reqs.size(), 4);
        QCOMPARE(reqs[0].connectionId, reqs[3].connectionId); // one kept-alive connection
    }

    void plainHttpMode()
    {
        FakeBackend backend(FakeBackend::Mode::Http);
        backend.setPathAnswer(QStringLiteral("/m.json"), FakeAnswer::json(QByteArray("{\"v\":1}")));
        QVERIFY(backend.url().scheme() == QLatin1String("http"));
        QCOMPARE(send(backend.url(QStringLiteral("/m.json"))).response->body, QByteArray("{\"v\":1}"));
    }

    void onlyHttpAndHttpsReachTheNetwork_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("qrc") << QStringLiteral("qrc:/certs/isrg_root_x1.pem");
        QTest::newRow("data") << QStringLiteral("data:text/plain,secret");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x");
        QTest::newRow("no host") << QStringLiteral("https:///api/IsOnCheck");
    }
    void onlyHttpAndHttpsReachTheNetwork()
    {
        QFETCH(QString, url);
        const HttpOutcome o = send(QUrl(url));
        QVERIFY(!o.answered());
        QVERIFY(!o.failure->failureClass);
        QCOMPARE(o.failure->typeName, QStringLiteral("ArgumentError"));

        // Also when a caller uses the shared client directly.
        QNetworkReply* reply = MyClient::instance().client()->get(QNetworkRequest(QUrl(url)));
        QVERIFY(testsupport::waitUntil([&] { return reply->isFinished(); }));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(reply->readAll().isEmpty());
        reply->deleteLater();
    }

    void keepsNoCookies()
    {
        FakeBackend backend;
        backend.setPathAnswer(QStringLiteral("/login"), FakeAnswer::text("ok").withHeader("Set-Cookie", "session=s3cr3t; Path=/"));
        QVERIFY(send(backend.url(QStringLiteral("/login"))).answered());
        QVERIFY(send(backend.url(QStringLiteral("/next"))).answered());
        QVERIFY(!backend.requestsForPath(QStringLiteral("/next")).first().hasHeader("cookie"));
    }

    void refusedConnectionFailsBeforeSending()
    {
        const QString host = testsupport::refusingLoopbackHost();
        const HttpOutcome o = send(QUrl(QStringLiteral("https://") + host + QStringLiteral("/api/X?token=secret")), "POST", "{}");
        QVERIFY(!o.answered());
        QCOMPARE(o.failure->failureClass, std::optional(ApiHostFailure::socket));
        QVERIFY(o.failure->certainlyNotSent);
        QCOMPARE(o.failure->message, QStringLiteral("SocketException: Connection refused, address = 127.0.0.1, port = %1")
                                         .arg(host.section(':', 1)));
    }

    void untrustedCertificateFailsTheHandshake()
    {
        FakeBackend untrusted(FakeBackend::Mode::HttpsUntrusted);
        const HttpOutcome o = send(untrusted.url(QStringLiteral("/api/AddLike")), "POST", "{}");
        QVERIFY(!o.answered());
        QCOMPARE(o.failure->failureClass, std::optional(ApiHostFailure::tls));
        QVERIFY(o.failure->certainlyNotSent);
        QVERIFY(o.failure->message.startsWith(QStringLiteral("HandshakeException: ")));
        QCOMPARE(untrusted.totalCount(), 0);
    }

    void unknownHostIsDns()
    {
        const HttpOutcome o = send(QUrl(QStringLiteral("https://no-such-host.invalid/api/X")));
        QVERIFY(!o.answered());
        QCOMPARE(o.failure->failureClass, std::optional(ApiHostFailure::dns));
        QVERIFY(o.failure->certainlyNotSent);
        QCOMPARE(o.failure->message, QStringLiteral("SocketException: Failed host lookup: 'no-such-host.invalid'"));
    }

    void resetAfterTheRequestIsNotCertainlyUnsent_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("{\"text\":\"hi\"}");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("{}");
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
    }
    void resetAfterTheRequestIsNotCertainlyUnsent()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        FakeBackend backend;
        backend.setAnswer(QStringLiteral("Comments"), FakeAnswer::resetAfterRequest());
        const HttpOutcome o = send(backend.url(QStringLiteral("/api/Comments")), verb, body);
        QVERIFY(!o.answered());
        QCOMPARE(o.failure->failureClass, std::optional(ApiHostFailure::socket));
        QVERIFY(!o.failure->certainlyNotSent);
        QVERIFY(o.failure->message.contains(QStringLiteral("Connection closed")));
        QVERIFY(!o.failure->message.contains(QStringLiteral("Comments")));
        // Qt's own transport retry must not send it again, whatever the verb.
        QCOMPARE(backend.count(QStringLiteral("Comments")), 1);
    }

    void truncatedBodyIsAFailure()
    {
        FakeBackend backend;
        FakeAnswer a = FakeAnswer::json(QByteArray(R"({"a":"0123456789"})"));
        a.truncateBodyAt = 5;
        backend.setPathAnswer(QStringLiteral("/part"), a);
        const HttpOutcome o = send(backend.url(QStringLiteral("/part")));
        QVERIFY(!o.answered());
        QCOMPARE(o.failure->failureClass, std::optional(ApiHostFailure::socket));
    }

    void hangingServerTimesOutOnTheInjectedClock()
    {
        ScopedManualClock clock;
        FakeBackend backend;
        backend.setAnswer(QStringLiteral("Slow"), FakeAnswer::hangForever());
        HttpRequest r;
        r.url = backend.url(QStringLiteral("/api/Slow"));
        auto slot = nettest::start(MyClient::instance().send(r, 15000));
        QVERIFY(backend.waitForCount(QStringLiteral("Slow"), 1));
        clock->advance(14999);
        QVERIFY(!slot->has_value());
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        const HttpOutcome& o = **slot;
        QVERIFY(!o.answered());
        QVERIFY(o.failure->timedOut);
        QCOMPARE(o.failure->failureClass, std::optional(ApiHostFailure::timeout));
        QCOMPARE(o.failure->message, QStringLiteral("TimeoutException after 0:00:15.000000: Future not completed"));
    }

    // A request given up while the first connection to its host is still being set up does not
    // hold back the requests queued behind it to that host: they go out and are answered.
    void aRequestGivenUpEarlyHoldsBackNoOther()
    {
        ScopedManualClock clock;
        FakeBackend backend; // a new host: no connection to it yet
        backend.setPathAnswer(QStringLiteral("/first"), FakeAnswer::text("1"));
        backend.setPathAnswer(QStringLiteral("/second"), FakeAnswer::text("2"));
        HttpRequest first;
        first.url = backend.url(QStringLiteral("/first"));
        HttpRequest second;
        second.url = backend.url(QStringLiteral("/second"));
        auto given = nettest::start(MyClient::instance().send(first, 1000));
        auto queued = nettest::start(MyClient::instance().send(second, 0));
        clock->advance(1000);
        QVERIFY(testsupport::waitUntil([&] { return given->has_value(); }));
        QVERIFY((*given)->failure && (*given)->failure->timedOut);
        QVERIFY(testsupport::waitUntil([&] { return queued->has_value(); }, 5000));
        QVERIFY((*queued)->answered());
        QCOMPARE((*queued)->response->body, QByteArray("2"));
    }

    // Closing the client (the end of the run) ends an exchange in flight as cancelled instead of
    // leaving its task waiting for ever; the next exchange gets a new client.
    void closingTheClientEndsExchangesInFlight()
    {
        FakeBackend backend;
        backend.setAnswer(QStringLiteral("Slow"), FakeAnswer::hangForever());
        HttpRequest r;
        r.url = backend.url(QStringLiteral("/api/Slow"));
        auto slot = nettest::start(MyClient::instance().send(r, 0));
        QVERIFY(backend.waitForCount(QStringLiteral("Slow"), 1));
        QCOMPARE(MyClient::instance().exchangesInFlight(), 1);
        MyClient::instance().closeClient();
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        const HttpOutcome& o = **slot;
        QVERIFY(!o.answered());
        QCOMPARE(o.failure->code, QNetworkReply::OperationCanceledError);
        QCOMPARE(MyClient::instance().exchangesInFlight(), 0);

        backend.setPathAnswer(QStringLiteral("/after"), FakeAnswer::text("ok"));
        QCOMPARE(send(backend.url(QStringLiteral("/after"))).response->body, QByteArray("ok"));
    }

    // Closing the client waits until the thread of its connections has exited, not only until that
    // thread has cleaned up: what OpenSSL kept for the thread is freed only as it exits, and a run
    // that ended meanwhile would end with it still allocated (the sanitizer suite's leak check).
    void closingTheClientWaitsForItsHttpThreadToExit()
    {
        FakeBackend backend;
        backend.setPathAnswer(QStringLiteral("/answered"), FakeAnswer::text("ok"));
        backend.setAnswer(QStringLiteral("Slow"), FakeAnswer::hangForever());
        QCOMPARE(send(backend.url(QStringLiteral("/answered"))).response->body, QByteArray("ok"));
        HttpRequest r;
        r.url = backend.url(QStringLiteral("/api/Slow"));
        auto slot = nettest::start(MyClient::instance().send(r, 0));
        QVERIFY(backend.waitForCount(QStringLiteral("Slow"), 1));
        const int threads = nettest::httpThreadCount();
        QVERIFY(threads >= 1);
        MyClient::instance().closeClient();
        QCOMPARE(nettest::httpThreadCount(), threads - 1);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
    }

    // A request's body cap holds while the answer arrives: an announced length over it, or more
    // bytes than it without a length (an endless body), end the exchange at once with the
    // documented failure, long before its time-out (the clock never moves here).
    void bodyOverTheCapEndsTheExchange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("refused");
        QTest::newRow("exactly the cap") << "exact" << QByteArray("GET") << false;
        QTest::newRow("length over the cap, body stalls") << "stall" << QByteArray("GET") << true;
        QTest::newRow("error status over the cap") << "status" << QByteArray("GET") << true;
        QTest::newRow("no length, endless body") << "endless" << QByteArray("GET") << true;
        QTest::newRow("HEAD announcing a larger body") << "exact-head" << QByteArray("HEAD") << false;
    }
    void bodyOverTheCapEndsTheExchange()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, verb);
        QFETCH(bool, refused);
        constexpr qint64 cap = 64 * 1024;
        ScopedManualClock clock;
        FakeBackend backend;
        FakeAnswer answer = FakeAnswer::text(QByteArray(cap, 'a'));
        if (kind == QLatin1String("stall")) {
            answer = FakeAnswer::text(QByteArray(4 * cap, 'a'));
            answer.stallAfterBytes = 16;
        } else if (kind == QLatin1String("status")) {
            answer = FakeAnswer::text(QByteArray(cap + 1, 'a'), 500);
        } else if (kind == QLatin1String("endless")) {
            answer = FakeAnswer::endlessBody();
        } else if (kind == QLatin1String("exact-head")) {
            answer.withHeader("Content-Length", QByteArray::number(4 * cap));
        }
        backend.setPathAnswer(QStringLiteral("/big"), answer);
        HttpRequest r;
        r.url = backend.url(QStringLiteral("/big"));
        r.verb = verb;
        r.maxBodyBytes = cap;
        auto slot = nettest::start(MyClient::instance().send(r, 5000));
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        const HttpOutcome& o = **slot;
        if (!refused) {
            QVERIFY2(o.answered(), o.failure ? qPrintable(o.failure->message) : "");
            QCOMPARE(o.response->body.size(), verb == "HEAD" ? 0 : cap);
            return;
        }
        QVERIFY(!o.answered());
        QVERIFY(o.failure->tooLarge);
        QVERIFY(!o.failure->timedOut);
        QVERIFY(!o.failure->failureClass.has_value()); // never a reason to switch hosts
        QCOMPARE(o.failure->message, QStringLiteral("HttpException: Answer larger than 65536 bytes"));
        // The endless body was cut off near the cap, not read on (socket buffers aside).
        QVERIFY2(backend.endlessBytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(backend.endlessBytesSent())));
        QCOMPARE(MyClient::instance().exchangesInFlight(), 0);
    }

    void delayedAnswerArrives()
    {
        FakeBackend backend;
        backend.setPathAnswer(QStringLiteral("/d"), FakeAnswer::text("late").after(50));
        QCOMPARE(send(backend.url(QStringLiteral("/d"))).response->body, QByteArray("late"));
    }

    void resetBeforeConnection()
    {
        FakeBackend backend;
        backend.resetNextConnections(10); // Qt reconnects by itself a few times
        const HttpOutcome o = send(backend.url(QStringLiteral("/x")), "POST", "{}");
        QVERIFY(!o.answered());
        QVERIFY(o.failure->failureClass.has_value());
        QCOMPARE(backend.totalCount(), 0);
    }

    // Last: it trusts the run's untrusted certificate. A root handed to the background load (the
    // development backend's CA at start-up) is parsed with the others off the UI thread and
    // arrives with them, once.
    void rootsHandedToTheBackgroundLoadArriveWithIt()
    {
        const QSslCertificate extra = testsupport::TestCa::shared().untrustedCertificate();
        const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
        QVERIFY(!before.contains(extra));
        MyClient::addBundledRootCertificatesInBackground({extra.toPem()});
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates(), before);
        QVERIFY(nettest::run(MyClient::instance().whenTrustedRootsReady()));
        const auto after = QSslConfiguration::defaultConfiguration().caCertificates();
        QCOMPARE(after.count(extra), 1);
        QCOMPARE(after.count(testsupport::TestCa::shared().caCertificate()), 1);
    }
};

QTEST_GUILESS_MAIN(TestMyClient)
#include "tst_my_client.moc"
