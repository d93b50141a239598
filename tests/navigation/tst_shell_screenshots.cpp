// velmora-test: xvfb
// The two shells in a real window under an X server: the desktop shell at 1280 × 720 with its side
// bar and the phone shell at 400 × 800 with its bottom bar. With VELMORA_SCREENSHOT_DIR set the
// pictures are saved there as desktop_shell.png and phone_shell.png.
#include <QDir>
#include <QImage>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include "nav_fixture.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/navigation.h"
#include "navigation/side_nav_bar.h"
#include "utils/my_theme.h"
#include "provider_container.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"

class TestShellScreenshots : public QObject {
    Q_OBJECT

    std::unique_ptr<navtest::Session> session_;
    std::unique_ptr<Routes> routes_;

    QImage shoot(Navigation& shell, const QString& fileName)
    {
        // Wait until the shell has settled: no transition running, the route key followed.
        testsupport::waitUntil([&] { return !shell.content()->isAnimating()
                                            && GlobalNavigator::instance().currentRouteKey() == QLatin1String("/"); });
        QTest::qWait(400); // the side bar's and indicator's entry animations (real time)
        QImage image = shell.grab().toImage();
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QDir(dir).filePath(fileName));
        }
        return image;
    }

private slots:
    void init()
    {
        navtest::resetNavigationState();
        resetProvidersForTests();
        session_ = std::make_unique<navtest::Session>();
        routes_ = std::make_unique<Routes>(session_->prefs());
    }
    void cleanup()
    {
        routes_.reset();
        session_.reset();
    }

    void desktopShell()
    {
        session_->signIn(17);
        std::unique_ptr<Navigation> shell(Navigation::createRoot(*routes_));
        shell->setWindowTitle(QStringLiteral("V E L M O R A"));
        shell->resize(1280, 720);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        const QImage image = shoot(*shell, QStringLiteral("desktop_shell.png"));
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(1280, 720));
        QVERIFY(shell->sideNavBar()->isVisible());
        QCOMPARE(shell->sideNavBar()->geometry().width(), 70);
        // The side bar is painted in the theme's background; the content begins right of it.
        QCOMPARE(image.pixelColor(QPoint(5, 360) * image.devicePixelRatio()).rgb(), MyTheme::current().backgroundColor.rgb());
        QCOMPARE(shell->contentLeft(), 70);
    }

    // Light theme, desktop shell: a side-bar entry's tooltip as the X server shows it (no
    // compositor here) is a light box with dark text, readable.
    void lightThemeSideBarTooltipIsReadable()
    {
        AppTheme::lightTheme().apply();
        const auto restore = qScopeGuard([] { AppTheme::defaultTheme().apply(); });
        session_->signIn(17);
        std::unique_ptr<Navigation> shell(Navigation::createRoot(*routes_));
        shell->resize(1280, 720);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        const QImage image = shoot(*shell, QStringLiteral("desktop_shell_light.png"));
        QString why;
        QVERIFY2(screenshots::textsReadable(shell.get(), image, &why), qPrintable(why));
        SideNavEntry* entry = shell->sideNavBar()->entries().first();
        const QPointF at(entry->width() / 2.0, entry->height() / 2.0);
        QEnterEvent enter(at, entry->mapTo(entry->window(), at), entry->mapToGlobal(at));
        QApplication::sendEvent(entry, &enter);
        QLabel* tip = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("SideNavTooltip") && w->isVisible())
                    tip = qobject_cast<QLabel*>(w);
            return tip != nullptr;
        }));
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        QImage onScreen;
        const bool readable = testsupport::waitUntil([&] {
            onScreen = tip->screen()->grabWindow(0, tip->x(), tip->y(), tip->width(), tip->height()).toImage().convertToFormat(QImage::Format_RGB32);
            return !onScreen.isNull() && screenshots::strongestContrast(onScreen) >= 4.5;
        });
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            onScreen.save(QDir(dir).filePath(QStringLiteral("side_bar_tooltip_light.png")));
        QVERIFY2(readable, qPrintable(QString::number(screenshots::strongestContrast(onScreen))));
        const QColor behind = screenshots::dominantColour(onScreen, onScreen.rect());
        QVERIFY2(screenshots::relativeLuminance(behind) > 0.5, qPrintable(behind.name())); // a light box, not a black one
    }

    void phoneShell()
    {
        std::unique_ptr<Navigation> shell(Navigation::createRoot(*routes_));
        shell->resize(400, 800);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        const QImage image = shoot(*shell, QStringLiteral("phone_shell.png"));
        QVERIFY(!shell->sideNavBar()->isVisible());
        auto* bar = shell->findChild<BottomNavBar*>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->geometry().bottom(), 799);
        QCOMPARE(bar->buttonNames().size(), 4);
        // The accent indicator sits at the top edge above the home button.
        const int x = int(BottomNavBar::indicatorLeft(400, 0, false) + 20);
        const QPoint at = bar->mapTo(shell.get(), QPoint(x, 1)) * image.devicePixelRatio();
        QCOMPARE(image.pixelColor(at).rgb(), MyTheme::current().accentColor.rgb());
    }
};

QTEST_MAIN(TestShellScreenshots)
#include "tst_shell_screenshots.moc"
