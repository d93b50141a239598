// velmora-test: xvfb
// The sign-in screens in a real window, in the dark (default) and the light theme, at 1280 × 720
// and at a phone width (400 × 800): the hub (also with the VK button busy), the login page (also
// with the password-reset dialog open over it), the registration page (also with its messages
// shown) and the failed VK web callback page. With VELMORA_SCREENSHOT_DIR set the pictures are
// saved there as <screen>_<theme>_<width>x<height>.png.
//
// Besides the pictures, each screen is checked for what a broken layout shows first: the window is
// drawn on the theme's background, the main controls lie fully inside the window and do not
// overlap each other.
#include <QCheckBox>
#include <QDir>
#include <QImage>

#include "auth_fixture.h"
#include "authorization_page/auth_page.h"
#include "authorization_page/auth_scaffold.h"
#include "authorization_page/login_page.h"
#include "authorization_page/registration_page.h"
#include "authorization_page/reset_password_dialog.h"
#include "authorization_page/vk_web_callback_page.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/buttons/app_button.h"
#include "components/buttons/app_long_button.h"
#include "components/dialogs/dialogs.h"
#include "components/text_field.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"

using screenshots::inWindow;
using screenshots::laidOut;

class TestAuthScreenshots : public QObject {
    Q_OBJECT

    // Waits until the navigator has settled and the page is drawn, then grabs the window.
    static QImage shoot(authtest::World& world, const QString& screen, const QString& suffix)
    {
        testsupport::waitUntil([&] { return !world.nav->isAnimating(); });
        QCoreApplication::processEvents();
        QImage image = world.window->grab().toImage();
        screenshots::saveAndCheck(world.window.get(), image, QStringLiteral("%1_%2").arg(screen, suffix));
        return image;
    }

private slots:
    void initTestCase() { authtest::initOnce(); }
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void screens_data()
    { screenshots::addThemeAndSizeRows(); }
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        authtest::World world(size);
        world.window->setWindowTitle(QStringLiteral("V E L M O R A"));
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
        const QWidget* window = world.window.get();
        const QColor background = MyTheme::current().backgroundColor;
        QString why;

        // The hub, then with the VK sign-in running.
        world.nav->pushNamed(QStringLiteral("/auth"));
        auto* hub = world.top<AuthPage>();
        QVERIFY(hub && !hub->showsProfile());
        QImage image = shoot(world, QStringLiteral("auth_hub"), suffix);
        QCOMPARE(image.size() / image.devicePixelRatio(), size);
        QCOMPARE(image.pixelColor(5, 5), background);
        QVERIFY2(laidOut(window,
                         {hub->findChild<AliveLogo*>(), hub->loginButton(), hub->registrationButton(), hub->appleButton(),
                          hub->googleButton()},
                         &why),
                 qPrintable(why));
        // The separator line keeps 40 px from the sides of the hub's column.
        const QRect column = inWindow(hub->scaffold()->body());
        const auto* separator = hub->findChild<QWidget*>(QStringLiteral("hubSeparator"));
        QVERIFY(separator);
        QCOMPARE(inWindow(separator).left() + 16, column.left() + 40);
        QCOMPARE(inWindow(separator).right() - 16, column.right() - 40);
        QVERIFY(!inWindow(hub->googleButton()).intersects(inWindow(hub->vkButton())));
        QCOMPARE(inWindow(hub->googleButton()).width(), inWindow(hub->vkButton()).width());
        hub->provider()->isVkLoading = true;
        hub->provider()->notifyListeners();
        QVERIFY(hub->vkButton()->spinner()->isVisible());
        shoot(world, QStringLiteral("auth_hub_vk_loading"), suffix);
        hub->provider()->isVkLoading = false;
        hub->provider()->notifyListeners();

        // The login page, then the reset dialog over it.
        world.nav->pushNamed(QStringLiteral("/login"));
        auto* login = world.top<LoginPage>();
        QVERIFY(login);
        image = shoot(world, QStringLiteral("login_page"), suffix);
        QCOMPARE(image.pixelColor(image.width() - 3, image.height() - 3), background);
        QVERIFY2(laidOut(window,
                         {login->logo(), login->emailField(), login->passwordField(), login->forgotPasswordLink(),
                          login->loginButton()},
                         &why),
                 qPrintable(why));
        login->forgotPasswordLink()->click();
        QVERIFY(testsupport::waitUntil([&] { return world.nav->topRoute()->isPopup(); }));
        ResetPasswordDialog* dialog = Dialogs::resetPasswordDialog();
        QVERIFY(dialog->isVisible());
        shoot(world, QStringLiteral("login_reset_dialog"), suffix);
        const QRect card = inWindow(dialog->card());
        QVERIFY(card.width() <= ResetPasswordDialog::kMaxWidth);
        QVERIFY(card.left() >= 20 && card.right() < size.width() - 20);
        QVERIFY(card.contains(inWindow(dialog->emailField())));
        QVERIFY(card.contains(inWindow(dialog->resetButton())));
        QVERIFY(dialog->closeDialog());
        QVERIFY(testsupport::waitUntil([&] { return !world.nav->topRoute()->isPopup(); }));

        // The registration page, empty and with its messages.
        world.nav->pushNamed(QStringLiteral("/registration"));
        auto* registration = world.top<RegistrationPage>();
        QVERIFY(registration);
        shoot(world, QStringLiteral("registration_page"), suffix);
        const QList<const QWidget*> form{registration->nameField(), registration->emailField(),
                                         registration->passwordField(), registration->rulesBox(),
                                         static_cast<const QWidget*>(registration->registerButton())};
        QVERIFY2(laidOut(window, form, &why), qPrintable(why));
        registration->nameField()->controller()->setFocus();
        QTest::keyClicks(registration->nameField()->controller(), QStringLiteral("Aki"));
        QTest::keyClicks(registration->emailField()->controller(), QStringLiteral("a@b.c"));
        QTest::keyClicks(registration->passwordField()->controller(), QStringLiteral("secret"));
        registration->rulesBox()->click();
        QVERIFY(registration->registerButton()->hasOnPressed());
        QTest::mouseClick(registration->registerButton(), Qt::LeftButton, {},
                          registration->registerButton()->buttonRect().center().toPoint());
        QVERIFY(testsupport::waitUntil([&] { return registration->emailField()->errorText().has_value(); }));
        QVERIFY(registration->nameField()->errorText().has_value());
        shoot(world, QStringLiteral("registration_page_errors"), suffix);
        QVERIFY2(laidOut(window, form, &why), qPrintable(why));

        // The VK web callback page once it has failed.
        world.nav->pushNamed(QStringLiteral("/auth/vk/callback?code=a"));
        auto* callback = world.top<VkWebCallbackPage>();
        QVERIFY(callback);
        QVERIFY(testsupport::waitUntil([&] { return !callback->isBusy(); }));
        image = shoot(world, QStringLiteral("vk_callback_failed"), suffix);
        QCOMPARE(image.pixelColor(5, 5), background);
        QVERIFY(window->rect().contains(inWindow(callback->backButton())));
    }
};

QTEST_MAIN(TestAuthScreenshots)
#include "tst_auth_screenshots.moc"
