// The sign-in flows of LoginProvider, registration and password reset against the fake backend,
// a fake VK ID server and scripted provider pages: results, session changes, navigation, messages,
// busy flags, breadcrumb sequences, and that no secret reaches a log line or breadcrumb.
#include <QCryptographicHash>
#include <QtTest>

#include "auth_fixture.h"
#include "vk_server.h"
#include "authorization_page/oauth/desktop_oauth_service.h"
#include "authorization_page/providers/login_provider.h"
#include "authorization_page/providers/registration_provider.h"
#include "authorization_page/providers/reset_password_provider.h"
#include "components/dialogs/apple_nickname_dialog.h"
#include "home_page/providers/auth_provider.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/url_encoder.h"

using authtest::authEvents;
using authtest::run;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace login_flows_test {

const QString kPassword = QStringLiteral("Sup3rSecretPw");
// Takes the signature's place at the end of each token built by jwt(). A search for this text
// therefore finds a leaked token even if its header and payload were cut off.
const QString kIdToken = QStringLiteral("ID-TOKEN-SIGNATURE");

// An unsigned token whose payload holds `claims`.
QString jwt(const QJsonObject& claims)
{
    // The URL-safe alphabet without "=" padding is the form JWT uses, and it lets the pages below
    // paste a token into a query or fragment without escaping it.
    const auto part = [](const QByteArray& b) {
        return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // Joins header, payload and signature with dots. The last part is plain text and signs
    // nothing, so these tokens suit only code that reads the claims without verifying the
    // signature.
    return part(R"({"alg":"RS256"})") + QLatin1Char('.') + part(QJsonDocument(claims).toJson(QJsonDocument::Compact))
        + QLatin1Char('.') + kIdToken;
}

// Passes the query on fully encoded, so the parser sees the percent escapes as they were sent. A
// missing key gives an empty string, not an error: a link without a nonce would lead to a token
// whose nonce is empty.
QString queryValue(const QUrl& url, const QString& key)
{
    return UrlEncoder::value(UrlEncoder::parseQuery(url.query(QUrl::FullyEncoded)), key).value_or(QString());
}

// Stands in for the provider page: answers with the redirect `make` builds from the
// authorisation URL, or with nothing (the page was closed).
struct ScriptedPage {
    // Must be set before the flow starts, because calling an empty std::function throws. Returning
    // std::nullopt plays the closed page.
    std::function<std::optional<QUrl>(const QUrl& authorizationUrl)> make;
    QList<QUrl> opened;
    DesktopOAuthService::Opener opener()
    {
        // The lambda keeps a bare pointer to this object, so the page has to outlive the service
        // that holds the opener. The tests declare the page before the LoginProvider, which is
        // then destroyed first.
        return [this](QUrl url) -> QCoro::Task<std::optional<QUrl>> {
            opened << url;
            co_return make(url);
        };
    }
};

// A VK page that signs in at once: it redirects to the VK redirect address with a code, a device
// id and the state of the link (or `forgedState`).
LoginProvider::VkPageOpener vkPageRedirecting(VkServer* vk, QString forgedState = {})
{
    // Holds the server by raw pointer and the forged state by value, so the VkServer must outlive
    // the flow. The third callback, which reports a closed page, is ignored here.
    return [vk, forgedState](QUrl link, std::function<void(QUrl)> onRedirect, std::function<void()>) {
        // Leaves the link's PKCE challenge with the fake server before the redirect goes out, so
        // it is already there when the token request arrives with the verifier.
        vk->challenge = queryValue(link, QStringLiteral("code_challenge"));
        // An empty forgedState means an honest page that echoes the link's own state. A test that
        // wants a mismatch has to pass some text.
        const QString state = forgedState.isEmpty() ? queryValue(link, QStringLiteral("state")) : forgedState;
        QUrl redirect(LoginProvider::vkRedirectUri() + QStringLiteral("?code=VK-CODE&device_id=DEV-1&state=") + state);
        // The redirect is delivered from the event loop, after the opener has returned, as with a
        // real page. The callback and the address are captured by copy because this call's
        // parameters are gone by then.
        QTimer::singleShot(0, [onRedirect, redirect] { onRedirect(redirect); });
    };
}

} // namespace login_flows_test

using namespace login_flows_test;

// Qt Test runs each private slot as a test, with init() before and cleanup() after it. A slot
// ending in _data supplies rows for the slot of the same name, and init() and cleanup() then run
// for each row.
class TestLoginFlows : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Comes first because the lines below use its backend and navigator, and the AuthProvider
        // is built on the shared preferences.
        fixture = std::make_unique<authtest::Fixture>();
        // An empty list is the default answer for a request that no test here sets up or counts
        // itself.
        fixture->backend->setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(QByteArray("[]")));
        auth = std::make_unique<AuthProvider>(SharedPrefs::instance(), AuthProvider::Holders{});
        // The sign-in pages sit above "/", so a successful flow is seen popping them.
        fixture->nav->pushNamed(QStringLiteral("/auth"));
        // The stack now holds three routes: "/", "/auth" and "/login". Tests read a size of 3 as
        // "nothing was popped" and a list of just "/" as "the flow returned home".
        fixture->nav->pushNamed(QStringLiteral("/login"));
    }
    void cleanup()
    {
        // Torn down in the reverse order of init(), so the session object goes while the fixture
        // it was built over still exists.
        auth.reset();
        fixture.reset();
        // The settings are one process-wide object, and a test below clears hosts in it. Without
        // this reset the change would carry over into the next test.
        BuildSettings::instance() = BuildSettings::defaults();
    }

    // --- e-mail -------------------------------------------------------------------------------

    void emailWithoutDotIsRefusedLocally()
    {
        LoginProvider login(*auth);
        login.emailController.setText(QStringLiteral("kira@example"));
        QVERIFY(!login.canLogin());
        login.passwordController.setText(kPassword);
        // The button is enabled by a filled-in e-mail and password, even though this address has
        // no dot. The format is checked only once login() runs.
        QVERIFY(login.canLogin());
        run(login.login());
        QCOMPARE(login.emailError, std::optional<QString>(QStringLiteral("Должен содержать . и @")));
        QVERIFY(!login.isLoading);
        // A count of zero shows that the address was refused before a request was made.
        QCOMPARE(fixture->backend->count("Login"), 0);
        // Correcting the text is enough to clear the message; login() is not called again.
        login.emailController.setText(QStringLiteral("kira@example.org"));
        QVERIFY(!login.emailError);
    }

    void emailSignInIsStoredAndRestoredAfterARestart()
    {
        fixture->backend->setAnswer("Login", FakeAnswer::json(authtest::userBody(7, "ACCESS-7", "REFRESH-7")));
        LoginProvider login(*auth);
        login.emailController.setText(QStringLiteral("kira@example.org"));
        login.passwordController.setText(kPassword);
        run(login.login());
        QVERIFY(auth->isSignedIn());
        QCOMPARE(fixture->routeNames(), QStringList{"/"});
        QVERIFY(!login.isLoading);
        QVERIFY(fixture->takeSnackBars().isEmpty());

        // Restart: a new store over the same folder and secure store, a new session.
        auth.reset();
        // Has to follow auth.reset(), so that the old session is not left working on a store that
        // is being replaced.
        fixture->openStore();
        // The refresh fails with a server error, so the session checked below can only come from
        // what was stored. A 503 says nothing about the tokens, and the user must stay signed in.
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::withStatus(503));
        AuthProvider restarted(SharedPrefs::instance(), AuthProvider::Holders{});
        run(restarted.refreshToken());
        QVERIFY(restarted.isSignedIn());
        QCOMPARE(restarted.user()->userId, 7);
        // The failed refresh brought no new tokens, so the pair from the first sign-in must still
        // be there unchanged.
        QCOMPARE(SharedPrefs::instance().token(), QStringLiteral("ACCESS-7"));
        QCOMPARE(SharedPrefs::instance().refreshToken(), QStringLiteral("REFRESH-7"));
    }

    void refusedEmailSignIns_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("snackBars");
        // A complete, readable user with the error flag set. The status is 200, so only the flag
        // can cause the refusal.
        QJsonObject flagged = authtest::userJson(7);
        flagged.insert("error", true);
        // The userId is a string where a number belongs. This reply ends the sign-in without a
        // message, unlike the other two rows.
        QJsonObject broken = authtest::userJson(7);
        broken.insert("userId", "seven");
        const QStringList failed{"Ошибка при авторизации"};
        QTest::newRow("401") << 401 << QByteArray() << failed;
        QTest::newRow("200 error true") << 200 << QJsonDocument(flagged).toJson() << failed;
        QTest::newRow("wrong shape: no message") << 200 << QJsonDocument(broken).toJson() << QStringList();
    }
    void refusedEmailSignIns()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, snackBars);
        fixture->backend->setAnswer("Login", FakeAnswer::json(body, status));
        // A token refresh, should the flow ask for one, is refused as well, so a session cannot
        // come about that way.
        fixture->backend->setAnswer("RefreshToken", FakeAnswer::withStatus(401));
        LoginProvider login(*auth);
        login.emailController.setText(QStringLiteral("kira@example.org"));
        login.passwordController.setText(kPassword);
        run(login.login());
        QVERIFY(!auth->user());
        QVERIFY(!login.isLoading);
        QCOMPARE(fixture->takeSnackBars(), snackBars);
        QCOMPARE(fixture->routeNames().size(), 3);
    }

    void secondLoginTapWhileRunningIsIgnored()
    {
        // The delay keeps the first request in flight while the second tap is made.
        fixture->backend->setAnswer("Login", FakeAnswer::json(authtest::userBody(7)).after(200));
        LoginProvider login(*auth);
        login.emailController.setText(QStringLiteral("kira@example.org"));
        login.passwordController.setText(kPassword);
        spawn(login.login());
        // Checked straight after spawn(), without returning to the event loop: the flag has to be
        // raised before the flow first suspends, or a quick second tap would slip through.
        QVERIFY(login.isLoading);
        run(login.login());
        // Waits for the first flow to end before counting. One request in total means that the
        // second call returned without sending its own.
        QVERIFY(testsupport::waitUntil([&] { return auth->isSignedIn(); }));
        QCOMPARE(fixture->backend->count("Login"), 1);
    }

    // --- Google -------------------------------------------------------------------------------

    void googleSignIn()
    {
        ScriptedPage page;
        page.make = [](const QUrl& url) {
            // The nonce is copied from the authorisation link, as a provider does, which ties the
            // token to this attempt. The "name" claim is left out on purpose, to exercise the
            // fallback checked below.
            const QJsonObject claims{{"email", "g@example.org"}, {"sub", "google-sub-1"},
                                     {"nonce", queryValue(url, QStringLiteral("nonce"))}};
            // The token comes back in the fragment here, while googleFailures() puts it in the
            // query. Between them the two tests cover both places where the service has to look.
            return std::optional<QUrl>(QUrl(QStringLiteral("https://api.test/callback#id_token=") + jwt(claims)));
        };
        fixture->backend->setAnswer("GoogleLogin", FakeAnswer::json(authtest::userBody(12)));
        LoginProvider login(*auth, std::make_unique<DesktopOAuthService>(page.opener()));
        run(login.googleDoSignIn());
        QVERIFY(auth->isSignedIn());
        QVERIFY(!login.isGoogleLoading);
        QCOMPARE(fixture->routeNames(), QStringList{"/"});
        QCOMPARE(authEvents("google"), (QStringList{"start", "desktop_oauth_start", "desktop_provider_start",
                                                    "desktop_credential_received", "backend_success"}));
        const RecordedRequest r = fixture->backend->requests("GoogleLogin").last();
        QCOMPARE(r.query("Name"), QStringLiteral("g")); // no "name" claim: the e-mail's local part
        QCOMPARE(r.query("Password"), QStringLiteral("google-sub-1"));
        // The signature text at the end shows that the token reached the backend whole and was not
        // cut or rebuilt.
        QVERIFY(r.query("JWT").endsWith(kIdToken));
        QVERIFY(authtest::breadcrumbs().first().endsWith(" platform=windows isCheck=false"));
    }

    void googleFailures_data()
    {
        QTest::addColumn<bool>("pageGivesToken");
        QTest::addColumn<int>("backendStatus");
        QTest::addColumn<QStringList>("events");
        // The backend would answer 200 with a valid user here, so the missing token alone makes
        // this row fail.
        QTest::newRow("page closed") << false << 200
                                     << QStringList{"start", "desktop_oauth_start", "desktop_provider_start",
                                                    "desktop_credential_null", "backend_null"};
        QTest::newRow("backend refuses") << true << 403
                                         << QStringList{"start", "desktop_oauth_start", "desktop_provider_start",
                                                        "desktop_credential_received", "backend_null"};
        // The -1 is not an HTTP status but a mark for the test body to send HTML instead of JSON.
        // An unreadable reply ends in "failed", whereas a refusal ends in "backend_null".
        QTest::newRow("backend reply unreadable") << true << -1
                                                  << QStringList{"start", "desktop_oauth_start",
                                                                 "desktop_provider_start",
                                                                 "desktop_credential_received", "failed"};
    }
    void googleFailures()
    {
        QFETCH(bool, pageGivesToken);
        QFETCH(int, backendStatus);
        QFETCH(QStringList, events);
        ScriptedPage page;
        page.make = [pageGivesToken](const QUrl& url) -> std::optional<QUrl> {
            if (!pageGivesToken)
                return std::nullopt;
            const QJsonObject claims{{"email", "g@example.org"}, {"sub", "s"}, {"name", "G"},
                                     {"nonce", queryValue(url, QStringLiteral("nonce"))}};
            return QUrl(QStringLiteral("https://api.test/callback?id_token=") + jwt(claims));
        };
        if (backendStatus < 0)
            fixture->backend->setAnswer("GoogleLogin", FakeAnswer::text("<html>"));
        else
            fixture->backend->setAnswer("GoogleLogin", FakeAnswer::json(authtest::userBody(12), backendStatus));
        LoginProvider login(*auth, std::make_unique<DesktopOAuthService>(page.opener()));
        run(login.googleDoSignIn());
        QVERIFY(!auth->user());
        QVERIFY(!login.isGoogleLoading);
        QCOMPARE(authEvents("google"), events);
        // The three causes differ in their breadcrumbs, but the user sees the same single message
        // for each.
        QCOMPARE(fixture->takeSnackBars(), QStringList{"Что-то пошло не так"});
    }

    void providersWithoutSettingsAnswerWithTheGenericError()
    {
        // A build without the providers' settings opens no page: each button ends at once.
        BuildSettings::instance() = BuildSettings::defaults();
        // Without a host there is no address to open or call, so each flow has to end by itself
        // and lower its busy flag instead of waiting for a page.
        BuildSettings::instance().googleAuthHost.clear();
        BuildSettings::instance().appleAuthHost.clear();
        BuildSettings::instance().vkIdHost.clear();
        LoginProvider login(*auth);
        run(login.googleDoSignIn(), 2000);
        QVERIFY(!run(login.vkSignIn(), 2000));
        run(login.applePreSignIn(), 2000);
        QVERIFY(!login.isGoogleLoading && !login.isVkLoading && !login.isAppleLoading);
        QCOMPARE(authEvents("google").last(), QStringLiteral("failed"));
        QCOMPARE(authEvents("vk").last(), QStringLiteral("failed"));
        QCOMPARE(authEvents("apple").last(), QStringLiteral("failed"));
        // Three flows fail but only two messages appear. Google and VK show the generic error; the
        // Apple flow leaves its "failed" breadcrumb and stays silent, as appleUnreadableReplies()
        // also shows.
        QCOMPARE(fixture->takeSnackBars(), (QStringList{"Что-то пошло не так", "Что-то пошло не так"}));
        QCOMPARE(fixture->routeNames().size(), 3);
    }

    void secondGoogleTapOnlyLeavesABreadcrumb()
    {
        // Keeps the provider page open until the test completes it. It is shared because the
        // opener is copied into the service while the test keeps its own handle.
        auto release = std::make_shared<Completer<std::optional<QUrl>>>();
        DesktopOAuthService::Opener opener = [release](QUrl) -> QCoro::Task<std::optional<QUrl>> {
            co_return co_await release->future();
        };
        LoginProvider login(*auth, std::make_unique<DesktopOAuthService>(opener));
        spawn(login.googleDoSignIn());
        QVERIFY(login.isGoogleLoading);
        // Returns although the page is still open, so the second call does not wait for the first
        // one's result.
        run(login.googleDoSignIn());
        QCOMPARE(authEvents("google").last(), QStringLiteral("ignored_already_loading"));
        // Ends the first flow as a closed page would. The wait that follows lets it finish before
        // the local LoginProvider is destroyed.
        release->complete(std::nullopt);
        QVERIFY(testsupport::waitUntil([&] { return !login.isGoogleLoading; }));
    }

    // --- Apple --------------------------------------------------------------------------------

    void appleTokenSignIn()
    {
        ScriptedPage page;
        page.make = [](const QUrl& url) {
            const QJsonObject claims{{"sub", "001.apple"}, {"email", "a@privaterelay.example"},
                                     {"nonce", queryValue(url, QStringLiteral("nonce"))}};
            // The fragment carries a code next to the token, so the service has to pick id_token
            // by name and not take the first value.
            return std::optional<QUrl>(QUrl(QStringLiteral("https://api.test/callback#code=c&id_token=") + jwt(claims)));
        };
        fixture->backend->setAnswer("AppleLoginToken", FakeAnswer::json(authtest::userBody(21)));
        LoginProvider login(*auth, std::make_unique<DesktopOAuthService>(page.opener()));
        run(login.applePreSignIn());
        QCOMPARE(auth->user()->userId, 21);
        QVERIFY(!login.isAppleLoading);
        QCOMPARE(authEvents("apple"), (QStringList{"start", "desktop_oauth_start", "desktop_credential_received",
                                                   "backend_token_start", "backend_success"}));
        QVERIFY(fixture->backend->requests("AppleLoginToken").last().body.contains(R"("name":"a")"));
        // The sign-in by identifier is a second attempt that must not run once the token was
        // accepted. The zero also shows that the count does not mix up AppleLoginToken with
        // AppleLogin.
        QCOMPARE(fixture->backend->count("AppleLogin"), 0);
        // The Apple flow does not navigate: the hub turns into the profile by itself.
        QCOMPARE(fixture->routeNames().size(), 3);
    }

    void appleWithoutUserAsksForANickname()
    {
        ScriptedPage page;
        page.make = [](const QUrl& url) {
            // Neither e-mail nor name is given, so there is nothing to build a name from and the
            // user has to be asked.
            const QJsonObject claims{{"sub", "001.apple"}, {"nonce", queryValue(url, QStringLiteral("nonce"))}};
            return std::optional<QUrl>(QUrl(QStringLiteral("https://api.test/callback#id_token=") + jwt(claims)));
        };
        // Two 404 answers lead to the dialog: the token matches no user, the flow then tries the
        // Apple identifier, and when that is unknown too it asks for a nickname.
        fixture->backend->setAnswer("AppleLoginToken", FakeAnswer::withStatus(404));
        fixture->backend->setAnswer("AppleLogin", FakeAnswer::withStatus(404));
        LoginProvider login(*auth, std::make_unique<DesktopOAuthService>(page.opener()));
        // Started without waiting, because the flow does not finish while the dialog is open and
        // run() would wait for it.
        spawn(login.applePreSignIn());
        AppleNicknameDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil(
            [&] { return (dialog = fixture->window.findChild<AppleNicknameDialog*>()) != nullptr; }));
        QCOMPARE(authEvents("apple"), (QStringList{"start", "desktop_oauth_start", "desktop_credential_received",
                                                   "backend_token_start", "backend_user_identifier_start",
                                                   "nickname_required"}));
        // The busy flag stays up while the dialog is open, since the sign-in is still going on.
        QVERIFY(login.isAppleLoading);
        // The second attempt sends the "sub" claim as the token and an explicit null as the name,
        // because no nickname has been given yet.
        QCOMPARE(fixture->backend->requests("AppleLogin").last().body,
                 QByteArray(R"({"token":"001.apple","name":null,"isCheck":false,"deviceId":null})"));

        // The dialog's submit finishes the sign-in with the nickname.
        fixture->backend->setAnswer("AppleLogin", FakeAnswer::json(authtest::userBody(22)));
        // Calls the provider directly instead of filling in the dialog, with the same identifier
        // the flow had sent, now joined by a nickname.
        run(login.appleSignIn(QStringLiteral("001.apple"), QStringLiteral("Никнейм")));
        QCOMPARE(auth->user()->userId, 22);
        QVERIFY(fixture->backend->requests("AppleLogin").last().body.contains(R"("name":"Никнейм")"));
        // Popping back to "/" closes the dialog, and that lets the flow spawned above finish and
        // lower its flag.
        GlobalNavigator::instance().popUntil(QStringLiteral("/"));
        QVERIFY(testsupport::waitUntil([&] { return !login.isAppleLoading; }));
        // Skips the six breadcrumbs already compared above, from "start" to "nickname_required",
        // at positions 0 to 5.
        QCOMPARE(authEvents("apple").mid(6), (QStringList{"nickname_submit_start", "nickname_submit_success"}));
    }

    void appleUnreadableReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lastEvents");
        // Not JSON: the flow's own failure. JSON of the wrong shape: no breadcrumb, the error goes
        // on to the global error hooks.
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList{"backend_token_start", "failed"};
        // The reply is valid JSON, but userId is a string. The last two breadcrumbs are then the
        // ones left before the reply came, which shows that nothing was added after it.
        QTest::newRow("wrong shape") << QByteArray(R"({"userId":"21"})") << QStringList{"desktop_credential_received",
                                                                                        "backend_token_start"};
    }
    void appleUnreadableReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lastEvents);
        ScriptedPage page;
        page.make = [](const QUrl& url) {
            const QJsonObject claims{{"sub", "001.apple"}, {"nonce", queryValue(url, QStringLiteral("nonce"))}};
            return std::optional<QUrl>(QUrl(QStringLiteral("https://api.test/callback#id_token=") + jwt(claims)));
        };
        fixture->backend->setAnswer("AppleLoginToken", FakeAnswer::text(body));
        LoginProvider login(*auth, std::make_unique<DesktopOAuthService>(page.opener()));
        run(login.applePreSignIn());
        QVERIFY(!auth->user());
        QVERIFY(!login.isAppleLoading);
        QCOMPARE(authEvents("apple").mid(authEvents("apple").size() - 2), lastEvents);
        // An unreadable answer is not the same as an unknown user: it must not lead on to the
        // sign-in by identifier, which follows a 404 in the test above.
        QCOMPARE(fixture->backend->count("AppleLogin"), 0);
        QCOMPARE(fixture->takeSnackBars(), QStringList{});
    }

    // --- VK ID --------------------------------------------------------------------------------

    void vkSignInWithPkce()
    {
        // Declared before the provider because the page opener keeps a raw pointer to it, so it
        // has to be destroyed last.
        VkServer vk;
        fixture->backend->setAnswer("VKLogin", FakeAnswer::json(authtest::userBody(31)));
        LoginProvider login(*auth);
        login.setVkPageOpener(vkPageRedirecting(&vk));
        const std::optional<User> user = run(login.vkSignIn());
        QCOMPARE(user->userId, 31);
        QCOMPARE(auth->user()->userId, 31);
        QVERIFY(!login.isVkLoading);
        QVERIFY(vk.verifierMatched);
        QCOMPARE(fixture->routeNames(), QStringList{"/"});
        // The VK session is closed after the backend has accepted the user. That logout concerns
        // VK alone: the user checked above is still signed in to the app.
        QCOMPARE(authEvents("vk"), (QStringList{"start", "authorize_link_created", "oauth_screen_opened",
                                                "callback_received", "token_exchange_success", "profile_success",
                                                "backend_success", "logout_success"}));
        const RecordedRequest token = vk.server.requestsForPath(QStringLiteral("/oauth2/auth")).last();
        const QueryItems form = UrlEncoder::parseQuery(QString::fromUtf8(token.body));
        const QString verifier = UrlEncoder::value(form, u"code_verifier").value_or(QString());
        // PKCE asks for at least 43 characters, which is what 32 bytes give in unpadded base64url:
        // 256 bits at 6 bits each, rounded up.
        QVERIFY(verifier.size() >= 43 && verifier.size() <= 127);
        // These characters need no escaping in a form body, so the verifier arrives exactly as it
        // was hashed for the challenge.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(verifier).hasMatch());
        QCOMPARE(UrlEncoder::value(form, u"code"), std::optional<QString>(QStringLiteral("VK-CODE")));
        QCOMPARE(UrlEncoder::value(form, u"device_id"), std::optional<QString>(QStringLiteral("DEV-1")));
        QCOMPARE(UrlEncoder::value(form, u"redirect_uri"),
                 std::optional<QString>(QStringLiteral("https://velmora.test/auth/vk/callback")));
        QCOMPARE(vk.server.countPath(QStringLiteral("/oauth2/logout")), 1);
        const RecordedRequest backend = fixture->backend->requests("VKLogin").last();
        const QueryItems fields = UrlEncoder::parseQuery(QString::fromUtf8(backend.body));
        // The backend receives the value 777001 as Password, much as the Google flow sends the
        // "sub" claim. It counts as a secret in the log test at the end.
        QCOMPARE(UrlEncoder::value(fields, u"Password"), std::optional<QString>(QStringLiteral("777001")));
        QCOMPARE(UrlEncoder::value(fields, u"Name"), std::optional<QString>(QStringLiteral("Иван Петров")));
    }

    void vkRedirectWithAnotherStateIsRefused()
    {
        VkServer vk;
        LoginProvider login(*auth);
        // Thirty-two letters F stand in for a state that this attempt did not create.
        login.setVkPageOpener(vkPageRedirecting(&vk, QString(32, 'F')));
        QVERIFY(!run(login.vkSignIn()));
        QVERIFY(!login.isVkLoading);
        QVERIFY(!auth->user());
        // The state is compared before the exchange, so a code from a foreign redirect is never
        // sent on.
        QCOMPARE(vk.server.countPath(QStringLiteral("/oauth2/auth")), 0);
        // Skips the three breadcrumbs up to "oauth_screen_opened". The mismatch is recorded as a
        // failed exchange, although no token request was made.
        QCOMPARE(authEvents("vk").mid(3), (QStringList{"callback_received", "token_exchange_failed"}));
        QCOMPARE(fixture->takeSnackBars(), QStringList{"Что-то пошло не так"});
    }

    void vkTokenExchangeFailureSkipsTheProfile()
    {
        VkServer vk;
        vk.server.setPathAnswer(QStringLiteral("/oauth2/auth"),
                                FakeAnswer::json(QByteArray(R"({"error":"invalid_grant"})"), 400));
        LoginProvider login(*auth);
        login.setVkPageOpener(vkPageRedirecting(&vk));
        QVERIFY(!run(login.vkSignIn()));
        // Without an access token the profile cannot be asked for, so the flow has to stop at the
        // refused exchange.
        QCOMPARE(vk.server.countPath(QStringLiteral("/oauth2/user_info")), 0);
        QCOMPARE(authEvents("vk").last(), QStringLiteral("token_exchange_failed"));
        QVERIFY(!login.isVkLoading);
    }

    void vkPageClosedEndsTheAttemptAtOnce()
    {
        VkServer vk;
        LoginProvider login(*auth);
        login.setVkPageOpener([](QUrl, std::function<void(QUrl)>, std::function<void()> onClosed) {
            // Reports the closing from the event loop, once the opener has returned, and never
            // calls the redirect callback.
            QTimer::singleShot(0, onClosed);
        });
        QVERIFY(!run(login.vkSignIn(), 2000));
        QVERIFY(!login.isVkLoading);
        QCOMPARE(vk.server.countPath(QStringLiteral("/oauth2/auth")), 0);

        // While a page is open, a second tap only leaves a breadcrumb.
        std::function<void()> close;
        // Keeps the callback instead of calling it, so the page stays open until the test decides
        // to close it.
        login.setVkPageOpener([&close](QUrl, std::function<void(QUrl)>, std::function<void()> onClosed) {
            close = onClosed;
        });
        spawn(login.vkSignIn());
        QVERIFY(login.isVkLoading);
        QVERIFY(!run(login.vkSignIn()));
        QCOMPARE(authEvents("vk").last(), QStringLiteral("ignored_already_loading"));
        // Lets the first attempt end before the provider and the local callback go out of scope.
        close();
        QVERIFY(testsupport::waitUntil([&] { return !login.isVkLoading; }));
    }

    void vkRequestTimeOutEndsTheAttempt()
    {
        VkServer vk;
        vk.server.setPathAnswer(QStringLiteral("/oauth2/auth"), FakeAnswer::hangForever());
        LoginProvider login(*auth);
        login.setVkPageOpener(vkPageRedirecting(&vk));
        // Installed before the flow starts, so that the request's time limit is measured on this
        // clock. The test can then cross the limit without waiting in real time.
        ScopedManualClock clock;
        // The outer optional tells whether the flow has ended, the inner one whether it produced a
        // user. With a single level, "still running" and "ended without a user" would look the
        // same.
        std::optional<std::optional<User>> result;
        // The pointers are passed as parameters, not captured: a coroutine copies its parameters
        // into its own frame, while captures would die with this temporary lambda at the end of
        // the statement.
        spawn([](LoginProvider* l, std::optional<std::optional<User>>* out) -> QCoro::Task<void> {
            out->emplace(co_await l->vkSignIn());
        }(&login, &result));
        // The clock may move only after the request has reached the server. Advanced earlier, the
        // time would pass before the request's limit had begun to count.
        QVERIFY(testsupport::waitUntil([&] { return vk.server.countPath(QStringLiteral("/oauth2/auth")) == 1; }));
        // One millisecond short of the limit: 14999 must change nothing, and the single step below
        // brings the total to 15000, where the attempt has to end.
        clock.clock().advance(14999);
        // Gives the event loop real time to deliver a timeout that fired too early; without it the
        // next check could pass merely because nothing had been processed yet.
        QTest::qWait(20);
        QVERIFY(!result);
        clock.clock().advance(1);
        QVERIFY(testsupport::waitUntil([&] { return result.has_value(); }));
        QVERIFY(!*result);
        QVERIFY(!login.isVkLoading);
        QCOMPARE(authEvents("vk").last(), QStringLiteral("token_exchange_failed"));
    }

    // A flow that is past its web page or its request still signs in when its screen goes.
    void flowsFinishWhenTheirScreenGoes()
    {
        VkServer vk;
        // The delay leaves the request unanswered for long enough to destroy the provider in the
        // middle of it.
        fixture->backend->setAnswer("VKLogin", FakeAnswer::json(authtest::userBody(31)).after(150));
        auto hub = std::make_unique<LoginProvider>(*auth);
        hub->setVkPageOpener(vkPageRedirecting(&vk));
        spawn(hub->vkSignIn());
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("VKLogin") == 1; }));
        // Destroys the provider while its coroutine waits for the backend. From here on the flow
        // must not touch the provider's members, but the session, the navigation and the VK logout
        // still have to be completed.
        hub.reset();
        QVERIFY(testsupport::waitUntil([&] { return authEvents("vk").endsWith(QStringLiteral("logout_success")); }));
        QCOMPARE(vk.server.countPath(QStringLiteral("/oauth2/logout")), 1);
        QCOMPARE(auth->user()->userId, 31);
        QCOMPARE(fixture->routeNames(), QStringList{"/"});
        const QStringList vkEvents = authEvents("vk"); // the oldest breadcrumbs may have gone
        QCOMPARE(vkEvents.mid(vkEvents.size() - 2), (QStringList{"backend_success", "logout_success"}));

        // Ends the VK session first; otherwise the wait for isSignedIn() further down would
        // succeed at once, whatever became of the registration.
        run(auth->logOut());
        fixture->backend->setAnswer("Register", FakeAnswer::json(authtest::userBody(41)).after(150));
        auto page = std::make_unique<RegistrationProvider>(*auth);
        page->nameController.setText(QStringLiteral("Кира"));
        page->emailController.setText(QStringLiteral("kira@x.io"));
        page->passwordController.setText(kPassword);
        // Accepts the rules, without which canRegister() stays false.
        page->toggleRules();
        spawn(page->registerUser());
        QVERIFY(testsupport::waitUntil([&] { return fixture->backend->count("Register") == 1; }));
        page.reset();
        QVERIFY(testsupport::waitUntil([&] { return auth->isSignedIn(); }));
        QCOMPARE(auth->user()->userId, 41);
    }

    // --- registration and reset -----------------------------------------------------------------

    void registrationValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("emailError");
        // The name has three letters where four are needed. An empty string in the last two
        // columns means that no message is expected for that field.
        QTest::newRow("short name") << "Кир" << "kira@x.io" << "pass" << "Минимум 4 символа" << "";
        QTest::newRow("short e-mail") << "Кира" << "k@x.i" << "pass" << "" << "Минимум 6 символов";
        QTest::newRow("no at sign") << "Кира" << "kira.x.io" << "pass" << "" << "Должен содержать . и @";
        // At five characters this address is too short as well as malformed, and the message about
        // the format wins over the one about length.
        QTest::newRow("short and no dot") << "Кира" << "k@xio" << "pass" << "" << "Должен содержать . и @";
        QTest::newRow("all wrong") << "Ки" << "kx" << "p" << "Минимум 4 символа" << "Должен содержать . и @";
        // Name and e-mail are valid, so the three-character password alone stops the request. No
        // message is shown for it, and the request count is what proves the refusal.
        QTest::newRow("short password: no message") << "Кира" << "kira@x.io" << "abc" << "" << "";
    }
    void registrationValidation()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, nameError);
        QFETCH(QString, emailError);
        RegistrationProvider reg(*auth);
        reg.nameController.setText(name);
        reg.emailController.setText(email);
        reg.passwordController.setText(password);
        QVERIFY(!reg.canRegister());
        reg.toggleRules();
        // Accepting the rules enables the button even for these invalid fields. Their contents are
        // judged later, inside registerUser().
        QVERIFY(reg.canRegister());
        run(reg.registerUser());
        QCOMPARE(reg.nameError.value_or(QString()), nameError);
        QCOMPARE(reg.emailError.value_or(QString()), emailError);
        QCOMPARE(fixture->backend->count("Register"), 0);
        QVERIFY(!reg.isLoading);
    }

    void registrationMessagesClearAsTheUserTypes()
    {
        RegistrationProvider reg(*auth);
        reg.nameController.setText(QStringLiteral("Кир"));
        reg.emailController.setText(QStringLiteral("kx"));
        // No password is set and the rules are not accepted, yet both messages appear, so the
        // field checks do not depend on canRegister().
        run(reg.registerUser());
        QVERIFY(reg.nameError && reg.emailError);
        reg.nameController.setText(QStringLiteral("Кира"));
        QVERIFY(!reg.nameError);
        reg.emailController.setText(QStringLiteral("k@x.i"));
        QVERIFY(reg.emailError);
        reg.emailController.setText(QStringLiteral("k@x.io"));
        QVERIFY(!reg.emailError);
    }

    void registrationOutcomes()
    {
        RegistrationProvider reg(*auth);
        reg.nameController.setText(QStringLiteral("Кира"));
        reg.emailController.setText(QStringLiteral("kira@x.io"));
        reg.passwordController.setText(kPassword);
        reg.toggleRules();

        // The refusal comes in the body as an error flag with an English text, which the app has
        // to turn into its own message.
        fixture->backend->setAnswer(
            "Register", FakeAnswer::json(QByteArray(R"({"error":true,"error_msg":"User with this email already exist"})")));
        run(reg.registerUser());
        QCOMPARE(fixture->takeSnackBars(), QStringList{"Аккаунт с такой почтой уже существует."});
        // The form keeps its contents and the page stays open, so the user can correct the address
        // and try again.
        QCOMPARE(reg.emailController.text(), QStringLiteral("kira@x.io"));
        QCOMPARE(fixture->routeNames().size(), 3);

        fixture->backend->setAnswer("Register", FakeAnswer::json(authtest::userBody(41)).after(150));
        spawn(reg.registerUser());
        QVERIFY(reg.isLoading);
        run(reg.registerUser()); // ignored while the first runs
        QVERIFY(testsupport::waitUntil([&] { return auth->isSignedIn(); }));
        QCOMPARE(auth->user()->userId, 41);
        // Waited for separately, because the session may be set before the pages have been popped.
        QVERIFY(testsupport::waitUntil([&] { return fixture->routeNames() == QStringList{"/"}; }));
        // One request was refused and one succeeded; the call made while the second was running
        // added none.
        QCOMPARE(fixture->backend->count("Register"), 2);
    }

    void resetPasswordFlow()
    {
        // Needs no AuthProvider, since resetting a password neither reads nor changes the session.
        ResetPasswordProvider reset;
        QVERIFY(!reset.canReset());
        reset.emailController.setText(QStringLiteral("kira.x.io"));
        QVERIFY(!run(reset.resetPassword()));
        QCOMPARE(reset.emailError, std::optional<QString>(QStringLiteral("Должен содержать . и @")));
        QCOMPARE(fixture->backend->count("ResetPassword"), 0);

        reset.emailController.setText(QStringLiteral("kira@x.io"));
        QVERIFY(!reset.emailError);
        fixture->backend->setAnswer("ResetPassword", FakeAnswer::withStatus(500));
        QVERIFY(!run(reset.resetPassword()));
        // After a failure the address stays in the field, so another attempt needs no retyping.
        QCOMPARE(reset.emailController.text(), QStringLiteral("kira@x.io"));
        QCOMPARE(fixture->takeSnackBars(), QStringList{"Ошибка при сбросе пароля"});

        fixture->backend->setAnswer("ResetPassword", FakeAnswer::withStatus(200).after(150));
        spawn(reset.resetPassword());
        QVERIFY(reset.isLoading);
        QVERIFY(!run(reset.resetPassword())); // a second tap sends no second e-mail
        QVERIFY(testsupport::waitUntil([&] { return !reset.isLoading; }));
        // The 500 and the delayed 200 make two. Neither the malformed address nor the second tap
        // reached the backend.
        QCOMPARE(fixture->backend->count("ResetPassword"), 2);
        QCOMPARE(reset.emailController.text(), QString());
        // The message names the address although the field is already empty, so the provider has
        // to keep a copy of the text before clearing it.
        QCOMPARE(fixture->takeSnackBars(), QStringList{"Новый пароль отправлен на почту: kira@x.io"});
    }

    // --- secrets --------------------------------------------------------------------------------

    void noSecretInAnyLogLineOrBreadcrumb()
    {
        // Static because a message handler is a plain function pointer, so the lambda cannot
        // capture a local list. It would keep its lines if the test ran again in the same process,
        // hence the clear().
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        // Turns on debug output in all categories, so that messages which are normally filtered
        // out are searched too.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));

        fixture->backend->setAnswer("Login", FakeAnswer::json(authtest::userBody(7, "ACCESS-SECRET", "REFRESH-SECRET")));
        // A failing reply with cut-off JSON that contains a token: a path where code might be
        // tempted to log the raw body.
        fixture->backend->setAnswer("VKLogin", FakeAnswer::text("{\"token\":\"ACCESS-SECRET\"", 500));
        VkServer vk;
        LoginProvider login(*auth);
        login.emailController.setText(QStringLiteral("kira@example.org"));
        login.passwordController.setText(kPassword);
        run(login.login());
        login.setVkPageOpener(vkPageRedirecting(&vk));
        run(login.vkSignIn());
        ScriptedPage page;
        page.make = [](const QUrl&) {
            // The claims are empty, without even a nonce, but the token still ends in kIdToken.
            // What matters here is what gets logged, not whether the sign-in succeeds.
            return std::optional<QUrl>(QUrl(QStringLiteral("https://api.test/callback?id_token=") + jwt({})));
        };
        LoginProvider google(*auth, std::make_unique<DesktopOAuthService>(page.opener()));
        run(google.googleDoSignIn());

        QLoggingCategory::setFilterRules(QString());
        // Restored before the checks, because a failing QVERIFY returns from the function at once
        // and would leave the handler installed for later tests.
        qInstallMessageHandler(previous);
        const QString everything = logged.join('\n') + '\n' + authtest::breadcrumbs().join('\n');
        // Guards against an empty result: with no breadcrumbs recorded, that half of the search
        // below would pass without having looked at anything.
        QVERIFY(authtest::breadcrumbs().size() > 5);
        for (const QString& secret : {kPassword, QStringLiteral("ACCESS-SECRET"), QStringLiteral("REFRESH-SECRET"),
                                     QStringLiteral("VK-ACCESS"), QStringLiteral("VK-REFRESH"), QStringLiteral("VK-CODE"),
                                     kIdToken, QStringLiteral("777001")})
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
    }

private:
    // Declared before the AuthProvider, so that even without cleanup() the members are destroyed
    // in the right order, session first and fixture last.
    std::unique_ptr<authtest::Fixture> fixture;
    std::unique_ptr<AuthProvider> auth;
};

// Supplies main() and the application object whose event loop the timers and coroutines need. The
// .moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestLoginFlows)
#include "tst_login_flows.moc"
