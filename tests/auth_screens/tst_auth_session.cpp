// The sign-in screens over the real session: the hub turns into the own profile and back, and the
// pages take a fresh sign-in state whenever the session changes.
#include <QLineEdit>

#include "auth_fixture.h"
#include "authorization_page/auth_page.h"
#include "authorization_page/login_page.h"
#include "authorization_page/providers/login_provider.h"
#include "authorization_page/providers/registration_provider.h"
#include "authorization_page/registration_page.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/authorized.h"
#include "components/buttons/app_long_button.h"
#include "components/text_field.h"
#include <QCheckBox>
#include "home_page/providers/auth_provider.h"
#include "navigation/screen_registry.h"

// Drives AuthPage, LoginPage and RegistrationPage on screen while the session changes beneath them
// through the shared AuthProvider. Two tests follow the hub as it swaps its sign-in buttons for a
// profile placeholder and back. The other two type and click as a user would, then read both the
// widgets and the page's provider. Changes that may reach a page after the call that caused them
// are awaited with waitUntil, so a check placed straight after an action states that the effect is
// immediate. Each test builds its own World before any page.
class TestAuthSession : public QObject {
    Q_OBJECT

    static AuthProvider& auth() { return *providers().authProvider(); }
    // Changes the session directly on the shared provider and touches no page, so a page under
    // test has to notice the change by itself.
    static bool signIn(qint64 id) { return navtest::runTask(auth().setUser(navtest::makeUser(id))); }
    static bool signOut() { return navtest::runTask(auth().logOut()); }

private slots:
    void initTestCase() { authtest::initOnce(); }

    void hubFollowsTheSession()
    {
        authtest::World world;
        AuthPage page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(!page.showsProfile());
        QVERIFY(page.loginButton() && page.registrationButton() && page.appleButton() && page.vkButton());
        // A QPointer turns null when its provider is deleted. The later comparison therefore holds
        // even if the new provider is allocated at the old one's address, where a raw pointer
        // would look unchanged.
        QPointer<LoginProvider> first = page.provider();

        QVERIFY(signIn(17));
        QVERIFY(testsupport::waitUntil([&] { return page.showsProfile(); }));
        auto* profile = qobject_cast<PlaceholderPage*>(page.authorized()->current());
        QVERIFY(profile);
        QCOMPARE(profile->spec()->screen, RouteScreen::ProfilePage);
        QCOMPARE(profile->spec()->id, std::optional<qint64>(17));
        QVERIFY(!page.loginButton()); // the hub's buttons are gone
        QVERIFY(page.provider() != first.data());

        QVERIFY(signOut());
        QVERIFY(testsupport::waitUntil([&] { return !page.showsProfile(); }));
        QVERIFY(page.loginButton() && page.loginButton()->isVisible());
        // The provider that came with the sign-out starts idle, so neither button may come back
        // with a spinner left over from before.
        QVERIFY(!page.provider()->isVkLoading && !page.provider()->isAppleLoading);
        QCOMPARE(page.vkButton()->isLoading(), false);
    }

    void hubOpensSignedInAsProfile()
    {
        authtest::World world;
        QVERIFY(signIn(5));
        world.nav->pushNamed(QStringLiteral("/auth"));
        auto* page = world.top<AuthPage>();
        QVERIFY(page);
        // There is no waiting here: a hub opened during a session has to be the profile from the
        // start, not a set of buttons replaced a moment later.
        QVERIFY(page->showsProfile());
        QVERIFY(!page->loginButton());
    }

    void loginButtonAndEnterNeedBothFields()
    {
        authtest::World world;
        LoginPage page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLineEdit* email = page.emailField()->controller();
        QLineEdit* password = page.passwordField()->controller();
        QVERIFY(!page.loginButton()->hasOnPressed());

        // An e-mail without "." and no password: the button stays off and Enter does nothing (a
        // login would have complained about the address).
        email->setFocus();
        QTest::keyClicks(email, QStringLiteral("kira@mail"));
        QVERIFY(!page.loginButton()->hasOnPressed());
        password->setFocus();
        // Return in the field is a second way into the login besides the button, so a disabled
        // button alone doesn't prove that it is blocked. The processEvents call after it lets
        // queued work run before the checks that nothing happened.
        QTest::keyClick(password, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!page.emailField()->errorText());
        QVERIFY(!page.provider()->isLoading);

        // Both filled: the button is on and Enter runs the login.
        QTest::keyClicks(password, QStringLiteral("se cret"));
        // The password field drops blanks as they are typed: seven keys go in and six characters
        // reach the provider.
        QCOMPARE(page.provider()->passwordController.text(), QStringLiteral("secret"));
        QVERIFY(page.loginButton()->hasOnPressed());
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return page.emailField()->errorText().has_value(); }));
        // The address is still kira@mail, which lacks a dot. The message can come only from a
        // login that ran, so it also proves that Return got through this time.
        QCOMPARE(*page.emailField()->errorText(), QStringLiteral("Должен содержать . и @"));

        // A session change gives the page a fresh state: empty fields, no message.
        QPointer<LoginProvider> before = page.provider();
        QVERIFY(signIn(3));
        QVERIFY(testsupport::waitUntil([&] { return page.provider() != before.data(); }));
        // These are the line edits fetched at the start of the test. The page must keep its field
        // widgets and bind them to the new provider, since building new fields would leave both
        // pointers dangling.
        QCOMPARE(email->text(), QString());
        QCOMPARE(password->text(), QString());
        QVERIFY(!page.emailField()->errorText());
        QVERIFY(!page.loginButton()->hasOnPressed());
    }

    void registrationNeedsRules()
    {
        authtest::World world;
        RegistrationPage page;
        page.resize(1000, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::keyClicks(page.nameField()->controller(), QStringLiteral("Kira"));
        QTest::keyClicks(page.emailField()->controller(), QStringLiteral("kira@mail.ru"));
        QTest::keyClicks(page.passwordField()->controller(), QStringLiteral("1234"));
        // All three texts are filled in by now, which leaves the unticked box as the one thing
        // holding the button back.
        QVERIFY(!page.registerButton()->hasOnPressed()); // rules not accepted
        QTest::keyClick(page.passwordField()->controller(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!page.provider()->isLoading);

        QTest::mouseClick(page.rulesBox(), Qt::LeftButton, {}, page.rulesBox()->rect().center());
        QVERIFY(page.provider()->rulesAccepted);
        QVERIFY(page.registerButton()->hasOnPressed());
        // The second click shows that consent can be withdrawn: the button has to go off again
        // although the texts haven't changed.
        QTest::mouseClick(page.rulesBox(), Qt::LeftButton, {}, page.rulesBox()->rect().center());
        QVERIFY(!page.provider()->rulesAccepted);
        QVERIFY(!page.registerButton()->hasOnPressed());
    }
};

QTEST_MAIN(TestAuthSession)
#include "tst_auth_session.moc"
