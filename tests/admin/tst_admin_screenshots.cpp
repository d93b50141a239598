// velmora-test: xvfb timeout=240
// Each page of the administration console in a real window, dark and light, at 1280 × 720 and
// 400 × 800: welcome, donations (a chart over three days and the list), comment moderation's slot,
// users (a plain and a banned user) and the advert test page. With VELMORA_SCREENSHOT_DIR set the
// pictures are saved there as admin_<page>_<theme>_<width>x<height>.png. Each shot is also
// checked: drawn on the theme's background, the docked buttons inside the window and apart,
// texts readable and not cut.
#include <QtTest>

#include "admin_fixture.h"
#include "admin_page/providers/admin_page_provider.h"
#include "admin_page/providers/admin_users_provider.h"
#include "admin_page/screens/admin_comments_screen.h"
#include "admin_page/screens/admin_page.h"
#include "admin_page/screens/admin_users_screen.h"
#include "admin_page/screens/donate_pay_admin_screen.h"
#include "components/pager/page_controller.h"
#include "components/pager/pager_view.h"
#include "console_world.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/my_theme.h"

using testsupport::FakeAnswer;

// Walks the console through its five pages inside one window, once per theme and size row. Each
// row applies its theme, fills the fake backends with records, opens the console route and then
// pages down from index 0 to 4. On each page it waits until the pager is at rest and the page's
// records have arrived, and only then grabs the window and checks the picture. All answers and
// stored values have to be in place before the route opens, because the pages load from them.
class TestAdminScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { consoletest::registerScreens(); }
    // Runs after a failed row too, so the row's theme and backend do not reach the next one.
    void cleanup()
    {
        f.reset();
        AppTheme::defaultTheme().apply();
    }

    void pages_data() { screenshots::addThemeAndSizeRows(); }
    void pages()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        f = std::make_unique<admintest::Fixture>();
        BuildSettings::instance().donatePayEndpoint = f->backend->url(QStringLiteral("/api/v1/transactions")).toString();
        BuildSettings::instance().donatePayToken = QStringLiteral("dummy-token");
        // Four payments fall on three dates (3, 4 and 6 January), two of them on the 4th. The
        // failed one still counts as a record: the wait below expects 4.
        const QJsonArray data{admintest::transaction("2026-01-03T10:00:00", "150"), admintest::transaction("2026-01-04T10:00:00", "400.5"),
                              admintest::transaction("2026-01-04T12:00:00", "99", "failed"),
                              admintest::transaction("2026-01-06T10:00:00", "250")};
        f->backend->setPathAnswer(QStringLiteral("/api/v1/transactions"), FakeAnswer::json(admintest::transactionsBody(data)));
        const QJsonArray users{admintest::adminUser(10, false, QStringLiteral("3")), admintest::adminUser(11, true, QStringLiteral("7")),
                               admintest::adminUser(12, false, QStringLiteral("https://127.0.0.1:9/none.png"))};
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(QJsonDocument(users).toJson()));
        // One comment carries long text, both marks and an odd image address, so a single card
        // shows these cases together.
        QJsonObject marked = admintest::comment(41, 0, QStringLiteral("Очень длинный комментарий. ").repeated(30));
        marked["containsSpoilers"] = true;
        marked["isTrash"] = true;
        marked["imageUrl"] = "ftp://example/x.png";
        const QJsonArray feed{admintest::comment(43), admintest::comment(42, 43, QStringLiteral("Ответ на комментарий")), marked};
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(QJsonDocument(feed).toJson()));
        // Set before the console opens: 43 is then newer than the stored id, and the divider
        // belongs at comment 42.
        testsupport::run(SharedPrefs::instance().setLastAdminCommentId(42));
        consoletest::World world(size);
        world.window->setWindowTitle(QStringLiteral("V E L M O R A"));
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
        auto* console = qobject_cast<AdminPage*>(world.open(QStringLiteral("/adminka")));
        QVERIFY(console);
        const QStringList names{"welcome", "donations", "comments", "users", "ads"};
        for (int page = 0; page < names.size(); ++page) {
            if (page > 0)
                console->provider()->movePageDown();
            // Both conditions are needed: the page number alone could match while the pager is
            // still sliding, and the shot would catch two pages.
            QVERIFY(testsupport::waitUntil([&] {
                return !console->provider()->pageController()->isAnimating() && console->pager()->currentPage() == page;
            }));
            QWidget* shown = console->pager()->pageWidget(page);
            QVERIFY(shown);
            // A cast succeeds only on its own page, so welcome and ads pass these three waits at
            // once.
            if (auto* donations = qobject_cast<DonatePayAdminScreen*>(shown))
                QVERIFY(testsupport::waitUntil([&] { return donations->holder()->transactions().size() == 4; }));
            if (auto* comments = qobject_cast<AdminCommentsScreen*>(shown))
                QVERIFY(testsupport::waitUntil([&] { return comments->entryFor(41) && comments->entryFor(41)->isVisible(); }));
            if (auto* usersPage = qobject_cast<AdminUsersScreen*>(shown))
                QVERIFY(testsupport::waitUntil([&] { return usersPage->cardFor(12) && usersPage->cardFor(12)->isVisible(); }));
            // Lets pending layout and paint events run before the grab.
            QCoreApplication::processEvents();
            const QImage shot = world.window->grab().toImage();
            screenshots::saveAndCheck(world.window.get(), shot, QStringLiteral("admin_%1_%2").arg(names.at(page), suffix));
            // A point near the left edge at half height, (3, 360) for 1280 × 720, where only the
            // background should show.
            QCOMPARE(shot.pixelColor(3, size.height() / 2), MyTheme::current().backgroundColor);
            QString why;
            QVERIFY2(screenshots::laidOut(world.window.get(), {console->upButton(), console->downButton()}, &why), qPrintable(why));
            QVERIFY2(screenshots::noClippedLabels(shown, &why), qPrintable(why));
        }
    }

private:
    std::unique_ptr<admintest::Fixture> f;
};

QTEST_MAIN(TestAdminScreenshots)
#include "tst_admin_screenshots.moc"
