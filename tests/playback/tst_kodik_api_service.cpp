// The Kodik link client against the fake link API on loopback, on a manual clock: the signed wire
// request byte for byte, the public-address lookup, the eight-hour cache in memory and in the
// secure store, shared in-flight requests, attempts and retries, bad answers, and that nothing
// secret reaches a log line or breadcrumb.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <memory>

#include "anime_description_page/providers/player/kodik_api_service.h"
#include "support/fake_kodik_api.h"
#include "support/fake_secure_store.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"

using testsupport::FakeAnswer;
using testsupport::FakeKodikApi;

namespace {
// Lines of the "velmora.kodik" category, in the order they were logged. Tests read them both for
// secrets and as a signal of how far a call has got, so init() empties the list before each row; a
// leftover line would satisfy a wait too early.
QStringList g_debugLines;
QtMessageHandler g_previousHandler = nullptr;

// Takes the client's own lines out of the normal test output and hands all others to the handler
// that was installed before. The category pointer is tested first because it may be null, and it
// is wrapped in a QByteArray so that the text is compared, not the pointer.
void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "velmora.kodik")
        g_debugLines << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// What became of one call. The fields mean something only once done is true: then value holds the
// answer, or error holds the text of a thrown std::exception. A value whose success is false is an
// ordinary result, not an error.
struct CallOutcome {
    bool done = false;
    std::optional<KodikEpisodeDataResponse> value;
    QString error;
};

// Starts a call and returns without waiting, so a test can move the clock or start a second call
// while the first is open. The outcome is shared with the coroutine, which can therefore still
// write to it when a failed check has made the test return early.
std::shared_ptr<CallOutcome> startCall(KodikApiService& service, const QString& link, std::optional<QString> address)
{
    auto outcome = std::make_shared<CallOutcome>();
    QCoro::Task<KodikEpisodeDataResponse> task = service.getEpisodeData(link, std::move(address));
    // Task and outcome go in as parameters because those are kept in the coroutine's frame.
    // Captures would live in the temporary lambda object, which is gone after this statement while
    // the coroutine may still be suspended.
    spawn([](QCoro::Task<KodikEpisodeDataResponse> t, std::shared_ptr<CallOutcome> o) -> QCoro::Task<void> {
        try {
            o->value = co_await std::move(t);
        } catch (const std::exception& e) {
            o->error = QString::fromUtf8(e.what());
        }
        // Set last and on both paths, so a waiter that sees done can read value and error without
        // another check.
        o->done = true;
    }(std::move(task), outcome));
    return outcome;
}

// "720:fhd:https://…" for each link, blank-separated.
QString describeLinks(const KodikEpisodeDataResponse& r)
{
    // The order of the links is kept, so comparing this text also checks their order. A link
    // without a source ends in a bare colon, as in "360:sd:", and an answer without links gives an
    // empty text.
    QStringList out;
    for (const auto& l : r.links)
        out << l.qualityKey + QLatin1Char(':') + episodeQualityName(l.quality) + QLatin1Char(':') + l.src;
    return out.join(QLatin1Char(' '));
}

// Tells two cases apart that both lack segments to skip: "none" when the answer has no segments
// object, an empty text when it has one whose skip list is empty. A segment from 10 to 95.5 reads
// "10-95.5".
QString describeSegments(const KodikEpisodeDataResponse& r)
{
    if (!r.segments)
        return QStringLiteral("none");
    QStringList out;
    for (const auto& s : r.segments->skip)
        out << QString::number(s.start) + QLatin1Char('-') + QString::number(s.end);
    return out.join(QLatin1Char(' '));
}

// The link has no scheme and several slashes, so its encoded form contains "%2F".
// checkNothingSecretLogged() looks for that and for the host name, so both must change along with
// this text.
const QString kLink = QStringLiteral("//cdn.example/seria/1/abc/720p");
} // namespace

// Fixture in which the clock, the secure store and the fake server are built anew for each data
// row. Tests make their own KodikApiService after that, so what one service keeps in memory does
// not reach the next row.
class TestKodikApiService : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<testsupport::FakeSecureStore> store_;
    std::unique_ptr<FakeKodikApi> kodik_;

    ManualClock& clock() { return clock_->clock(); }

    // For calls that finish without the clock moving. A call that has to sit out a retry pause or
    // a time limit needs startCall() and explicit advances, since nothing here moves the manual
    // clock.
    std::shared_ptr<CallOutcome> call(KodikApiService& service, std::optional<QString> address = std::nullopt,
                                      const QString& link = kLink)
    {
        auto o = startCall(service, link, std::move(address));
        // QVERIFY leaves its function with a plain return, which does not compile in a function
        // that returns a value, hence the void lambda. After a timeout the outcome still comes
        // back, with done false and the test already marked as failed.
        [&] { QVERIFY(testsupport::waitUntil([&] { return o->done; })); }();
        return o;
    }

    // Waits for a debug line to appear (the attempt that ends with it is over), then lets the pause
    // between attempts pass.
    void passPauseAfter(const QString& line)
    {
        // The line must match in full, since contains() on a list compares whole elements. The
        // wait has to come before the advance: time passed while the attempt is still running
        // would not count towards the pause.
        QVERIFY2(testsupport::waitUntil([&] { return g_debugLines.contains(line); }), qPrintable(line));
        clock().advance(KodikApiService::kRetryPauseMs);
    }

    // Gives an empty text while nothing is stored under the key, which the tests use to tell
    // whether a write has happened.
    QString storedCache() { return store_->entries().value(QString::fromLatin1(KodikApiService::kCacheStoreKey)); }

    // Nothing secret in any line the client left.
    void checkNothingSecretLogged()
    {
        // Breadcrumbs are searched along with the debug lines because they are a separate way out
        // for the same text. The patterns are plain substrings, so "s=" catches the signature
        // parameter but also forbids harmless wording such as "links=3" in any line.
        const QStringList lines = g_debugLines + CrashReporter::breadcrumbs();
        for (const QString& line : lines) {
            for (const char* secret : {FakeKodikApi::kToken, FakeKodikApi::kSigningKey, "cdn.example", "%2F", "s="}) {
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
            }
        }
    }

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        // Debug output of this category has to be on, because several tests wait for a certain
        // line before they move the clock.
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.kodik.debug=true"));
        g_previousHandler = qInstallMessageHandler(captureMessages);
    }

    // Runs before each data row, not just once per test function. The store and the server are in
    // place before the test body makes its service.
    void init()
    {
        g_debugLines.clear();
        CrashReporter::resetForTests();
        // The start is deliberately off the full hour: eight hours later it is 20:34, so the
        // deadline text, which stops at the hour, and the cache expiry, which keeps the minutes,
        // give visibly different values.
        clock_ = std::make_unique<ScopedManualClock>(QDateTime(QDate(2026, 1, 1), QTime(12, 34), Qt::UTC));
        store_ = std::make_unique<testsupport::FakeSecureStore>();
        SecureStorage::setInstance(store_->storage());
        kodik_ = std::make_unique<FakeKodikApi>();
        kodik_->install();
    }

    void cleanup()
    {
        kodik_.reset();
        clock_.reset();
    }

    // The expected signatures are fixed texts, so a change to the signed input or to the hashing
    // fails here even if the client stays consistent with itself.
    void wireRequestIsSignedByteForByte_data()
    {
        QTest::addColumn<std::optional<QString>>("serverAddress");
        QTest::addColumn<QByteArray>("lookupAnswer");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("signature");
        // The lookup answers with a different address here, so the row fails if that one replaces
        // the address the caller passed.
        QTest::newRow("server address") << std::optional<QString>(QStringLiteral("203.0.113.7")) << QByteArray("198.51.100.1")
                                        << QStringLiteral("203.0.113.7")
                                        << QStringLiteral("7c931b781eb15d46398ca5731bb153c3ac29556c5daaa73070401f3ebf33fd58");
        // The line break after the address must be trimmed before signing. The signature equals
        // that of the row above, because it depends on the address and not on where it came from.
        QTest::newRow("looked-up address") << std::optional<QString>() << QByteArray("203.0.113.7\n")
                                           << QStringLiteral("203.0.113.7")
                                           << QStringLiteral("7c931b781eb15d46398ca5731bb153c3ac29556c5daaa73070401f3ebf33fd58");
        // An answer that is not an address does not stop the request; it goes out with an empty
        // ip, and the signature covers that empty text.
        QTest::newRow("no address") << std::optional<QString>() << QByteArray("not an address")
                                    << QString()
                                    << QStringLiteral("199d3376e2c60e20171d43261ac9ecae868a3e4d5444ce27f410910963b4173c");
        QTest::newRow("empty server address") << std::optional<QString>(QString()) << QByteArray("198.51.100.1")
                                              << QString()
                                              << QStringLiteral("199d3376e2c60e20171d43261ac9ecae868a3e4d5444ce27f410910963b4173c");
    }

    void wireRequestIsSignedByteForByte()
    {
        QFETCH(std::optional<QString>, serverAddress);
        QFETCH(QByteArray, lookupAnswer);
        QFETCH(QString, ip);
        QFETCH(QString, signature);
        // 12:34 plus eight hours is 20:34, and the text keeps year, month, day and hour:
        // 2026010120.
        QCOMPARE(KodikApiService::deadlineText(clock().now().addSecs(KodikApiService::kCacheLifetimeSecs)),
                 QStringLiteral("2026010120"));
        // The signature is checked on its own first, so that a failure here points to the signing
        // and a later one to how the query is put together.
        QCOMPARE(KodikApiService::signature(kLink, ip, QStringLiteral("2026010120"), FakeKodikApi::kSigningKey), signature);

        kodik_->setPublicIp(lookupAnswer);
        KodikApiService service;
        QVERIFY(service.isConfigured());
        auto o = call(service, serverAddress);
        QVERIFY2(o->value && o->value->success, qPrintable(o->error));
        QCOMPARE(kodik_->ipLookupCount(), 1); // also when the backend gave the address
        QCOMPARE(kodik_->linkRequestCount(), 1);
        const auto r = kodik_->linkRequests().first();
        QCOMPARE(r.verb, QByteArray("GET"));
        QCOMPARE(r.path, QStringLiteral("/api/video-links"));
        // The raw query is compared undecoded, so parameter order and percent-encoding count as
        // well as the values. With no address, "ip=" is still sent, just empty.
        QCOMPARE(r.rawQuery, (QStringLiteral("link=%2F%2Fcdn.example%2Fseria%2F1%2Fabc%2F720p&p=") + FakeKodikApi::kToken
                              + QStringLiteral("&ip=") + ip + QStringLiteral("&d=2026010120&s=") + signature
                              + QStringLiteral("&skip_segments=true&auto_proxy=true"))
                                 .toLatin1());
        // The answer is stored under link + "|" + address, expiring with the deadline.
        QVERIFY(testsupport::waitUntil([&] { return !storedCache().isEmpty(); }));
        // The store holds one JSON object for all entries. With an empty address the key simply
        // ends in the separator, "link|".
        const QJsonObject stored = QJsonDocument::fromJson(storedCache().toUtf8()).object();
        QCOMPARE(stored.keys(), QStringList{kLink + QLatin1Char('|') + ip});
        const QJsonObject entry = stored.value(stored.keys().first()).toObject();
        QCOMPARE(entry.value("expiresAt").toString(), QStringLiteral("2026-01-01T20:34:00.000Z"));
        // The answer is kept as the server sent it, as a text inside the outer JSON, and not as a
        // parsed copy. It is therefore read anew on later use, which is why a stored value can
        // itself turn out unreadable.
        QCOMPARE(entry.value("value").toString().toUtf8(), FakeKodikApi::defaultLinksJson());
        checkNothingSecretLogged();
    }

    void answerIsReadAndCachedForEightHours()
    {
        KodikApiService service;
        auto first = call(service, QStringLiteral("203.0.113.7"));
        // The links come in the order 720, 480, 360, and the text after ".mp4" belongs to the
        // source, which must come through whole.
        QCOMPARE(describeLinks(*first->value),
                 QStringLiteral("720:fhd:https://cdn.kodik.example/s/720.mp4:hls:manifest.m3u8 "
                                "480:hd:https://cdn.kodik.example/s/480.mp4:hls:manifest.m3u8 "
                                "360:sd:https://cdn.kodik.example/s/360.mp4:hls:manifest.m3u8"));
        QCOMPARE(describeSegments(*first->value), QStringLiteral("0-90"));

        // A hit: no request, but the lookup runs again.
        clock().setNow(clock().now().addSecs(KodikApiService::kCacheLifetimeSecs - 1));
        // The time is now 20:33:59, one second before the entry made at 12:34:00 expires.
        auto hit = call(service, QStringLiteral("203.0.113.7"));
        QCOMPARE(describeLinks(*hit->value), describeLinks(*first->value));
        QCOMPARE(kodik_->linkRequestCount(), 1);
        QCOMPARE(kodik_->ipLookupCount(), 2);

        // Another address is another entry.
        call(service, QStringLiteral("203.0.113.8"));
        QCOMPARE(kodik_->linkRequestCount(), 2);

        // Expired: evicted, the stored cache rewritten without it, and asked for again.
        QVERIFY(testsupport::waitUntil([&] { return QJsonDocument::fromJson(storedCache().toUtf8()).object().size() == 2; }));
        clock().setNow(clock().now().addSecs(2));
        // A different answer than before, so that a stale hit would show in the links and not only
        // in the request count.
        kodik_->setLinksAnswer(FakeAnswer::json(FakeKodikApi::linksJson({{"720", "https://new.example/720"}})));
        auto renewed = call(service, QStringLiteral("203.0.113.7"));
        QCOMPARE(describeLinks(*renewed->value), QStringLiteral("720:fhd:https://new.example/720"));
        QCOMPARE(kodik_->linkRequestCount(), 3);
        // At least four writes: one for each of the first two answers, one that drops the expired
        // entry and one that adds the renewed answer.
        QVERIFY(store_->calls().count(QStringLiteral("write:kodik_video_cache")) >= 4);
        QVERIFY(testsupport::waitUntil([&] {
            return storedCache().contains(QLatin1String("new.example"))
                && QJsonDocument::fromJson(storedCache().toUtf8()).object().size() == 2;
        }));
    }

    void storedCacheIsReadByTheNextRun()
    {
        {
            // The inner scope ends the first service and with it everything it held in memory.
            // Only the store outlives it, so the write has to be awaited before the scope closes.
            KodikApiService first;
            call(first, QStringLiteral("203.0.113.7"));
            QVERIFY(testsupport::waitUntil([&] { return !storedCache().isEmpty(); }));
        }
        KodikApiService next;
        auto o = call(next, QStringLiteral("203.0.113.7"));
        QVERIFY(o->value->success);
        QCOMPARE(o->value->links.size(), 3);
        // Still the one request of the first service, so the three links above came from the
        // store.
        QCOMPARE(kodik_->linkRequestCount(), 1);
        QCOMPARE(store_->calls().count(QStringLiteral("read:kodik_video_cache")), 2); // one per service
        call(next, QStringLiteral("203.0.113.7"));
        QCOMPARE(store_->calls().count(QStringLiteral("read:kodik_video_cache")), 2); // read once per run
    }

    void unreadableStoredCacheIsDeleted_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("deleted");
        // Expires at 20:00, after the 12:34 of the test clock, so this entry is still valid when
        // it is loaded.
        const QString good = QStringLiteral("{\"value\":\"{\\\"links\\\":{}}\",\"expiresAt\":\"2026-01-01T20:00:00.000Z\"}");
        QTest::newRow("not json") << QStringLiteral("{\"a\":") << true;
        // Well-formed JSON, but the stored cache has to be an object at the top.
        QTest::newRow("array") << QStringLiteral("[]") << true;
        QTest::newRow("member not an object") << QStringLiteral("{\"k|\":5}") << true;
        QTest::newRow("date does not parse") << QStringLiteral("{\"k|\":{\"value\":\"{}\",\"expiresAt\":\"soon\"}}") << true;
        QTest::newRow("value not text") << QStringLiteral("{\"k|\":{\"value\":{},\"expiresAt\":\"2026-01-01T20:00:00Z\"}}") << true;
        // Expired at 12:00, before 12:34. Age is not damage: the entry is passed over and the
        // stored cache is not deleted.
        QTest::newRow("expired entry skipped")
            << QStringLiteral("{\"k|\":{\"value\":\"{}\",\"expiresAt\":\"2026-01-01T12:00:00.000Z\"}}") << false;
        // The key belongs to another link, so the call still needs a request although the stored
        // cache is in order.
        QTest::newRow("valid") << QStringLiteral("{\"other|\":") + good + QLatin1Char('}') << false;
    }

    void unreadableStoredCacheIsDeleted()
    {
        QFETCH(QString, stored);
        QFETCH(bool, deleted);
        // Put straight into the store before the service exists, as if an earlier run had left it
        // there.
        store_->entries().insert(QStringLiteral("kodik_video_cache"), stored);
        KodikApiService service;
        auto o = call(service, QStringLiteral("203.0.113.7"));
        QVERIFY(o->value && o->value->success);
        QCOMPARE(kodik_->linkRequestCount(), 1);
        // The record of calls is checked, not whether the entry is gone, because the successful
        // request may write the same key again afterwards.
        QCOMPARE(store_->calls().contains(QStringLiteral("delete:kodik_video_cache")), deleted);
    }

    void unreadableCachedAnswerGoesToTheNetwork()
    {
        // A stored answer that no longer reads as an answer is dropped like an expired one.
        store_->entries().insert(
            QStringLiteral("kodik_video_cache"),
            QStringLiteral("{\"%1|203.0.113.7\":{\"value\":\"<html>\",\"expiresAt\":\"2026-01-01T20:00:00.000Z\"}}").arg(kLink));
        // The outer JSON, the key and the date are all in order, so this entry gets through
        // loading. It fails only when its value is read as an answer, and that must lead to a
        // request and not to an error for the caller.
        KodikApiService service;
        auto o = call(service, QStringLiteral("203.0.113.7"));
        QVERIFY2(o->value && o->value->success, qPrintable(o->error));
        QCOMPARE(kodik_->linkRequestCount(), 1);
    }

    void overlappingCallsShareOneRequest()
    {
        // The delay keeps the first request open while the second call starts; with an immediate
        // answer the second call could be served from the cache instead.
        kodik_->setLinksAnswer(FakeAnswer::json(FakeKodikApi::defaultLinksJson()).after(30));
        KodikApiService service;
        auto a = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        auto b = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        QVERIFY(testsupport::waitUntil([&] { return a->done && b->done; }));
        QCOMPARE(kodik_->linkRequestCount(), 1);
        QCOMPARE(describeLinks(*a->value), describeLinks(*b->value));
        // Rules out that the comparison above merely matched two empty answers, for example when
        // one waiter had taken the links away from the other.
        QCOMPARE(a->value->links.size(), 3);
    }

    void badAnswerRaisesOneErrorToEveryWaiter()
    {
        kodik_->setLinksAnswer(FakeAnswer::text("<html>Service page</html>").after(30));
        KodikApiService service;
        auto a = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        auto b = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        QVERIFY(testsupport::waitUntil([&] { return a->done && b->done; }));
        QCOMPARE(kodik_->linkRequestCount(), 1);
        // An answer that cannot be read is thrown to the callers, unlike a bad HTTP status, which
        // comes back as a value with success false.
        QVERIFY(!a->value && !b->value);
        QVERIFY(a->error.startsWith(QLatin1String("FormatException: Kodik answer is not the expected JSON")));
        QCOMPARE(b->error, a->error);
        QVERIFY(!a->error.contains(QLatin1String("Service page"))); // no body in the error text
        // Nothing cached: the next call asks again.
        kodik_->setLinksAnswer(FakeAnswer::json(FakeKodikApi::defaultLinksJson()));
        // The failed request must no longer count as in flight either, or this call would be
        // handed the old error without asking the server.
        auto next = call(service, QStringLiteral("203.0.113.7"));
        QVERIFY(next->value && next->value->success);
        QCOMPARE(kodik_->linkRequestCount(), 2);
        checkNothingSecretLogged();
    }

    void attemptsAndStatuses_data()
    {
        // Queued answers; 0 = hang, -1 = oversized 200, -3 = endless 200, -4 = oversized 200 that stalls.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("pauseAfter"); // debug lines after which the pause is let pass
        QTest::addColumn<bool>("success");
        // The number of requests the server must have seen, or -1 when it cannot be fixed and the
        // debug lines are checked instead.
        QTest::addColumn<int>("requests");
        // 403 and 404 are final, so there is no pause to let pass and the server sees a single
        // request. 503 and 429 below are tried a second time.
        QTest::newRow("403 ends at once") << QList<int>{403} << QStringList{} << false << 1;
        QTest::newRow("404 ends at once") << QList<int>{404} << QStringList{} << false << 1;
        QTest::newRow("503 then 200") << QList<int>{503, 200} << QStringList{"Kodik response code 503"} << true << 2;
        // Two attempts are the limit: the second 429 ends the call with success false, without
        // another pause.
        QTest::newRow("429 twice") << QList<int>{429, 429} << QStringList{"Kodik response code 429"} << false << 2;
        QTest::newRow("oversized then 200") << QList<int>{-1, 200}
                                            << QStringList{"Kodik client error (attempt 1): HttpException: Answer larger "
                                                           "than 2097152 bytes"}
                                            << true << 2;
        // Cut off as they arrive: neither waits for the 20 s attempt limit (the clock stays).
        QTest::newRow("endless then 200") << QList<int>{-3, 200}
                                          << QStringList{"Kodik client error (attempt 1): HttpException: Answer larger "
                                                         "than 2097152 bytes"}
                                          << true << 2;
        QTest::newRow("oversized stalling then 200") << QList<int>{-4, 200}
                                                     << QStringList{"Kodik client error (attempt 1): HttpException: "
                                                                    "Answer larger than 2097152 bytes"}
                                                     << true << 2;
        // Qt itself sends a GET again on a connection that broke, so every request is reset here.
        QTest::newRow("connection always reset") << QList<int>{-2} << QStringList{"(attempt 1): "} << false << -1;
    }

    void attemptsAndStatuses()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, pauseAfter);
        QFETCH(bool, success);
        QFETCH(int, requests);
        // Queued answers are used up one per request, in this order. The reset is set as the
        // standing answer instead, so that it applies to every request however many there are.
        for (int status : statuses) {
            // The blanks in front are legal JSON whitespace and a good answer follows them, so
            // nothing but the size limit can reject this body.
            if (status == -1)
                kodik_->enqueueLinksAnswer(FakeAnswer::json(QByteArray(KodikApiService::kMaxAnswerBytes + 1, ' ')
                                                            + FakeKodikApi::defaultLinksJson()));
            else if (status == -2)
                kodik_->setLinksAnswer(FakeAnswer::resetAfterRequest());
            else if (status == -3)
                kodik_->enqueueLinksAnswer(FakeAnswer::endlessBody());
            else if (status == -4) {
                FakeAnswer stalling = FakeAnswer::json(QByteArray(KodikApiService::kMaxAnswerBytes + 1, ' '));
                // The body stops after 1024 bytes, far below the cap of 2097152, so the expected
                // error cannot come from counting what has arrived.
                stalling.stallAfterBytes = 1024;
                kodik_->enqueueLinksAnswer(stalling);
            }
            else if (status == 200)
                kodik_->enqueueLinksAnswer(FakeAnswer::json(FakeKodikApi::defaultLinksJson()));
            else
                kodik_->enqueueLinksAnswer(FakeAnswer::withStatus(status));
        }
        KodikApiService service;
        auto o = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        for (const QString& line : pauseAfter) {
            if (line.endsWith(QLatin1String("): "))) {
                QVERIFY(testsupport::waitUntil([&] {
                    // Either wording will do, as a broken connection can be reported as a socket
                    // error or as a client error.
                    return std::any_of(g_debugLines.begin(), g_debugLines.end(), [&](const QString& l) {
                        return l.startsWith(QLatin1String("Kodik socket error (attempt 1): "))
                            || l.startsWith(QLatin1String("Kodik client error (attempt 1): "));
                    });
                }));
                clock().advance(KodikApiService::kRetryPauseMs);
            } else {
                passPauseAfter(line);
            }
        }
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        // Running out of attempts or getting a final status does not throw; the caller gets a
        // value with success false and with neither links nor segments.
        QVERIFY2(o->value, qPrintable(o->error));
        QCOMPARE(o->value->success, success);
        if (!success) {
            QVERIFY(o->value->links.isEmpty());
            QVERIFY(!o->value->segments);
        }
        // Without a fixed count, the line of the second attempt is the proof that the client tried
        // again after the reset.
        if (requests > 0)
            QCOMPARE(kodik_->linkRequestCount(), requests);
        else
            QVERIFY(std::any_of(g_debugLines.begin(), g_debugLines.end(),
                                [](const QString& l) { return l.contains(QLatin1String("(attempt 2): ")); }));
        QCOMPARE(storedCache().isEmpty(), !success);
        checkNothingSecretLogged();
    }

    void hangingFirstAttemptThenSuccessTakesTwentyPointSixSeconds()
    {
        // Only the first request hangs; the queue is empty after it, so the second gets the
        // server's usual good answer.
        kodik_->enqueueLinksAnswer(FakeAnswer::hangForever());
        KodikApiService service;
        const qint64 started = clock().monotonicMs();
        auto o = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        // The request must have reached the server before the clock moves, so that the time limit
        // is measured on an attempt that is really under way.
        QVERIFY(testsupport::waitUntil([&] { return kodik_->linkRequestCount() == 1; }));
        clock().advance(KodikApiService::kAttemptTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] {
            return g_debugLines.contains(
                QStringLiteral("Kodik request timed out (attempt 1): TimeoutException after 0:00:20.000000: Future not completed"));
        }));
        QCOMPARE(kodik_->linkRequestCount(), 1);
        // One millisecond short of the pause, to show that the second attempt does not go out
        // early.
        clock().advance(KodikApiService::kRetryPauseMs - 1);
        QCOMPARE(kodik_->linkRequestCount(), 1);
        clock().advance(1);
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        // 20 000 ms for the attempt that timed out plus 600 ms of pause. This is time on the
        // manual clock; the second attempt adds none.
        QCOMPARE(clock().monotonicMs() - started, 20'600);
        QVERIFY(o->value && o->value->success);
        QCOMPARE(kodik_->linkRequestCount(), 2);
    }

    void publicAddressLookup_data()
    {
        // 0 = answer text, 1 = hang, 2 = status 500, 3 = no lookup URL, 4 = endless answer,
        // 5 = an address followed by more than the lookup's cap, then a stall
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("ip");
        QTest::newRow("address") << 0 << QByteArray("198.51.100.9") << QStringLiteral("198.51.100.9");
        QTest::newRow("address with blanks") << 0 << QByteArray(" 198.51.100.9\r\n") << QStringLiteral("198.51.100.9");
        QTest::newRow("ipv6") << 0 << QByteArray("2001:db8::1") << QStringLiteral("2001:db8::1");
        // The whole answer has to be an address; one found inside other text is not picked out.
        QTest::newRow("html page") << 0 << QByteArray("<html>198.51.100.9</html>") << QString();
        QTest::newRow("scoped address") << 0 << QByteArray("fe80::1%eth0") << QString();
        QTest::newRow("hangs") << 1 << QByteArray() << QString();
        // The body is a good address, but the status makes it void.
        QTest::newRow("status 500") << 2 << QByteArray("198.51.100.9") << QString();
        QTest::newRow("no lookup configured") << 3 << QByteArray() << QString();
        // Cut off as they arrive, without waiting for the 4 s limit (the clock stays).
        QTest::newRow("endless answer") << 4 << QByteArray() << QString();
        QTest::newRow("oversized answer that stalls") << 5 << QByteArray("198.51.100.9") << QString();
    }

    void publicAddressLookup()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QString, ip);
        if (kind == 0)
            kodik_->setPublicIp(answer);
        else if (kind == 1)
            kodik_->setIpLookupAnswer(FakeAnswer::hangForever());
        else if (kind == 2)
            kodik_->setIpLookupAnswer(FakeAnswer::text(answer, 500));
        else if (kind == 3)
            BuildSettings::instance().publicIpLookupUrl.clear();
        else if (kind == 4)
            kodik_->setIpLookupAnswer(FakeAnswer::endlessBody(QByteArray(1024, ' ')));
        if (kind == 5) {
            // Address and blanks together are 12 bytes over the cap. Trimming would leave a good
            // address, so only the size rule can turn this answer down.
            FakeAnswer stalling = FakeAnswer::text(answer + QByteArray(KodikApiService::kMaxIpLookupBytes, ' '));
            // Stops right after the 12 characters of the address. What has arrived by then looks
            // complete but must not be used.
            stalling.stallAfterBytes = int(answer.size());
            kodik_->setIpLookupAnswer(stalling);
        }
        KodikApiService service;
        auto o = startCall(service, kLink, std::nullopt);
        if (kind == 1) {
            QVERIFY(testsupport::waitUntil([&] { return kodik_->ipLookupCount() == 1; }));
            // Until the lookup has ended no link request may go out, because the address is part
            // of the signed query. The last millisecond ends the wait, and the request follows
            // with an empty ip.
            clock().advance(KodikApiService::kIpLookupTimeoutMs - 1);
            QCOMPARE(kodik_->linkRequestCount(), 0);
            clock().advance(1);
        }
        // Two exchanges: slow in a sanitizer build on a busy machine.
        QVERIFY(testsupport::waitUntil([&] { return o->done; }, 30000));
        // The lookup only supplies a detail: however it fails, the call itself succeeds.
        QVERIFY(o->value && o->value->success);
        QCOMPARE(kodik_->linkRequests().first().query(QStringLiteral("ip")), ip);
        QCOMPARE(kodik_->ipLookupCount(), kind == 3 ? 0 : 1);
        // The endless answer was cut off near the cap, not read on into memory (socket buffers aside).
        QVERIFY2(kodik_->server().endlessBytesSent() < 32 * 1024 * 1024,
                 qPrintable(QString::number(kodik_->server().endlessBytesSent())));
    }

    void unconfiguredBuildMakesNoRequest_data()
    {
        QTest::addColumn<int>("missing"); // 0 host, 1 token, 2 key
        QTest::newRow("no host") << 0;
        QTest::newRow("no token") << 1;
        QTest::newRow("no key") << 2;
    }

    void unconfiguredBuildMakesNoRequest()
    {
        QFETCH(int, missing);
        // The conditional yields a reference to the chosen setting, so clear() empties the setting
        // itself and not a copy. It has to happen before the service is made.
        BuildSettings& s = BuildSettings::instance();
        (missing == 0 ? s.kodikHost : missing == 1 ? s.kodikToken : s.kodikSigningKey).clear();
        KodikApiService service;
        QVERIFY(!service.isConfigured());
        auto o = startCall(service, kLink, QStringLiteral("203.0.113.7"));
        QVERIFY(o->done); // at once, without waiting for anything
        QVERIFY(o->value && !o->value->success && o->value->links.isEmpty());
        // Counts everything the server received, so the address lookup is ruled out as well as the
        // link request. The stored cache is not read either.
        QCOMPARE(kodik_->server().totalCount(), 0);
        QVERIFY(store_->calls().isEmpty());
    }

    void answerReader_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("links");    // describeLinks, or "error"
        QTest::addColumn<QString>("segments"); // describeSegments
        // Links stay in the order of the answer, sorted neither by number nor by text. The 1080
        // entry is kept although its quality is unsupported, and a source starting with "//" gets
        // "https:" in front.
        QTest::newRow("order and qualities")
            << QByteArray("{\"links\":{\"720\":{\"Src\":\"//a/720\"},\"480\":{\"Src\":\"//a/480\"},\"1080\":{\"Src\":\"//a/1080\"},\"360\":{\"Src\":\"//a/360\"}}}")
            << QStringLiteral("720:fhd:https://a/720 480:hd:https://a/480 1080:unsupported:https://a/1080 360:sd:https://a/360")
            << QStringLiteral("none");
        QTest::newRow("Src before src") << QByteArray("{\"links\":{\"480\":{\"Src\":\"//x/S\",\"src\":\"//x/s\"}}}")
                                        << QStringLiteral("480:hd:https://x/S") << QStringLiteral("none");
        // A null Src counts as missing, so src takes over. A source that already has a scheme is
        // left as it is, even plain http.
        QTest::newRow("null Src, src used, http kept") << QByteArray("{\"links\":{\"480\":{\"Src\":null,\"src\":\"http://x/s\"}}}")
                                                       << QStringLiteral("480:hd:http://x/s") << QStringLiteral("none");
        // A null entry is kept as a link with an empty source, whereas a number in the same place,
        // as in "link a number", makes the whole answer an error.
        QTest::newRow("null entry") << QByteArray("{\"links\":{\"360\":null}}") << QStringLiteral("360:sd:")
                                    << QStringLiteral("none");
        QTest::newRow("no source") << QByteArray("{\"links\":{\"360\":{}}}") << QStringLiteral("360:sd:")
                                   << QStringLiteral("none");
        // The last value wins but the first position stays: 720 remains ahead of 480 and carries
        // the source "//a/3".
        QTest::newRow("repeated key") << QByteArray("{\"links\":{\"720\":{\"Src\":\"//a/1\"},\"480\":{\"Src\":\"//a/2\"},\"720\":{\"Src\":\"//a/3\"}}}")
                                      << QStringLiteral("720:fhd:https://a/3 480:hd:https://a/2") << QStringLiteral("none");
        QTest::newRow("links null") << QByteArray("{\"links\":null}") << QString() << QStringLiteral("none");
        QTest::newRow("links absent") << QByteArray("{}") << QString() << QStringLiteral("none");
        // Of the five items, 5 and null are dropped because they are not objects. The text "95.5"
        // is read as a number, while "abc", true and missing members become 0, which leaves
        // 10-95.5, 0-0 and 0-0.
        QTest::newRow("segments") << QByteArray("{\"segments\":{\"ad\":[{\"start\":1,\"end\":2}],\"skip\":[{\"start\":10,\"end\":\"95.5\"},{\"start\":\"abc\",\"end\":true},5,null,{}]}}")
                                  << QString() << QStringLiteral("10-95.5 0-0 0-0");
        // The segments object exists, so the result has segments with an empty skip list: an empty
        // text here, not "none".
        QTest::newRow("skip not a list") << QByteArray("{\"segments\":{\"skip\":{\"start\":1}}}") << QString() << QString();
        QTest::newRow("segments not an object") << QByteArray("{\"segments\":[1]}") << QString() << QStringLiteral("none");
        // Malformed answers: one clear error, nothing read.
        QTest::newRow("truncated") << QByteArray("{\"links\":{\"720\":{\"Src\":\"//a") << QStringLiteral("error") << QString();
        QTest::newRow("empty") << QByteArray() << QStringLiteral("error") << QString();
        QTest::newRow("array") << QByteArray("[]") << QStringLiteral("error") << QString();
        QTest::newRow("links a list") << QByteArray("{\"links\":[]}") << QStringLiteral("error") << QString();
        QTest::newRow("link a number") << QByteArray("{\"links\":{\"720\":5}}") << QStringLiteral("error") << QString();
        QTest::newRow("Src a number") << QByteArray("{\"links\":{\"720\":{\"Src\":5}}}") << QStringLiteral("error") << QString();
        // The length is given because the data starts with a zero byte, which would otherwise end
        // it at once: 3 stray bytes plus 12 of JSON.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\"links\":{}}", 15) << QStringLiteral("error") << QString();
        QTest::newRow("invalid utf-8 in text") << QByteArray("{\"links\":{\"720\":{\"Src\":\"\xff\xfe\"}}}")
                                               << QStringLiteral("error") << QString();
        // 100000 open brackets must end in an ordinary error; a reader that recurses without a
        // limit could run out of stack here.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << QStringLiteral("error") << QString();
    }

    void answerReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, links);
        QFETCH(QString, segments);
        QString error;
        // The reader is called directly, without a service or server, so these rows depend on the
        // bytes alone.
        const auto r = KodikApiService::readResponse(body, &error);
        if (links == QLatin1String("error")) {
            QVERIFY(!r);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(r, qPrintable(error));
        QVERIFY(r->success);
        QCOMPARE(describeLinks(*r), links);
        QCOMPARE(describeSegments(*r), segments);
    }
};

// Provides an application object without a GUI, which the network and event handling in these
// tests need.
QTEST_GUILESS_MAIN(TestKodikApiService)
#include "tst_kodik_api_service.moc"
