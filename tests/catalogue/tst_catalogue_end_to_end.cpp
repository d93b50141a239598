// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The catalogue from end to end over the fake backend and a real navigator: open the catalogue, type
// a search, apply a filter, open a title from a card (the pushed "/anime/<id>" carries that card's
// own title holder), change the title's status through that holder, go back: the card shows the
// new status at once and the list is not asked for again.
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/filter_panel.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "anime_list_page/widgets/search_field.h"
#include "catalogue_fixture.h"
#include "components/filter/filter_switch_row.h"
#include "components/text_field.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "provider_container.h"
#include "support/event_drain.h"
#include "utils/image_loader.h"
#include "utils/user_anime_state.h"

using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

class TestCatalogueEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        testsupport::drainPostedEvents(); // routes closed with the test's window resume their openers
        GlobalNavigator::instance().resetForTests();
        ImageLoader::shutdown();
        resetProvidersForTests();
    }

    void aStatusChangedOnTheTitleShowsOnItsCardWithoutReloading()
    {
        catalogue_test::Fixture f;
        f.signIn(7);
        resetProvidersForTests();
        f.backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(6, 300))));
        f.backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200));

        AppNavigator::setTransitionDuration(0);
        QWidget window;
        window.resize(1280, 720);
        auto* nav = new AppNavigator(QStringLiteral("root"), &window);
        nav->setGeometry(0, 0, 1280, 720);
        QList<RouteSettings> pushed;
        QPointer<AnimeListPage> catalogue;
        nav->setRouteFactory([&](const RouteSettings& settings) -> std::unique_ptr<NavRoute> {
            pushed.append(settings);
            if (settings.name == QStringLiteral("/animes")) {
                return std::make_unique<PageRoute>(settings, [&](QWidget* context) -> QWidget* {
                    catalogue = new AnimeListPage(RouteParameters{}, nullptr, context);
                    return catalogue;
                });
            }
            // The title page is built elsewhere; a plain page stands for it here.
            return std::make_unique<PageRoute>(settings, [](QWidget*) -> QWidget* { return new QWidget; });
        });
        GlobalNavigator::instance().setNavigator(nav);
        window.show();
        nav->pushNamed(QStringLiteral("/animes"));
        QVERIFY(waitUntil([&] { return catalogue && catalogue->currentBody() == catalogue->listLayout(); }));

        // A search typed into the field.
        catalogue->searchField()->controller()->setFocus();
        QTest::keyClicks(catalogue->searchField()->controller(), QStringLiteral("Frieren"));
        QTest::keyClick(catalogue->searchField()->controller(), Qt::Key_Return);
        QVERIFY(waitUntil([&] {
            return f.backend().count("ListAnime") >= 2 && !catalogue->listHolder()->isLoading;
        }));
        QCOMPARE(f.backend().requests("ListAnime").last().query("name"), QStringLiteral("Frieren"));

        // A filter applied from the panel keeps the search.
        auto* panel = catalogue->findChild<AnimeListEndDrawer*>();
        QVERIFY(panel);
        auto* tvSwitch = panel->statusTypes()->switches()[3]->switchWidget();
        QTest::mouseClick(tvSwitch, Qt::LeftButton, {}, tvSwitch->rect().center());
        QVERIFY(panel->applyButton()->isEnabled());
        QTest::mouseClick(panel->applyButton(), Qt::LeftButton, {}, panel->applyButton()->rect().center());
        QVERIFY(waitUntil([&] {
            return f.backend().count("ListAnime") >= 3 && !catalogue->listHolder()->isLoading;
        }));
        const auto applied = f.backend().requests("ListAnime").last();
        QCOMPARE(applied.query("name"), QStringLiteral("Frieren"));
        QVERIFY(applied.query("type") != f.backend().requests("ListAnime").first().query("type"));
        QVERIFY(waitUntil([&] { return catalogue->listLayout()->cardAt(1) != nullptr; }));
        const int listRequests = f.backend().count("ListAnime");

        // Opening a title from its card hands the card's own holder to the title route.
        auto* card = qobject_cast<AnimeGridCard*>(catalogue->listLayout()->cardAt(1));
        QVERIFY(card);
        const AnimeProviderPtr holder = card->provider();
        QVERIFY(holder && !holder->anime->userState);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QVERIFY(waitUntil([&] { return pushed.size() == 2; }));
        QCOMPARE(pushed.last().name, std::optional<QString>(QStringLiteral("/anime/%1").arg(holder->anime->animeId)));
        const AnimeProviderPtr handed = pushed.last().arguments.value<AnimeProviderPtr>();
        QCOMPARE(handed, holder);

        // The title page changes the status through that holder, then the user goes back.
        QCoro::waitFor(handed->setStatus(UserAnimeState::planToWatch));
        QCOMPARE(f.backend().count("UserAnimeList"), 1);
        nav->pop();
        QVERIFY(waitUntil([&] { return nav->topRoute() && nav->routes().size() == 1; }));
        QVERIFY(catalogue);
        auto* shown = qobject_cast<AnimeGridCard*>(catalogue->listLayout()->cardAt(1));
        QVERIFY(shown);
        QCOMPARE(shown->provider(), holder);
        QCOMPARE(shown->anime()->userState, std::optional<UserAnimeState>(UserAnimeState::planToWatch));
        QCOMPARE(f.backend().count("ListAnime"), listRequests); // the list was not loaded again
        GlobalNavigator::instance().setNavigator(nullptr);
    }
};

QTEST_MAIN(TestCatalogueEndToEnd)
#include "tst_catalogue_end_to_end.moc"
