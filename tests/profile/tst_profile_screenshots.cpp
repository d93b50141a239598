// velmora-test: xvfb
// The profile in a window, in the dark and the light theme, at 1280 × 720 and 400 × 800: the own
// profile, another user's profile (its last comments and activity open), the blocked-user banner
// and, on the small size, each chart tab; the own profile with and without a crown, its charts and
// the banner at 900 to 1600 wide. With VELMORA_SCREENSHOT_DIR set the pictures are saved
// there as profile_<screen>_<theme>_<width>x<height>.png. Each shot is checked for readable,
// unclipped texts, and the page's main controls lie inside the window without overlapping.
#include <QToolButton>
#include <QtTest>

#include "components/app_back_button.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "profile_fixture.h"
#include "profile_page_fixture.h"
#include "support/screenshot_checks.h"
#include "user_profile_page/profile_registration.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/widgets/activity/user_activity_section.h"
#include "user_profile_page/widgets/charts/profile_stats_charts.h"
#include "user_profile_page/widgets/profile_image.h"
#include "user_profile_page/widgets/profile_sections.h"
#include "utils/app_theme.h"

using testsupport::FakeAnswer;

class TestProfileScreenshots : public QObject {
    Q_OBJECT

    void answer()
    {
        auto& b = *fixture->backend;
        b.setAnswer("GetPentagram", FakeAnswer::json(QByteArray(R"([{"genreId":1,"russianName":"Драма","name":"Drama","weight":5},
            {"genreId":2,"russianName":"Меха","name":"Mecha","weight":2},{"genreId":3,"russianName":"Комедия","name":"Comedy","weight":4},
            {"genreId":4,"russianName":"Спорт","name":"Sports","weight":1},{"genreId":5,"russianName":"Романтика","name":"Romance","weight":3}])")));
        b.setAnswer("ScoreStats", FakeAnswer::json(QByteArray(R"([{"score":10,"count":12},{"score":9,"count":20},{"score":8,"count":9},
            {"score":7,"count":4},{"score":6,"count":2},{"score":5,"count":1},{"score":4,"count":0},{"score":3,"count":0},
            {"score":2,"count":1},{"score":1,"count":0}])")));
        b.setAnswer("GetPostedComments", FakeAnswer::json(QByteArray(R"([
            {"id":90,"text":"Отличный финал, пересмотрю ещё раз","animeId":1234,"animeNameRuss":"Тетрадь смерти","date":"2025-12-20T10:00:00Z","parentId":523,"containsSpoilers":false}])")));
        b.setAnswer("GetActivityHistory", FakeAnswer::json(QByteArray(R"([{"monthNum":1,"days":[{"date":2,"episodeCount":1,"month":1},{"date":5,"episodeCount":9,"month":1}]}])")));
    }

    // The blocked-user banner at `size`.
    void shootBlocked(QSize size, const QString& suffix)
    {
        fixture->backend->setAnswer("User", FakeAnswer::json(profiletest::body([] {
                                        QJsonObject o = profiletest::profileJson(9);
                                        o["isBlocked"] = true;
                                        return o;
                                    }())));
        profiletest::ShownProfile shown(9, size);
        QVERIFY(shown.waitFor(ProfilePage::Body::Blocked));
        shoot(*shown.window, QStringLiteral("profile_blocked_%1").arg(suffix));
    }

    QImage shoot(QWidget& window, const QString& name)
    {
        QCoreApplication::processEvents();
        QImage image = window.grab().toImage();
        screenshots::saveAndCheck(&window, image, name);
        return image;
    }

private slots:
    void init()
    {
        fixture = std::make_unique<profiletest::Fixture>();
        registerProfileScreens();
        fixture->signIn(7);
        answer();
    }
    void cleanup()
    {
        AppTheme::defaultTheme().apply();
        fixture.reset();
    }

    void screens_data() { screenshots::addThemeAndSizeRows(); }
    void screens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        // Rank colours come from the backend; the fixture's is one that reads on the row's theme.
        const QJsonObject rank = profiletest::rankJson(themeId == 1 ? "#7A3E00" : "#FF8800", "#2266FF");
        for (const qint64 id : {qint64(7), qint64(9)}) {
            QJsonObject answer = profiletest::profileJson(id);
            answer["rank"] = rank;
            fixture->backend->setAnswer("User", FakeAnswer::json(profiletest::body(answer)));
            profiletest::ShownProfile shown(id, size);
            QWidget& window = *shown.window;
            ProfilePage* page = shown.page;
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(shown.waitFor(ProfilePage::Body::Full));
            const QString who = id == 7 ? QStringLiteral("own") : QStringLiteral("other");
            QList<const QWidget*> controls{page->findChild<AppBackButton*>(), page->findChild<ProfileImage*>()};
            if (page->shareButton())
                controls << page->shareButton();
            // The round add-friend button floats clear of the friends tile and its count.
            if (page->addFriendButton() && page->addFriendButton()->isVisible())
                controls << page->findChild<FriendAndMyListButtonSection*>() << page->addFriendButton();
            QString why;
            QVERIFY2(screenshots::laidOut(&window, controls, &why), qPrintable(why));
            shoot(window, QStringLiteral("profile_%1_%2").arg(who, suffix));
            if (id == 7) {
                // The exact last-online moment over the rule and the time, with the pointer there.
                auto* info = page->findChild<MainProfileInfo*>();
                QWidget* part = info->lastOnlinePart();
                QTest::mouseMove(&window, window.mapFromGlobal(part->mapToGlobal(part->rect().center())));
                LastOnlineTooltip* tip = nullptr;
                QVERIFY(testsupport::waitUntil([&] { return (tip = info->lastOnlineTooltip()) && tip->isVisible(); }));
                QVERIFY(testsupport::waitUntil([&] { return tip->windowOpacity() == 1.0; }, 1000));
                screenshots::saveAndCheck(tip, tip->grab().toImage(), QStringLiteral("profile_last_online_tooltip_%1").arg(suffix));
                QTest::mouseMove(&window, QPoint(1, 1));
                QVERIFY(testsupport::waitUntil([&] { return !tip->isVisible(); }, 1000));
            }
            if (id == 9) {
                profiletest::clickTileHeader(page->findChild<LastCommentsSection*>()->tile());
                profiletest::clickTileHeader(page->findChild<UserActivitySection*>()->tile());
                QVERIFY(testsupport::waitUntil([&] { return !page->holder()->userActivity.isEmpty(); }));
                QVERIFY(testsupport::waitUntil([&] { return page->findChildren<LastCommentCard*>().size() == 1; }));
                shoot(window, QStringLiteral("profile_other_open_%1").arg(suffix));
            }
            auto* charts = page->findChild<ProfileStatsCharts*>();
            QVERIFY(testsupport::waitUntil([&] { return page->holder()->scoreStats && page->holder()->genresPentagram; }));
            if (size.width() < 768 && id == 7) {
                auto* scroll = page->findChild<SmoothScrollArea*>(QStringLiteral("ProfileScroll"));
                scroll->controller()->jumpTo(charts->mapTo(scroll->content(), QPoint(0, 0)).y());
                for (int tab = 0; tab < 3; ++tab) {
                    charts->setCurrentTab(tab);
                    QVERIFY(testsupport::waitUntil([&] {
                        return charts->charts().at(tab)->progress() >= 1.0 && charts->tabPosition() == tab &&
                               qAbs(charts->tabBar()->indicatorLeft() -
                                    ChartsTabBar::indicatorLeftFor(charts->tabBar()->width(), tab)) < 0.5;
                    }));
                    shoot(window, QStringLiteral("profile_charts_tab%1_%2").arg(tab).arg(suffix));
                }
            }
        }
        // The blocked-user banner.
        shootBlocked(size, suffix);
    }

    // The own profile without and with a crown, its charts, and the blocked banner at the widths
    // between the medium and the large layout and beyond: 900, 1400, 1460 and 1600 wide. On the
    // large layout the charts' row keeps each chart whole inside the main column, the last one
    // brought in by scrolling the row.
    void wideScreens_data()
    {
        QTest::addColumn<int>("themeId");
        QTest::addColumn<QSize>("size");
        for (int theme : {0, 1})
            for (int width : {900, 1400, 1460, 1600})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x900").arg(theme ? "light" : "dark").arg(width)))
                    << theme << QSize(width, 900);
    }
    void wideScreens()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        for (const bool crowned : {false, true}) {
            QJsonObject answer = profiletest::profileJson(7);
            answer["rank"] = profiletest::rankJson(themeId == 1 ? "#7A3E00" : "#FF8800", "#2266FF");
            if (!crowned)
                answer.remove("crown");
            fixture->backend->setAnswer("User", FakeAnswer::json(profiletest::body(answer)));
            profiletest::ShownProfile shown(7, size);
            QWidget& window = *shown.window;
            ProfilePage* page = shown.page;
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(shown.waitFor(ProfilePage::Body::Full));
            QVERIFY(testsupport::waitUntil([&] { return page->holder()->scoreStats && page->holder()->genresPentagram; }));
            QCOMPARE(page->findChild<Crown*>() != nullptr, crowned);
            QString why;
            QVERIFY2(screenshots::laidOut(&window, {page->findChild<AppBackButton*>(), page->findChild<ProfileImage*>()}, &why),
                     qPrintable(why));
            shoot(window, QStringLiteral("profile_own%1_%2").arg(crowned ? QStringLiteral("_crown") : QString(), suffix));
            if (crowned)
                continue;
            // Down to the charts, once their entrance has ended.
            auto* charts = page->findChild<ProfileStatsCharts*>();
            auto* scroll = page->findChild<SmoothScrollArea*>(QStringLiteral("ProfileScroll"));
            scroll->controller()->jumpTo(charts->mapTo(scroll->content(), QPoint(0, 0)).y() - 60);
            QVERIFY(testsupport::waitUntil([&] {
                for (ProfileChart* c : charts->charts())
                    if (c->progress() < 1.0)
                        return false;
                return true;
            }));
            const QRect chartsInWindow(charts->mapTo(&window, QPoint(0, 0)), charts->size());
            QVERIFY(window.rect().intersects(chartsInWindow));
            auto* column = page->findChild<ScrollViewBase*>(QStringLiteral("ProfileScroll"));
            const auto wholeIn = [](const QWidget* w, const QWidget* area) {
                const QRect r(w->mapTo(area, QPoint(0, 0)), w->size());
                return r.left() >= 0 && r.right() < area->width();
            };
            if (auto* row = page->findChild<ScrollViewBase*>(QStringLiteral("ChartsRow"))) {
                // The row stays inside the main column; its first chart shows whole, and the
                // score chart once the row is scrolled to its end.
                QVERIFY(wholeIn(row, column));
                QVERIFY(wholeIn(charts->charts().first(), row));
                shoot(window, QStringLiteral("profile_own_charts_%1").arg(suffix));
                row->controller()->jumpTo(row->position()->maxScrollExtent());
                QVERIFY(testsupport::waitUntil([&] { return wholeIn(charts->charts().last(), row); }));
                shoot(window, QStringLiteral("profile_own_charts_end_%1").arg(suffix));
            } else {
                for (ProfileChart* c : charts->charts())
                    QVERIFY(wholeIn(c, column));
                shoot(window, QStringLiteral("profile_own_charts_%1").arg(suffix));
            }
        }
        shootBlocked(size, suffix);
    }

private:
    std::unique_ptr<profiletest::Fixture> fixture;
};

QTEST_MAIN(TestProfileScreenshots)
#include "tst_profile_screenshots.moc"
