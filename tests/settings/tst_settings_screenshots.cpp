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
#include "components/buttons/app_button.h"
#include "components/dialogs/dialogs.h"
#include "components/text_field.h"
#include "settings_page/providers/change_password_provider.h"
#include "settings_page/widgets/new_password_dialog.h"
#include "settings_page/widgets/profile_settings.h"
#include "settings_page/widgets/settings_rows.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/my_theme.h"

// Opens the settings screen in an exposed window, brings it to a settled state, grabs the window
// and checks both the picture and the widget geometry. Both tests run once per theme and size row:
// the theme is applied first, then the fixture is built, then a local World that opens the screen
// by its path. The fixture is kept in a member, so it outlives the World of the test that uses it,
// and cleanup() drops it afterwards together with the row's theme. The account test takes three
// pictures from one window, closing the first dialog before it clicks for the second.
class TestSettingsScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { consoletest::registerScreens(); }
    void cleanup()
    {
        // Runs after every data row, also after one that failed half way. The test's local World
        // is already destroyed by then, so the fixture goes last.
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
            // The old fixture is destroyed before the next is built. With the assignment alone,
            // the second would be constructed while the first still existed.
            f.reset();
            f = std::make_unique<settingstest::Fixture>(signedIn ? 7 : 0);
            consoletest::World world(size);
            world.window->setWindowTitle(QStringLiteral("V E L M O R A"));
            QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
            auto* page = qobject_cast<SettingsPage*>(world.open(QStringLiteral("/settings")));
            QVERIFY(page);
            // The switch value of a signed-in user arrives after the page has opened, so the
            // picture waits for it. A guest has nothing to wait for here.
            if (signedIn)
                QVERIFY(testsupport::waitUntil([&] { return page->column()->hentaiRow()->switchWidget()->value(); }));
            // A grab during the page transition would show the screen on its way in. The result is
            // not checked, so this wait alone does not fail the test.
            testsupport::waitUntil([&] { return !world.nav->isAnimating(); });
            QCoreApplication::processEvents();
            const QImage shot = world.window->grab().toImage();
            screenshots::saveAndCheck(world.window.get(),
                                      shot, QStringLiteral("settings_%1_%2").arg(signedIn ? QStringLiteral("signed_in") : QStringLiteral("guest"), suffix));
            // The point lies three pixels in from the bottom right corner, for example (1277, 717)
            // at 1280 × 720, where only the background should be drawn. pixelColor() counts image
            // pixels, so this corner is meant at a device pixel ratio of 1.
            QCOMPARE(shot.pixelColor(size.width() - 3, size.height() - 3), MyTheme::current().backgroundColor);
            // QRect::bottom() is the last row of pixels inside the rectangle, so at height 720 a
            // settings row ending at 719 still counts as on screen. A guest has no such filter:
            // all of the visible rows must fit.
            QList<const QWidget*> parts;
            // With the account block above them, the lower rows of a signed-in user are reached by
            // scrolling: the rows on screen are checked.
            for (QWidget* row : page->column()->visibleRows())
                if (!signedIn || screenshots::inWindow(row).bottom() < size.height())
                    parts << row;
            if (signedIn)
                parts << page->signOutButton();
            QString why;
            QVERIFY2(screenshots::laidOut(world.window.get(), parts, &why), qPrintable(why));
            QVERIFY2(screenshots::noClippedLabels(page, &why), qPrintable(why));
            // The drop-down sits inside its row.
            QVERIFY(screenshots::inWindow(page->column()->qualityRow()).contains(screenshots::inWindow(page->column()->qualityDropdown())));
            // The column may be narrower than the limit, as a small window requires, but not
            // wider.
            const QRect column = screenshots::inWindow(page->column());
            QVERIFY(column.width() <= SettingsPage::kMaxWidth);
        }
    }

    // The avatars dialog and the password dialog over the signed-in settings screen.
    void accountDialogs_data() { screenshots::addThemeAndSizeRows(); }
    void accountDialogs()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        f = std::make_unique<settingstest::Fixture>(7);
        // The answers are set before the screen opens, because opening it starts the profile
        // request that reads them.
        f->backend->setAnswer(QStringLiteral("User"), settingstest::userAnswer(QJsonObject{{"name", "Кира"}, {"avatarId", 4}, {"imageUrl", "4"},
                                                                                            {"email", "kira@example.org"}}));
        f->backend->setAnswer(QStringLiteral("UserAvatars"),
                              testsupport::FakeAnswer::json(QJsonDocument(QJsonArray{QJsonObject{{"id", 90}, {"image", "https://127.0.0.1:9/a.png"}}})
                                                                .toJson()));
        // Works on a copy of the stored user, which exists because the fixture was built signed
        // in. The changed copy is stored before the page is created and carries the same email as
        // the server answer, so the two sources agree.
        User user = *SharedPrefs::instance().user();
        user.email = QStringLiteral("kira@example.org");
        testsupport::run(SharedPrefs::instance().setAuthUser(user));
        consoletest::World world(size);
        world.window->setWindowTitle(QStringLiteral("V E L M O R A"));
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
        auto* page = qobject_cast<SettingsPage*>(world.open(QStringLiteral("/settings")));
        QVERIFY(page);
        // The profile can be present while the account block still draws its placeholder, so both
        // conditions are awaited before the grab.
        QVERIFY(testsupport::waitUntil([&] { return page->holder()->profile().has_value() && !page->account()->showsPlaceholder(); }));
        QCoreApplication::processEvents();
        QString why;
        {
            const QImage shot = world.window->grab().toImage();
            screenshots::saveAndCheck(world.window.get(), shot, QStringLiteral("settings_account_%1").arg(suffix));
            QVERIFY2(screenshots::laidOut(world.window.get(),
                                          {page->account()->nameField(), page->account()->saveButton(), page->account()->passwordButton()},
                                          &why),
                     qPrintable(why));
        }
        QTest::mouseClick(page->account()->avatarButton(), Qt::LeftButton);
        AvatarsDialog* avatars = nullptr;
        // The pointer is looked up again on each poll and stays null until the dialog exists,
        // which the && guards. A change in the number of tiles offered has to change this count.
        QVERIFY(testsupport::waitUntil([&] { return (avatars = world.window->findChild<AvatarsDialog*>()) && avatars->tiles().size() == 11; }));
        testsupport::waitUntil([&] { return !world.nav->isAnimating(); });
        QCoreApplication::processEvents();
        {
            const QImage shot = world.window->grab().toImage();
            screenshots::saveAndCheck(avatars, shot, QStringLiteral("settings_avatars_%1").arg(suffix));
            QVERIFY(screenshots::inWindow(avatars).contains(screenshots::inWindow(avatars->uploadButton())));
            QVERIFY2(screenshots::noClippedLabels(avatars, &why), qPrintable(why));
        }
        avatars->closeDialog();
        QVERIFY(testsupport::waitUntil([&] { return !world.window->findChild<AvatarsDialog*>() || !world.nav->isAnimating(); }));
        QTest::mouseClick(page->account()->passwordButton(), Qt::LeftButton);
        // The pointer is read again after closeDialog() below, so this dialog object has to
        // outlive its closing. The avatars dialog is instead searched for anew after it is closed.
        NewPasswordDialog* password = Dialogs::changePasswordDialog();
        QVERIFY(testsupport::waitUntil([&] { return password->isVisible() && !world.nav->isAnimating(); }));
        // Setting the text is followed by an explicit call of the length check, so the picture is
        // taken with its outcome already applied to the two-character password.
        password->provider()->oldController()->setText(QStringLiteral("ab"));
        password->provider()->validateOldLength();
        QCoreApplication::processEvents();
        {
            const QImage shot = world.window->grab().toImage();
            screenshots::saveAndCheck(password, shot, QStringLiteral("settings_password_%1").arg(suffix));
            QVERIFY2(screenshots::laidOut(world.window.get(),
                                          {password->oldField(), password->newField(), password->repeatField(), password->changeButton()},
                                          &why),
                     qPrintable(why));
        }
        password->closeDialog();
        QVERIFY(testsupport::waitUntil([&] { return !password->isVisible(); }));
    }

private:
    std::unique_ptr<settingstest::Fixture> f;
};

QTEST_MAIN(TestSettingsScreenshots)
#include "tst_settings_screenshots.moc"
