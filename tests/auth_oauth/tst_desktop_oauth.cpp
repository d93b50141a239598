// velmora-test: xvfb web timeout=180
// Desktop OAuth for Google and Apple and the OAuth web page.
//
// The pure parts (token lookup, claims decoding, nonce, authorisation URLs, claim rules) run
// through the service's opener seam. The page runs in a real web view against provider pages
// served on loopback. The web engine keeps its own certificate store and does not take the
// test CA, so these pages are served over plain HTTP: the opener used there swaps the "https"
// of the built authorisation URL for "http" and hands it to the real page-pushing opener.
#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <memory>

#include "authorization_page/oauth/desktop_oauth_service.h"
#include "authorization_page/oauth/oauth_screen.h"
#include "components/app_back_button.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "support/event_drain.h"
#include "support/fake_backend.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/url_encoder.h"
#include "web/web_engine.h"

using testsupport::FakeAnswer;
using testsupport::FakeBackend;
using testsupport::RecordedRequest;

namespace {

// Result of a task started in the background; `done` flips when it completes.
template <typename T>
struct Started {
    // Set after `value`, so a test that has seen it true may dereference `value` without a check.
    bool done = false;
    // Empty until the task ends. When T is itself an optional, the inner one is the task's result:
    // `!*run->value` means that it finished with nothing.
    std::optional<T> value;
};

// Starts the task and returns at once, leaving the test free to drive the event loop with
// waitUntil.
template <typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task)
{
    // Shared by the caller and the coroutine, so the result stays valid whichever of the two ends
    // first.
    auto out = std::make_shared<Started<T>>();
    // The lambda captures nothing: the task and the result pointer are parameters, which the
    // coroutine frame keeps after the lambda object is gone.
    spawn([](QCoro::Task<T> t, std::shared_ptr<Started<T>> o) -> QCoro::Task<void> {
        o->value.emplace(co_await std::move(t));
        o->done = true;
    }(std::move(task), out));
    return out;
}

// Unpadded base64url, the encoding that the parts of a JWT use.
QString b64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds a three-part token from the claims. The third part is a constant, so tokens differ in
// their claims alone, and an intact one has exactly two dots, which the tests count.
QString jwt(const QJsonObject& claims)
{
    return b64url(R"({"alg":"RS256"})") + "." + b64url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) +
           ".c2lnbmF0dXJl";
}

// Reads the query in its encoded form, so that UrlEncoder does the decoding. A missing key gives
// an empty string, the same as an empty value.
QString queryValue(const QUrl& url, const QString& key)
{
    return UrlEncoder::value(UrlEncoder::parseQuery(url.query(QUrl::FullyEncoded)), key).value_or(QString());
}

// Claims builder: the nonce of the authorisation URL unless told otherwise.
using ClaimsFor = std::function<QJsonObject(const QString& nonce)>;
// Builds the redirect address from the redirect URI and a token.
using RedirectFor = std::function<QString(const QString& redirectUri, const QString& token)>;

} // namespace

// Lets a QVariant carry a ClaimsFor, which the rows of claimRules need. The macro must stand at
// global scope, so the unnamed namespace is closed around it.
Q_DECLARE_METATYPE(ClaimsFor)

namespace {

// Stands in for the page: records the URL it was asked to open and answers as the provider would.
// The parameters are taken by value because the coroutine may outlive the caller's arguments.
QCoro::Task<std::optional<QUrl>> scriptedRedirect(QUrl authorizationUrl, std::shared_ptr<QUrl> seen,
                                                  std::optional<ClaimsFor> claims, RedirectFor redirect,
                                                  std::optional<QString> rawToken)
{
    *seen = authorizationUrl;
    // With neither claims nor a raw token there is no redirect, and the service gets the empty
    // result of a closed page.
    if (!claims && !rawToken)
        co_return std::nullopt; // page closed / time limit
    // A raw token goes out as it is. Otherwise the claims builder gets the nonce from the URL and
    // decides whether to echo it, which is how the mismatch rows are made.
    const QString token = rawToken ? *rawToken : jwt((*claims)(queryValue(authorizationUrl, "nonce")));
    co_return QUrl(redirect(queryValue(authorizationUrl, "redirect_uri"), token));
}

// Opens the real page with the authorisation URL served over plain HTTP (see the top note).
QCoro::Task<std::optional<QUrl>> openOverHttp(QUrl authorizationUrl, std::shared_ptr<QUrl> seen)
{
    *seen = authorizationUrl;
    // Changes the local copy after `seen` was filled, so the test can still inspect the "https"
    // address that the service built.
    authorizationUrl.setScheme(QStringLiteral("http"));
    co_return co_await DesktopOAuthService::openOAuth(authorizationUrl);
}

// The token comes second in the fragment, after "state", so finding it takes real parsing and not
// a look at the start.
QString fragmentRedirect(const QString& uri, const QString& token)
{
    return uri + "#state=s&id_token=" + token;
}
// The same redirect with the token as the sole query parameter.
QString queryRedirect(const QString& uri, const QString& token)
{
    return uri + "?id_token=" + token;
}

} // namespace

// Each test gets a window with a root navigator and a loopback provider. The base route makes the
// depth 1, so an open sign-in page shows as depth 2 and a closed one as depth 1 again.
class TestDesktopOAuth : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its child widget, so it is never deleted on its own and is invalid once
    // the window has been reset.
    AppNavigator* nav_ = nullptr;
    // Stays alive until the window and its pages are gone, since a page may still be loading from
    // it.
    std::unique_ptr<FakeBackend> provider_;

    GlobalNavigator& global() { return GlobalNavigator::instance(); }

    // The page on top of the root navigator, once its web view exists.
    OAuthScreen* topScreen()
    {
        // Gives null when the top route is not a PageRoute or does not show an OAuthScreen, as
        // with the base route. Tests therefore wait on it.
        auto* page = qobject_cast<PageRoute*>(nav_->topRoute());
        return page ? qobject_cast<OAuthScreen*>(page->content()) : nullptr;
    }

    // A provider page that redirects with a 302 (or a script) to the redirect URI.
    void serveProvider(const QString& path, RedirectFor redirect, ClaimsFor claims, bool viaScript)
    {
        // Captures by copy because the handler stays with the server and runs after this function
        // has returned.
        provider_->setPathHandler(path, [=](const RecordedRequest& r) {
            const QString token = jwt(claims(r.query("nonce")));
            const QString target = redirect(r.query("redirect_uri"), token);
            if (viaScript) {
                // A QJsonDocument holds an object or an array, not a bare string, so the address
                // is wrapped as {"u": …} and read back with ".u". JSON does the quoting, so a
                // quote in the address cannot end the script's string early.
                const QByteArray html = "<html><body><script>location.href = " +
                                        QJsonDocument(QJsonObject{{"u", target}}).toJson(QJsonDocument::Compact) +
                                        ".u;</script></body></html>";
                return FakeAnswer::withStatus(200, html).withHeader("Content-Type", "text/html; charset=utf-8");
            }
            return FakeAnswer::withStatus(302).withHeader("Location", target.toUtf8());
        });
    }

private slots:
    // Settings for the whole run. Without transitions, pages open and close with no animation to
    // wait for.
    void initTestCase()
    {
        AppNavigator::setTransitionDuration(0);
        // catchTestDeliversOnceAndBlocksInvalid expects a debug message. With the category off it
        // would not be printed, and Qt Test fails a test whose ignored message never comes.
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.oauth.debug=true"));
    }

    // Builds the state anew for each test and data row. The server comes first because the
    // settings are made from its address, and the base route is pushed before the navigator is
    // made global.
    void init()
    {
        global().resetForTests();
        provider_ = std::make_unique<FakeBackend>(FakeBackend::Mode::Http);
        // Answers paths that have no handler, such as "/wait", with a plain page that never
        // redirects.
        provider_->setFallback(FakeAnswer::withStatus(200, "<html><body>provider</body></html>")
                                   .withHeader("Content-Type", "text/html; charset=utf-8"));
        BuildSettings& s = BuildSettings::instance();
        // Google and Apple share one server and differ by path: "/o/oauth2/v2/auth" and
        // "/auth/authorize".
        s.googleAuthHost = provider_->host();
        // The plus sign is there to show that the client id gets escaped: it must appear as "%2B"
        // in the URL.
        s.googleClientId = QStringLiteral("google-client+id");
        s.appleAuthHost = provider_->host();
        s.appleClientId = QStringLiteral("velmora-web");
        s.oauthRedirectUri = provider_->url(QStringLiteral("/callback")).toString();

        window_ = std::make_unique<QWidget>();
        window_->resize(900, 700);
        nav_ = new AppNavigator(QStringLiteral("root"), window_.get());
        nav_->setGeometry(0, 0, 900, 700);
        nav_->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/"), {}},
                                               [](QWidget*) { return new QWidget; }));
        global().setNavigator(nav_);
        window_->show();
    }

    // The order matters: closing the window ends its pages, the drained events let the waiting
    // tasks finish, and the server goes after that. The settings are restored last, as tests
    // change them.
    void cleanup()
    {
        window_.reset();
        global().resetForTests();
        testsupport::drainPostedEvents(); // pages closed with the window resume their openers
        provider_.reset();
        BuildSettings::instance() = BuildSettings::defaults();
    }

    // ---- pure parts ----------------------------------------------------------------------------

    void oauthParam_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // "<none>" for absent
        QTest::newRow("query") << "https://h/callback?a=1&id_token=q.t.s" << "q.t.s";
        QTest::newRow("fragment only") << "https://h/callback?a=1#state=x&id_token=f.t.s" << "f.t.s";
        QTest::newRow("query beats fragment") << "https://h/callback?id_token=q#id_token=f" << "q";
        // Escapes in the fragment are decoded as well: "a%2Bb%3D" becomes "a+b=".
        QTest::newRow("encoded") << "https://h/callback#id_token=a%2Bb%3D" << "a+b=";
        // A parameter that is present but empty counts as found, unlike the two rows below where
        // it is missing.
        QTest::newRow("empty value") << "https://h/callback?id_token=" << "";
        QTest::newRow("fragment without token") << "https://h/callback#error=access_denied" << "<none>";
        QTest::newRow("nothing") << "https://h/callback?error=access_denied" << "<none>";
    }
    void oauthParam()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const std::optional<QString> token = DesktopOAuthService::oauthParam(QUrl(url));
        QCOMPARE(token.value_or(QStringLiteral("<none>")), expected);
    }

    // The rows fall into three groups: a JSON object gives its claims, other valid JSON or a token
    // without dots gives an empty map, and a payload that cannot be decoded or parsed is a
    // failure.
    void decodeJwtPayload_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QVariantMap>("claims");
        const QVariantMap claims{{"sub", "42"}, {"email", "кира@example.com"}, {"n", 7}};
        const QString payload = b64url(QJsonDocument(QJsonObject::fromVariantMap(claims)).toJson());
        QTest::newRow("object") << "h." + payload + ".s" << false << claims;
        // The third part is not needed for reading the claims.
        QTest::newRow("two parts") << "h." + payload << false << claims;
        // {"a":1} has 7 bytes and takes 10 characters unpadded. Full padding would make 12, so the
        // one "=" added here is incomplete and must still be accepted.
        QTest::newRow("padded payload") << "h." + b64url("{\"a\":1}") + "=.s" << false << QVariantMap{{"a", 1}};
        QTest::newRow("one part") << "not-a-jwt" << false << QVariantMap();
        QTest::newRow("array payload") << "h." + b64url("[1,2]") + ".s" << false << QVariantMap();
        QTest::newRow("string payload") << "h." + b64url("\"x\"") + ".s" << false << QVariantMap();
        QTest::newRow("null payload") << "h." + b64url("null") + ".s" << false << QVariantMap();
        // "1,2" is two JSON values and so not a document, unlike "[1,2]" above, which parses and
        // merely holds no claims.
        QTest::newRow("two values") << "h." + b64url("1,2") + ".s" << true << QVariantMap();
        QTest::newRow("standard alphabet") << "h." + QString::fromLatin1(QByteArray("{\"a\":\"?" "?>\"}").toBase64()) + ".s"
                                           << true << QVariantMap();
        QTest::newRow("not base64") << "h.e30!.s" << true << QVariantMap();
        // Five characters cannot be base64: a remainder of 1 after groups of four holds 6 bits,
        // less than a byte.
        QTest::newRow("bad length") << "h.e30xx.s" << true << QVariantMap();
        QTest::newRow("not json") << "h." + b64url("{oops") + ".s" << true << QVariantMap();
        // Two dots with nothing between them count as a failure, while a token without dots gives
        // an empty map.
        QTest::newRow("empty payload") << "h..s" << true << QVariantMap();
    }
    // Checks that a failure has no value and a success has one, along with the claims themselves.
    void decodeJwtPayload()
    {
        QFETCH(QString, token);
        QFETCH(bool, fails);
        QFETCH(QVariantMap, claims);
        const AuthOutcome<QVariantMap> out = DesktopOAuthService::decodeJwtPayload(token);
        QCOMPARE(out.failed(), fails);
        if (fails) {
            QVERIFY(!out.value);
            QVERIFY(!out.error.contains(token)); // no token text in the error
        } else {
            QVERIFY(out.value);
            // Both sides go through QJsonObject, so a number is compared by value and not by the
            // integer or floating type that the QVariant happens to hold.
            QCOMPARE(QJsonObject::fromVariantMap(*out.value), QJsonObject::fromVariantMap(claims));
        }
    }

    // 22 characters are what 16 bytes take in unpadded base64url: 128 bits at 6 per character,
    // rounded up.
    void nonceIs22Base64UrlCharsAndFresh()
    {
        static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
        QSet<QString> seen;
        for (int i = 0; i < 500; ++i) {
            const QString n = DesktopOAuthService::nonce();
            QVERIFY2(shape.match(n).hasMatch(), qPrintable(n));
            seen.insert(n);
        }
        // A set drops duplicates, so a single repeated nonce would leave fewer than 500 entries.
        QCOMPARE(seen.size(), 500);
    }

    // Compares the two URLs in full, which fixes the order and the escaping of their parameters as
    // well as their values.
    void authorizationUrls()
    {
        BuildSettings::instance().googleAuthHost = QStringLiteral("accounts.example.com");
        BuildSettings::instance().appleAuthHost = QStringLiteral("appleid.example.com");
        BuildSettings::instance().oauthRedirectUri = QStringLiteral("https://api.example.com/callback");
        auto seen = std::make_shared<QUrl>();
        // The opener records the URL and reports a closed page, so no claims are needed. `seen` is
        // shared with the coroutine and is overwritten by the second sign-in.
        DesktopOAuthService service([seen](QUrl u) {
            return scriptedRedirect(std::move(u), seen, std::nullopt, queryRedirect, std::nullopt);
        });

        auto google = start(service.signInWithGoogle());
        QVERIFY(testsupport::waitUntil([&] { return google->done; }));
        // A closed page is neither a success nor an error: there is no value, and failed() is
        // false.
        QVERIFY(!google->value->value && !google->value->failed());
        const QString googleNonce = queryValue(*seen, "nonce");
        QCOMPARE(seen->toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.example.com/o/oauth2/v2/auth"));
        // The nonce is new for each sign-in, so it is taken from the URL and put into the expected
        // text. Spaces must appear as "%20", not "+", and the plus sign of the client id as "%2B".
        QCOMPARE(seen->query(QUrl::FullyEncoded),
                 "client_id=google-client%2Bid&redirect_uri=https%3A%2F%2Fapi.example.com%2Fcallback"
                 "&response_type=token%20id_token&scope=openid%20email%20profile&nonce=" +
                     googleNonce + "&prompt=select_account");

        auto apple = start(service.signInWithApple());
        QVERIFY(testsupport::waitUntil([&] { return apple->done; }));
        QVERIFY(!apple->value->value && !apple->value->failed());
        const QString appleNonce = queryValue(*seen, "nonce");
        QCOMPARE(seen->toString(QUrl::RemoveQuery), QStringLiteral("https://appleid.example.com/auth/authorize"));
        QCOMPARE(seen->query(QUrl::FullyEncoded),
                 "client_id=velmora-web&redirect_uri=https%3A%2F%2Fapi.example.com%2Fcallback"
                 "&response_type=code%20id_token&response_mode=fragment&nonce=" +
                     appleNonce);
        // Read before Apple's URL replaced Google's in `seen`, so the two can be compared: each
        // sign-in makes its own nonce.
        QCOMPARE(googleNonce.size(), 22);
        QVERIFY(googleNonce != appleNonce);
    }

    // `fails` and `expected` together describe three outcomes: a result, nothing, or an error.
    // Claims that break a rule give nothing, while a payload that cannot be decoded gives an
    // error.
    void claimRules_data()
    {
        QTest::addColumn<bool>("apple");
        QTest::addColumn<QVariant>("claims");   // ClaimsFor, or a raw token QString
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("expected"); // empty: absent; else token-marker, fields…

        // Converts the lambda to ClaimsFor before storing it. Stored directly, the QVariant would
        // hold the lambda's own type, and value<ClaimsFor>() would not find it.
        auto c = [](std::function<QJsonObject(const QString&)> f) { return QVariant::fromValue(ClaimsFor(f)); };
        QTest::newRow("google full") << false << c([](const QString& n) {
            return QJsonObject{{"nonce", n}, {"email", "kira@example.com"}, {"sub", "g1"}, {"name", "Кира"},
                               {"picture", "https://img/p.png"}};
        }) << false << QStringList{"kira@example.com", "g1", "Кира", "https://img/p.png"};
        QTest::newRow("google name from e-mail") << false << c([](const QString& n) {
            return QJsonObject{{"nonce", n}, {"email", "kira.s@example.com"}, {"sub", "g1"}};
        }) << false << QStringList{"kira.s@example.com", "g1", "kira.s", "<none>"};
        QTest::newRow("google without e-mail") << false << c([](const QString& n) {
            return QJsonObject{{"nonce", n}, {"sub", "g1"}, {"name", "Кира"}};
        }) << false << QStringList();
        QTest::newRow("google without sub") << false << c([](const QString& n) {
            return QJsonObject{{"nonce", n}, {"email", "k@example.com"}, {"name", "Кира"}};
        }) << false << QStringList();
        QTest::newRow("google nonce mismatch") << false << c([](const QString&) {
            return QJsonObject{{"nonce", "other"}, {"email", "k@example.com"}, {"sub", "g1"}, {"name", "K"}};
        }) << false << QStringList();
        QTest::newRow("google nonce missing") << false << c([](const QString&) {
            return QJsonObject{{"email", "k@example.com"}, {"sub", "g1"}, {"name", "K"}};
        }) << false << QStringList();
        // A token without dots decodes to an empty set of claims, as in decodeJwtPayload, so no
        // nonce matches and the result is absent, not an error.
        QTest::newRow("google one-part token") << false << QVariant(QStringLiteral("opaque")) << false << QStringList();
        QTest::newRow("google empty token") << false << QVariant(QString("")) << false << QStringList();
        // The "!" is outside the base64url alphabet, so decoding fails, and the error must reach
        // the caller.
        QTest::newRow("google undecodable payload") << false << QVariant(QStringLiteral("h.e30!.s")) << true
                                                    << QStringList();
        QTest::newRow("apple full") << true << c([](const QString& n) {
            return QJsonObject{{"nonce", n}, {"sub", "a.1"}, {"email", "x@privaterelay.example"}};
        }) << false << QStringList{"a.1", "x"};
        // Apple's rules are looser than Google's: with a matching nonce the token is enough, and
        // both fields are reported as missing. The list has two entries, so a result is still
        // expected.
        QTest::newRow("apple token only") << true << c([](const QString& n) {
            return QJsonObject{{"nonce", n}};
        }) << false << QStringList{"<none>", "<none>"};
        QTest::newRow("apple nonce mismatch") << true << c([](const QString&) {
            return QJsonObject{{"nonce", "x"}, {"sub", "a.1"}};
        }) << false << QStringList();
        QTest::newRow("apple one-part token") << true << QVariant(QStringLiteral("opaque")) << false << QStringList();
    }
    // Runs one row through the whole sign-in with the scripted opener in place of a page.
    void claimRules()
    {
        QFETCH(bool, apple);
        QFETCH(QVariant, claims);
        QFETCH(bool, fails);
        QFETCH(QStringList, expected);
        std::optional<ClaimsFor> builder;
        std::optional<QString> raw;
        // The type held by the variant decides: a QString is a raw token, anything else is a
        // claims builder. The other optional stays empty.
        if (claims.typeId() == QMetaType::QString)
            raw = claims.toString();
        else
            builder = claims.value<ClaimsFor>();
        // Apple answers in the fragment, Google in the query.
        const RedirectFor redirect = apple ? RedirectFor(fragmentRedirect) : RedirectFor(queryRedirect);
        auto seen = std::make_shared<QUrl>();
        // Copies the row's values into the opener, which hands them on to a coroutine.
        DesktopOAuthService service([=](QUrl u) { return scriptedRedirect(std::move(u), seen, builder, redirect, raw); });
        const auto none = QStringLiteral("<none>");

        // The two branches stay apart because the results differ in their fields.
        if (apple) {
            auto run = start(service.signInWithApple());
            QVERIFY(testsupport::waitUntil([&] { return run->done; }));
            const auto& out = *run->value;
            QCOMPARE(out.failed(), fails);
            QCOMPARE(bool(out.value), !expected.isEmpty());
            if (out.value) {
                QCOMPARE(out.value->idToken.count('.'), 2);
                QCOMPARE(out.value->sub.value_or(none), expected[0]);
                QCOMPARE(out.value->name.value_or(none), expected[1]);
            }
        } else {
            auto run = start(service.signInWithGoogle());
            QVERIFY(testsupport::waitUntil([&] { return run->done; }));
            const auto& out = *run->value;
            QCOMPARE(out.failed(), fails);
            QCOMPARE(bool(out.value), !expected.isEmpty());
            if (out.value) {
                QCOMPARE(out.value->idToken.count('.'), 2);
                QCOMPARE(out.value->email, expected[0]);
                QCOMPARE(out.value->sub, expected[1]);
                QCOMPARE(out.value->name, expected[2]);
                QCOMPARE(out.value->picture.value_or(none), expected[3]);
            }
        }
    }

    // ---- the page ------------------------------------------------------------------------------

    // Google through the real page: the provider answers with a 302 to the redirect URI holding a
    // token in the query and another in the fragment. The redirect is caught before it loads, the
    // query token wins, the name falls back to the e-mail and the page closes.
    void googleThroughPage()
    {
        serveProvider(QStringLiteral("/o/oauth2/v2/auth"),
                      [](const QString& uri, const QString& token) {
                          // The fragment's token could not pass: its claims do not hold the nonce.
                          // A successful result therefore shows that the one in the query was
                          // used.
                          return uri + "?id_token=" + token + "#id_token=fragment.token.x";
                      },
                      [](const QString& nonce) {
                          return QJsonObject{{"nonce", nonce}, {"email", "kira@example.com"}, {"sub", "g-7"}};
                      },
                      false);
        auto seen = std::make_shared<QUrl>();
        DesktopOAuthService service([seen](QUrl u) { return openOverHttp(std::move(u), seen); });
        auto run = start(service.signInWithGoogle());
        // The limit is generous because a real web view has to start and load the page. The wait
        // ends as soon as the task does.
        QVERIFY(testsupport::waitUntil([&] { return run->done; }, 60000));
        const auto& out = *run->value;
        QVERIFY2(out.value, qPrintable(out.error));
        QCOMPARE(out.value->email, QStringLiteral("kira@example.com"));
        QCOMPARE(out.value->sub, QStringLiteral("g-7"));
        QCOMPARE(out.value->name, QStringLiteral("kira"));
        QVERIFY(out.value->idToken != QStringLiteral("fragment.token.x"));
        QCOMPARE(provider_->countPath(QStringLiteral("/o/oauth2/v2/auth")), 1);
        QCOMPARE(provider_->countPath(QStringLiteral("/callback")), 0); // never loaded
        // Polled, because the page may still be closing when the result arrives.
        QVERIFY(testsupport::waitUntil([&] { return nav_->depth() == 1; }));
    }

    // Apple through the real page: a script moves to the redirect URI with the token in the
    // fragment; claims hold only the nonce, so the result is the token alone.
    void appleThroughPageTokenOnly()
    {
        // The script moves the page from inside, so this covers a navigation that begins in the
        // document, where the Google test covers a server redirect.
        serveProvider(QStringLiteral("/auth/authorize"), fragmentRedirect,
                      [](const QString& nonce) { return QJsonObject{{"nonce", nonce}}; }, true);
        auto seen = std::make_shared<QUrl>();
        DesktopOAuthService service([seen](QUrl u) { return openOverHttp(std::move(u), seen); });
        auto run = start(service.signInWithApple());
        QVERIFY(testsupport::waitUntil([&] { return run->done; }, 60000));
        const auto& out = *run->value;
        QVERIFY2(out.value, qPrintable(out.error));
        QCOMPARE(out.value->idToken.count('.'), 2);
        QVERIFY(!out.value->sub && !out.value->name);
        QCOMPARE(provider_->countPath(QStringLiteral("/callback")), 0);
        QVERIFY(testsupport::waitUntil([&] { return nav_->depth() == 1; }));
    }

    // The VK use: no URL callback, the code callback gets "code" and "device_id"; push() tells
    // the caller that an address was delivered. A page closed by its back button tells it that
    // none was.
    void codeCallbackAndClosedPage()
    {
        // The code is sent as "c%2B1" and must reach the callback as "c+1", decoded once.
        provider_->setPathAnswer(QStringLiteral("/authorize"),
                                 FakeAnswer::withStatus(302).withHeader(
                                     "Location", provider_->url("/callback").toString().toUtf8() +
                                                     "?code=c%2B1&state=s&device_id=dev-9"));
        QUrl url = provider_->url(QStringLiteral("/authorize"));
        // The page learns which address to catch from the link's own redirect_uri parameter, so
        // the link must carry it, escaped.
        url.setQuery("redirect_uri=" + UrlEncoder::encode(provider_->url("/callback").toString()));

        QStringList got;
        auto run = start(OAuthScreen::push(url, [&](QString code, QString device) { got << code << device; }));
        QVERIFY(testsupport::waitUntil([&] { return run->done; }, 60000));
        // The depth is checked below without a wait: by the time push() ends, the page must be
        // closed.
        QCOMPARE(*run->value, true);
        QCOMPARE(got, (QStringList{"c+1", "dev-9"}));
        QCOMPARE(provider_->countPath(QStringLiteral("/callback")), 0);
        QCOMPARE(nav_->depth(), 1);

        // Closed by the back button: no callback, push() gives false.
        provider_->setPathAnswer(QStringLiteral("/authorize"), FakeAnswer::withStatus(200, "<html>wait</html>")
                                                                   .withHeader("Content-Type", "text/html"));
        // The same list serves both halves of the test, so it is emptied to show that the second
        // page delivers nothing.
        got.clear();
        auto closed = start(OAuthScreen::push(url, [&](QString code, QString device) { got << code << device; }));
        QVERIFY(testsupport::waitUntil([&] { return nav_->depth() == 2 && topScreen(); }));
        global().selectScreen(QStringLiteral("/oauth")); // the back button follows the page count
        AppBackButton* back = topScreen()->backButton();
        // In another mode the click might not close the page, so the mode is confirmed first.
        QCOMPARE(back->mode(), AppBackButton::Mode::Back);
        back->click();
        QVERIFY(testsupport::waitUntil([&] { return closed->done; }));
        QCOMPARE(*closed->value, false);
        QVERIFY(got.isEmpty());
        QCOMPARE(nav_->depth(), 1);
    }

    // The catch test itself: the first address is delivered once, a later report of the same
    // address is let through without a second delivery, an unparsable address with the prefix is
    // blocked and logged without its query, and other addresses pass.
    void catchTestDeliversOnceAndBlocksInvalid()
    {
        // Calls tryAuthorize directly, without a navigation. True means that the address is
        // stopped and must not load, false that it may go on.
        const QString redirect = provider_->url(QStringLiteral("/callback")).toString();
        QUrl url = provider_->url(QStringLiteral("/wait"));
        url.setQuery("redirect_uri=" + UrlEncoder::encode(redirect));
        QList<QUrl> delivered;
        // The code callback is left empty and the URL callback is set, the opposite of the VK use.
        auto run = start(OAuthScreen::push(url, {}, [&](QUrl u) { delivered << u; }));
        QVERIFY(testsupport::waitUntil([&] { return topScreen(); }));
        OAuthScreen* screen = topScreen();
        QCOMPARE(screen->redirectPrefix(), redirect);

        QVERIFY(!screen->tryAuthorize(provider_->url("/elsewhere?x=1").toString()));
        // Must be announced before the call that prints it. The expected text ends with the bare
        // redirect address, so a message that included the token would not match.
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable("Unable to parse authorization data - Invalid request URL '" + redirect + "'"));
        // "%zz" is not a valid escape, so the address cannot be parsed although it starts with the
        // redirect prefix.
        QVERIFY(screen->tryAuthorize(redirect + "?id_token=secret%zz"));
        // The bad address must not use up the single delivery: the page is still waiting, and the
        // good address below gets through.
        QVERIFY(!screen->handled());
        QVERIFY(delivered.isEmpty());
        QCOMPARE(nav_->depth(), 2); // the page stays

        const QString good = redirect + "?id_token=t.o.k";
        // The first delivery closes the page, which may delete the screen at once. The QPointer
        // turns null in that case, and the second report is then skipped.
        QPointer<OAuthScreen> guard(screen);
        QVERIFY(screen->tryAuthorize(good));
        QVERIFY(!guard || !screen->tryAuthorize(good)); // a second report passes, undelivered
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(delivered.first(), QUrl(good));
        QVERIFY(testsupport::waitUntil([&] { return run->done; }));
        QCOMPARE(*run->value, true);
        QCOMPARE(nav_->depth(), 1);
    }

    // openOAuth: closing the page ends the wait at once; otherwise the limit ends it after 180 s
    // of (injected) time, and the page is left open.
    void openOAuthClosedAndTimeLimit()
    {
        // Time stands still unless the test moves it, so the first half can end only through the
        // closed page.
        ScopedManualClock clock;
        QUrl url = provider_->url(QStringLiteral("/wait"));
        url.setQuery("redirect_uri=" + UrlEncoder::encode(provider_->url("/callback").toString()));

        auto closed = start(DesktopOAuthService::openOAuth(url));
        QVERIFY(testsupport::waitUntil([&] { return topScreen(); }));
        // Pops the page directly where the VK test uses the back button: the wait must end however
        // the page is closed.
        nav_->pop();
        QVERIFY(testsupport::waitUntil([&] { return closed->done; }));
        // The outer optional is set because the task has ended. The inner one is empty because no
        // address came.
        QVERIFY(!*closed->value);

        auto limited = start(DesktopOAuthService::openOAuth(url));
        QVERIFY(testsupport::waitUntil([&] { return topScreen(); }));
        // Loaded: the progress indicator stops, so moving time forward does not run its frames.
        QVERIFY(testsupport::waitUntil([&] { return !topScreen()->webView()->isLoading(); }, 30000));
        // Stops 1 ms short of the limit, at 179,999 ms, and processes events so that a timer
        // firing too early would show. The last millisecond must then end the wait.
        clock->advance(DesktopOAuthService::kLimitMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!limited->done);
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return limited->done; }));
        QVERIFY(!*limited->value);
        // The task is over but its page remains, so the code that follows deals with a screen
        // whose opener no longer waits.
        QCOMPARE(nav_->depth(), 2);
        // A redirect after the limit only closes the page.
        QVERIFY(topScreen()->tryAuthorize(provider_->url("/callback?id_token=late").toString()));
        QVERIFY(testsupport::waitUntil([&] { return nav_->depth() == 1; }));
    }

    // Without a root navigator there is no page to show: nothing, at once.
    void openOAuthWithoutNavigator()
    {
        // Undoes the setNavigator of init, while the window and its navigator still exist.
        global().resetForTests();
        // The clock is never advanced, so the time limit cannot be what ends the call.
        ScopedManualClock clock;
        auto run = start(DesktopOAuthService::openOAuth(QUrl(QStringLiteral("https://x/auth?redirect_uri=y"))));
        QVERIFY(testsupport::waitUntil([&] { return run->done; }));
        QVERIFY(!*run->value);
    }
};

// Starts the Qt application that the widgets need and runs the private slots. The moc output
// follows because the class is defined in this .cpp.
QTEST_MAIN(TestDesktopOAuth)
#include "tst_desktop_oauth.moc"
