// velmora-test: xvfb
// The sign-in hub and the login page in a real window at 1280 × 720, in the dark (default) and the
// light theme. With VELMORA_SCREENSHOT_DIR set the pictures are saved there as
// auth_hub_<theme>.png and login_page_<theme>.png.
#include <QDir>
#include <QImage>

#include "auth_fixture.h"
#include "authorization_page/auth_page.h"
#include "authorization_page/login_page.h"
#include "utils/app_theme.h"

class TestAuthScreenshots : public QObject {
    Q_OBJECT

    // Waits until the page is on top and drawn, then grabs the window.
    static QImage shoot(authtest::World& world, const QString& fileName)
    {
        testsupport::waitUntil([&] { return !world.nav->isAnimating(); });
        QTest::qWait(300); // the logo's first blob animation frames (real time)
        QImage image = world.window->grab().toImage();
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QDir(dir).filePath(fileName));
        }
        return image;
    }

private slots:
    void initTestCase() { authtest::initOnce(); }
    void cleanup() { AppTheme::defaultTheme().apply(); }

    void screens_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QString>("name");
        QTest::newRow("dark") << 0 << QStringLiteral("dark");
        QTest::newRow("light") << 1 << QStringLiteral("light");
    }
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QString, name);
        (themeId == 1 ? AppTheme::lightTheme() : AppTheme::defaultTheme()).apply();
        authtest::World world(QSize(1280, 720));
        world.window->setWindowTitle(QStringLiteral("V E L M O R A"));
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));

        world.nav->pushNamed(QStringLiteral("/auth"));
        auto* hub = world.top<AuthPage>();
        QVERIFY(hub && !hub->showsProfile());
        QImage image = shoot(world, QStringLiteral("auth_hub_%1.png").arg(name));
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1280, 720));
        // The page is drawn on the theme's background.
        QCOMPARE(image.pixelColor(5, 5), MyTheme::current().backgroundColor);

        world.nav->pushNamed(QStringLiteral("/login"));
        QVERIFY(world.top<LoginPage>());
        image = shoot(world, QStringLiteral("login_page_%1.png").arg(name));
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1280, 720));
    }
};

QTEST_MAIN(TestAuthScreenshots)
#include "tst_auth_screenshots.moc"
