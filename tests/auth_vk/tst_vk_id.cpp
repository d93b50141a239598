// VK ID client against a fake VK ID server on loopback (HTTPS with the test CA): PKCE and state
// generation, the authorisation link, the token, profile and logout requests with their answers,
// error processing, expiry on an injected clock, the request time-out and certificate checks.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>

#include "authorization_page/vk_id/vk_authorize_util.h"
#include "authorization_page/vk_id/vk_id_client.h"
#include "authorization_page/vk_id/vk_id_controller.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/url_encoder.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;

namespace {

// Runs the VK ID controller and its helpers against a local HTTPS server and checks what is sent
// as well as what is kept. Each test function and data row gets a new backend, with the host
// setting pointed at it, and a typical test sets an answer, runs a task to its end, then compares
// the result, the controller's tokens and profile, and the recorded requests. Console lines are
// collected so that warnings, and their absence, can be checked. Tests about lifetimes install a
// manual clock before any token is issued, because the issue time is read from it.
constexpr qint64 kAppId = 51234;
const QString kAuthPath = QStringLiteral("/oauth2/auth");
const QString kUserInfoPath = QStringLiteral("/oauth2/user_info");
const QString kLogoutPath = QStringLiteral("/oauth2/logout");

QString validState()
{
    // 32 characters is the shortest state accepted; the tests of refused states use 31.
    return QStringLiteral("S").repeated(32);
}
QString validVerifier()
{
    // 43 characters, the shortest verifier accepted. Its challenge is known in advance, so tests
    // can compare with a fixed text and not just with the code's own result.
    return QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
}

using testsupport::Slot;
using testsupport::start;

template <typename T>
T run(QCoro::Task<T> task)
{
    // Waits for the task up to a limit, so that an operation that never ends stops the run with a
    // message and doesn't hang it.
    std::optional<T> result = testsupport::run(std::move(task), 15000);
    // QVERIFY leaves a function with a plain return, which isn't possible in one that returns a
    // value, so a failure here ends the whole program through qFatal.
    if (!result)
        qFatal("VK ID operation did not finish");
    return std::move(*result);
}

// Builds a complete token answer. The default lifetime of 600 seconds is what the expiry tests
// count on when they advance the clock by 600 * 1000 ms.
QByteArray tokenAnswer(qint64 userId, const QString& access, const QString& refresh, const QString& idToken = {},
                       qint64 expiresIn = 600)
{
    QJsonObject o{{"user_id", userId},         {"access_token", access}, {"refresh_token", refresh},
                  {"token_type", "Bearer"},    {"expires_in", expiresIn}, {"state", validState()},
                  {"scope", "email vkid.personal_info"}};
    // An empty id token leaves the key out of the answer altogether. The refresh test needs this
    // to show that the earlier id token is kept.
    if (!idToken.isEmpty())
        o.insert("id_token", idToken);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray userAnswer(qint64 userId, const QString& firstName = QStringLiteral("Иван"))
{
    // The user id is sent as text here and as a number in the token answer, so the tests that use
    // both also cover both spellings of an id.
    const QJsonObject user{{"user_id", QString::number(userId)}, {"first_name", firstName}, {"last_name", "Petrov"},
                           {"avatar", "https://cdn.example/a.png"}, {"email", "ivan@example.com"}, {"sex", 2}};
    return QJsonDocument(QJsonObject{{"user", user}}).toJson(QJsonDocument::Compact);
}

QStringList formKeys(const testsupport::RecordedRequest& r)
{
    QStringList keys;
    // The keys stay in the order in which they were sent, and a repeated key would be listed
    // twice. Comparing the whole list therefore checks order, completeness and duplicates at once.
    for (const auto& [k, v] : UrlEncoder::parseQuery(QString::fromUtf8(r.body)))
        keys << k;
    return keys;
}

QString formValue(const testsupport::RecordedRequest& r, const QString& key)
{
    // The marker keeps a missing field apart from one sent empty; with an empty default the two
    // would look the same.
    return UrlEncoder::value(UrlEncoder::parseQuery(QString::fromUtf8(r.body)), key).value_or(QStringLiteral("<absent>"));
}

QList<QPair<QString, QByteArray>> rawQuery(const QUrl& url)
{
    QList<QPair<QString, QByteArray>> items;
    // The query is split by hand and left encoded because the tests check the escaping itself,
    // such as a blank sent as a plus, and decoding would hide it.
    for (const QByteArray& part : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
        const int eq = part.indexOf('=');
        items.append({QString::fromLatin1(part.left(eq)), part.mid(eq + 1)});
    }
    return items;
}

} // namespace

class TestVkId : public QObject {
    Q_OBJECT

private:
    // Console lines of the current test. The list is emptied before each test function and row, so
    // a check for an empty list speaks of that test alone.
    QStringList lines_;
    std::unique_ptr<FakeBackend> backend_;

    FakeBackend& backend() { return *backend_; }

    // A controller holding tokens of `userId` (and a profile when `withProfile`).
    std::unique_ptr<VkIDController> signedIn(qint64 userId, const QString& refresh = QStringLiteral("r-1"),
                                             bool withProfile = false)
    {
        // Signs in through the real code exchange and doesn't set any fields, so the tokens carry
        // a true issue time. A test that moves time has to create its ScopedManualClock before
        // calling this.
        auto c = std::make_unique<VkIDController>(kAppId);
        backend().enqueuePath(kAuthPath, FakeAnswer::json(tokenAnswer(userId, "a-1", refresh, "id-1")));
        const auto r = run(c->retrieveOAuthToken("code", "dev-1", validVerifier(), std::nullopt, validState()));
        if (!r.succeeded())
            qFatal("sign-in fixture failed");
        if (withProfile) {
            backend().enqueuePath(kUserInfoPath, FakeAnswer::json(userAnswer(userId)));
            if (!run(c->getProfileInfo()).succeeded())
                qFatal("profile fixture failed");
        }
        // Forgets the fixture's own requests, so that counts start from zero and the first request
        // on a path is the one made by the test.
        backend().clearRequests();
        return c;
    }

private slots:
    void initTestCase()
    {
        // The fake server's certificate comes from the test CA. Without this trust the HTTPS
        // requests would fail before any answer is read.
        testsupport::trustTestCa();
        // The sink captures this object, so it is taken out again in cleanupTestCase before the
        // object goes away.
        VkConsole::setSink([this](const QString& line) { lines_ << line; });
    }
    void cleanupTestCase() { VkConsole::setSink({}); }

    void init()
    {
        lines_.clear();
        backend_ = std::make_unique<FakeBackend>();
        // The host is set anew each time because each backend has its own address and some tests
        // point the setting at another server. They can leave it changed, as this line replaces it
        // before the next test.
        BuildSettings::instance().vkIdHost = backend_->host();
        BuildSettings::instance().vkBlankHost = QStringLiteral("oauth.vk.com");
    }
    void cleanup() { backend_.reset(); }

    // --- PKCE, state, alphabet ------------------------------------------------------------------

    void randomTextsStayInShape()
    {
        const QString alphabet = VkStringUtil::alphabet();
        // 26 small letters, 26 capitals, 10 digits, the hyphen and the underscore make 64.
        QCOMPARE(alphabet.size(), 64);
        QSet<QChar> seen;
        QSet<int> lengths;
        // Each round yields at least 43 + 32 = 75 characters, so 400 rounds give 30000 or more,
        // plenty for each of the 64 to turn up.
        for (int i = 0; i < 400; ++i) {
            const auto [verifier, challenge] = VkAuthorizeUtil::generateCodeVerifierWithCodeChallenge();
            QVERIFY2(verifier.size() >= 43 && verifier.size() <= 127, qPrintable(QString::number(verifier.size())));
            QVERIFY(VkStringUtil::valid(verifier));
            // The pair must belong together: a server recomputes the challenge from the verifier
            // at the exchange and refuses a mismatch.
            QCOMPARE(challenge, VkAuthorizeUtil::retrieveCodeChallenge(verifier));
            lengths.insert(int(verifier.size()));
            const QString state = VkAuthorizeUtil::generateState();
            QCOMPARE(state.size(), 32);
            QVERIFY(VkStringUtil::valid(state));
            for (const QChar c : verifier + state)
                seen.insert(c);
        }
        // Every character of the alphabet turns up, and lengths vary beyond the minimum.
        QCOMPARE(seen.size(), 64);
        QVERIFY(lengths.contains(43));
        QVERIFY(lengths.size() > 20);
    }

    void challengeAndAlphabet()
    {
        // The verifier/challenge pair of the PKCE standard's example.
        QCOMPARE(VkAuthorizeUtil::retrieveCodeChallenge(validVerifier()),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // This check looks only at characters, so an empty text passes. The least lengths are
        // enforced separately, where the link and the exchange are built.
        QVERIFY(VkStringUtil::valid(QString()));
        QVERIFY(VkStringUtil::valid(QStringLiteral("AZaz09-_")));
        // The dot and the tilde are allowed in a verifier by the PKCE standard but not here, while
        // plus and the equals sign belong to ordinary Base64 and would show that the wrong variant
        // was used.
        for (const char* bad : {"a.b", "a b", "a+b", "a~b", "a=b"})
            QVERIFY2(!VkStringUtil::valid(QString::fromLatin1(bad)), bad);
        QVERIFY(!VkStringUtil::valid(QStringLiteral("абв")));
    }

    // --- authorisation link ---------------------------------------------------------------------

    void linkHasParametersInOrder()
    {
        VkIDController c(kAppId);
        const VkAuthorizeLink out =
            c.generateAuthorizeLinkWithCodeVerifier(std::nullopt, {VkScope::email, VkScope::personalInfo, VkScope::email});
        QVERIFY(out.link);
        QVERIFY(lines_.isEmpty());
        const QUrl link = *out.link;
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        // The authority includes the port, which a comparison of the bare host name would leave
        // out.
        QCOMPARE(link.authority(), backend().host());
        QCOMPARE(link.path(), QStringLiteral("/authorize"));

        const auto q = rawQuery(link);
        QStringList keys;
        for (const auto& [k, v] : q)
            keys << k;
        QCOMPARE(keys, (QStringList{"response_type", "client_id", "redirect_uri", "code_challenge",
                                    "code_challenge_method", "state", "scope"}));
        QCOMPARE(q[0].second, QByteArray("code"));
        QCOMPARE(q[1].second, QByteArray("51234"));
        // The default redirect is a scheme made of vk and the app id, followed by the blank page
        // on the configured host. Its colon and slashes are escaped as %3A and %2F.
        QCOMPARE(q[2].second, QByteArray("vk51234%3A%2F%2Foauth.vk.com%2Fblank.html"));
        // The challenge in the link is checked against the verifier returned with it, which ties
        // the two outputs together.
        QCOMPARE(QString::fromLatin1(q[3].second), VkAuthorizeUtil::retrieveCodeChallenge(out.codeVerifier));
        QCOMPARE(q[4].second, QByteArray("s256"));
        QCOMPARE(q[5].second.size(), 32);
        QVERIFY(VkStringUtil::valid(QString::fromLatin1(q[5].second)));
        // A blank between scope names is "+"; a duplicate scope is sent once.
        QCOMPARE(q[6].second, QByteArray("email+vkid.personal_info"));
        QVERIFY(VkStringUtil::valid(out.codeVerifier) && out.codeVerifier.size() >= 43);
    }

    void linkWithOwnRedirectWarnsAndOmitsEmptyScope()
    {
        VkIDController c(kAppId);
        // The address has a query of its own with a blank in it. Unless it is escaped, its
        // question mark and equals sign would mix with the query of the link.
        const auto link = c.generateAuthorizeLink(validVerifier(), QStringLiteral("https://web.example/auth/vk/callback?x=a b"), {});
        QVERIFY(link);
        QCOMPARE(lines_, QStringList{QStringLiteral("Warning: overridden redirect_uri may be used only for VK web apps. "
                                                    "For Android and iOS set redirectUri as null")});
        const auto q = rawQuery(*link);
        // Six parameters and not seven: with no scopes given, the scope key is left out and isn't
        // sent empty.
        QCOMPARE(q.size(), 6);
        QCOMPARE(q[2].second, QByteArray("https%3A%2F%2Fweb.example%2Fauth%2Fvk%2Fcallback%3Fx%3Da+b"));
        QCOMPARE(q[3].second, QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

        // An empty redirect address is no override.
        lines_.clear();
        const auto defaultLink = c.generateAuthorizeLink(validVerifier(), QString(), {VkScope::personalInfo});
        // An empty text is treated like no redirect at all, so the warning must stay away as well.
        QVERIFY(defaultLink && lines_.isEmpty());
        QCOMPARE(rawQuery(*defaultLink)[6].second, QByteArray("vkid.personal_info"));
    }

    void linkVerifierRules_data()
    {
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<bool>("accepted");
        // An empty verifier is let through with an empty challenge, although a text of 42
        // characters is refused. The exchange is stricter and refuses an empty one.
        QTest::newRow("empty: empty challenge") << QString() << true;
        QTest::newRow("42") << QStringLiteral("a").repeated(42) << false;
        QTest::newRow("43") << QStringLiteral("a").repeated(43) << true;
        QTest::newRow("128") << QStringLiteral("a").repeated(128) << true;
        QTest::newRow("129") << QStringLiteral("a").repeated(129) << false;
        // 42 letters and a dot make 43 characters, so the length is fine and the dot alone causes
        // the refusal.
        QTest::newRow("dot") << QStringLiteral("a").repeated(42) + QLatin1Char('.') << false;
    }
    void linkVerifierRules()
    {
        QFETCH(QString, verifier);
        QFETCH(bool, accepted);
        VkIDController c(kAppId);
        const auto link = c.generateAuthorizeLink(verifier, std::nullopt, {VkScope::email});
        QCOMPARE(link.has_value(), accepted);
        if (accepted) {
            QVERIFY(lines_.isEmpty());
            const QByteArray challenge = rawQuery(*link)[3].second;
            QCOMPARE(QString::fromLatin1(challenge), verifier.isEmpty() ? QString() : VkAuthorizeUtil::retrieveCodeChallenge(verifier));
        } else {
            QCOMPARE(lines_, QStringList{QStringLiteral("Invalid VK code verifier parameter. Parameter must have43..128 "
                                                        "bytes and contains only a-z, A-Z, 0-9, '_', '-'")});
        }
    }

    void linkStateRules()
    {
        // The request builder is called directly because the controller's own link methods take no
        // state from the caller, so a bad one can't be passed through them.
        Client client;
        const QString message = QStringLiteral("Invalid VK state parameter. Parameter must have at least 32 characters "
                                               "and contains only a-z, A-Z, 0-9, '_', '-'");
        // The second text has 31 letters and an exclamation mark, 32 characters in all, so it
        // fails on the character and not on the length.
        for (const QString& bad : {QStringLiteral("S").repeated(31), QStringLiteral("S").repeated(31) + QLatin1Char('!')}) {
            lines_.clear();
            QVERIFY(!ApiAuth::generateAuthorizeLink(client, kAppId, "vk1://x/blank.html", validVerifier(), bad, {}));
            QCOMPARE(lines_, QStringList{message});
        }
        // 40 characters pass: for the state, 32 is a lower limit and not a fixed size.
        QVERIFY(ApiAuth::generateAuthorizeLink(client, kAppId, "vk1://x/blank.html", validVerifier(),
                                               QStringLiteral("S").repeated(40), {}));
    }

    // --- token parse ----------------------------------------------------------------------------

    void tokenParse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<QString>("idToken");
        // The fragment holds the fields that most rows share and has no braces. Each row puts its
        // own fields in front and closes the object, so a row shows just what sets it apart.
        const QByteArray base = R"("access_token":"a","refresh_token":"r","token_type":"Bearer")";
        QTest::newRow("complete") << (R"({"user_id":7,"expires_in":600,"id_token":"own",)" + base + "}") << true
                                  << qint64(7) << qint64(600) << "own";
        // 9007199254740993 is 2^53 + 1, which a double can't represent. Reading the text by way of
        // a floating-point number would give a neighbouring id and fail the row.
        QTest::newRow("decimal texts") << (R"({"user_id":"9007199254740993","expires_in":"3600",)" + base + "}")
                                       << true << qint64(9007199254740993LL) << qint64(3600) << "fallback";
        // A null id token counts as absent, so the value passed in as fallback is kept, just as
        // when the key is missing.
        QTest::newRow("null id token keeps fallback") << (R"({"user_id":7,"expires_in":600,"id_token":null,)" + base + "}")
                                                      << true << qint64(7) << qint64(600) << "fallback";
        QTest::newRow("no token_type") << QByteArray(R"({"user_id":7,"expires_in":600,"access_token":"a","refresh_token":"r"})")
                                       << false << qint64(0) << qint64(0) << "";
        // A lifetime of zero is refused, and so is a negative one in the next row. An accepted
        // token therefore has a positive lifetime.
        QTest::newRow("expires_in 0") << (R"({"user_id":7,"expires_in":0,)" + base + "}") << false << qint64(0)
                                      << qint64(0) << "";
        QTest::newRow("expires_in negative text") << (R"({"user_id":7,"expires_in":"-5",)" + base + "}") << false
                                                  << qint64(0) << qint64(0) << "";
        QTest::newRow("user_id not a number") << (R"({"user_id":"seven","expires_in":600,)" + base + "}") << false
                                              << qint64(0) << qint64(0) << "";
        // A fraction is refused and not rounded, because 7 or 8 would be the id of another user.
        QTest::newRow("user_id fraction") << (R"({"user_id":7.5,"expires_in":600,)" + base + "}") << false << qint64(0)
                                          << qint64(0) << "";
        QTest::newRow("access_token number")
            << QByteArray(R"({"user_id":7,"expires_in":600,"access_token":1,"refresh_token":"r","token_type":"Bearer"})")
            << false << qint64(0) << qint64(0) << "";
        // The state may be left out, as the complete row shows, but if present it has to be text.
        // One of another kind rejects the whole answer.
        QTest::newRow("state of wrong kind") << (R"({"user_id":7,"expires_in":600,"state":5,)" + base + "}") << false
                                             << qint64(0) << qint64(0) << "";
    }
    void tokenParse()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, parses);
        // Issue time, device id and fallback id token come from the caller and not from the JSON.
        // The checks below confirm that the first two are stored as given.
        const auto o = VkOAuth::from(QJsonDocument::fromJson(json).object(), 1000, "dev", QStringLiteral("fallback"));
        QCOMPARE(o.has_value(), parses);
        if (parses) {
            // QTEST compares with the column of that name in the current row, so these three
            // columns need no QFETCH.
            QTEST(o->userId, "userId");
            QTEST(o->expiresIn, "expiresIn");
            QTEST(o->idToken, "idToken");
            QCOMPARE(o->issueTimeMs, qint64(1000));
            QCOMPARE(o->deviceId, QStringLiteral("dev"));
        }
    }

    void intReaderReportsOtherKinds()
    {
        const QJsonObject o{{"n", 5}, {"t", "12"}, {"bad", "x1"}, {"b", true}, {"f", 2.5}};
        QCOMPARE(tryParseIntFrom(o, "n"), std::optional<qint64>(5));
        QCOMPARE(tryParseIntFrom(o, "t"), std::optional<qint64>(12));
        QVERIFY(!tryParseIntFrom(o, "missing"));
        QVERIFY(!tryParseIntFrom(o, "bad"));
        // A missing key and a text that isn't a number both give no value without a console line.
        // Only a value of another kind, such as true or 2.5, is reported below.
        QVERIFY(lines_.isEmpty());
        QVERIFY(!tryParseIntFrom(o, "b"));
        QVERIFY(!tryParseIntFrom(o, "f"));
        QCOMPARE(lines_, (QStringList{"JSON int parsing fail from b:true", "JSON int parsing fail from f:2.5"}));
    }

    void expiryBoundary()
    {
        ScopedManualClock clock;
        const qint64 t = clock->now().toMSecsSinceEpoch();
        VkOAuth o;
        o.issueTimeMs = t;
        o.expiresIn = 600;
        // 600 seconds are 600000 ms. At 599999 ms the token still counts, and at exactly 600000 it
        // is over, so the boundary itself belongs to the expired side.
        clock->setNow(QDateTime::fromMSecsSinceEpoch(t + 599999));
        QVERIFY(!o.expired());
        clock->setNow(QDateTime::fromMSecsSinceEpoch(t + 600000));
        QVERIFY(o.expired());
        // A lifetime whose milliseconds do not fit 64 bits is simply not over yet (found by fuzzing).
        const auto longLived = VkOAuth::from(QJsonObject{{"user_id", 7}, {"access_token", "a"}, {"refresh_token", "r"},
                                                         {"token_type", "Bearer"}, {"expires_in", "9223372036854775807"}},
                                             t, "device");
        QVERIFY(longLived);
        // Multiplying this lifetime by 1000 would exceed a signed 64-bit number. A wrapped result
        // could be negative and make a new token look long expired.
        QVERIFY(!longLived->expired());
    }

    // --- code exchange --------------------------------------------------------------------------

    void exchangeSendsFormAndKeepsTokens()
    {
        // With time standing still, the stored issue time can be compared exactly with the clock
        // after the request has finished.
        ScopedManualClock clock;
        backend().setPathAnswer(kAuthPath, FakeAnswer::json(tokenAnswer(77, "acc", "ref", "idt")));
        VkIDController c(kAppId);
        const auto r = run(c.retrieveOAuthToken("the code", "dev-9", validVerifier(), std::nullopt, validState()));
        QVERIFY(r.succeeded());
        QVERIFY(c.currentOAuth());
        const VkOAuth& o = *c.currentOAuth();
        QCOMPARE(o.userId, qint64(77));
        QCOMPARE(o.accessToken, QStringLiteral("acc"));
        QCOMPARE(o.refreshToken, QStringLiteral("ref"));
        QCOMPARE(o.idToken, QStringLiteral("idt"));
        QCOMPARE(o.deviceId, QStringLiteral("dev-9"));
        QCOMPARE(o.state, validState());
        QCOMPARE(o.issueTimeMs, clock->now().toMSecsSinceEpoch());
        QVERIFY(lines_.isEmpty()); // no redirect warning on the exchange

        QCOMPARE(backend().countPath(kAuthPath), 1);
        const auto req = backend().requestsForPath(kAuthPath).first();
        QCOMPARE(req.verb, QByteArray("POST"));
        QCOMPARE(req.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(req.header("accept"), QByteArray("application/json"));
        // The parameters follow a fixed order with the redirect address last. It is sent even
        // though the caller gave none, with the default filled in.
        QCOMPARE(formKeys(req), (QStringList{"grant_type", "client_id", "code_verifier", "state", "code", "device_id",
                                             "redirect_uri"}));
        QCOMPARE(formValue(req, "grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(formValue(req, "client_id"), QStringLiteral("51234"));
        QCOMPARE(formValue(req, "code"), QStringLiteral("the code"));
        QCOMPARE(formValue(req, "redirect_uri"), QStringLiteral("vk51234://oauth.vk.com/blank.html"));
        // formValue returns decoded text, in which the escaping can no longer be seen. The raw
        // body shows that a blank goes out as a plus.
        QVERIFY(req.body.contains("code=the+code"));
        QVERIFY(req.body.contains("redirect_uri=vk51234%3A%2F%2Foauth.vk.com%2Fblank.html"));

        // A given redirect address is sent as given.
        run(c.retrieveOAuthToken("c2", "dev-9", validVerifier(), QStringLiteral("https://web.example/cb"), validState()));
        QCOMPARE(formValue(backend().requestsForPath(kAuthPath).last(), "redirect_uri"), QStringLiteral("https://web.example/cb"));
    }

    void exchangeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<int>("errStatus"); // 0: no error
        QTest::addColumn<QString>("errCode");
        QTest::newRow("tokens") << 200 << tokenAnswer(1, "a", "r") << true << 0 << "";
        // An answer that is valid JSON but lacks a required field gives neither a value nor an
        // error, so a caller can't take a missing error for success.
        QTest::newRow("no token_type: neither") << 200 << QByteArray(R"({"user_id":1,"access_token":"a","refresh_token":"r","expires_in":60})")
                                                << false << 0 << "";
        QTest::newRow("400 error") << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"code expired"})")
                                   << false << 400 << "invalid_grant";
        QTest::newRow("description only") << 400 << QByteArray(R"({"error_description":"bad"})") << false << 400 << "";
        // An error field decides even under status 200, and the status is reported as received.
        QTest::newRow("200 with error") << 200 << QByteArray(R"({"error":"access_denied"})") << false << 200 << "access_denied";
        // A body that isn't a JSON object gives status -1 and a dash in place of the server's
        // status, so the 500 doesn't reach the caller.
        QTest::newRow("500 not JSON") << 500 << QByteArray("<html>oops</html>") << false << -1 << "-";
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << false << -1 << "-";
    }
    void exchangeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hasValue);
        QFETCH(int, errStatus);
        QFETCH(QString, errCode);
        // Each body is labelled as JSON, the HTML one too. What happens then depends on whether
        // the text parses and not on its declared type.
        backend().setPathAnswer(kAuthPath, FakeAnswer::text(body, status).withHeader("Content-Type", "application/json"));
        VkIDController c(kAppId);
        const auto r = run(c.retrieveOAuthToken("code", "dev", validVerifier(), std::nullopt, validState()));
        QCOMPARE(r.value.has_value(), hasValue);
        // The controller has to keep tokens exactly when the result carries a value, so a failed
        // exchange leaves it without any.
        QCOMPARE(c.currentOAuth().has_value(), hasValue);
        QCOMPARE(r.error.has_value(), errStatus != 0);
        if (r.error) {
            QCOMPARE(r.error->statusCode, errStatus);
            QCOMPARE(r.error->error.error, errCode);
        }
    }

    void exchangeChecksParametersBeforeSending()
    {
        VkIDController c(kAppId);
        auto r = run(c.retrieveOAuthToken("code", "dev", validVerifier(), std::nullopt, QStringLiteral("S").repeated(31)));
        // A refused parameter is named in the error code, and the status -1 shows that the error
        // arose on this side and not in an answer.
        QVERIFY(r.error && r.error->statusCode == -1 && r.error->error.error == QLatin1String("state"));
        r = run(c.retrieveOAuthToken("code", "dev", QStringLiteral("a").repeated(42), std::nullopt, validState()));
        QVERIFY(r.error && r.error->statusCode == -1 && r.error->error.error == QLatin1String("code_verifier"));
        // Unlike the link, the exchange takes no empty verifier.
        r = run(c.retrieveOAuthToken("code", "dev", QString(), std::nullopt, validState()));
        QVERIFY(r.error && r.error->error.error == QLatin1String("code_verifier"));
        // No request went out for any of the three calls, so the one-time code isn't used up by a
        // call that could never succeed.
        QCOMPARE(backend().totalCount(), 0);
    }

    // --- refresh and profile --------------------------------------------------------------------

    void refreshKeepsIdTokenAndSendsForm()
    {
        auto c = signedIn(5);
        // This answer has no id token, so the id-1 expected below can come only from the tokens
        // held before the refresh.
        backend().enqueuePath(kAuthPath, FakeAnswer::json(tokenAnswer(5, "a-2", "r-2")));
        const auto r = run(c->refreshOAuthToken());
        QVERIFY(r.succeeded());
        QCOMPARE(c->currentOAuth()->accessToken, QStringLiteral("a-2"));
        QCOMPARE(c->currentOAuth()->refreshToken, QStringLiteral("r-2"));
        QCOMPARE(c->currentOAuth()->idToken, QStringLiteral("id-1"));
        const auto req = backend().requestsForPath(kAuthPath).first();
        // The verifier, the code and the redirect address belong to the first exchange and must
        // not turn up here. The device id and the state are taken from the stored tokens.
        QCOMPARE(formKeys(req), (QStringList{"grant_type", "client_id", "refresh_token", "state", "device_id"}));
        QCOMPARE(formValue(req, "grant_type"), QStringLiteral("refresh_token"));
        QCOMPARE(formValue(req, "refresh_token"), QStringLiteral("r-1"));
        QCOMPARE(formValue(req, "device_id"), QStringLiteral("dev-1"));
        QCOMPARE(formValue(req, "state"), validState());
    }

    void refreshWithoutTokensSendsNothing()
    {
        VkIDController fresh(kAppId);
        const auto r = run(fresh.refreshOAuthToken());
        QVERIFY(!r.value && r.error);
        QCOMPARE(r.error->statusCode, -1);
        QCOMPARE(r.error->error.error, QStringLiteral("invalid_request"));

        // A sign-in whose refresh token is empty is accepted and stays usable until it expires.
        // Only the attempt to refresh fails, and it does so without a request.
        auto noRefresh = signedIn(5, QString());
        QCOMPARE(run(noRefresh->refreshOAuthToken()).error->error.error, QStringLiteral("invalid_request"));
        QCOMPARE(backend().totalCount(), 0);
    }

    void profileReadsUserAndRefreshesExpiredTokens()
    {
        // The clock has to be in place before the sign-in; otherwise the issue time would come
        // from real time, and advancing this clock wouldn't age the token by a known amount.
        ScopedManualClock clock;
        auto c = signedIn(8);
        backend().setPathAnswer(kUserInfoPath, FakeAnswer::json(userAnswer(8)));
        auto r = run(c->getProfileInfo());
        QVERIFY(r.succeeded());
        QCOMPARE(r.value->userId, qint64(8));
        QCOMPARE(r.value->firstName, QStringLiteral("Иван"));
        QCOMPARE(r.value->lastName, QStringLiteral("Petrov"));
        QCOMPARE(r.value->avatar, QStringLiteral("https://cdn.example/a.png"));
        QCOMPARE(r.value->email, QStringLiteral("ivan@example.com"));
        QVERIFY(c->currentProfile());
        auto req = backend().requestsForPath(kUserInfoPath).first();
        QCOMPARE(formKeys(req), (QStringList{"access_token", "client_id"}));
        QCOMPARE(formValue(req, "access_token"), QStringLiteral("a-1"));
        // While the access token is valid, the profile request goes out alone, without a needless
        // refresh.
        QCOMPARE(backend().countPath(kAuthPath), 0);

        // Once the access token has expired, the profile request is preceded by a refresh.
        clock->advance(600 * 1000);
        backend().clearRequests();
        backend().enqueuePath(kAuthPath, FakeAnswer::json(tokenAnswer(8, "a-2", "r-2")));
        r = run(c->getProfileInfo());
        QVERIFY(r.succeeded());
        QCOMPARE(backend().requests().size(), 2);
        // The order matters: the refresh has to finish first, because the profile request must
        // carry the new access token a-2 and not the expired a-1.
        QCOMPARE(backend().requests().at(0).path, kAuthPath);
        QCOMPARE(formValue(backend().requests().at(1), "access_token"), QStringLiteral("a-2"));
    }

    void profileAnswersThatDoNotParse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no user") << QByteArray(R"({"response":1})");
        QTest::newRow("user not an object") << QByteArray(R"({"user":"8"})");
        QTest::newRow("no user_id") << QByteArray(R"({"user":{"first_name":"A"}})");
    }
    void profileAnswersThatDoNotParse()
    {
        QFETCH(QByteArray, body);
        auto c = signedIn(8);
        backend().setPathAnswer(kUserInfoPath, FakeAnswer::json(body));
        const auto r = run(c->getProfileInfo());
        // As with the exchange, an answer that can't be read is neither a value nor an error. The
        // tokens stay, since such an answer says nothing about whether they are valid.
        QVERIFY(!r.value && !r.error);
        QVERIFY(!c->currentProfile());
        QVERIFY(c->currentOAuth());
    }

    void errorCodesThatReset_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("resets");
        // The first three codes mean that the stored sign-in is of no more use, so tokens and
        // profile are both dropped. The other two leave them alone.
        QTest::newRow("invalid_token") << 401 << "invalid_token" << true;
        QTest::newRow("access_denied") << 403 << "access_denied" << true;
        QTest::newRow("invalid_client") << 400 << "invalid_client" << true;
        QTest::newRow("invalid_request") << 400 << "invalid_request" << false;
        QTest::newRow("empty code") << 400 << "" << false;
    }
    void errorCodesThatReset()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, resets);
        // The profile is loaded as well, because a reset has to clear both and the check would
        // prove nothing if there had been no profile to lose.
        auto c = signedIn(8, QStringLiteral("r-1"), true);
        QJsonObject body{{"error_description", "nope"}};
        // For the empty code the key is left out, so that row covers an error answer that has only
        // a description.
        if (!code.isEmpty())
            body.insert("error", code);
        backend().setPathAnswer(kUserInfoPath, FakeAnswer::json(QJsonValue(body), status));
        const auto r = run(c->getProfileInfo());
        QVERIFY(r.error);
        QCOMPARE(r.error->statusCode, status);
        QCOMPARE(r.error->error.error, code);
        QCOMPARE(c->currentOAuth().has_value(), !resets);
        QCOMPARE(c->currentProfile().has_value(), !resets);
    }

    void newTokensOfAnotherUserDropProfile()
    {
        auto c = signedIn(8, QStringLiteral("r-1"), true);
        backend().enqueuePath(kAuthPath, FakeAnswer::json(tokenAnswer(8, "a-2", "r-2")));
        QVERIFY(run(c->refreshOAuthToken()).succeeded());
        // New tokens for the same user 8 keep the profile. This rules out the simpler behaviour of
        // dropping it with each new token, which would also pass the final checks.
        QVERIFY(c->currentProfile());
        backend().enqueuePath(kAuthPath, FakeAnswer::json(tokenAnswer(9, "a-3", "r-3")));
        QVERIFY(run(c->retrieveOAuthToken("code", "dev", validVerifier(), std::nullopt, validState())).succeeded());
        // The tokens now belong to user 9. A profile of user 8 kept beside them would show one
        // person's data in the other's session.
        QVERIFY(!c->currentProfile());
        QCOMPARE(c->currentOAuth()->userId, qint64(9));
    }

    // --- logout ---------------------------------------------------------------------------------

    void logoutAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("value"); // -1: absent
        QTest::newRow("1") << QByteArray(R"({"response":1})") << 1;
        QTest::newRow("\"1\"") << QByteArray(R"({"response":"1"})") << 1;
        QTest::newRow("0") << QByteArray(R"({"response":0})") << 0;
        // The value true counts as an answer but not as 1, so the logout isn't taken as done.
        QTest::newRow("true") << QByteArray(R"({"response":true})") << 0;
        QTest::newRow("no response") << QByteArray(R"({})") << -1;
    }
    void logoutAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, value);
        auto c = signedIn(8, QStringLiteral("r-1"), true);
        backend().setPathAnswer(kLogoutPath, FakeAnswer::json(body));
        const auto r = run(c->logout());
        QVERIFY(!r.error);
        QCOMPARE(r.value.has_value(), value >= 0);
        if (r.value)
            QCOMPARE(int(*r.value), value);
        // Only a 1 confirms the logout. For 0 or a missing response the tokens stay, so the caller
        // can try again with them.
        const bool cleared = value == 1;
        QCOMPARE(c->currentOAuth().has_value(), !cleared);
        QCOMPARE(c->currentProfile().has_value(), !cleared);
        const auto req = backend().requestsForPath(kLogoutPath).first();
        QCOMPARE(formKeys(req), (QStringList{"access_token", "client_id"}));
        QCOMPARE(formValue(req, "access_token"), QStringLiteral("a-1"));
        QCOMPARE(formValue(req, "client_id"), QStringLiteral("51234"));
    }

    void logoutWithoutUsableTokensSendsNothing()
    {
        ScopedManualClock clock;
        // An empty refresh token and a clock moved past the lifetime leave an access token that is
        // expired and can't be renewed, so there is nothing to send to the server.
        auto c = signedIn(8, QString());
        clock->advance(600 * 1000);
        const auto r = run(c->logout());
        QVERIFY(!r.value && r.error);
        QCOMPARE(r.error->statusCode, -1);
        QCOMPARE(r.error->error.error, QStringLiteral("invalid_request"));
        QCOMPARE(backend().totalCount(), 0);
        QVERIFY(c->currentOAuth()); // nothing was revoked, nothing forgotten

        VkIDController fresh(kAppId);
        // A controller that was never signed in reports the same code for the profile, so callers
        // handle both cases alike.
        QCOMPARE(run(fresh.getProfileInfo()).error->error.error, QStringLiteral("invalid_request"));
    }

    // --- transport ------------------------------------------------------------------------------

    void requestIsBoundedToFifteenSeconds()
    {
        ScopedManualClock clock;
        backend().setPathAnswer(kAuthPath, FakeAnswer::hangForever());
        VkIDController c(kAppId);
        auto slot = start(c.retrieveOAuthToken("code", "dev", validVerifier(), std::nullopt, validState()));
        // The request has to be under way before the clock moves. Time advanced earlier might pass
        // before the time-out is set and wouldn't count towards it.
        QVERIFY(testsupport::waitUntil([&] { return backend().countPath(kAuthPath) >= 1; }));
        clock->advance(Client::kRequestTimeoutMs - 1);
        // The short wait in real time gives a time-out that fired too early the chance to show
        // itself before the check that nothing has finished.
        QTest::qWait(50);
        QVERIFY(!slot->has_value());
        // 14999 ms have passed, and this last one completes the 15000. The server never answers,
        // so the time-out is what ends the request.
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        const auto& r = **slot;
        QVERIFY(!r.value && r.error);
        QCOMPARE(r.error->statusCode, -1);
        QCOMPARE(r.error->error.error, QStringLiteral("-"));
        QCOMPARE(Client::kRequestTimeoutMs, qint64(15000));
    }

    void untrustedCertificateIsBadCert()
    {
        // This second server presents a certificate that the test CA doesn't cover. Its answer is
        // a good one, so only the certificate can make the exchange fail.
        FakeBackend untrusted(FakeBackend::Mode::HttpsUntrusted);
        untrusted.setPathAnswer(kAuthPath, FakeAnswer::json(tokenAnswer(1, "a", "r")));
        BuildSettings::instance().vkIdHost = untrusted.host();
        VkIDController c(kAppId);
        const auto r = run(c.retrieveOAuthToken("code", "dev", validVerifier(), std::nullopt, validState()));
        QVERIFY(!r.value && r.error);
        QCOMPARE(r.error->statusCode, -1);
        // Certificate trouble has a code of its own, apart from the dash for other transport
        // failures, so a caller can tell the two apart.
        QCOMPARE(r.error->error.error, QStringLiteral("bad_cert"));
        QVERIFY(!c.currentOAuth());
    }

    void refusedConnectionIsDash()
    {
        // Nothing accepts connections at this address, so the failure comes before any exchange of
        // data and is reported like the time-out.
        BuildSettings::instance().vkIdHost = testsupport::refusingLoopbackHost();
        VkIDController c(kAppId);
        const auto r = run(c.retrieveOAuthToken("code", "dev", validVerifier(), std::nullopt, validState()));
        QVERIFY(r.error);
        QCOMPARE(r.error->statusCode, -1);
        QCOMPARE(r.error->error.error, QStringLiteral("-"));
    }

    void controllerDestroyedWhileWaiting()
    {
        auto c = signedIn(8);
        backend().setPathAnswer(kUserInfoPath, FakeAnswer::hangForever());
        auto slot = start(c->getProfileInfo());
        QVERIFY(testsupport::waitUntil([&] { return backend().countPath(kUserInfoPath) >= 1; }));
        // The task is suspended in the middle of its request at this point. It has to go on
        // without the controller and must not write a profile or tokens into the destroyed object.
        c.reset();
        // Closing the connections ends the endless wait, so the task resumes with a transport
        // error soon and not after the full time-out.
        backend().dropConnections();
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        QVERIFY((*slot)->error);
        QCOMPARE((*slot)->error->statusCode, -1);
        QVERIFY(!(*slot)->value);
    }
};

// No widgets are used here, so the guiless form is enough: it creates a plain QCoreApplication,
// whose event loop drives the network and the coroutines.
QTEST_GUILESS_MAIN(TestVkId)
#include "tst_vk_id.moc"
