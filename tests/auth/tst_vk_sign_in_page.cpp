// velmora-test: web xvfb timeout=180
// The VK ID sign-in through the real in-app web page: a loopback VK page redirects to the VK
// redirect address, the page catches it before it loads, and the flow exchanges the code with
// PKCE, reads the profile, signs in at the backend and signs out of VK again. Closing the page ends
// the attempt at once. The web engine does not take the test CA, so the VK page is served over
// plain HTTP (the API calls stay on HTTPS).
#include <QtTest>

#include "auth_fixture.h"
#include "authorization_page/oauth/oauth_screen.h"
#include "authorization_page/providers/login_provider.h"
#include "components/app_back_button.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/nav_route.h"
#include "vk_server.h"

using authtest::run;
using login_flows_test::VkServer;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

class TestVkSignInPage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<authtest::Fixture>();
        fixture->backend->setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(QByteArray("[]")));
        auth = std::make_unique<AuthProvider>(SharedPrefs::instance(), AuthProvider::Holders{});
        vk = std::make_unique<VkServer>();
        page = std::make_unique<testsupport::FakeBackend>(testsupport::FakeBackend::Mode::Http);
        fixture->nav->pushNamed(QStringLiteral("/auth"));
    }
    void cleanup()
    {
        auth.reset();
        vk.reset();
        page.reset();
        fixture.reset();
        BuildSettings::instance() = BuildSettings::defaults();
    }

    void signInThroughTheWebPage()
    {
        // The VK page: signs the user in at once and redirects with the link's state.
        page->setPathHandler(QStringLiteral("/authorize"), [this](const RecordedRequest& r) {
            vk->challenge = r.query("code_challenge");
            const QString target = r.query("redirect_uri") + "?code=VK-CODE&device_id=DEV-1&state=" + r.query("state");
            return FakeAnswer::withStatus(302).withHeader("Location", target.toUtf8());
        });
        fixture->backend->setAnswer("VKLogin", FakeAnswer::json(authtest::userBody(31)));
        LoginProvider login(*auth);
        login.setVkPageOpener(openOnLoopback());

        const std::optional<User> user = run(login.vkSignIn(), 60000);
        QVERIFY(user);
        QCOMPARE(auth->user()->userId, 31);
        QVERIFY(vk->verifierMatched);
        QCOMPARE(page->countPath(QStringLiteral("/authorize")), 1);
        QCOMPARE(fixture->routeNames(), QStringList{"/"}); // the page closed itself, the hub too
        QVERIFY(!login.isVkLoading);
        QCOMPARE(authtest::authEvents("vk").last(), QStringLiteral("logout_success"));
    }

    void closingThePageCancelsAtOnce()
    {
        page->setPathAnswer(QStringLiteral("/authorize"),
                            FakeAnswer::withStatus(200, "<html><body>VK</body></html>").withHeader("Content-Type", "text/html"));
        LoginProvider login(*auth);
        login.setVkPageOpener(openOnLoopback());
        std::optional<std::optional<User>> result;
        spawn([](LoginProvider* l, std::optional<std::optional<User>>* out) -> QCoro::Task<void> {
            out->emplace(co_await l->vkSignIn());
        }(&login, &result));
        OAuthScreen* screen = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            auto* route = qobject_cast<PageRoute*>(fixture->nav->topRoute());
            screen = route ? qobject_cast<OAuthScreen*>(route->content()) : nullptr;
            return screen && page->countPath(QStringLiteral("/authorize")) == 1;
        }, 30000));
        QVERIFY(login.isVkLoading);
        GlobalNavigator::instance().selectScreen(QStringLiteral("/oauth"));
        screen->backButton()->click();
        QVERIFY(testsupport::waitUntil([&] { return result.has_value(); }, 2000));
        QVERIFY(!*result);
        QVERIFY(!login.isVkLoading);
        QCOMPARE(vk->server.countPath(QStringLiteral("/oauth2/auth")), 0);
        QCOMPARE(fixture->routeNames(), (QStringList{"/", "/auth"}));
    }

private:
    // The real page opener, shown the VK link on the loopback page server.
    LoginProvider::VkPageOpener openOnLoopback()
    {
        const QUrl base = page->url();
        return [base](QUrl link, std::function<void(QUrl)> onRedirect, std::function<void()> onClosed) {
            link.setScheme(base.scheme());
            link.setHost(base.host());
            link.setPort(base.port());
            LoginProvider::openVkPage(link, std::move(onRedirect), std::move(onClosed));
        };
    }

    std::unique_ptr<authtest::Fixture> fixture;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<VkServer> vk;
    std::unique_ptr<testsupport::FakeBackend> page;
};

QTEST_MAIN(TestVkSignInPage)
#include "tst_vk_sign_in_page.moc"
