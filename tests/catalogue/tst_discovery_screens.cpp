// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The discovery screens over the fake backend: the user lists (three tabs on the shared pager,
// opening on plan to watch, the state switch and the bottom indicator), the season pages, the
// release calendar and the update log.
#include <QLabel>
#include <QtTest>

#include "anime_list_page/models/anime_list_filter.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/anime_grid_card.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "anime_list_page/widgets/title_list_body.h"
#include "catalogue_fixture.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "user_anime_list_page/providers/user_anime_list_provider.h"
#include "user_anime_list_page/screens/user_anime_list_page.h"
#include "utils/clock.h"
#include "utils/image_loader.h"
#include "utils/user_anime_state.h"

using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace discovery_screens_test {

// No tab of the user lists is loading (requests end before the fixture goes).
bool tabsIdle()
{
    for (const auto& tab : providers().userAnimeListProvider()->listProviders())
        if (tab->isLoading)
            return false;
    return true;
}

} // namespace discovery_screens_test

using namespace discovery_screens_test;

class TestDiscoveryScreens : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        f_.reset();
        f_ = std::make_unique<catalogue_test::Fixture>();
        resetProvidersForTests();
    }
    void cleanup()
    {
        ImageLoader::shutdown();
        resetProvidersForTests();
    }

    void userListsOpenOnPlanToWatchAndShowEachTab()
    {
        f_->signIn(7);
        // Completed has titles, plan to watch is empty, banned answers late.
        f_->backend().setHandler("ListAnime", [](const testsupport::RecordedRequest& r) {
            const QString state = r.query(QStringLiteral("userState"));
            if (state == QLatin1String("completed"))
                return FakeAnswer::json(json(titles(5, 100)));
            if (state == QLatin1String("banned"))
                return FakeAnswer::json(json(titles(2, 200))).after(400);
            return FakeAnswer::json(json(titles(0)));
        });
        registerCatalogueScreens();
        ScreenSpec spec;
        spec.screen = RouteScreen::UserAnimeListPage;
        QWidget window;
        window.resize(1280, 720);
        auto* page = qobject_cast<UserAnimeListPage*>(ScreenRegistry::build(spec, &window));
        QVERIFY(page);
        auto idleAtEnd = qScopeGuard([] { waitUntil(tabsIdle); });
        page->setParent(&window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->windowTitle(), QStringLiteral("V E L M O R A - USER ANIME LIST"));
        QCOMPARE(page->tabs()->index(), 1);
        QCOMPARE(page->stateSwitch()->labelText(), QStringLiteral("Plan"));
        QVERIFY(page->stateSwitch()->isVisible());
        QVERIFY(!page->bottomBar()->isVisible()); // wide windows: no bottom bar

        // Every tab loads with the user-list filter; banned is still loading.
        QVERIFY(waitUntil([&] { return page->tabBody(1) && page->tabBody(1)->currentBody() == page->tabBody(1)->nothingFound(); }));
        QVERIFY(waitUntil([&] { return page->tabBody(0)->currentBody() == page->tabBody(0)->listLayout(); }));
        QCOMPARE(page->tabBody(2)->currentBody(), page->tabBody(2)->placeholder());
        const auto requests = f_->backend().requests("ListAnime");
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.first().query("userOrder"), QStringLiteral("latest"));

        // Tapping the current tab's button does nothing; another one moves the pages there.
        QTest::mouseClick(page->stateSwitch(), Qt::LeftButton, {}, page->stateSwitch()->buttonRect(1).center());
        QVERIFY(!page->tabs()->indexIsChanging());
        QTest::mouseClick(page->stateSwitch(), Qt::LeftButton, {}, page->stateSwitch()->buttonRect(0).center());
        QCOMPARE(page->tabs()->index(), 0);
        QCOMPARE(page->stateSwitch()->labelText(), QStringLiteral("Complete"));
        QVERIFY(waitUntil([&] { return page->tabs()->animationValue() == 0.0; }));
        QVERIFY(waitUntil([&] { return page->tabBody(0)->listLayout()->cardAt(0) != nullptr; }));
        auto* card = qobject_cast<AnimeGridCard*>(page->tabBody(0)->listLayout()->cardAt(0));
        QVERIFY(card);
        QCOMPARE(card->provider(), providers().userAnimeListProvider()->listProviders().first()->list.first());
        // Banned's page was dropped while away (only the neighbours exist); coming back shows its
        // titles at once, without a new request.
        QCOMPARE(page->tabBody(2), nullptr);
        QVERIFY(waitUntil(tabsIdle));
        page->tabs()->animateTo(2);
        QVERIFY(waitUntil([&] { return page->tabs()->animationValue() == 2.0; }));
        QCOMPARE(page->tabBody(2)->currentBody(), page->tabBody(2)->listLayout());
        QCOMPARE(f_->backend().count("ListAnime"), 3);
    }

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
        QCOMPARE(UserAnimeListBottomNavBar::indicatorColor(5), QColor(255, 165, 0));

        QTest::mouseClick(page->bottomBar(), Qt::LeftButton, {}, page->bottomBar()->buttonRect(2).center());
        QCOMPARE(page->tabs()->index(), 2);
        QVERIFY(waitUntil([&] { return page->tabs()->animationValue() == 2.0; }));
        QCOMPARE(page->pager()->builtPages(), (QList<int>{1, 2}));
        QVERIFY(waitUntil(tabsIdle));
    }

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
    }

private:
    std::unique_ptr<catalogue_test::Fixture> f_;
};

QTEST_MAIN(TestDiscoveryScreens)
#include "tst_discovery_screens.moc"
