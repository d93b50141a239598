// velmora-test: xvfb sources=catalogue_fixture.cpp timeout=300
// The catalogue screens in a real window, in the dark (default) and the light theme, at 1280 × 720
// and at a phone width (400 × 800), over the fake backend's titles and posters: the catalogue while
// its first page loads, with its cards, with the filter panel open and with nothing found, and a
// teleported list. With VELMORA_SCREENSHOT_DIR set the pictures are saved there as
// <screen>_<theme>_<width>x<height>.png.
//
// Besides the pictures, each screen is checked for what a broken layout shows first: the app bar's
// controls and every card shown lie inside the window and do not overlap, and no one-line label is
// cut.
#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtTest>

#include "anime_description_page/widgets/anime_poster.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "catalogue_fixture.h"
#include "support/title_fixtures.h"
#include "favorites/providers/favorites_provider.h"
#include "favorites/screens/favorite_list_page.h"
#include "navigation/responsive_scaffold.h"
#include "utils/shared_prefs.h"
#include "components/custom_slidable.h"
#include "anime_list_page/widgets/search_field.h"
#include "components/text_field.h"
#include "navigation/drawer_scaffold.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "support/screenshot_checks.h"
#include "utils/app_theme.h"
#include "utils/image_loader.h"
#include "utils/my_theme.h"
#include "anime_list_page/widgets/title_list_body.h"
#include "user_anime_list_page/providers/user_anime_list_provider.h"
#include "user_anime_list_page/screens/user_anime_list_page.h"
#include "components/pager/pager_view.h"
#include "calendar_page/providers/calendar_provider.h"
#include "anime_logs_page/providers/anime_logs_provider.h"
#include "anime_logs_page/screens/anime_logs_page.h"
#include "suggester/providers/suggester_provider.h"
#include "suggester/screens/suggester_page.h"
#include "calendar_page/screens/calendar_page.h"
#include "utils/clock.h"
#include "season_list_page/providers/season_list_provider.h"
#include "season_list_page/providers/season_provider.h"
#include "season_list_page/screens/season_list_page.h"
#include "season_list_page/providers/years_provider.h"

using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace catalogue_screenshots_test {

// A poster in a colour of its own, with a darker band, so the shots look like pictures.
QByteArray poster(int id)
{
    return testsupport::posterPng(id);
}

// `count` titles whose posters the backend serves; some names are long, one is banned and one
// completed, so the frames and name sizes vary.
QJsonArray shownTitles(testsupport::FakeBackend& backend, int count)
{
    // Names repeat once the list runs out: with 14 titles, index 6 gets the first name again and
    // index 13 gets names[1]. Long names are there to put the label checks under strain.
    static const QStringList names{
        QStringLiteral("Провожающая в последний путь Фрирен"),
        QStringLiteral("Магическая битва"),
        QStringLiteral("Монолог фармацевта"),
        QStringLiteral("Поднятие уровня в одиночку"),
        QStringLiteral("Клинок, рассекающий демонов: Тренировка столпов"),
        QStringLiteral("Ван-Пис"),
    };
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        // Ids start at 1, and the same id goes into the title, its poster path and the picture
        // itself, so index 0 is served at /poster/1.png.
        const int id = i + 1;
        QJsonObject t = catalogue_test::title(id, names[i % names.size()]);
        const QString path = QStringLiteral("/poster/%1.png").arg(id);
        // The answer is registered under the very path that goes into fullImageLink below. If the
        // two drifted apart, the posters would not load and the waits on them would run out.
        backend.setPathAnswer(path, FakeAnswer::withStatus(200, poster(id)).withHeader("Content-Type", "image/png"));
        t[QStringLiteral("fullImageLink")] = backend.url(path).toString();
        t[QStringLiteral("kind")] = 1 + i % 3;
        // Ratings cycle with a period of seven, from 6.5 at i = 0 up to 6.5 + 6 * 0.4 = 8.9 at i =
        // 6, then start again at 6.5.
        t[QStringLiteral("rating")] = 6.5 + (i % 7) * 0.4;
        if (i == 2)
            t[QStringLiteral("userState")] = QStringLiteral("banned");
        // Index 3 also carries the user's own rating. Callers that pick titles by index get these
        // states along with them: the first five include both the banned and the completed one.
        if (i == 3) {
            t[QStringLiteral("userState")] = QStringLiteral("completed");
            t[QStringLiteral("userRating")] = 9;
        }
        out.append(t);
    }
    return out;
}

// The cards the list shows now, fully or partly in the window's height.
QList<const QWidget*> shownCards(const ResponsiveAnimeListLayout* layout, const QWidget* window)
{
    QList<const QWidget*> cards;
    // The layout is probed by index up to a fixed 200, well above the 14 titles used here. An
    // index without a visible card is skipped and does not end the scan, so a gap does not hide
    // the cards after it.
    for (int i = 0; i < 200; ++i) {
        const QWidget* card = layout->cardAt(i);
        if (!card || !card->isVisible())
            continue;
        const QRect r = screenshots::inWindow(card);
        // Both edges must lie inside the window, so a card cut by the top or bottom edge is left
        // out. QRect::bottom() is the last row of pixels: at a height of 720, a bottom of 719
        // counts and 720 does not.
        if (r.bottom() < window->height() && r.top() >= 0)
            cards.append(card);
    }
    return cards;
}

} // namespace catalogue_screenshots_test

using namespace catalogue_screenshots_test;
using screenshots::inWindow;
using screenshots::laidOut;
using screenshots::noClippedLabels;

// One test slot runs once per theme and size row and walks through all the screens in a single
// window. Each page is deleted before the next is added, so the layout gives the whole window to
// one page and window-wide label checks see no leftovers. Steps depend on their order: the
// backend's answers are replaced as the walk goes on, and a failed check ends the row there.
class TestCatalogueScreenshots : public QObject {
    Q_OBJECT

    QString suffix_;
    // One for the whole run: the app-wide holders keep the preference store they first saw.
    std::unique_ptr<catalogue_test::Fixture> f_;

    // Takes the picture and names it after the screen and the current row, for example
    // catalogue_dark_1280x720, so suffix_ has to be set first. The image is returned for callers
    // that want to check it further.
    QImage shoot(QWidget* window, const QString& screen)
    {
        // Pending layout and paint events are handled first, so the picture shows the state the
        // caller has just waited for.
        QCoreApplication::processEvents();
        QImage image = window->grab().toImage();
        screenshots::saveAndCheck(window, image, QStringLiteral("%1_%2").arg(screen, suffix_));
        return image;
    }

    // Every poster of the shown cards has loaded and faded in.
    static bool postersLoaded(const QList<const QWidget*>& cards)
    {
        // An empty list, or cards without a poster, gives true. Callers therefore make sure there
        // are shown cards before they rely on this answer.
        for (const QWidget* card : cards)
            for (const AnimePoster* poster : card->findChildren<AnimePoster*>())
                if (poster->state() != AnimePoster::State::loaded || poster->isFadingIn())
                    return false;
        return true;
    }

private slots:
    void initTestCase() { f_ = std::make_unique<catalogue_test::Fixture>(); }
    void cleanupTestCase() { f_.reset(); }
    // Qt Test runs this after every row, also when a failed QVERIFY has left screens() early, so
    // the next row does not inherit this row's theme.
    void cleanup()
    {
        AppTheme::defaultTheme().apply();
        ImageLoader::shutdown();
    }

    void screens_data()
    { screenshots::addThemeAndSizeRows(); }
    void screens()
    {
        // The names here must match the columns that screens_data() sets up, as Qt Test looks them
        // up by name at run time.
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        catalogue_test::Fixture& f = *f_;
        // The fixture is shared by all rows, so each row starts by resetting it and only then
        // signs in and sets its answers.
        f.reset();
        f.signIn(7); // signed in: cards have their swipe actions
        providers().animeListProvider()->filter->search.clear(); // the catalogue's filter is app-wide
        suffix_ = screenshots::applyRowTheme(themeId, size);
        // Theme id 1 is named light and any other id dark. A light row at 400 by 800 gives
        // light_400x800.
        suffix_ = QStringLiteral("%1_%2x%3")
                      .arg(themeId == 1 ? QStringLiteral("light") : QStringLiteral("dark"))
                      .arg(size.width())
                      .arg(size.height());
        // Shared by all the layout checks below: each one gets its address, and the text becomes
        // the failure message.
        QString why;

        // The window lives on the stack and is the parent of every page. When a check fails and
        // returns early, the page then in it is deleted with the window.
        QWidget window;
        window.setWindowTitle(QStringLiteral("V E L M O R A"));
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        // Without margins the page reaches the window's edges, which the checks in window
        // coordinates count on, such as the drawer having to end at the right edge.
        column->setContentsMargins(0, 0, 0, 0);
        // Built once per row and reused by the later screens, which pick titles by index. The
        // largest index they use is 7, so the count must not fall below 8.
        const QJsonArray titles = shownTitles(f.backend(), 14);

        // The catalogue: the skeleton while the first page loads, then the cards.
        f.backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(titles)).after(1500));
        // Nothing in the test starts the load explicitly, so the delayed answer has to be in place
        // before the page exists. The delay leaves time to catch the loading state.
        auto* page = new AnimeListPage(RouteParameters{}, nullptr, &window);
        column->addWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The window has to be active before the search field can take keyboard focus further
        // down.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Both conditions matter: the placeholder has to be the body on show and the list holder
        // still loading, otherwise the picture would not be of a running load.
        QVERIFY(waitUntil([&] { return page->currentBody() == page->placeholder() && page->listHolder()->isLoading; }));
        QVERIFY(waitUntil([&] { return page->placeholder()->progress() >= 1.0; }));
        shoot(&window, QStringLiteral("catalogue_loading"));

        QVERIFY(waitUntil([&] { return page->currentBody() == page->listLayout(); }));
        // The list being the current body does not yet mean its cards have been placed, so a
        // second wait asks for at least one inside the window.
        QVERIFY(waitUntil([&] { return !shownCards(page->listLayout(), &window).isEmpty(); }));
        const QList<const QWidget*> cards = shownCards(page->listLayout(), &window);
        // The shown cards are collected afresh at each poll, because the layout may still add or
        // move some while the posters load.
        QVERIFY(waitUntil([&] { return postersLoaded(shownCards(page->listLayout(), &window)); }, 10000));
        QImage image = shoot(&window, QStringLiteral("catalogue"));
        // grab() returns device pixels. At a pixel ratio of 2, a 1280 by 720 window gives a 2560
        // by 1440 image, and dividing by the ratio brings back the logical size.
        QCOMPARE(image.size() / image.devicePixelRatio(), size);
        // The title label joins the checked controls only when it is visible, since a hidden label
        // has no place of its own in the bar.
        QList<const QWidget*> bar{page->filterButton()};
        if (page->titleLabel()->isVisible())
            bar.prepend(page->titleLabel());
        QVERIFY2(laidOut(&window, bar, &why), qPrintable(why));
        // The search box (the field's outline) is whole, inside the bar, clear of the other controls.
        const QRect box = page->searchField()->boxRect().toAlignedRect().translated(inWindow(page->searchField()).topLeft());
        QVERIFY(inWindow(page->appBar()).contains(box));
        for (const QWidget* control : bar)
            QVERIFY(!inWindow(control).intersects(box));
        QVERIFY2(laidOut(&window, cards, &why), qPrintable(why));
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        if (size.width() >= 768)
            QVERIFY(cards.size() >= page->listLayout()->columns()); // a full first row on a wide window

        // The first card's status actions, dragged open to the left, then its mark panel.
        auto* first = page->listLayout()->cardAt(0);
        CustomSlidable* swipe = CustomSlidable::maybeOf(first);
        // The null test comes first, so a card without swipe actions fails here instead of
        // crashing on the next call.
        QVERIFY(swipe && swipe->reactsToDrags());
        // The drag is fed through the slidable's own calls, not mouse events. A card 300 wide is
        // moved by -90, which uncovers the secondary actions; the wait for isOpen() then proves
        // that the release left it open.
        swipe->dragStart();
        swipe->dragUpdate(-swipe->width() * 0.3);
        swipe->dragEnd(0);
        QVERIFY(waitUntil([&] { return swipe->isOpen(); }));
        shoot(&window, QStringLiteral("catalogue_swipe_status"));
        QVERIFY2(laidOut(&window, {swipe->secondaryActions().first()}, &why), qPrintable(why));
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        swipe->close();
        // The second drag goes the other way, so it starts only once the first side has closed
        // completely.
        QVERIFY(waitUntil([&] { return swipe->isClosed(); }));
        swipe->dragStart();
        // A positive offset opens the primary side: 120 on a card 300 wide.
        swipe->dragUpdate(swipe->width() * 0.4);
        swipe->dragEnd(0);
        QVERIFY(waitUntil([&] { return swipe->isOpen(); }));
        shoot(&window, QStringLiteral("catalogue_swipe_mark"));
        QVERIFY2(laidOut(&window, {swipe->primaryActions().first()}, &why), qPrintable(why));
        QVERIFY2(noClippedLabels(swipe, &why), qPrintable(why));
        swipe->closeNow();

        // The filter panel (docked on wide windows, sliding in over the page otherwise).
        QTest::mouseClick(page->filterButton()->childAt(page->filterButton()->rect().center()), Qt::LeftButton);
        auto* drawer = page->findChild<AnimeListEndDrawer*>();
        QVERIFY(drawer);
        // The drawer has settled when it lies inside the window with its right edge within two
        // pixels of the window's. At a width of 1280, a drawer 300 wide at x = 980 ends at 1279
        // and passes; at x = 970 it ends at 1269 and the wait goes on. The result is kept so that
        // the message can print the last geometry.
        const bool drawerSettled = waitUntil([&] {
            const QRect r = inWindow(drawer);
            return drawer->isVisible() && r.right() <= window.width() && r.left() >= 0
                && r.right() + 1 >= window.width() - 2;
        });
        QVERIFY2(drawerSettled, qPrintable(QStringLiteral("drawer at %1,%2 %3x%4").arg(inWindow(drawer).x()).arg(inWindow(drawer).y()).arg(drawer->width()).arg(drawer->height())));
        // A docked panel also has to reach its full slot width, since the page beside it is still
        // changing size until then. An undocked one passes at once.
        QVERIFY(waitUntil([&] {
            const auto* scaffold = page->findChild<ResponsiveScaffold*>();
            return !scaffold->isDocked() || scaffold->slotWidth() == ResponsiveScaffold::kDockWidth;
        }));
        shoot(&window, QStringLiteral("catalogue_filter"));
        QVERIFY2(laidOut(&window, {drawer->cleanButton(), drawer->applyButton()}, &why), qPrintable(why));
        QVERIFY2(noClippedLabels(drawer, &why), qPrintable(why));
        auto* scaffold = page->findChild<ResponsiveScaffold*>();
        // A docked panel is closed by a second click on the same button. One lying over the page
        // has to be waited for until its left edge is past the window, or it would still cover the
        // search field.
        if (scaffold->isDocked()) {
            QTest::mouseClick(page->filterButton()->childAt(page->filterButton()->rect().center()), Qt::LeftButton);
        } else {
            scaffold->scaffold()->closeEndDrawer(); // as a tap on the shaded page does
            QVERIFY(waitUntil([&] { return inWindow(drawer).left() >= window.width(); }));
        }

        // Typing offers the fast find's names in a dropdown under the field.
        f.backend().setAnswer("AnimeFastFind",
                              FakeAnswer::json(QStringLiteral("[\"Провожающая в последний путь Фрирен\",\"Фрирен: Магия\",\"Фрирен и Химмель\"]").toUtf8()));
        page->searchField()->controller()->setFocus();
        QTest::keyClicks(page->searchField()->controller(), QStringLiteral("frie"));
        // The fake answer holds three names whatever is typed, so three suggestions mean that the
        // answer has arrived and been shown.
        const bool suggested = waitUntil([&] { return page->searchField()->shownSuggestions().size() == 3; });
        // The message tells the causes apart: no request sent, no focus in the field, or text that
        // never reached it.
        QVERIFY2(suggested, qPrintable(QStringLiteral("fast finds %1, focus %2, text %3")
                                            .arg(f.backend().count("AnimeFastFind"))
                                            .arg(page->searchField()->controller()->hasFocus())
                                            .arg(page->searchField()->text())));
        shoot(&window, QStringLiteral("catalogue_search_suggestions"));
        QVERIFY2(laidOut(&window, {page->searchField()->dropdown()}, &why), qPrintable(why));
        // The dropdown must start at or below the outline's bottom. The cast drops the fraction,
        // so with a bottom at 47.5 a dropdown starting at 47 still passes.
        QVERIFY(inWindow(page->searchField()->dropdown()).top()
                >= inWindow(page->searchField()).top() + int(page->searchField()->boxRect().bottom()));
        // Cleared so that the next search is zzz and not friezzz.
        page->searchField()->controller()->clear();

        // A search with no result.
        f.backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(QJsonArray())));
        page->searchField()->controller()->setFocus();
        QTest::keyClicks(page->searchField()->controller(), QStringLiteral("zzz"));
        QTest::keyClick(page->searchField()->controller(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->currentBody() == page->nothingFound(); }));
        image = shoot(&window, QStringLiteral("catalogue_nothing_found"));
        QVERIFY2(laidOut(&window, {page->nothingFound()}, &why), qPrintable(why));
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        // Deleted at once, not with deleteLater(), so the column is empty before the next page
        // goes in.
        delete page;

        // A teleported list without the filter: the back control and the title only.
        f.backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(titles)));
        // This page gets a new filter of its own, so the zzz search typed above has no part in it.
        auto* teleported = new AnimeListPage(QStringLiteral("Жанр: Приключения"), std::make_shared<AnimeListFilter>(),
                                             false, nullptr, &window);
        column->addWidget(teleported);
        // A child added to a window that is already visible has to be shown explicitly.
        teleported->show();
        QVERIFY(waitUntil([&] { return teleported->currentBody() == teleported->listLayout(); }));
        QVERIFY(waitUntil([&] {
            const auto shown = shownCards(teleported->listLayout(), &window);
            return !shown.isEmpty() && postersLoaded(shown);
        }, 10000));
        shoot(&window, QStringLiteral("teleported_list"));
        QVERIFY2(laidOut(&window, {teleported->titleLabel()}, &why), qPrintable(why));
        QVERIFY2(laidOut(&window, shownCards(teleported->listLayout(), &window), &why), qPrintable(why));
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        delete teleported;

        // The followed titles.
        QJsonArray followed;
        // The first five titles are reused, so their posters are already served by the backend.
        for (int i = 0; i < 5; ++i)
            followed.append(titles.at(i));
        f.backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(catalogue_test::json(followed)));
        FavoritesProvider favourites(SharedPrefs::instance(), false);
        auto* favouritesPage = new FavoriteListPage(&favourites, &window);
        column->addWidget(favouritesPage);
        favouritesPage->show();
        // The length is checked along with the body, so that the list on show is known to hold all
        // five titles.
        QVERIFY(waitUntil([&] { return favouritesPage->currentBody() == favouritesPage->listLayout() && favourites.length() == 5; }));
        QVERIFY(waitUntil([&] {
            const auto shown = shownCards(favouritesPage->listLayout(), &window);
            return !shown.isEmpty() && postersLoaded(shown);
        }, 10000));
        shoot(&window, QStringLiteral("favorites"));
        QVERIFY2(laidOut(&window, shownCards(favouritesPage->listLayout(), &window), &why), qPrintable(why));
        // The page starts at the window's top, so the bar's height can be compared directly with
        // the card's position in the window. No card may begin underneath the bar.
        QVERIFY(inWindow(shownCards(favouritesPage->listLayout(), &window).first()).top() >= favouritesPage->appBar()->height());
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        delete favouritesPage;

        // A user's lists, on the plan-to-watch tab.
        f.backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(titles)));
        auto* userLists = new UserAnimeListPage(AnimeListFilter::userList(), &window);
        column->addWidget(userLists);
        userLists->show();
        // A tab's body can be null while the pager has not built it, so the pointer is tested at
        // every poll.
        QVERIFY(waitUntil([&] {
            TitleListBody* body = userLists->tabBody(1);
            return body && body->currentBody() == body->listLayout();
        }));
        QVERIFY(waitUntil([&] {
            const auto shown = shownCards(userLists->tabBody(1)->listLayout(), &window);
            return !shown.isEmpty() && postersLoaded(shown);
        }, 10000));
        shoot(&window, QStringLiteral("user_lists"));
        // The state switch is used where it is visible, otherwise the bottom bar takes its place.
        // The cast gives both branches of the conditional a common pointer type.
        const QWidget* tabsControl = userLists->stateSwitch()->isVisible() ? static_cast<QWidget*>(userLists->stateSwitch())
                                                                              : userLists->bottomBar();
        QVERIFY2(laidOut(&window, {tabsControl}, &why), qPrintable(why));
        const QRect userBox = userLists->searchField()->boxRect().toAlignedRect().translated(inWindow(userLists->searchField()).topLeft());
        QVERIFY(inWindow(userLists->appBar()).contains(userBox));
        QVERIFY(!inWindow(tabsControl).intersects(userBox));
        QVERIFY2(laidOut(&window, shownCards(userLists->tabBody(1)->listLayout(), &window), &why), qPrintable(why));
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        // The lists belong to an app-wide provider that outlives this page. Waiting for every tab,
        // also those not on show, keeps a load from running on into the next screen, where the
        // backend's answers have changed.
        QVERIFY(waitUntil([&] {
            for (const auto& tab : providers().userAnimeListProvider()->listProviders())
                if (tab->isLoading)
                    return false;
            return true;
        }));
        delete userLists;

        // The season pages, on spring 2024.
        f.backend().setAnswer("Years", FakeAnswer::withStatus(500));
        f.backend().setAnswer("SeasonAnime", FakeAnswer::json(catalogue_test::json(titles)));
        auto spring = std::make_shared<SeasonListFilter>();
        spring->year = 2024;
        spring->quarter = 2;
        auto* seasons = new SeasonListPage(QStringLiteral("Аниме сезоны"), spring, &window);
        column->addWidget(seasons);
        seasons->show();
        // Each year takes four pages, and quarters count from 1 while pages count from 0, hence
        // the + 1 for quarter 2. With a start year of 2000 this would be 24 * 4 + 1 = 97.
        const int springPage = (2024 - providers().yearsProvider()->startYear()) * 4 + 1;
        QVERIFY(waitUntil([&] {
            TitleListBody* body = seasons->seasonPage(springPage);
            return body && body->currentBody() == body->listLayout();
        }));
        QVERIFY(waitUntil([&] {
            const auto shown = shownCards(seasons->seasonPage(springPage)->listLayout(), &window);
            return !shown.isEmpty() && postersLoaded(shown);
        }, 10000));
        shoot(&window, QStringLiteral("seasons"));
        const QWidget* seasonControl = seasons->seasonSwitch()->isVisible() ? static_cast<QWidget*>(seasons->seasonSwitch())
                                                                           : seasons->bottomBar();
        QVERIFY2(laidOut(&window, {seasonControl}, &why), qPrintable(why));
        const QRect seasonBox = seasons->searchField()->boxRect().toAlignedRect().translated(inWindow(seasons->searchField()).topLeft());
        QVERIFY(inWindow(seasons->appBar()).contains(seasonBox));
        QVERIFY(!inWindow(seasonControl).intersects(seasonBox));
        QVERIFY2(laidOut(&window, shownCards(seasons->seasonPage(springPage)->listLayout(), &window), &why), qPrintable(why));
        QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
        // The pager may have built other pages besides the spring one, and each can have its own
        // load. hasSeason() is asked first, so only lists that exist are looked at.
        QVERIFY(waitUntil([&] {
            SeasonListProvider* list = providers().seasonListProvider();
            for (int p : seasons->pager()->builtPages())
                if (list->hasSeason(p) && list->getSeason(p)->isLoading)
                    return false;
            return true;
        }));
        delete seasons;

        // The release calendar on Wednesday.
        {
            // 7 January 2026 is a Wednesday, which makes the page's current day predictable. The
            // clock is declared first in the block, so it outlives the holder and the page, and it
            // ends with the block before the update log uses real dates.
            ScopedManualClock wednesday(QDateTime(QDate(2026, 1, 7), QTime(12, 0)));
            QJsonObject week;
            week.insert(QStringLiteral("monday"), QJsonArray{titles.at(0)});
            week.insert(QStringLiteral("wednesday"), titles);
            // Both requests get the same week, so the screen looks the same whichever of the two
            // the page sends.
            f.backend().setAnswer("Calendar", FakeAnswer::json(QJsonValue(week)));
            f.backend().setAnswer("CalendarGuest", FakeAnswer::json(QJsonValue(week)));
            CalendarProvider calendarHolder;
            auto* calendar = new CalendarPage(&calendarHolder, &window);
            column->addWidget(calendar);
            calendar->show();
            // Days count from 0 at Monday, so Wednesday is page 2, the day that was given all the
            // titles.
            QVERIFY(waitUntil([&] { return calendar->currentBody() == calendar->pager() && calendar->dayPage(2); }));
            QVERIFY(waitUntil([&] {
                const auto shown = shownCards(calendar->dayPage(2)->listLayout(), &window);
                return !shown.isEmpty() && postersLoaded(shown);
            }, 10000));
            shoot(&window, QStringLiteral("calendar"));
            const QWidget* days = calendar->dayStrip()->isVisible() ? static_cast<QWidget*>(calendar->dayStrip())
                                                                    : calendar->dayBar();
            QVERIFY2(laidOut(&window, {days}, &why), qPrintable(why));
            QVERIFY2(laidOut(&window, shownCards(calendar->dayPage(2)->listLayout(), &window), &why), qPrintable(why));
            QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
            delete calendar;
        }

        // The update log.
        {
            QJsonArray entries;
            // Short and long texts alternate, so the label check meets lines of different lengths.
            // Entry 7 gets changes[1], as 7 % 3 = 1.
            static const QStringList changes{QStringLiteral("Добавлена 12 серия в озвучке AniLibria"),
                                             QStringLiteral("Новая озвучка"),
                                             QStringLiteral("Вышел фильм, продолжение первого сезона, с субтитрами и полным дубляжом")};
            for (int i = 0; i < 8; ++i) {
                QJsonObject o;
                const QJsonObject t = titles.at(i).toObject();
                o.insert(QStringLiteral("id"), i + 1);
                // The fallback i + 1 follows the same numbering as shownTitles(), so an entry
                // keeps pointing at its own title.
                o.insert(QStringLiteral("animeId"), t.value(QStringLiteral("animeId")).toInteger(i + 1));
                o.insert(QStringLiteral("kind"), 1 + i % 3);
                o.insert(QStringLiteral("userRating"), 0);
                o.insert(QStringLiteral("infoRuss"), changes[i % changes.size()]);
                o.insert(QStringLiteral("infoEng"), QStringLiteral("update"));
                o.insert(QStringLiteral("animeImage"), QString());
                o.insert(QStringLiteral("fullImageLink"), t.value(QStringLiteral("fullImageLink")));
                // Entries lie three days apart, counted back from now: the first is today's and
                // the last is 7 * 3 = 21 days old.
                o.insert(QStringLiteral("date"), QDateTime::currentDateTime().addDays(-i * 3).toString(Qt::ISODate));
                if (i == 1)
                    o.insert(QStringLiteral("userState"), QStringLiteral("plantowatch"));
                entries.append(o);
            }
            f.backend().setAnswer("GetLatestLog", FakeAnswer::json(entries));
            AnimeLogsProvider logsHolder;
            auto* logs = new AnimeLogsPage(&logsHolder, &window);
            column->addWidget(logs);
            logs->show();
            QVERIFY(waitUntil([&] { return logs->currentBody() == logs->listLayout() && logs->listLayout()->cardAt(0); }));
            QVERIFY(waitUntil([&] {
                const auto shown = shownCards(logs->listLayout(), &window);
                return !shown.isEmpty() && postersLoaded(shown);
            }, 10000));
            shoot(&window, QStringLiteral("update_log"));
            QVERIFY2(laidOut(&window, shownCards(logs->listLayout(), &window), &why), qPrintable(why));
            QVERIFY2(noClippedLabels(&window, &why), qPrintable(why));
            delete logs;
        }

        // The suggester's stack, the front card dragged to the right (the plan overlay).
        {
            QJsonArray predicted;
            for (int i = 0; i < 8; ++i) {
                // toObject() gives a copy, so removing the state here leaves the shared titles as
                // they were. It takes away the banned and completed marks from indexes 2 and 3.
                QJsonObject t = titles.at(i).toObject();
                t.remove(QStringLiteral("userState"));
                if (i == 0)
                    t.insert(QStringLiteral("suggestorName"), QStringLiteral("Аня"));
                predicted.append(t);
            }
            f.backend().setAnswer("Prediction", FakeAnswer::json(predicted));
            auto* suggester = new SuggesterPage(&window);
            column->addWidget(suggester);
            suggester->show();
            QVERIFY(waitUntil([&] { return suggester->frontCard() && !suggester->holder()->isLoading; }));
            // This looks at every poster on the page, not just those of shown cards, and asks only
            // that none is still loading or fading in. A poster that ended in another state does
            // not hold up the wait.
            QVERIFY(waitUntil([&] {
                for (const AnimePoster* poster : suggester->findChildren<AnimePoster*>())
                    if (poster->state() == AnimePoster::State::loading || poster->isFadingIn())
                        return false;
                return true;
            }, 10000));
            shoot(&window, QStringLiteral("suggester"));
            QVERIFY2(laidOut(&window, {suggester->frontCard()->face()}, &why), qPrintable(why));
            suggester->frontCard()->dragStart();
            // The moves add up to (180, 10) when the second picture is taken, with the card still
            // held.
            suggester->frontCard()->dragUpdate(QPointF(90, 10));
            suggester->frontCard()->dragUpdate(QPointF(90, 0));
            shoot(&window, QStringLiteral("suggester_drag"));
            // This move cancels the earlier ones exactly, 90 + 90 - 180 = 0 across and 10 + 0 - 10
            // = 0 down, so the card is let go where it started instead of being swiped away.
            suggester->frontCard()->dragUpdate(QPointF(-180, -10));
            suggester->frontCard()->dragEnd();
            // The page is deleted next, so the card's return has to be finished first.
            QVERIFY(waitUntil([&] { return !suggester->frontCard()->isAnimating(); }));
            delete suggester;
        }
    }
};

// The macro supplies main() with an application object. The class with Q_OBJECT is defined in this
// source file, so its moc output has to be included below, after the class.
QTEST_MAIN(TestCatalogueScreenshots)
#include "tst_catalogue_screenshots.moc"
