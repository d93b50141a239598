// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The discovery screens over the fake backend: the user lists (three tabs on the shared pager,
// opening on plan to watch, the state switch and the bottom indicator), the season pages, the
// release calendar and the update log.
#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/genres_provider.h"
#include "anime_list_page/catalogue_screen_registration.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "anime_list_page/widgets/title_list_body.h"
#include "catalogue_fixture.h"
#include "components/pager/pager_view.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/pager/tab_controller.h"
#include "navigation/screen_registry.h"
#include "navigation/bottom_nav_bar.h"
#include "provider_container.h"
#include "anime_logs_page/providers/anime_logs_provider.h"
#include "anime_logs_page/screens/anime_logs_page.h"
#include "calendar_page/providers/calendar_provider.h"
#include "calendar_page/screens/calendar_page.h"
#include "components/animation/kit_animation.h"
#include "components/app_dropdown.h"
#include "season_list_page/providers/season_filter_provider.h"
#include "season_list_page/providers/season_list_provider.h"
#include "season_list_page/screens/season_list_page.h"
#include "season_list_page/providers/years_provider.h"
#include "support/task_runner.h"
#include "user_anime_list_page/providers/user_anime_list_provider.h"
#include "user_anime_list_page/screens/user_anime_list_page.h"
#include "utils/clock.h"
#include "utils/image_loader.h"
#include "utils/user_anime_state.h"

using catalogue_test::AnimationRow;
using catalogue_test::checkAnimationRows;
using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace discovery_screens_test {

// No tab of the user lists is loading (requests end before the fixture goes).
bool tabsIdle()
{
    // Asks the list providers and not the pages, because the pager drops the pages of far tabs
    // while their requests may still be running.
    for (const auto& tab : providers().userAnimeListProvider()->listProviders())
        if (tab->isLoading)
            return false;
    return true;
}

// No shown season page is loading.
bool seasonsIdle(const SeasonListPage* page)
{
    // Covers just the pages the pager has built. A built page without a season yet counts as idle,
    // so hasSeason has to be asked before getSeason.
    SeasonListProvider* list = providers().seasonListProvider();
    for (int p : page->pager()->builtPages())
        if (list->hasSeason(p) && list->getSeason(p)->isLoading)
            return false;
    return true;
}

// An update-log entry as the backend sends it.
QJsonObject logEntry(qint64 id, qint64 animeId, const QString& info, const QDateTime& date)
{
    // Fills the fields common to the entries here and leaves out the links and the user state,
    // which a test adds when it needs them. ISODate writes whole seconds, so milliseconds of the
    // given date are lost.
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("animeId"), animeId);
    o.insert(QStringLiteral("kind"), 1);
    o.insert(QStringLiteral("userRating"), 0);
    o.insert(QStringLiteral("infoRuss"), info);
    o.insert(QStringLiteral("infoEng"), QStringLiteral("update"));
    o.insert(QStringLiteral("animeImage"), QString());
    o.insert(QStringLiteral("date"), date.toString(Qt::ISODate));
    return o;
}

} // namespace discovery_screens_test

using namespace discovery_screens_test;

// Each test makes its page in a window of its own, over the backend that init() has just built.
// Page loads run through the event loop, so results are awaited with waitUntil, while the
// animation tests replace the clock and step it by hand. Window width decides which controls show:
// 1280 is the wide layout, 400 the phone one.
class TestDiscoveryScreens : public QObject {
    Q_OBJECT

private slots:
    // Checks the running values of five indicators against their curves, then checks that hidden
    // widgets take a new value without animating.
    void switchAndBottomBarsAnimate()
    {
        // Declared first so that it outlives the widgets: locals go in reverse order, and the
        // animations should not meet the real clock while being torn down.
        ScopedManualClock clock;
        QWidget window;
        window.resize(400, 800);
        TabController switchTabs(3, 1);
        auto* stateSwitch = new UserStateSwitch(&switchTabs, &window);
        TabController userTabs(3, 1);
        auto* userShell = new BottomBarShell(&window);
        auto* userBar = new UserAnimeListBottomNavBar(&userTabs);
        userShell->setContent(userBar);
        userShell->setGeometry(0, 700, 400, BottomBarShell::kHeight);
        TabController days(7, 0);
        auto* dayShell = new BottomBarShell(&window);
        auto* dayBar = new CalendarBottomBar(&days);
        dayShell->setContent(dayBar);
        dayShell->setGeometry(0, 600, 400, BottomBarShell::kHeight);
        // The picker starts on spring 2024, quarter 2, inside a range of 1917 to 2026, so the row
        // that picks autumn has a visible old border to fade out.
        auto seasonFilter = std::make_shared<SeasonListFilter>();
        seasonFilter->year = 2024;
        seasonFilter->quarter = 2;
        SeasonFilterProvider seasons(seasonFilter, nullptr, 1917, 2026);
        auto* seasonSwitch = new FilterSeasonSwitch(&seasons, &window);
        seasonSwitch->setGeometry(0, 300, 400, seasonSwitch->sizeHint().height());
        // Shown before the rows run, because a hidden widget jumps to its end value and there
        // would be no curve to measure.
        window.show();
        QCOMPARE(stateSwitch->borderProgress(1), 1.0);
        QCOMPARE(stateSwitch->borderProgress(0), 0.0);
        QCOMPARE(userBar->indicatorValue(), 1.0);

        // The end colours are read once from the bar itself, so the expected mix below follows any
        // change of the palette.
        const QColor plan = UserAnimeListBottomNavBar::indicatorColor(1);
        const QColor banned = UserAnimeListBottomNavBar::indicatorColor(2);
        // The distance between neighbouring days. Seven buttons of 40 take 280 of the 350
        // available and the remaining 70 is split into six gaps, so a step is 40 + 11.67 = 51.67
        // and Friday, day 4, sits at about 206.7.
        const double dayStep = 40 + (400 - 50 - 280) / 6.0;
        // A row has a name, the action that starts it, its duration, and probes that pair a
        // reading with its expected value at progress t. The order matters, since the widgets are
        // shared: "back to plan" expects 2 − ease(t) because the row before it left the bar on tab
        // 2. The lambdas refer to locals, so the rows cannot outlive this function.
        const std::vector<AnimationRow> rows{
            {QStringLiteral("switch to completed"), [&] { switchTabs.animateTo(0); }, UserStateSwitch::kBorderMs,
             {{QStringLiteral("new border"), [&] { return stateSwitch->borderProgress(0); }, [](double t) { return KitCurves::easeIn(t); }},
              {QStringLiteral("old border"), [&] { return stateSwitch->borderProgress(1); },
               [](double t) { return 1 - KitCurves::easeIn(t); }}}},
            {QStringLiteral("user bar to banned"), [&] { userTabs.animateTo(2); }, UserAnimeListBottomNavBar::kIndicatorColorMs,
             {{QStringLiteral("colour, red"), [&] { return userBar->indicatorColorNow().redF(); },
               [&](double t) { return KitColors::lerp(plan, banned, t).redF(); }},
              {QStringLiteral("colour, blue"), [&] { return userBar->indicatorColorNow().blueF(); },
               [&](double t) { return KitColors::lerp(plan, banned, t).blueF(); }}}},
            {QStringLiteral("user bar back to plan"), [&] { userTabs.animateTo(1); }, UserAnimeListBottomNavBar::kIndicatorMoveMs,
             {{QStringLiteral("place"), [&] { return userBar->indicatorValue(); }, [](double t) { return 2 - KitCurves::ease(t); }}}},
            {QStringLiteral("season picker to autumn"),
             [&] { QTest::mouseClick(seasonSwitch, Qt::LeftButton, {}, seasonSwitch->buttonRect(4).center()); },
             SeasonButtonBorders::kBorderMs,
             {{QStringLiteral("autumn"), [&] { return seasonSwitch->borderProgress(4); }, [](double t) { return KitCurves::easeIn(t); }},
              {QStringLiteral("spring"), [&] { return seasonSwitch->borderProgress(2); },
               [](double t) { return 1 - KitCurves::easeIn(t); }}}},
            {QStringLiteral("day bar to Friday"), [&] { days.animateTo(4); }, CalendarBottomBar::kIndicatorMoveMs,
             {{QStringLiteral("left edge"), [&] { return dayBar->indicatorLeftNow(); },
               [&](double t) { return 4 * dayStep * KitCurves::ease(t); }}}},
        };
        checkAnimationRows(clock.clock(), rows);
        // A failed comparison inside the helper returns only from the helper. Without this check
        // the test would go on from a half-finished animation and report misleading follow-up
        // failures.
        if (QTest::currentTestFailed())
            return;

        // Hidden, nothing ticks: a change lands at once. (Hiding moves the focus, whose own short
        // animation is let run out first.)
        window.hide();
        // Steps one frame at a time until no ticker is active, with at most 100 steps so that an
        // endless animation fails the later comparison and does not hang the test.
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock->advance(FrameTicker::frameIntervalMs());
        switchTabs.animateTo(1);
        userTabs.animateTo(0);
        days.animateTo(0);
        // Checked before the values: no ticker started for the three changes, so the end values
        // below were set directly and not reached by a fast animation.
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(stateSwitch->borderProgress(1), 1.0);
        QCOMPARE(stateSwitch->borderProgress(0), 0.0);
        QCOMPARE(userBar->indicatorValue(), 0.0);
        QCOMPARE(userBar->indicatorColorNow(), UserAnimeListBottomNavBar::indicatorColor(0));
        QCOMPARE(dayBar->indicatorLeftNow(), 0.0);
    }

    // Runs before each test and each data row. The providers are shared by the whole program, so
    // without the reset a list loaded by one test would still be there in the next, and the
    // request counts would be wrong.
    void init()
    {
        f_.reset();
        f_ = std::make_unique<catalogue_test::Fixture>();
        resetProvidersForTests();
    }
    // Qt Test calls this after a failed test as well. The fixture is still alive at this point, as
    // it is replaced only in the next init(), so whatever is torn down here goes before the
    // backend does.
    void cleanup()
    {
        ImageLoader::shutdown();
        resetProvidersForTests();
    }

    // Follows the three tabs from the first load to a return visit. The three answers differ on
    // purpose, so that the list, empty and loading bodies can be seen side by side.
    void userListsOpenOnPlanToWatchAndShowEachTab()
    {
        f_->signIn(7);
        // Completed has titles, plan to watch is empty, banned answers late.
        f_->backend().setHandler("ListAnime", [](const testsupport::RecordedRequest& r) {
            // The tabs ask through one backend method, so the answer has to depend on the state in
            // the query and not on the order in which the requests arrive.
            const QString state = r.query(QStringLiteral("userState"));
            if (state == QLatin1String("completed"))
                return FakeAnswer::json(json(titles(5, 100)));
            if (state == QLatin1String("banned"))
                return FakeAnswer::json(json(titles(2, 200))).after(2500); // still loading at the first checks, also under ASan
            return FakeAnswer::json(json(titles(0)));
        });
        // Fills the screen registry; build() below needs the page to be registered first.
        registerCatalogueScreens();
        ScreenSpec spec;
        spec.screen = RouteScreen::UserAnimeListPage;
        QWidget window;
        window.resize(1280, 720);
        auto* page = qobject_cast<UserAnimeListPage*>(ScreenRegistry::build(spec, &window));
        QVERIFY(page);
        // Declared after the window, so it runs before the window is destroyed, and it also runs
        // when a QVERIFY leaves the test early. It lets the slow banned request end while the page
        // still exists.
        auto idleAtEnd = qScopeGuard([] { waitUntil(tabsIdle); });
        page->setParent(&window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->windowTitle(), QStringLiteral("V E L M O R A - USER ANIME LIST"));
        // Tab order is completed 0, plan to watch 1, banned 2, so the page opens on the middle
        // one.
        QCOMPARE(page->tabs()->index(), 1);
        QCOMPARE(page->stateSwitch()->labelText(), QStringLiteral("Plan"));
        QVERIFY(page->stateSwitch()->isVisible());
        QVERIFY(!page->bottomBar()->isVisible()); // wide windows: no bottom bar

        // Every tab loads with the user-list filter; banned is still loading.
        QVERIFY(waitUntil([&] { return page->tabBody(1) && page->tabBody(1)->currentBody() == page->tabBody(1)->nothingFound(); }));
        QVERIFY(waitUntil([&] { return page->tabBody(0)->currentBody() == page->tabBody(0)->listLayout(); }));
        // Completed and plan to watch have settled by now. Banned answers only after 2500 ms, so
        // it must still show its skeleton; a faster answer would make this check fail by chance.
        QCOMPARE(page->tabBody(2)->currentBody(), page->tabBody(2)->placeholder());
        // A loading tab shows ten skeleton cards.
        QCOMPARE(page->tabBody(2)->placeholder()->itemCount(), UserAnimeListPage::kSkeletonItems);
        QCOMPARE(page->tabBody(2)->placeholder()->view()->itemCount(), 10);
        const auto requests = f_->backend().requests("ListAnime");
        // One request per tab, sent on opening and not on the first visit.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.first().query("userOrder"), QStringLiteral("latest"));

        // Tapping the current tab's button does nothing; another one moves the pages there.
        QTest::mouseClick(page->stateSwitch(), Qt::LeftButton, {}, page->stateSwitch()->buttonRect(1).center());
        QVERIFY(!page->tabs()->indexIsChanging());
        QTest::mouseClick(page->stateSwitch(), Qt::LeftButton, {}, page->stateSwitch()->buttonRect(0).center());
        // The index changes at the click, while animationValue is still travelling. That is why
        // the index is compared directly and the value has to be awaited.
        QCOMPARE(page->tabs()->index(), 0);
        QCOMPARE(page->stateSwitch()->labelText(), QStringLiteral("Complete"));
        QVERIFY(waitUntil([&] { return page->tabs()->animationValue() == 0.0; }));
        // Cards are made lazily by the list view, so the first one may not exist as soon as the
        // list body is shown.
        QVERIFY(waitUntil([&] { return page->tabBody(0)->listLayout()->cardAt(0) != nullptr; }));
        auto* card = qobject_cast<AnimeGridCard*>(page->tabBody(0)->listLayout()->cardAt(0));
        QVERIFY(card);
        // The same holder object, not an equal copy: the card and the list share one title.
        QCOMPARE(card->provider(), providers().userAnimeListProvider()->listProviders().first()->list.first());
        // Banned's page was dropped while away (only the neighbours exist); coming back shows its
        // titles at once, without a new request.
        QCOMPARE(page->tabBody(2), nullptr);
        // Returning to banned can show its list at once only after the delayed answer has arrived.
        QVERIFY(waitUntil(tabsIdle));
        page->tabs()->animateTo(2);
        QVERIFY(waitUntil([&] { return page->tabs()->animationValue() == 2.0; }));
        QCOMPARE(page->tabBody(2)->currentBody(), page->tabBody(2)->listLayout());
        // Still three after going away and back, so the rebuilt page took its titles from the
        // provider.
        QCOMPARE(f_->backend().count("ListAnime"), 3);
    }

    // At 400 wide the state switch gives way to the bottom bar. The page is made directly here,
    // without the screen registry.
    void phoneWindowShowsTheBottomBarAndItsIndicatorFollowsTheTabs()
    {
        f_->signIn(7);
        f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(0))));
        QWidget window;
        window.resize(400, 800);
        auto* page = new UserAnimeListPage(AnimeListFilter::userList(), &window);
        page->resize(window.size());
        window.show();
        QVERIFY(page->bottomBar()->isVisible());
        QVERIFY(!page->stateSwitch()->isVisible());
        QCOMPARE(page->appBar()->height(), UserAnimeListPage::kAppBarHeight);

        // Halfway between tabs 0 and 1 the indicator is at (W − 50) / 6 × 2 − 25.
        QCOMPARE(UserAnimeListBottomNavBar::indicatorLeft(400, 0.5), (400 - 50) / 6.0 * 2 - 25);
        QCOMPARE(UserAnimeListBottomNavBar::indicatorLeft(400, 0), (400 - 50) / 6.0 - 25);
        QCOMPARE(UserAnimeListBottomNavBar::indicatorColor(2), stateColor(UserAnimeState::banned));
        // There are three tabs, so index 5 is out of range; it gets orange as its colour and is
        // not an error.
        QCOMPARE(UserAnimeListBottomNavBar::indicatorColor(5), QColor(255, 165, 0));

        QTest::mouseClick(page->bottomBar(), Qt::LeftButton, {}, page->bottomBar()->buttonRect(2).center());
        QCOMPARE(page->tabs()->index(), 2);
        QVERIFY(waitUntil([&] { return page->tabs()->animationValue() == 2.0; }));
        // The pager keeps the current page and its direct neighbours. Tab 2 is the last, so just
        // page 1 remains beside it and page 0 has been dropped.
        QCOMPARE(page->pager()->builtPages(), (QList<int>{1, 2}));
        // No scope guard here, so the wait for open requests stands at the end of the test body.
        QVERIFY(waitUntil(tabsIdle));
    }

    // Checks the step from a navigation request to a filter, without any window: the spec's id
    // becomes the list's owner, and its parameters overwrite filter fields when fillFilter is set.
    void anotherUsersListsCarryTheOwner()
    {
        ScreenSpec spec;
        spec.screen = RouteScreen::UserAnimeListPage;
        spec.id = 42;
        spec.fillFilter = true;
        spec.parameters.insert(QStringLiteral("sort"), QStringLiteral("score"));
        const ListFilterPtr filter = UserAnimeListPage::filterFor(spec);
        QCOMPARE(filter->otherUserId, std::optional<qint64>(42));
        QVERIFY(filter->isUserList);
        QCOMPARE(filter->sort, QStringLiteral("score"));
        // Waits for a genres request that may still be running, so that it does not outlive the
        // fixture.
        QVERIFY(waitUntil([] { return !providers().genresProvider()->isLoading; }));
    }

    // Walks through the season pages by arrow, season button and year list, counting requests on
    // the way. A season loads on its first showing and is kept from then on.
    void seasonPagesLoadOnceAndStepBySeason()
    {
        f_->backend().setAnswer("Years", FakeAnswer::withStatus(500)); // the stored years stay: 1917 … 2026
        f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(json(titles(3))));
        registerCatalogueScreens();
        ScreenSpec spec;
        spec.screen = RouteScreen::SeasonListPage;
        spec.title = QStringLiteral("Аниме сезоны");
        spec.fillFilter = true;
        // Parameters are text, as in a link, and the screen turns them into the numeric year and
        // quarter.
        spec.parameters.insert(QStringLiteral("year"), QStringLiteral("2024"));
        spec.parameters.insert(QStringLiteral("quarter"), QStringLiteral("2"));
        QWidget window;
        window.resize(1280, 720);
        auto* page = qobject_cast<SeasonListPage*>(ScreenRegistry::build(spec, &window));
        QVERIFY(page);
        // Captures the page pointer by value. The page is a child of the window, which was
        // declared earlier, so it still exists when the guard runs.
        auto idleAtEnd = qScopeGuard([page] { waitUntil([page] { return seasonsIdle(page); }); });
        page->setParent(&window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->windowTitle(), QStringLiteral("V E L M O R A - ANIME SEASONS"));
        SeasonFilterProvider* holder = page->filterHolder();
        // Pages number the seasons from the first year's winter: (year − first year) × 4 + quarter
        // − 1. Spring 2024 is 107 × 4 + 1 = 429. The page count below is 110 × 4 = 440, so the
        // last index is 439.
        const int spring2024 = (2024 - 1917) * 4 + 1;
        QVERIFY(waitUntil([&] { return page->seasonPage(spring2024) && page->pager()->pageCount() > 0; }));
        // The pager ends at the last year's autumn.
        QCOMPARE(page->pager()->pageCount(), (2026 - 1917 + 1) * 4);
        QVERIFY(waitUntil([&] { return page->seasonPage(spring2024)->currentBody() == page->seasonPage(spring2024)->listLayout(); }));
        // Only the shown season loads, once; its neighbours load when they come into view.
        QVERIFY(waitUntil([&] { return f_->backend().count("SeasonAnime") == 1; }));
        // Joins year and quarter so that one comparison shows both when it fails.
        QCOMPARE(f_->backend().requests("SeasonAnime").first().query("year") + QLatin1Char('/')
                     + f_->backend().requests("SeasonAnime").first().query("quarter"),
                 QStringLiteral("2024/2"));

        // Forward one season, then back: paging back asks for nothing again.
        SeasonSwitch* control = page->seasonSwitch();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->forwardRect().center());
        // Both conditions are needed: the quarter may change while the pages are still moving, and
        // the next click should start from a page at rest.
        QVERIFY(waitUntil([&] { return holder->seasonFilter().quarter == 3 && !holder->controller->isAnimating(); }));
        QVERIFY(waitUntil([&] { return f_->backend().count("SeasonAnime") == 2; })); // summer
        QTest::mouseClick(control, Qt::LeftButton, {}, control->backRect().center());
        QVERIFY(waitUntil([&] { return holder->seasonFilter().quarter == 2 && !holder->controller->isAnimating(); }));
        QCOMPARE(f_->backend().count("SeasonAnime"), 2);
        QCOMPARE(page->seasonPage(spring2024)->currentBody(), page->seasonPage(spring2024)->listLayout());

        // The current season's button does nothing; autumn animates to the same year's autumn.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->buttonRect(2).center());
        // Checked right after the click, without waiting, because an animation started by the
        // click would already be running.
        QVERIFY(!holder->controller->isAnimating());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->buttonRect(4).center());
        QVERIFY(holder->controller->isAnimating());
        QVERIFY(waitUntil([&] { return !holder->controller->isAnimating(); }));
        QCOMPARE(holder->seasonFilter().year, 2024);
        // From spring to autumn is two pages within one year, so the quarter moves by two while
        // the year stays.
        QCOMPARE(holder->seasonFilter().quarter, 4);

        // Another year from the list jumps to the same quarter of that year.
        control->yearList()->comboBox()->setCurrentIndex(2026 - 1917);
        // setCurrentIndex does not send activated, which Qt keeps for choices made by the user, so
        // the signal is sent by hand. The index is the distance from the first year: 2026 − 1917 =
        // 109.
        emit control->yearList()->comboBox()->activated(2026 - 1917); // as a choice in the menu
        // Read without waiting: choosing a year jumps to its page, unlike the season buttons,
        // which animate.
        QCOMPARE(holder->seasonFilter().year, 2026);
        QCOMPARE(holder->seasonFilter().quarter, 4);
        QVERIFY(!holder->canMoveForward()); // the last year's autumn
        // Page 439, the end of the pager, with no neighbour after it. The forward arrow clicked
        // below therefore has nowhere to go.
        QCOMPARE(page->pager()->builtPages().last(), (2026 - 1917 + 1) * 4 - 1);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->forwardRect().center());
        QVERIFY(!holder->controller->isAnimating());
        QVERIFY(waitUntil([&] { return seasonsIdle(page); }));
    }

    // The backend's years equal to the stored ones change nothing: one request for the season.
    // Genres edited in the panel and not applied reach a season first shown afterwards; the
    // seasons already shown keep their lists.
    void oneRequestPerSeasonAndUnappliedGenresReachNewSeasons()
    {
        f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray("[1917, 2026]")));
        f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(json(titles(2))));
        auto filter = std::make_shared<SeasonListFilter>();
        filter->year = 2024;
        filter->quarter = 2;
        QWidget window;
        window.resize(1280, 720);
        auto* page = new SeasonListPage(QStringLiteral("Аниме сезоны"), filter, &window);
        auto idleAtEnd = qScopeGuard([page] { waitUntil([page] { return seasonsIdle(page); }); });
        page->resize(window.size());
        window.show();
        const int spring2024 = (2024 - 1917) * 4 + 1;
        QVERIFY(waitUntil([&] { return page->seasonPage(spring2024) && page->seasonPage(spring2024)->currentBody() == page->seasonPage(spring2024)->listLayout(); }));
        // Runs the years request a second time on the shared provider and waits for it, so a
        // rebuild caused by equal years would have started before the count is checked.
        QVERIFY(testsupport::run(providers().yearsProvider()->loadYears())); // the same years once more
        // A wait that is meant to run out: it gives an unwanted second request 500 ms to appear,
        // where reading the count at once could miss it.
        QVERIFY(!waitUntil([&] { return f_->backend().count("SeasonAnime") > 1; }, 500));
        QCOMPARE(f_->backend().count("SeasonAnime"), 1);

        SeasonFilterProvider* holder = page->filterHolder();
        // Changes the holder's own filter directly. The seasons shown from now on read this
        // filter, applied or not, so summer below carries the genre.
        GenresFilter::cycle(*holder->filter, Genre{5, QStringLiteral("g5"), QStringLiteral("Жанр 5")});
        holder->notify(); // as a chip tapped in the panel does; not applied
        SeasonSwitch* control = page->seasonSwitch();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->forwardRect().center());
        QVERIFY(waitUntil([&] { return f_->backend().count("SeasonAnime") == 2; }));
        const auto summer = f_->backend().requests("SeasonAnime").last();
        QCOMPARE(summer.query("quarter"), QStringLiteral("3"));
        QVERIFY(!summer.query("genre").isEmpty());
        // The first request, for spring, went out before the genre was picked. Comparing both
        // shows that the change came from the edit and was not there from the start.
        QVERIFY(f_->backend().requests("SeasonAnime").first().query("genre").isEmpty());
        QVERIFY(waitUntil([&] { return !holder->controller->isAnimating(); }));
        QTest::mouseClick(control, Qt::LeftButton, {}, control->backRect().center());
        QVERIFY(waitUntil([&] { return holder->seasonFilter().quarter == 2 && !holder->controller->isAnimating(); }));
        QCOMPARE(f_->backend().count("SeasonAnime"), 2); // spring keeps its list
    }

    // The first year's winter has nowhere to go back to; a season pulled down at its top loads
    // again, and a refresh that fails keeps the list it had.
    void firstWinterAndPullToRefresh()
    {
        f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray("[1917, 2026]")));
        f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(json(titles(3))));
        auto filter = std::make_shared<SeasonListFilter>();
        // Winter of the first year is page (1917 − 1917) × 4 + 1 − 1 = 0, the lower end of the
        // pager.
        filter->year = 1917;
        filter->quarter = 1;
        QWidget window;
        window.resize(1280, 720);
        auto* page = new SeasonListPage(QStringLiteral("Аниме сезоны"), filter, &window);
        auto idleAtEnd = qScopeGuard([page] { waitUntil([page] { return seasonsIdle(page); }); });
        page->resize(window.size());
        window.show();
        QVERIFY(waitUntil([&] { return page->seasonPage(0) && page->seasonPage(0)->currentBody() == page->seasonPage(0)->listLayout(); }));
        SeasonFilterProvider* holder = page->filterHolder();
        QVERIFY(!holder->canMoveBackward());
        SeasonSwitch* control = page->seasonSwitch();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->backRect().center());
        // A click on the back arrow at page 0 must start no animation and leave the filter and the
        // page as they were.
        QVERIFY(!holder->controller->isAnimating());
        QCOMPARE(holder->seasonFilter().year, 1917);
        QCOMPARE(holder->seasonFilter().quarter, 1);
        QCOMPARE(page->pager()->currentPage(), 0);

        // Pulled down with a finger (the mouse does not drag lists on the desktop).
        LazyListView* list = page->seasonPage(0)->listLayout()->view();
        QWidget* target = list->viewport();
        // createTouchDevice hands over a raw pointer, so this owner deletes the device when the
        // test ends.
        const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
        // One slow downward drag of 300 pixels, sent to the window and not to the list so that it
        // passes through normal event delivery. It is a lambda because the test pulls twice, once
        // with a good answer and once with a failing one.
        const auto pull = [&] {
            // Below the app bar laid over the list's top.
            const QPoint start = target->mapTo(&window, QPoint(target->width() / 2, 250));
            QTest::touchEvent(&window, finger.get()).press(0, start, &window);
            // Moves in 20 steps of 15 pixels, from 15 up to 300. A single jump would not look like
            // a finger dragging.
            for (int step = 1; step <= 20; ++step)
                QTest::touchEvent(&window, finger.get()).move(0, start + QPoint(0, 300 * step / 20), &window);
            QTest::touchEvent(&window, finger.get()).release(0, start + QPoint(0, 300), &window);
        };
        QCOMPARE(f_->backend().count("SeasonAnime"), 1);
        pull();
        // The count is awaited before the idle check. The page is idle before the refresh starts,
        // so waiting for idle alone could succeed too early.
        QVERIFY(waitUntil([&] { return f_->backend().count("SeasonAnime") == 2; }));
        QVERIFY(waitUntil([&] { return seasonsIdle(page); }));
        // Reads the provider's list and not the cards, so it counts titles that are not scrolled
        // into view as well.
        const auto titlesShown = [&] { return providers().seasonListProvider()->getSeason(0)->animes.size(); };
        QCOMPARE(titlesShown(), 3);

        f_->backend().setAnswer("SeasonAnime", FakeAnswer::withStatus(500));
        // The list has to be back at its top before the second pull, because a drag from any other
        // place would scroll it and not refresh it.
        QVERIFY(waitUntil([&] { return list->position()->pixels() == 0.0; }));
        pull();
        QVERIFY(waitUntil([&] { return f_->backend().count("SeasonAnime") == 3; }));
        QVERIFY(waitUntil([&] { return seasonsIdle(page); }));
        // The request failed, yet the three earlier titles remain and the page still shows its
        // list, not the empty body.
        QCOMPARE(titlesShown(), 3);
        QCOMPARE(page->seasonPage(0)->currentBody(), page->seasonPage(0)->listLayout());
    }

    void newCatalogueYearsRebuildThePagesKeepingTheSeason()
    {
        // The delay of 200 ms leaves time to see the stored years first. Without it the pager
        // might have its new size before the first check looks.
        f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray("[2000, 2025]")).after(200));
        f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(json(titles(1))));
        auto filter = std::make_shared<SeasonListFilter>();
        filter->year = 2024;
        filter->quarter = 2;
        QWidget window;
        window.resize(1280, 720);
        auto* page = new SeasonListPage(QStringLiteral("Аниме сезоны"), filter, &window);
        auto idleAtEnd = qScopeGuard([page] { waitUntil([page] { return seasonsIdle(page); }); });
        page->resize(window.size());
        window.show();
        QVERIFY(waitUntil([&] { return page->pager()->pageCount() == (2026 - 1917 + 1) * 4; })); // the stored years first
        // The new range has 26 years, so the pager shrinks from 440 pages to 104.
        QVERIFY(waitUntil([&] { return page->pager()->pageCount() == (2025 - 2000 + 1) * 4; }));
        QCOMPARE(page->filterHolder()->firstYear, 2000);
        // The same season gets a new index because the first year has moved: spring 2024 was page
        // 429 and is now 24 × 4 + 1 = 97. Keeping the old index would point beyond the last page.
        QCOMPARE(page->pager()->currentPage(), (2024 - 2000) * 4 + 1);
        QVERIFY(waitUntil([&] { return page->seasonPage((2024 - 2000) * 4 + 1) != nullptr; }));
    }

    // On a phone the season is picked in the filter panel. The choice goes into the holder's
    // filter and the bar's label at once, but the pages move only with applyFilter().
    void phoneSeasonPickerEditsTheFilterUntilApplied()
    {
        f_->backend().setAnswer("Years", FakeAnswer::withStatus(500));
        f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(json(titles(0))));
        auto filter = std::make_shared<SeasonListFilter>();
        filter->year = 2023;
        filter->quarter = 1;
        QWidget window;
        window.resize(400, 800);
        auto* page = new SeasonListPage(QStringLiteral("Аниме сезоны"), filter, &window);
        auto idleAtEnd = qScopeGuard([page] { waitUntil([page] { return seasonsIdle(page); }); });
        page->resize(window.size());
        window.show();
        SeasonFilterProvider* holder = page->filterHolder();
        // Winter is quarter 1, so nothing is added to the year's start: 106 × 4 = 424. Summer 2023
        // is therefore two pages further, 426.
        const int winter2023 = (2023 - 1917) * 4;
        QVERIFY(waitUntil([&] { return page->seasonPage(winter2023) && page->seasonPage(winter2023)->currentBody() == page->seasonPage(winter2023)->nothingFound(); }));
        QVERIFY(page->bottomBar()->isVisible());
        QVERIFY(!page->seasonSwitch()->isVisible());
        QCOMPARE(page->bottomBar()->labelText(), QStringLiteral("ЗИМА 2023"));

        // Summer picked in the panel: the bar's name follows at once, the pages stay.
        FilterSeasonSwitch* picker = page->drawerSeasonSwitch();
        // The test does not open the panel, so the picker gets its size by hand; the button
        // rectangles used for the click depend on it.
        picker->resize(320, picker->sizeHint().height());
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->buttonRect(3).center());
        QCOMPARE(page->bottomBar()->labelText(), QStringLiteral("ЛЕТО 2023"));
        QCOMPARE(page->pager()->currentPage(), winter2023);
        // Earlier pages have already sent requests, so what follows is counted from here and not
        // from zero.
        const int before = f_->backend().count("SeasonAnime");
        holder->applyFilter();
        QCOMPARE(page->pager()->currentPage(), winter2023 + 2);
        // The rebuilt page asks for summer 2023.
        const auto askedForSummer2023 = [&] {
            // Skips the requests made before the filter was applied, and accepts summer 2023
            // anywhere among the rest, since neighbouring seasons may ask as well.
            const QList<fakeserver::RecordedRequest> asked = f_->backend().requests("SeasonAnime").mid(before);
            return std::any_of(asked.begin(), asked.end(), [](const fakeserver::RecordedRequest& r) {
                return r.query("year") == QStringLiteral("2023") && r.query("quarter") == QStringLiteral("3");
            });
        };
        QVERIFY(waitUntil([&] { return f_->backend().count("SeasonAnime") >= before + 1; }));
        QVERIFY(waitUntil(askedForSummer2023));
        // Read only after the summer request has been seen, as the page behind the pointer is made
        // when the pager rebuilds.
        QVERIFY(waitUntil([&] { return page->seasonPage(winter2023 + 2)->currentBody() == page->seasonPage(winter2023 + 2)->nothingFound(); }));
    }

    void calendarOpensOnTodayAndShowsEachDay_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasTitles");
        // Tabs count from Monday as 0, so a Wednesday is tab 2 and a Sunday is tab 6. The two
        // dates stand for a day with titles and a day that the answer leaves out.
        QTest::newRow("wednesday with titles") << QDate(2026, 1, 7) << 2 << QStringLiteral("Среда") << true;
        QTest::newRow("sunday missing from the answer") << QDate(2026, 1, 4) << 6 << QStringLiteral("Воскресенье") << false;
    }
    void calendarOpensOnTodayAndShowsEachDay()
    {
        QFETCH(QDate, today);
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(bool, hasTitles);
        // Has to be in place before the page is built, because the page takes today's tab from the
        // clock. Noon keeps the day clear of midnight.
        ScopedManualClock clock(QDateTime(today, QTime(12, 0)));
        QJsonObject week;
        week.insert(QStringLiteral("monday"), titles(2, 10));
        week.insert(QStringLiteral("wednesday"), titles(4, 20));
        // The delay makes the loading body visible. Without it the answer could arrive before the
        // skeleton is looked for.
        f_->backend().setAnswer("CalendarGuest", FakeAnswer::json(QJsonValue(week)).after(100));
        // Declared before the window, so it is destroyed after the page that holds a pointer to
        // it.
        CalendarProvider holder;
        QWidget window;
        window.resize(1280, 720);
        auto* page = new CalendarPage(&holder, &window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->tabs()->index(), tab);
        QCOMPARE(page->dayStrip()->selectedIndex(), tab);
        QCOMPARE(CalendarPage::fullName(page->dayStrip()->selectedIndex()), name);
        // The page passes through three bodies: the empty one before loading starts, the skeleton
        // during the request and the pager once the week is there.
        QCOMPARE(page->currentBody(), page->nothingFound()); // no week yet
        QVERIFY(waitUntil([&] { return page->currentBody() == page->placeholder(); }));
        QVERIFY(waitUntil([&] { return page->currentBody() == page->pager(); }));
        TitleListBody* day = page->dayPage(tab);
        QVERIFY(day);
        // A day missing from the answer gets the empty body; it does not make the whole week
        // unreadable.
        QCOMPARE(day->currentBody(), hasTitles ? day->listLayout() : day->nothingFound());
        QCOMPARE(f_->backend().count("CalendarGuest"), 1);

        // Tapping the selected day does nothing; another day animates the pages there.
        page->dayStrip()->resize(page->dayStrip()->width(), CalendarAppBar::kHeight);
        // The tab rectangles use fractional coordinates, so their centre is rounded to a point for
        // the mouse event.
        QTest::mouseClick(page->dayStrip(), Qt::LeftButton, {}, page->dayStrip()->tabRect(tab).center().toPoint());
        QVERIFY(!page->tabs()->indexIsChanging());
        QTest::mouseClick(page->dayStrip(), Qt::LeftButton, {}, page->dayStrip()->tabRect(0).center().toPoint());
        QCOMPARE(page->tabs()->index(), 0);
        // Steps a little past the animation's end, so the value is exactly 0.0 and not one frame
        // short of it.
        clock->advance(TabController::kAnimationMs + 20);
        QCOMPARE(page->tabs()->animationValue(), 0.0);
        QCOMPARE(page->dayPage(0)->currentBody(), page->dayPage(0)->listLayout());
        QCOMPARE(page->dayPage(0)->listLayout()->view() != nullptr, true);
    }

    void calendarBarsPlaceTheirIndicators()
    {
        // Bottom bar: d × (40 + g), g = (W − 50 − 280) / 6, following a swipe.
        const double gap = (400 - 50 - 280) / 6.0;
        // With W = 400 the gap is about 11.67. Halfway to Tuesday is 25.8, and Sunday is 6 × 51.67
        // = 310, which with its own 40 exactly fills the 350 inside the margins.
        QCOMPARE(CalendarBottomBar::indicatorLeft(400, 0, 0.0, 0), 0.0);
        QCOMPARE(CalendarBottomBar::indicatorLeft(400, 0, 0.5, 0), 0.5 * (40 + gap));
        QCOMPARE(CalendarBottomBar::indicatorLeft(400, 6, 6.0, 6), 6 * (40 + gap));

        // The strip: centred when it fits, otherwise scrolled to centre the selection, clamped.
        TabController tabs(7, 0);
        CalendarAppBar strip(&tabs);
        strip.resize(int(std::ceil(strip.totalWidth())) + 40, CalendarAppBar::kHeight);
        // The text needs 40 pixels beyond its total width to fit. The strip has just that here,
        // and three fewer are enough to make it scroll.
        QVERIFY(!strip.scrolls());
        QCOMPARE(strip.indicatorLeft(), CalendarAppBar::kIndicatorStart);
        strip.resize(int(std::ceil(strip.totalWidth())) + 40 - 3, CalendarAppBar::kHeight);
        QVERIFY(strip.scrolls()); // a few pixels short already scrolls
        // The ends cannot be centred, so the wanted offset is clamped: the last day gives the full
        // extent and the first day gives 0.
        QCOMPARE(strip.scrollTargetFor(6, strip.width()), strip.maxScrollExtent());
        QCOMPARE(strip.scrollTargetFor(0, strip.width()), 0.0);
        double before = 0;
        // Day widths depend on the font, so the expected place is summed from the measured texts
        // of the three days before Thursday, with 24 added to each.
        for (int i = 0; i < 3; ++i)
            before += strip.textWidths()[i] + 24;
        // A duration of 0 selects the day at once, so the place can be read without stepping a
        // clock.
        tabs.animateTo(3, 0);
        QCOMPARE(strip.selectedIndex(), 3);
        QCOMPARE(strip.indicatorLeft(), CalendarAppBar::kIndicatorStart + before);

        // Shown and selecting Sunday: the strip glides to its end over 300 ms.
        ScopedManualClock clock;
        strip.show();
        tabs.animateTo(6, 0);
        // The selection is immediate, but the scroll of a visible strip is animated, so directly
        // after the change it is still short of its end.
        QVERIFY(strip.scrollOffset() < strip.maxScrollExtent());
        clock->advance(CalendarAppBar::kScrollMs + 20);
        QCOMPARE(strip.scrollOffset(), strip.maxScrollExtent());
    }

    void updateLogShowsEntriesWithTheirOwnLinkAndAge()
    {
        // The real time, not a manual clock: the ages below are counted back from the moment the
        // test runs.
        const QDateTime now = QDateTime::currentDateTime();
        QJsonObject withBoth = logEntry(1, 500, QStringLiteral("Добавлена 5 серия"), now);
        withBoth.insert(QStringLiteral("fullImageLink"), QStringLiteral("https://127.0.0.1:1/full.png"));
        withBoth.insert(QStringLiteral("malImage"), QStringLiteral("https://127.0.0.1:1/mal.png"));
        // 31 days is at least one calendar month wherever the test falls in the year, and 366 days
        // below is at least a year even across a leap day.
        QJsonObject malOnly = logEntry(2, 500, QStringLiteral("Новая озвучка"), now.addDays(-31));
        malOnly.insert(QStringLiteral("malImage"), QStringLiteral("https://127.0.0.1:1/mal.png"));
        malOnly.insert(QStringLiteral("userState"), QStringLiteral("banned"));
        const QJsonObject none = logEntry(3, 501, QStringLiteral("Вышел фильм"), now.addDays(-366));
        f_->backend().setAnswer("GetLatestLog", FakeAnswer::json(QJsonArray{withBoth, malOnly, none}).after(100));
        AnimeLogsProvider holder;
        QWidget window;
        window.resize(400, 800);
        auto* page = new AnimeLogsPage(&holder, &window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->currentBody(), page->placeholder());
        QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout(); }));
        // Waits for the third card, because the list makes cards lazily and the checks below use
        // all three.
        QVERIFY(waitUntil([&] { return page->listLayout()->cardAt(2) != nullptr; }));

        // One link each: the full picture first, else the other one; no fall-back between them.
        QCOMPARE(LogCard::posterLink(holder.logs[0]), QStringLiteral("https://127.0.0.1:1/full.png"));
        QCOMPARE(LogCard::posterLink(holder.logs[1]), QStringLiteral("https://127.0.0.1:1/mal.png"));
        QCOMPARE(LogCard::posterLink(holder.logs[2]), QString());
        auto* first = qobject_cast<LogCard*>(page->listLayout()->cardAt(0));
        // At 400 wide the entries are laid out as rows, not as grid cards.
        QVERIFY(first && !first->isGrid());
        QCOMPARE(first->provider(), holder.logs[0].animeProvider);
        QCOMPARE(first->ageText(), QStringLiteral("сегодня"));
        QCOMPARE(qobject_cast<LogCard*>(page->listLayout()->cardAt(1))->ageText(), QStringLiteral("1 месяц н."));
        QCOMPARE(qobject_cast<LogCard*>(page->listLayout()->cardAt(2))->ageText(), QStringLiteral("1 год н."));
        // Two entries of one title have separate holders.
        QVERIFY(holder.logs[0].animeProvider != holder.logs[1].animeProvider);

        // An empty log.
        f_->backend().setAnswer("GetLatestLog", FakeAnswer::json(QJsonArray()));
        // Loads again on the same holder. The page has to follow the change itself and swap its
        // list for the empty body, without being rebuilt.
        QCoro::waitFor(holder.loadAnimeLastLogs());
        QCOMPARE(page->currentBody(), page->nothingFound());
    }

private:
    // Replaced in init() and still alive during cleanup(), which depends on that order.
    std::unique_ptr<catalogue_test::Fixture> f_;
};

// Unlike the service tests, these need a full widget application, since they show windows and send
// mouse and touch events.
QTEST_MAIN(TestDiscoveryScreens)
#include "tst_discovery_screens.moc"
