// velmora-test: xvfb
// The settings screen in a real window, dark and light, at 1280 × 720 and 400 × 800, for a guest
// and for a signed-in user. With VELMORA_SCREENSHOT_DIR set the pictures are saved there as
// settings_<guest|signed_in>_<theme>_<width>x<height>.png. Each shot is also checked: drawn on the
// theme's background, the rows and their controls inside the window and apart, texts readable and
// not cut.
#include <QtTest>

#include "../admin/console_world.h"
#include "components/app_dropdown.h"
#include "components/buttons/kit_icon_button.h"
#include "components/filter/filter_switch_row.h"
#include "settings_fixture.h"
#include "settings_page/widgets/settings_rows.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/my_theme.h"

class TestSettingsScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { consoletest::registerScreens(); }
    void cleanup()
    {
        f.reset();
        AppTheme::defaultTheme().apply();
    }

    void screens_data() { screenshots::addThemeAndSizeRows(); }
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        for (const bool signedIn : {false, true}) {
            f.reset();
            f = std::make_unique<settingstest::Fixture>(signedIn ? 7 : 0);
            consoletest::World world(size);
            world.window->setWindowTitle(QStringLiteral("V E L M O R A"));
            QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
            auto* page = qobject_cast<SettingsPage*>(world.open(QStringLiteral("/settings")));
            QVERIFY(page);
            if (signedIn)
                QVERIFY(testsupport::waitUntil([&] { return page->column()->hentaiRow()->switchWidget()->value(); }));
            testsupport::waitUntil([&] { return !world.nav->isAnimating(); });
            QCoreApplication::processEvents();
            const QImage shot = world.window->grab().toImage();
            screenshots::saveAndCheck(world.window.get(),
                                      shot, QStringLiteral("settings_%1_%2").arg(signedIn ? QStringLiteral("signed_in") : QStringLiteral("guest"), suffix));
            QCOMPARE(shot.pixelColor(size.width() - 3, size.height() - 3), MyTheme::current().backgroundColor);
            QList<const QWidget*> parts;
            for (QWidget* row : page->column()->visibleRows())
                parts << row;
            if (signedIn)
                parts << page->signOutButton();
            QString why;
            QVERIFY2(screenshots::laidOut(world.window.get(), parts, &why), qPrintable(why));
            QVERIFY2(screenshots::noClippedLabels(page, &why), qPrintable(why));
            // The drop-down sits inside its row.
            QVERIFY(screenshots::inWindow(page->column()->qualityRow()).contains(screenshots::inWindow(page->column()->qualityDropdown())));
            const QRect column = screenshots::inWindow(page->column());
            QVERIFY(column.width() <= SettingsPage::kMaxWidth);
        }
    }

private:
    std::unique_ptr<settingstest::Fixture> f;
};

QTEST_MAIN(TestSettingsScreenshots)
#include "tst_settings_screenshots.moc"
