// The REST client against the loopback fake backend: URL and header forms of the six operations,
// the bearer token read per attempt, the one shared token refresh on 401, the 15 s attempt
// time-out (injected clock) and status 599 for failed requests.
#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <algorithm>

#include "main.h"
#include "net_fixture.h"
#include "support/test_ca.h"
#include "utils/api_host_resolver.h"
#include "utils/api_service.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "velmora_version.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;
using testsupport::RecordedRequest;

namespace {

// Serves as the reader for most GET tests. Returning nullopt refuses a body that parsed as JSON
// but has another shape, and the caller then sees failedToRead() with the HTTP status kept, as the
// "reader refuses" row below shows for an object.
std::optional<QJsonArray> readArray(const QJsonValue& v)
{
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a
// data-driven one. So every row starts with a new backend whose request counts are zero and a new
// session store, and the exact counts checked below hold without regard to the order of tests.
class TestApiService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend_;
    // Holds the stored session the client reads its tokens from. Built without arguments it has
    // access token "t1" and refresh token "r1", which the header and body checks below rely on.
    std::unique_ptr<nettest::PrefsFixture> prefs_;

    // Runs one request to its end. If the run gives no result, a default response is returned, so
    // a test fails on its own comparison and does not dereference an empty optional.
    HttpResponse runResponse(QCoro::Task<HttpResponse> task)
    {
        // A QCoro task is move-only, so it has to be handed on with std::move.
        auto r = nettest::run(std::move(task));
        return r ? *r : HttpResponse{};
    }

private slots:
    void initTestCase()
    {
        // The build number after "+" is not part of the version headers.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4+17"));
        // Done once, before any test function runs, so that trust is in place before the first
        // request to a backend.
        testsupport::trustTestCa();
    }

    void init()
    {
        backend_ = std::make_unique<FakeBackend>();
        testsupport::pointApiAt(*backend_); // the fall-back host refuses connections
        // The resolver is a process-wide singleton; without the reset, what it learned from one
        // test's hosts would carry over into the next.
        ApiHostResolver::instance().resetForTests();
        prefs_ = std::make_unique<nettest::PrefsFixture>();
        // Breadcrumbs are static state too. The failure tests read the last one, so the list has
        // to start afresh.
        CrashReporter::resetForTests();
    }

    // Qt Test calls this also after a failed check, so a test that returns early still gives up
    // its store and backend. The store goes first, while the backend is still there.
    void cleanup()
    {
        prefs_.reset();
        backend_.reset();
    }

    void versionHeadersCarryTheBuildsVersion()
    {
        // Without a version set by a runner, start-up sets this build's; Qt would otherwise drop
        // an empty "Client-Version" and send "version: windows_".
        const QString before = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QString());
        ensureApplicationVersion();
        const QString set = QCoreApplication::applicationVersion();
        // Restored before the comparison on purpose: a failing QCOMPARE returns from the function,
        // which would leave later tests running with an empty version.
        QCoreApplication::setApplicationVersion(before);
        QCOMPARE(set, QStringLiteral(VELMORA_VERSION_TEXT));
        // The build's version is in place just while the store is reopened and is then put back to
        // "2.3.4+17". As the headers must still show the build's version, this also proves that
        // they use the value taken when the store opened, not the application version at the time
        // of the request.
        QCoreApplication::setApplicationVersion(set);
        prefs_.reset(); // the store reads the version when it opens
        prefs_ = std::make_unique<nettest::PrefsFixture>();
        QCoreApplication::setApplicationVersion(before);
        backend_->setAnswer(QStringLiteral("GetGenres"), FakeAnswer::json(QByteArray("[]")));
        ApiService api;
        QVERIFY(nettest::run(api.httpGet(QStringLiteral("GetGenres"), {}, readArray)));
        const RecordedRequest r = backend_->requests(QStringLiteral("GetGenres")).first();
        // Does to the version text what the client is expected to do: cut at the first "+", so
        // "2.3.4+17" would give "2.3.4".
        const QByteArray version = QByteArray(VELMORA_VERSION_TEXT).split('+').first();
        QVERIFY(!version.isEmpty());
        QCOMPARE(r.header("client-version"), version);
        QCOMPARE(r.header("version"), "windows_" + version);
    }

    void getSendsTheDocumentedRequest()
    {
        backend_->setAnswer(QStringLiteral("GetGenres"), FakeAnswer::json(QByteArray(R"([{"id":1},{"id":2}])")));
        ApiService api;
        // The keys are deliberately not in alphabetical order and the last value is a null string,
        // so the check of the raw query shows both that the order is kept and that an item without
        // a value is still sent.
        const auto result = nettest::run(api.httpGet(
            QStringLiteral("GetGenres"),
            {{QStringLiteral("z"), QStringLiteral("1")}, {QStringLiteral("q"), QStringLiteral("a+b & c=d/Ё")}, {QStringLiteral("a"), QString()}},
            readArray));
        // Two layers are unwrapped here: the optional from nettest::run says whether the call
        // finished, and the ApiResult inside it says whether a value was read.
        QVERIFY(result && result->hasValue());
        QCOMPARE((*result)->size(), 2);
        QCOMPARE(result->statusCode, 200);

        const RecordedRequest r = backend_->requests(QStringLiteral("GetGenres")).first();
        QCOMPARE(r.verb, QByteArray("GET"));
        QCOMPARE(r.path, QStringLiteral("/api/GetGenres"));
        // The value is percent-encoded as UTF-8: "+" becomes %2B, a space %20 and not "+", "&"
        // %26, "=" %3D, "/" %2F, and "Ё" (U+0401) the two bytes %D0%81. A bare "+" or "&" would
        // change the value or split the item on the server. The null value gives "a=".
        QCOMPARE(r.rawQuery, QByteArray("z=1&q=a%2Bb%20%26%20c%3Dd%2F%D0%81&a="));
        QCOMPARE(r.query(QStringLiteral("q")), QStringLiteral("a+b & c=d/Ё"));
        QCOMPARE(r.header("authorization"), QByteArray("Bearer t1"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("store"), QByteArray("google"));
        QCOMPARE(r.header("client-platform"), QByteArray("windows"));
        QCOMPARE(r.header("client-version"), QByteArray("2.3.4"));
        QCOMPARE(r.header("version"), QByteArray("windows_2.3.4"));
        // In the documented order.
        const QList<QByteArray> names = r.headerNames();
        const QList<QByteArray> expected{"authorization", "content-type", "store", "client-platform", "client-version", "version"};
        // Starting at -1 makes one comparison cover two faults: a missing header has index -1,
        // which is not greater than any earlier position, and a misplaced one has an index below
        // the last. Other headers may stand in between.
        qsizetype last = -1;
        for (const QByteArray& n : expected) {
            const qsizetype at = names.indexOf(n);
            QVERIFY2(at > last, n.constData());
            last = at;
        }
        QVERIFY(r.body.isEmpty());
    }

    // The table separates three outcomes: a value, a body that could not be read, and an HTTP
    // failure. A read error is reported with status 200 only; the 404 row carries a valid array
    // and still gives neither a value nor a read error, because the status decides before the body
    // counts.
    void getOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<bool>("readError");
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << true << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << true;
        QTest::newRow("empty body") << 200 << QByteArray() << false << true;
        QTest::newRow("reader refuses") << 200 << QByteArray("{\"a\":1}") << false << true;
        QTest::newRow("not found") << 404 << QByteArray("[1]") << false << false;
        QTest::newRow("server error") << 500 << QByteArray("oops") << false << false;
    }
    void getOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasValue);
        QFETCH(bool, readError);
        backend_->setAnswer(QStringLiteral("M"), FakeAnswer::json(body, status));
        ApiService api;
        const auto r = nettest::run(api.httpGet(QStringLiteral("M"), {}, readArray));
        QVERIFY(r);
        QCOMPARE(r->hasValue(), hasValue);
        QCOMPARE(r->failedToRead(), readError);
        // The status is reported as received in every row, including those where reading the body
        // failed.
        QCOMPARE(r->statusCode, status);
    }

    // The lambda returns a plain int and not an optional, so this reader has no way to refuse. The
    // body is a bare 42, which shows that a top-level scalar is decoded as well as arrays and
    // objects.
    void readerMayGiveAPlainValueAndScalarsDecode()
    {
        backend_->setAnswer(QStringLiteral("Count"), FakeAnswer::json(QByteArray("42")));
        ApiService api;
        const auto r = nettest::run(api.httpGet(QStringLiteral("Count"), {}, [](const QJsonValue& v) { return v.toInt(); }));
        QVERIFY(r && r->hasValue());
        // The first star opens the optional from the run, the second the ApiResult.
        QCOMPARE(**r, 42);
    }

    // After resetUser() there is no token to send, but the authorization header must still be
    // there with its scheme.
    void guestSendsBareBearer()
    {
        QVERIFY(nettest::run(prefs_->prefs().resetUser()));
        ApiService api;
        const HttpResponse r = runResponse(api.httpDelete(QStringLiteral("X"), {}));
        // No answer was set for "X", so the backend replies 404; what matters here is the recorded
        // request.
        QCOMPARE(r.statusCode, 404);
        const QByteArray auth = backend_->requests(QStringLiteral("X")).first().header("authorization");
        // Trimming makes the check independent of whether a space after "Bearer" arrives.
        QCOMPARE(auth.trimmed(), QByteArray("Bearer"));
    }

    // The op number selects the switch case in writeOperations(), with 9 taking the default
    // branch. A new row needs its own case there, or it would silently test httpDelete.
    void writeOperations_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("httpPost") << 0 << QByteArray("POST") << QByteArray("application/json") << QByteArray("{\"a\":\"x\\\"y\"}");
        QTest::newRow("httpPost patch type") << 1 << QByteArray("POST") << QByteArray("application/json-patch+json") << QByteArray("{}");
        QTest::newRow("httpPost null") << 2 << QByteArray("POST") << QByteArray("application/json") << QByteArray("null");
        // Form fields are encoded like query values, so "1+1 = 2" becomes 1%2B1%20%3D%202, and the
        // fields are joined by "&" in the order given.
        QTest::newRow("httpPostNoJsonHeader") << 3 << QByteArray("POST") << QByteArray("application/x-www-form-urlencoded; charset=utf-8")
                                              << QByteArray("text=1%2B1%20%3D%202&userId=7");
        // The text goes out as it is: the quotes in the expected body come from the argument, not
        // from JSON encoding by the client.
        QTest::newRow("httpPut text") << 4 << QByteArray("PUT") << QByteArray("application/json") << QByteArray("\"plain\"");
        // Even without a body the JSON content type is sent.
        QTest::newRow("httpPut nothing") << 5 << QByteArray("PUT") << QByteArray("application/json") << QByteArray();
        // With ignoreContentType the content type follows the kind of body: form fields here,
        // plain text in the next row.
        QTest::newRow("httpPut form, ignoreContentType") << 6 << QByteArray("PUT")
                                                         << QByteArray("application/x-www-form-urlencoded; charset=utf-8")
                                                         << QByteArray("name=A%20B");
        QTest::newRow("httpPut text, ignoreContentType") << 7 << QByteArray("PUT") << QByteArray("text/plain; charset=utf-8")
                                                         << QByteArray("raw text");
        QTest::newRow("httpPutNoJsonHeader") << 8 << QByteArray("PUT") << QByteArray("application/json") << QByteArray(R"({"k":[1]})");
        QTest::newRow("httpDelete") << 9 << QByteArray("DELETE") << QByteArray("application/json") << QByteArray();
    }
    void writeOperations()
    {
        QFETCH(int, op);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        backend_->setAnswer(QStringLiteral("W"), FakeAnswer::json(QByteArray("{\"ok\":true}")));
        ApiService api;
        const QueryItems q{{QStringLiteral("id"), QStringLiteral("5")}};
        // The lambda has no co_await or co_return, so it is an ordinary function called at once
        // that passes on the task it gets. Its captures by reference are therefore needed only
        // during that call, while api and q live on in the test until the task has run.
        QCoro::Task<HttpResponse> task = [&]() -> QCoro::Task<HttpResponse> {
            switch (op) {
            case 0: return api.httpPost(QStringLiteral("W"), q, QJsonObject{{QStringLiteral("a"), QStringLiteral("x\"y")}});
            case 1: return api.httpPost(QStringLiteral("W"), q, QJsonObject{}, {.shitContentTypeHeader = true});
            // A default-made ApiJsonBody is sent as the four characters null, which is different
            // from sending no body, as case 5 does.
            case 2: return api.httpPost(QStringLiteral("W"), q, ApiJsonBody());
            case 3: return api.httpPostNoJsonHeader(QStringLiteral("W"), q, {{QStringLiteral("text"), QStringLiteral("1+1 = 2")}, {QStringLiteral("userId"), QStringLiteral("7")}});
            case 4: return api.httpPut(QStringLiteral("W"), q, ApiPutBody::text(QStringLiteral("\"plain\"")));
            case 5: return api.httpPut(QStringLiteral("W"), q);
            case 6: return api.httpPut(QStringLiteral("W"), q, ApiPutBody::form({{QStringLiteral("name"), QStringLiteral("A B")}}), {.ignoreContentType = true});
            case 7: return api.httpPut(QStringLiteral("W"), q, ApiPutBody::text(QStringLiteral("raw text")), {.ignoreContentType = true});
            case 8: return api.httpPutNoJsonHeader(QStringLiteral("W"), q, QJsonObject{{QStringLiteral("k"), QJsonArray{1}}});
            default: return api.httpDelete(QStringLiteral("W"), q);
            }
        }();
        const HttpResponse r = runResponse(std::move(task));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.body, QByteArray("{\"ok\":true}"));
        // A successful write must reach the server exactly once; a repeated POST could apply the
        // change twice.
        QCOMPARE(backend_->count(QStringLiteral("W")), 1);
        const RecordedRequest rec = backend_->requests(QStringLiteral("W")).first();
        QCOMPARE(rec.verb, verb);
        QCOMPARE(rec.rawQuery, QByteArray("id=5"));
        QCOMPARE(rec.header("content-type"), contentType);
        QCOMPARE(rec.body, body);
        QCOMPARE(rec.header("authorization"), QByteArray("Bearer t1"));
        QVERIFY(!rec.hasHeader("store")); // client headers go with GET only
        // Both headers were shown to be present by the comparisons above, so an index of -1 cannot
        // make this pass.
        if (!contentType.isEmpty())
            QVERIFY(rec.headerNames().indexOf("authorization") < rec.headerNames().indexOf("content-type"));
    }

    void tenConcurrent401sShareOneRefresh()
    {
        // Only the refreshed token is accepted.
        backend_->setHandler(QStringLiteral("GetFeed"), [](const RecordedRequest& r) {
            return r.header("authorization") == "Bearer fresh"
                ? FakeAnswer::json(QByteArray("[\"ok\"]"))
                : FakeAnswer::withStatus(401);
        });
        // The delay keeps the refresh running while the other 401s come in, so the callers really
        // have to share it.
        backend_->setAnswer(QStringLiteral("RefreshToken"),
                            FakeAnswer::json(FakeBackend::refreshTokenJson(QStringLiteral("fresh"), QStringLiteral("r2"))).after(100));
        // Sharing across two objects means that the refresh state cannot belong to a single
        // ApiService.
        ApiService a, b; // different services share the refresh
        std::vector<nettest::Slot<ApiResult<QJsonArray>>> results;
        // Odd numbers go through a, even ones through b. The "i" parameter marks each caller, so
        // that its retry can be recognised in the backend's record.
        for (int i = 0; i < 10; ++i)
            results.push_back(nettest::start((i % 2 ? a : b).httpGet(QStringLiteral("GetFeed"), {{QStringLiteral("i"), QString::number(i)}}, readArray)));
        QVERIFY(testsupport::waitUntil([&] {
            return std::all_of(results.begin(), results.end(), [](const auto& s) { return s->has_value(); });
        }, 15000));
        for (const auto& s : results) {
            QVERIFY((*s)->hasValue());
            QCOMPARE((*s)->statusCode, 200);
        }
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 1);
        const auto feed = backend_->requests(QStringLiteral("GetFeed"));
        // Ten first attempts answered 401 plus ten retries.
        QCOMPARE(feed.size(), 20);
        // The total alone would not notice one caller retrying twice while another did not retry.
        // The set holds each caller once, so in that case it would have 9 entries.
        QSet<QString> retried;
        for (const RecordedRequest& r : feed) {
            if (r.header("authorization") == "Bearer fresh")
                retried.insert(r.query(QStringLiteral("i")));
        }
        QCOMPARE(retried.size(), 10); // each caller retried once with the new token

        const RecordedRequest refresh = backend_->requests(QStringLiteral("RefreshToken")).first();
        QCOMPARE(refresh.verb, QByteArray("POST"));
        // The refresh does not send the expired bearer token; the refresh token travels in the
        // body as a JSON string, hence the quotes in "\"r1\"".
        QVERIFY(!refresh.hasHeader("authorization"));
        QCOMPARE(refresh.header("content-type"), QByteArray("application/json-patch+json"));
        QCOMPARE(refresh.body, QByteArray("\"r1\""));
        QCOMPARE(prefs_->prefs().token(), QStringLiteral("fresh"));
        QCOMPARE(prefs_->prefs().refreshToken(), QStringLiteral("r2"));
        // The shared state must be cleared once the refresh ends, or later 401s would wait on a
        // finished one.
        QVERIFY(!ApiService::refreshInFlight());
    }

    void refreshBodyIsAJsonString_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<QByteArray>("body");
        // The token a"b\c must arrive as "a\"b\\c". Merely putting quotes around it would give
        // invalid JSON.
        QTest::newRow("quotes and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("none stored") << QString() << QByteArray(R"("")");
    }
    void refreshBodyIsAJsonString()
    {
        QFETCH(QString, refresh);
        QFETCH(QByteArray, body);
        // The old store is dropped first, since plain assignment would build the new fixture while
        // the old one still exists.
        prefs_.reset();
        prefs_ = std::make_unique<nettest::PrefsFixture>(QStringLiteral("t1"), refresh);
        backend_->setAnswer(QStringLiteral("P"), FakeAnswer::withStatus(401));
        ApiService api;
        QCOMPARE(runResponse(api.httpPost(QStringLiteral("P"), {}, QJsonObject{})).statusCode, 401);
        QCOMPARE(backend_->requests(QStringLiteral("RefreshToken")).first().body, body);
    }

    // Each row makes the refresh fail in another way, and the last column tells whether a second
    // call may try it again. After the 400 the second call sends no refresh, so the count stays at
    // 1; the other rows reach 2.
    void failedRefreshLeavesTheSessionAndGives401_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("refreshes"); // for two calls one after the other
        // A refused refresh token is not sent again; a failure without a verdict on it may be.
        QTest::newRow("refused") << 400 << QByteArray("{}") << 1;
        QTest::newRow("server error") << 500 << QByteArray("{}") << 2;
        // Status 200 alone does not make a refresh successful: the body has to be an object, and
        // as the next row shows, one with an access token.
        QTest::newRow("not an object") << 200 << QByteArray("[]") << 2;
        QTest::newRow("no token in it") << 200 << QByteArray(R"({"refreshToken":"x"})") << 2;
    }
    void failedRefreshLeavesTheSessionAndGives401()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, refreshes);
        backend_->setAnswer(QStringLiteral("RefreshToken"), FakeAnswer::json(body, status));
        backend_->setAnswer(QStringLiteral("Like"), FakeAnswer::withStatus(401, "no"));
        backend_->setAnswer(QStringLiteral("Feed"), FakeAnswer::withStatus(401));
        ApiService api;
        const HttpResponse post = runResponse(api.httpPost(QStringLiteral("Like"), {}, QJsonObject{}));
        QCOMPARE(post.statusCode, 401);
        // The caller gets the original 401 with its own body, not the answer to the refresh.
        QCOMPARE(post.body, QByteArray("no"));
        const auto get = nettest::run(api.httpGet(QStringLiteral("Feed"), {}, readArray));
        QVERIFY(get && !get->hasValue() && !get->failedToRead());
        QCOMPARE(get->statusCode, 401);
        QCOMPARE(backend_->count(QStringLiteral("Like")), 1);
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), refreshes); // none retried
        // A failed refresh does not sign the user out: tokens and user stay stored as they were.
        QCOMPARE(prefs_->prefs().token(), QStringLiteral("t1"));
        QCOMPARE(prefs_->prefs().refreshToken(), QStringLiteral("r1"));
        QVERIFY(prefs_->prefs().user().has_value());
    }

    // With the refusal arriving after about 150 ms, Early starts the refresh, During gets its 401
    // at about 50 ms and joins it, and Late gets its 401 at about 1500 ms, long after it ended.
    // Late must take the refusal as settled and not send "r1" again.
    void refusedRefreshEndsEveryRequestMadeBeforeIt()
    {
        // Three requests out at once; their 401s arrive before, during and well after the refusal.
        backend_->setAnswer(QStringLiteral("RefreshToken"), FakeAnswer::json(QByteArray("{}"), 400).after(150));
        backend_->setAnswer(QStringLiteral("Early"), FakeAnswer::withStatus(401));
        backend_->setAnswer(QStringLiteral("During"), FakeAnswer::withStatus(401).after(50));
        backend_->setAnswer(QStringLiteral("Late"), FakeAnswer::withStatus(401).after(1500));
        ApiService api;
        auto early = nettest::start(api.httpDelete(QStringLiteral("Early"), {}));
        auto during = nettest::start(api.httpDelete(QStringLiteral("During"), {}));
        auto late = nettest::start(api.httpDelete(QStringLiteral("Late"), {}));
        QVERIFY(testsupport::waitUntil([&] { return early->has_value() && during->has_value() && late->has_value(); }, 15000));
        // The slots are visited by pointer to avoid copying them; the two stars go through the
        // pointer and then the slot to reach the optional.
        for (const auto* done : {&early, &during, &late})
            QCOMPARE((**done)->statusCode, 401);
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 1);
        // Without a new token a retry has no point, so Late is sent once.
        QCOMPARE(backend_->count(QStringLiteral("Late")), 1);

        QVERIFY(!ApiService::refreshInFlight());
    }

    void aSessionTheBackendForgotCostsOneRefresh()
    {
        // Requests keep coming one after another, each answered 401; the refresh token is refused.
        backend_->setAnswer(QStringLiteral("RefreshToken"), FakeAnswer::withStatus(401));
        // Accepts "t2" alone, so both the first token "t1" and the later "t1b" are answered 401.
        backend_->setHandler(QStringLiteral("GetFeed"), [](const RecordedRequest& r) {
            return r.header("authorization") == "Bearer t2" ? FakeAnswer::json(QByteArray("[]"))
                                                            : FakeAnswer::withStatus(401);
        });
        ApiService api;
        for (int i = 0; i < 7; ++i) {
            const auto got = nettest::run(api.httpGet(QStringLiteral("GetFeed"), {}, readArray));
            QVERIFY(got && !got->hasValue());
            QCOMPARE(got->statusCode, 401);
        }
        // Seven requests, each sent once without a retry, and one refresh, made by the first of
        // them. Without the remembered refusal there would be seven refreshes.
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 1);
        QCOMPARE(backend_->count(QStringLiteral("GetFeed")), 7);

        // A new session brings a refresh token of its own: a 401 refreshes again.
        const QJsonObject json = QJsonDocument::fromJson(FakeBackend::refreshTokenJson(QStringLiteral("t1b"), QStringLiteral("r2"))).object();
        // Stores "t1b" with refresh token "r2". The next request gets 401 with "t1b", refreshes
        // with "r2", receives "t2" and succeeds on its retry. So a refusal holds for the refresh
        // token it was given for, not for the rest of the process.
        nettest::run(prefs_->prefs().setAuthUser(*User::fromJson(json)));
        backend_->setAnswer(QStringLiteral("RefreshToken"), FakeAnswer::json(FakeBackend::refreshTokenJson(QStringLiteral("t2"), QStringLiteral("r3"))));
        const auto renewed = nettest::run(api.httpGet(QStringLiteral("GetFeed"), {}, readArray));
        QVERIFY(renewed && renewed->hasValue());
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 2);
        QCOMPARE(backend_->requests(QStringLiteral("RefreshToken")).last().body, QByteArray("\"r2\""));
    }

    // The renewal finishes after about 100 ms, but the "late" request, sent with "t1", gets its
    // 401 at about 600 ms. By then "fresh" is stored, so it must simply retry with that; another
    // refresh would use up "r2" for nothing.
    void aRenewalEndsTheBurstOf401sBeforeIt()
    {
        // Three requests go out with the old token; one 401 comes back only after the renewal.
        backend_->setHandler(QStringLiteral("GetFeed"), [](const RecordedRequest& r) {
            if (r.header("authorization") == "Bearer fresh")
                return FakeAnswer::json(QByteArray("[\"ok\"]"));
            return r.query(QStringLiteral("i")) == QStringLiteral("late") ? FakeAnswer::withStatus(401).after(600)
                                                                           : FakeAnswer::withStatus(401);
        });
        backend_->setAnswer(QStringLiteral("RefreshToken"),
                            FakeAnswer::json(FakeBackend::refreshTokenJson(QStringLiteral("fresh"), QStringLiteral("r2"))).after(100));
        ApiService api;
        std::vector<nettest::Slot<ApiResult<QJsonArray>>> results;
        for (const QString& i : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("late")})
            results.push_back(nettest::start(api.httpGet(QStringLiteral("GetFeed"), {{QStringLiteral("i"), i}}, readArray)));
        QVERIFY(testsupport::waitUntil([&] {
            return std::all_of(results.begin(), results.end(), [](const auto& r) { return r->has_value(); });
        }, 15000));
        for (const auto& r : results)
            QCOMPARE((*r)->statusCode, 200);
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 1);
        // Three requests with the old token and three retries with the new one.
        QCOMPARE(backend_->count(QStringLiteral("GetFeed")), 6);
        QCOMPARE(prefs_->prefs().refreshToken(), QStringLiteral("r2"));
    }

    // The server rejects the renewed token as well, which would loop without a limit per call. Two
    // attempts mean that the refresh succeeded, so the backend renews the session by default when
    // a test sets no answer for RefreshToken.
    void atMostOneRefreshAndOneRetryPerCall()
    {
        backend_->setAnswer(QStringLiteral("Always401"), FakeAnswer::withStatus(401));
        ApiService api;
        QCOMPARE(runResponse(api.httpPut(QStringLiteral("Always401"), {})).statusCode, 401);
        QCOMPARE(backend_->count(QStringLiteral("Always401")), 2);
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 1);

        // retryOnUnauthorized false: the 401 comes back at once.
        backend_->clearRequests();
        QCOMPARE(runResponse(api.httpDelete(QStringLiteral("Always401"), {}, {.retryOnUnauthorized = false})).statusCode, 401);
        QCOMPARE(backend_->count(QStringLiteral("Always401")), 1);
        QCOMPARE(backend_->count(QStringLiteral("RefreshToken")), 0);
    }

    void hangingServerGives599AfterFifteenSeconds()
    {
        // Put in place before the request starts, so that its time-out is measured on this clock
        // and the test need not wait 15 real seconds.
        ScopedManualClock clock;
        backend_->setAnswer(QStringLiteral("AddLike"), FakeAnswer::hangForever());
        ApiService api;
        auto slot = nettest::start(api.httpPost(QStringLiteral("AddLike"), {{QStringLiteral("token"), QStringLiteral("secret-q")}},
                                                QJsonObject{{QStringLiteral("text"), QStringLiteral("secret-body")}}));
        // The clock may move only after the request has reached the backend; otherwise the
        // time-out could strike before anything was sent.
        QVERIFY(backend_->waitForCount(QStringLiteral("AddLike"), 1));
        // Tests the exact limit: one millisecond short of it the request is still open, and the
        // next millisecond ends it.
        clock->advance(ApiService::kAttemptTimeoutMs - 1);
        QVERIFY(!slot->has_value());
        clock->advance(1);
        // The result still has to pass through the event loop after the time-out fires, so it is
        // waited for.
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        QCOMPARE((*slot)->statusCode, 599);
        QVERIFY((*slot)->body.isEmpty());
        // A timed-out request is not repeated, since the server may already have acted on it.
        QCOMPARE(backend_->count(QStringLiteral("AddLike")), 1);

        // The breadcrumb names the failure, status and path; never the query, body or token.
        const QStringList crumbs = CrashReporter::breadcrumbs();
        // last() requires a list that is not empty.
        QVERIFY(!crumbs.isEmpty());
        QVERIFY(crumbs.last().endsWith(QStringLiteral("api request failed: TimeoutException (timeout) status=599 path=/api/AddLike")));
        // Both the query value and the body text contain "secret", and "t1" is the bearer token,
        // so the two searches cover all three places a leak could come from.
        for (const QString& c : crumbs) {
            QVERIFY(!c.contains(QStringLiteral("secret")));
            QVERIFY(!c.contains(QStringLiteral("t1")));
        }
    }

    void unreachableHostGives599()
    {
        testsupport::pointApiAt(*backend_);
        // The fall-back host refuses connections already, so with this one replaced there is no
        // host left that answers.
        BuildSettings::instance().apiPrimaryHost = testsupport::refusingLoopbackHost();
        ApiService api;
        const auto get = nettest::run(api.httpGet(QStringLiteral("GetGenres"), {}, readArray));
        // A connection failure counts as neither a value nor a read error; only the status 599
        // marks it.
        QVERIFY(get && !get->hasValue() && !get->failedToRead());
        QCOMPARE(get->statusCode, 599);
        QVERIFY(CrashReporter::breadcrumbs().last().contains(QStringLiteral("SocketException (socket) status=599 path=/api/GetGenres")));
    }

    // The answer is delayed by 100 ms and the service is destroyed right after the request starts.
    // The running request must therefore hold everything it still needs itself and not reach back
    // into the ApiService object once it is resumed.
    void serviceMayGoAwayWhileItsRequestRuns()
    {
        backend_->setAnswer(QStringLiteral("Slow"), FakeAnswer::json(QByteArray("[]")).after(100));
        auto api = std::make_unique<ApiService>();
        auto slot = nettest::start(api->httpGet(QStringLiteral("Slow"), {}, readArray));
        api.reset();
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        QVERIFY((*slot)->hasValue());
    }
};

// Provides a main() with a QCoreApplication, enough for the event loop and networking without a
// display. The .moc include after it is needed because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
