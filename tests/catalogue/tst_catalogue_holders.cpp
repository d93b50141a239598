// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The catalogue state holders over the fake backend: catalogue apply/reset/paging and late
// answers, favourites with their offline cache, calendar and update log failures, user-list tab
// moves, season pages and the season filter holder.
#include <QCoroTask>
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/providers/genres_provider.h"
#include "anime_logs_page/providers/anime_logs_provider.h"
#include "calendar_page/providers/calendar_provider.h"
#include "catalogue_fixture.h"
#include "favorites/providers/favorites_provider.h"
#include "season_list_page/providers/season_filter_provider.h"
#include "season_list_page/providers/season_list_provider.h"
#include "season_list_page/providers/years_provider.h"
#include "user_anime_list_page/providers/my_anime_provider.h"
#include "user_anime_list_page/providers/user_anime_list_provider.h"
#include "utils/clock.h"
#include "utils/shared_prefs.h"

using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;
using testsupport::waitUntil;

namespace catalogue_holders_test {

QList<qint64> idsOf(const QList<AnimeProviderPtr>& holders)
{
    QList<qint64> ids;
    for (const auto& h : holders)
        ids.append(h->anime->animeId);
    return ids;
}

// "ListAnime" answers: `firstPage` titles from offset 0, `secondPage` from offset 100.
testsupport::FakeHandler pagedTitles(int firstPage, int secondPage, qint64 firstId = 1)
{
    // Captures by copy, because the backend calls the handler long after these parameters have
    // gone out of scope.
    return [=](const RecordedRequest& r) {
        const int skip = r.query(QStringLiteral("skip")).toInt();
        const int count = r.query(QStringLiteral("count")).toInt();
        int n = skip == 0 ? firstPage : (skip == 100 ? secondPage : 0);
        // A request from the start for more than one page gets both pages at once: with
        // pagedTitles(100, 100), count=200 returns 200 titles, as a silent reload expects.
        if (skip == 0 && count > 100)
            n = firstPage + secondPage;
        // Ids follow the offset, so pages never overlap: with firstId 1, skip 0 starts at id 1 and
        // skip 100 at id 101.
        return FakeAnswer::json(json(titles(n, firstId + skip)));
    };
}

} // namespace catalogue_holders_test

using namespace catalogue_holders_test;

// Qt Test runs init() before every test slot, so each one starts with a new backend, new
// preferences and user 7 signed in. The tests build their own providers and drive them directly,
// without widgets, then check both the provider's state and the requests the backend recorded.
class TestCatalogueHolders : public QObject {
    Q_OBJECT

private slots:
    void init();
    void catalogueApplyResetAndPaging();
    void catalogueLateAnswerIsDropped();
    void genresHideAdultGenreUnlessAllowed();
    void favouritesCacheShownOffline();
    void favouritesCorruptCacheRemoved();
    void favouritesSilentReloadAndGuest();
    void favouritesUnfollowRemovesAfterUndoWindow();
    void calendarAndLogFailures();
    void userListTabMoves();
    void userListFailuresAndOtherUser();
    void seasonPages();
    void seasonFilterFollowsPages();
    void yearsFromStoreThenBackend();

private:
    // Held by pointer so that init() can destroy one fixture completely before it builds the next.
    std::unique_ptr<catalogue_test::Fixture> f_;
};

void TestCatalogueHolders::init()
{
    // The old fixture must go first. Its destructor sets the TitlePageServices instance to null,
    // so assigning the new one straight over it would run that destructor after the new
    // constructor and leave the services unregistered.
    f_.reset();
    f_ = std::make_unique<catalogue_test::Fixture>();
    f_->signIn(7);
}

// Walks one list through the filter life cycle: edit, apply, page, then reset from a second holder
// on the same list. The request count runs through the whole test: 1 after apply, 2 after paging,
// 3 after the reset.
void TestCatalogueHolders::catalogueApplyResetAndPaging()
{
    f_->backend().setHandler("ListAnime", pagedTitles(100, 40));
    AnimeListProvider list;
    FilterProvider holder(std::make_shared<AnimeListFilter>(), &list);
    QVERIFY(!holder.canApply());
    QVERIFY(!holder.canClean());
    holder.filter->hasVideo = true;
    QVERIFY(holder.canApply() && holder.canClean());
    // Putting the value back turns both flags off again, so they depend on how the filter's values
    // compare and not on whether it was ever touched.
    holder.filter->hasVideo = false;
    QVERIFY(!holder.canApply() && !holder.canClean());
    holder.searchText = QStringLiteral("abc");
    QVERIFY(!holder.canApply()); // the search text alone does not enable apply

    holder.filter->hasVideo = true;
    holder.applyFilter();
    // applyFilter has to raise isLoading before it returns; otherwise the wait below would end at
    // once, on a list that was not loaded yet.
    QVERIFY(list.isLoading);
    QVERIFY(waitUntil([&] { return !list.isLoading; }));
    QCOMPARE(list.length(), 100);
    QVERIFY(!holder.canApply());
    QVERIFY(list.filter == holder.filter); // the edited filter itself, shared
    auto first = f_->backend().requests("ListAnime").first();
    QCOMPARE(first.query("hasVideo"), QStringLiteral("true"));
    QCOMPARE(first.query("name"), QStringLiteral("abc"));

    // The next page at 1/1.2 of the scroll range, asked once; a short page ends paging.
    QVERIFY(!list.onScrollChanged(1, {999, 0, 1200}));
    // 1200 / 1.2 = 1000, so position 999 falls just short and 1000 is the first that asks for a
    // page. The return value tells whether a request was started.
    QVERIFY(list.onScrollChanged(1, {1000, 0, 1200}));
    // 1100 is past the threshold as well, but the page asked for just before has not arrived yet,
    // so no second request goes out.
    QVERIFY(!list.onScrollChanged(1, {1100, 0, 1200}));
    QVERIFY(waitUntil([&] { return list.length() == 140; }));
    QCOMPARE(f_->backend().requests("ListAnime").at(1).query("skip"), QStringLiteral("100"));
    // The second page brought 40 titles, fewer than the 100 of a full page, so even the very end
    // of the scroll range asks for nothing more.
    QVERIFY(!list.onScrollChanged(1, {5000, 0, 5000}));
    QCOMPARE(f_->backend().count("ListAnime"), 2);

    // Reset of another user's list filter keeps the owner and the user-list flag and reloads.
    FilterProvider userHolder(AnimeListFilter::userList(42), &list);
    // Moves the sort away from its default "latest" so that the reset has something to undo.
    userHolder.filter->sort = QStringLiteral("score");
    userHolder.searchText = QStringLiteral("abc");
    QVERIFY(userHolder.canClean());
    userHolder.resetFilter();
    QCOMPARE(userHolder.filter->sort, QStringLiteral("latest"));
    QCOMPARE(userHolder.filter->otherUserId, std::optional<qint64>(42));
    QVERIFY(userHolder.filter->isUserList);
    // Waiting for the count as well as the flag makes sure the reload seen here is the one the
    // reset started.
    QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 3 && !list.isLoading; }));
    const auto reset = f_->backend().requests("ListAnime").last();
    QCOMPARE(reset.query("userId"), QStringLiteral("42"));
    // The query names the two users the other way round from the filter: the filter's otherUserId
    // 42, the list's owner, is sent as userId, and the signed-in user 7 goes out as otherUserId.
    QCOMPARE(reset.query("otherUserId"), QStringLiteral("7"));
    QCOMPARE(reset.query("name"), QStringLiteral("abc")); // the search box keeps its text
}

// Two races with the same rule: only the answer to the newest load may fill the list. Queued
// answers are handed out in request order, so each half holds back the older answer by 400 ms and
// lets the newer one overtake it.
void TestCatalogueHolders::catalogueLateAnswerIsDropped()
{
    f_->backend().enqueue("ListAnime", FakeAnswer::json(json(titles(3, 1))).after(400));
    f_->backend().enqueue("ListAnime", FakeAnswer::json(json(titles(2, 50))));
    AnimeListProvider list;
    int changes = 0;
    connect(&list, &ChangeNotifier::changed, this, [&] { ++changes; });
    spawn(list.loadList());
    // The first request must have reached the backend before the second load starts, or the second
    // could pick up the delayed answer and the race would be the wrong way round.
    QVERIFY(f_->backend().waitForCount("ListAnime", 1));
    spawn(list.loadList());
    QVERIFY(waitUntil([&] { return !list.isLoading; }, 10000));
    QCOMPARE(f_->backend().count("ListAnime"), 2);
    // Ids 50 and 51 come from the second answer; ids 1 to 3 of the delayed one must not show up.
    QCOMPARE(idsOf(list.list), (QList<qint64>{50, 51}));

    // A page that arrives after a reload is not appended to the new list.
    f_->backend().reset();
    f_->backend().enqueue("ListAnime", FakeAnswer::json(json(titles(100, 1))));
    QCoro::waitFor(list.loadList());
    f_->backend().enqueue("ListAnime", FakeAnswer::json(json(titles(100, 101))).after(400));
    f_->backend().enqueue("ListAnime", FakeAnswer::json(json(titles(5, 900))));
    QVERIFY(list.onScrollChanged(1, {1000, 0, 1000}));
    // Makes sure the page request has taken the delayed answer, which leaves the five-title answer
    // for the reload that follows.
    QVERIFY(f_->backend().waitForCount("ListAnime", 2));
    QCoro::waitFor(list.loadList());
    QVERIFY(waitUntil([&] { return f_->backend().count("ListAnime") == 3; }));
    QTest::qWait(600); // lets the late page arrive
    // The wait above outlasts the 400 ms delay. Compared any earlier, the list would look right
    // even if the late page were appended afterwards.
    QCOMPARE(idsOf(list.list), (QList<qint64>{900, 901, 902, 903, 904}));
}

// The genre with id 12 is governed by a preference. The test shows that the preference is read
// each time the genres are asked for, and that the entry shown is the provider's own and not the
// one from the answer.
void TestCatalogueHolders::genresHideAdultGenreUnlessAllowed()
{
    f_->backend().setAnswer("Genre", FakeAnswer::json(QByteArray(
        R"([{"genreId":1,"name":"A","russName":"А"},{"genreId":12,"name":"B","russName":"Б"},{"genreId":5,"name":"C","russName":"В"}])")));
    GenresProvider genres;
    QCoro::waitFor(genres.loadGenres());
    QVERIFY(!genres.isLoading);
    // Calls genres() anew each time, so the second comparison sees the changed setting without
    // another load.
    auto ids = [&] {
        QList<qint64> out;
        for (const Genre& g : genres.genres())
            out.append(g.genreId);
        return out;
    };
    QCOMPARE(ids(), (QList<qint64>{1, 5}));
    QCoro::waitFor(SharedPrefs::instance().setHentai(true));
    // The backend sent 1, 12, 5, yet 12 comes last, and its name is no longer the "B" of the
    // answer: the sent entry is filtered out and the built-in one is appended.
    QCOMPARE(ids(), (QList<qint64>{1, 5, 12}));
    QCOMPARE(genres.genres().last().name, QStringLiteral("Hentai"));

    f_->backend().setAnswer("Genre", FakeAnswer::withStatus(500));
    GenresProvider failing;
    QCoro::waitFor(failing.loadGenres());
    QVERIFY(!failing.isLoading);
    QCOMPARE(failing.genres().size(), 1); // only the built-in adult genre, the setting being on
}

// The cache is stored under the user id as text, here "7" for the user init() signed in. With the
// connection broken off after the request, the three titles can only have come from that cache.
void TestCatalogueHolders::favouritesCacheShownOffline()
{
    SharedPrefs& prefs = SharedPrefs::instance();
    QCoro::waitFor(prefs.setHomePageFavoritesCache(QStringLiteral("7"), QString::fromUtf8(json(titles(3, 10)))));
    f_->backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::resetAfterRequest());

    FavoritesProvider favourites(prefs, false);
    QList<bool> loadingSeen;
    // Records the flag at every change notification, so even a short spell of loading in the
    // middle of the load would be caught.
    connect(&favourites, &ChangeNotifier::changed, this, [&] { loadingSeen.append(favourites.isLoading); });
    QCoro::waitFor(favourites.loadList());
    QCOMPARE(idsOf(favourites.list), (QList<qint64>{10, 11, 12}));
    QVERIFY(!loadingSeen.contains(true)); // the cached list is shown without a skeleton
    QVERIFY(f_->backend().count("GetUserFavoriteAnimes") >= 1); // a GET may be repeated by the fail-over
    // A failed request must not cost the user the stored list; only a cache that can't be read is
    // removed.
    QCOMPARE(prefs.homePageFavoritesCache(QStringLiteral("7")).has_value(), true);
}

// Covers two kinds of damage: valid JSON whose title lacks its other fields, with the backend
// failing, and text that is not JSON at all, with the backend answering. The first must leave an
// empty list and no cache, the second a fresh list and a rewritten cache.
void TestCatalogueHolders::favouritesCorruptCacheRemoved()
{
    SharedPrefs& prefs = SharedPrefs::instance();
    QCoro::waitFor(prefs.setHomePageFavoritesCache(QStringLiteral("7"), QStringLiteral("[{\"animeId\":1}]")));
    f_->backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::withStatus(500));
    {
        FavoritesProvider favourites(prefs, false);
        QCoro::waitFor(favourites.loadList());
        QVERIFY(favourites.list.isEmpty());
        QVERIFY(!favourites.isLoading);
        // The removal is waited for, as it may finish after loadList() has returned.
        QVERIFY(waitUntil([&] { return !prefs.homePageFavoritesCache(QStringLiteral("7")); }));
    }

    QCoro::waitFor(prefs.setHomePageFavoritesCache(QStringLiteral("7"), QStringLiteral("not json")));
    f_->backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(json(titles(2, 30))));
    FavoritesProvider favourites(prefs, false);
    QCoro::waitFor(favourites.loadList());
    QCOMPARE(idsOf(favourites.list), (QList<qint64>{30, 31}));
    QVERIFY(favourites.list.first()->anime->isFavorite);
    // The answer replaced the corrupt cache.
    const auto cached = prefs.homePageFavoritesCache(QStringLiteral("7"));
    // QVERIFY leaves the test on failure, so the optional is not dereferenced below when it is
    // empty.
    QVERIFY(cached);
    QVERIFY(cached->startsWith(QStringLiteral("[{\"animeId\":30,")));
}

// A silent reload refreshes everything already shown with one request, so the user keeps their
// scroll position's worth of titles and sees no loading state. The guest part then checks that
// signing out empties the list without a request.
void TestCatalogueHolders::favouritesSilentReloadAndGuest()
{
    f_->backend().setHandler("GetUserFavoriteAnimes", pagedTitles(100, 100));
    FavoritesProvider favourites(SharedPrefs::instance(), false);
    QCoro::waitFor(favourites.loadList());
    QCOMPARE(favourites.length(), 100);
    QVERIFY(favourites.onScrollChanged(1, {1000, 0, 1000}));
    QVERIFY(waitUntil([&] { return favourites.length() == 200; }));

    QList<bool> loadingSeen;
    // Connected only now, so the loading states of the first load and of the second page stay out
    // of the record.
    connect(&favourites, &ChangeNotifier::changed, this, [&] { loadingSeen.append(favourites.isLoading); });
    QCoro::waitFor(favourites.silentReload());
    const auto reload = f_->backend().requests("GetUserFavoriteAnimes").last();
    // Two pages of 100 were loaded, so the reload asks for 200 titles from offset 0 instead of
    // repeating both page requests.
    QCOMPARE(reload.query("count"), QStringLiteral("200"));
    QCOMPARE(reload.query("skip"), QStringLiteral("0"));
    QCOMPARE(favourites.skip, 0);
    QCOMPARE(favourites.length(), 200);
    QVERIFY(!loadingSeen.contains(true));
    QVERIFY(!favourites.onScrollChanged(1, {1000, 0, 1000})); // no page until the next loadList

    f_->signOut();
    QCoro::waitFor(favourites.loadList());
    QVERIFY(favourites.list.isEmpty());
    // The three requests are the first page, the second page and the silent reload.
    QCOMPARE(f_->backend().count("GetUserFavoriteAnimes"), 3); // the guest asked nothing
}

// Runs the three-second undo window on a manual clock, so the test decides when the time is up and
// doesn't have to wait for it.
void TestCatalogueHolders::favouritesUnfollowRemovesAfterUndoWindow()
{
    // Created before the provider and its countdown, so that they run on the manual clock from the
    // start.
    ScopedManualClock clock;
    f_->backend().setAnswer("GetUserFavoriteAnimes", FakeAnswer::json(json(titles(2, 40))));
    f_->backend().setAnswer("DeleteFavorite", FakeAnswer::withStatus(200));
    FavoritesProvider favourites(SharedPrefs::instance(), false);
    QCoro::waitFor(favourites.loadList());
    QCOMPARE(favourites.length(), 2);
    // A shared pointer of the test's own keeps this title alive after the list has dropped it.
    AnimeProviderPtr holder = favourites.list.first();
    QCoro::waitFor(holder->startUnfollowWithUndo());
    QCOMPARE(holder->undoSecondsLeft, 3);
    clock->advance(2000);
    // Gives queued events a chance to run, so a removal that came too early would show in the next
    // check.
    QCoreApplication::processEvents();
    QCOMPARE(favourites.length(), 2); // still inside the undo window
    // 2000 + 1000 ms completes the 3 seconds. The list and the stored cache then catch up on their
    // own, hence the two waits.
    clock->advance(1000);
    QVERIFY(waitUntil([&] { return favourites.length() == 1; }));
    QCOMPARE(favourites.list.first()->anime->animeId, 41);
    QVERIFY(waitUntil([&] {
        const auto cached = SharedPrefs::instance().homePageFavoritesCache(QStringLiteral("7"));
        // The comma after the number keeps the search from also matching a longer id such as 400.
        return cached && !cached->contains(QStringLiteral("\"animeId\":40,"));
    }));
}

// Both providers must survive answers they can't parse: the calendar keeps what it had, and the
// log ends its loading state with an empty list. In between, signing out switches the same
// calendar provider to the guest endpoint.
void TestCatalogueHolders::calendarAndLogFailures()
{
    QJsonObject week{{"monday", titles(2, 1)}};
    f_->backend().setAnswer("Calendar", FakeAnswer::json(QJsonDocument(week).toJson()));
    CalendarProvider calendar;
    QCoro::waitFor(calendar.fetchCalendar());
    QVERIFY(calendar.calendar);
    QCOMPARE(calendar.calendar->animesOf("monday").size(), 2);

    // An animeId that is text instead of a number makes the whole answer unusable.
    f_->backend().setAnswer("Calendar", FakeAnswer::json(QByteArray(R"({"monday":[{"animeId":"x"}]})")));
    QCoro::waitFor(calendar.fetchCalendar());
    QVERIFY(!calendar.isLoading);
    QCOMPARE(calendar.calendar->animesOf("monday").size(), 2); // the previous calendar stays

    f_->signOut();
    f_->backend().setAnswer("CalendarGuest", FakeAnswer::json(QByteArray(R"({"friday":[]})")));
    QCoro::waitFor(calendar.fetchCalendar());
    QCOMPARE(f_->backend().count("CalendarGuest"), 1);
    // The guest answer did replace the old calendar: a day with no titles still has its entry.
    QVERIFY(calendar.calendar->days.contains(QStringLiteral("friday")));

    AnimeLogsProvider logs;
    // The log provider counts as loading from construction, before any request, so a failed load
    // has to clear the flag explicitly.
    QVERIFY(logs.isLoading);
    f_->backend().setAnswer("GetLatestLog", FakeAnswer::json(QByteArray(R"([{"id":1}])")));
    QCoro::waitFor(logs.loadAnimeLastLogs());
    QVERIFY(!logs.isLoading); // a badly shaped answer does not leave the skeleton up
    QVERIFY(logs.logs.isEmpty());
}

// Three tabs, one per status, share one filter, and a status change in one tab has effects in
// another. Following a title from the plan tab to the completed tab checks what is removed, what
// is reloaded and how many requests that takes.
void TestCatalogueHolders::userListTabMoves()
{
    f_->backend().setHandler("ListAnime", [](const RecordedRequest& r) {
        const QString state = r.query(QStringLiteral("userState"));
        // Each status gets its own id range, 100, 200 or 300 upwards, so a title's id tells which
        // tab it was loaded for.
        const qint64 base = state == QLatin1String("completed") ? 100 : state == QLatin1String("plantowatch") ? 200 : 300;
        return FakeAnswer::json(json(titles(3, base)));
    });
    f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200));
    UserAnimeListProvider lists(AnimeListFilter::userList());
    lists.applyFilter(lists.filter);
    QCOMPARE(lists.listProviders().size(), 3);
    // Applying the filter loads all three tabs at once, so every one of them must be done and hold
    // its three titles before the test goes on.
    QVERIFY(waitUntil([&] {
        for (const auto& tab : lists.listProviders())
            if (tab->isLoading || tab->length() != 3)
                return false;
        return true;
    }));
    QStringList states;
    for (const auto& r : f_->backend().requests("ListAnime"))
        states.append(r.query("userState") + QLatin1Char('/') + r.query("userOrder") + QLatin1Char('/') + r.query("sort"));
    // The tabs load side by side and their requests may arrive in any order, so the list is sorted
    // before it is compared.
    states.sort();
    // In user lists the sort order travels as userOrder, which is why the last part, the plain
    // sort, is empty.
    QCOMPARE(states, (QStringList{"banned/latest/", "completed/latest/", "plantowatch/latest/"}));
    QCOMPARE(lists.tabOf(UserAnimeState::completed)->key, QStringLiteral("UserAnimeState.completed"));

    // Completed with mark 8 from the plan tab: a double tap sends one request; the title leaves the
    // plan tab and the completed tab reloads with at least 100 titles.
    auto plan = lists.tabOf(UserAnimeState::planToWatch);
    AnimeProviderPtr title = plan->list.first();
    // Titles in the signed-in user's own lists use this type; those in another user's lists do
    // not, as userListFailuresAndOtherUser checks.
    QVERIFY(std::dynamic_pointer_cast<MyAnimeProvider>(title));
    // Clears the three initial list requests so that the counts below cover only the status
    // change.
    f_->backend().clearRequests();
    spawn(title->setStatus(UserAnimeState::completed, 8));
    // Started while the first call is still waiting for its answer; it must be ignored, not
    // queued, or a second request would be recorded.
    spawn(title->setStatus(UserAnimeState::completed, 8));
    QVERIFY(waitUntil([&] { return plan->length() == 2; }));
    QVERIFY(f_->backend().waitForCount("ListAnime", 1));
    QCOMPARE(f_->backend().count("UserAnimeList"), 1);
    const auto put = f_->backend().requests("UserAnimeList").first();
    QCOMPARE(put.verb, QByteArray("PUT"));
    QCOMPARE(put.query("rating"), QStringLiteral("8"));
    QCOMPARE(put.query("willWatch"), QStringLiteral("false"));
    QCOMPARE(title->anime->userState, std::optional(UserAnimeState::completed));
    QCOMPARE(title->anime->userRating, std::optional<qint64>(8));
    const auto reload = f_->backend().requests("ListAnime").first();
    QCOMPARE(reload.query("userState"), QStringLiteral("completed"));
    // The tab held only three titles, so the 100 is the lower limit at work and not the tab's own
    // length.
    QCOMPARE(reload.query("count"), QStringLiteral("100"));

    // Removing the status in the banned tab removes it there and reloads nothing.
    auto banned = lists.tabOf(UserAnimeState::banned);
    f_->backend().clearRequests();
    QCoro::waitFor(banned->list.first()->removeStatus());
    QCOMPARE(banned->length(), 2);
    QCOMPARE(f_->backend().requests("UserAnimeList").first().verb, QByteArray("DELETE"));
    // A reload would start on its own after the removal; the short pause gives it time to show up
    // before the count is checked.
    QTest::qWait(50);
    QCOMPARE(f_->backend().count("ListAnime"), 0);
}

// The first half refuses a status change and checks that nothing moves and the user is told. The
// second half checks that another user's lists are kept apart from one's own by their key, their
// title type and the user they ask for.
void TestCatalogueHolders::userListFailuresAndOtherUser()
{
    f_->backend().setAnswer("ListAnime", FakeAnswer::json(json(titles(2, 1))));
    f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(500));
    UserAnimeListProvider own(AnimeListFilter::userList());
    auto plan = own.tabOf(UserAnimeState::planToWatch);
    QCoro::waitFor(plan->loadList());
    QCoro::waitFor(plan->list.first()->setStatus(UserAnimeState::banned));
    QCOMPARE(plan->length(), 2); // the title stays where it was
    // The flag has to drop after a failure too, or the title would stay marked as changing.
    QVERIFY(!plan->list.first()->isStatusChanging);
    QCOMPARE(f_->services().snackBars, QStringList{QStringLiteral("Что-то пошло не так")});

    UserAnimeListProvider other(AnimeListFilter::userList(42));
    auto tab = other.tabOf(UserAnimeState::completed);
    // The owner's id is appended to the key, so this tab can't be confused with one's own
    // "UserAnimeState.completed".
    QCOMPARE(tab->key, QStringLiteral("UserAnimeState.completed42"));
    QCoro::waitFor(tab->loadList());
    QVERIFY(!std::dynamic_pointer_cast<MyAnimeProvider>(tab->list.first()));
    QCOMPARE(f_->backend().requests("ListAnime").last().query("userId"), QStringLiteral("42"));
}

// Seasons are numbered from the start year, four to a year, and loaded when first asked for. A
// page is kept until a filter is applied, which throws away every page so that each loads again
// under the new filter.
void TestCatalogueHolders::seasonPages()
{
    f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(json(titles(3, 1))));
    SeasonListProvider seasons(2000);
    SeasonProviderPtr page = seasons.getSeason(5);
    // Page 5 counted from 2000: 5 / 4 = 1 full year gives 2001, and the remainder 1 gives the
    // second quarter, as page remainders start at 0.
    QCOMPARE(page->filter->year, 2001);
    QCOMPARE(page->filter->quarter, 2);
    QVERIFY(waitUntil([&] { return !page->isLoading && page->animes.size() == 3; }));
    QVERIFY(seasons.getSeason(5) == page); // kept, no new request
    seasons.getSeason(6);
    // Two requests in total, for pages 5 and 6, confirm that asking for page 5 again sent none.
    QVERIFY(f_->backend().waitForCount("SeasonAnime", 2));

    auto filter = std::make_shared<SeasonListFilter>();
    filter->hasVideo = true;
    seasons.applyFilter(filter);
    QCOMPARE(seasons.seasonCount(), 0);
    // The dropped page is disposed although the test still holds a pointer to it, so code that
    // keeps an old page can tell it is out of use.
    QVERIFY(page->isDisposed());
    SeasonProviderPtr again = seasons.getSeason(5);
    // The old page is still held here, so its address can't have been reused and different
    // pointers really mean different pages.
    QVERIFY(again != page);
    QVERIFY(f_->backend().waitForCount("SeasonAnime", 3));
    const auto r = f_->backend().requests("SeasonAnime").last();
    QCOMPARE(r.query("hasVideo"), QStringLiteral("true"));
    // Year and quarter still come from the page number; the applied filter adds only its other
    // conditions.
    QCOMPARE(r.query("year"), QStringLiteral("2001"));
    QCOMPARE(r.query("quarter"), QStringLiteral("2"));
}

// The filter and the page controller describe the same season in two ways and must stay in step,
// whichever side moves. The clock is fixed in May 2026, so the current season is the second
// quarter of 2026.
void TestCatalogueHolders::seasonFilterFollowsPages()
{
    ScopedManualClock clock(QDateTime(QDate(2026, 5, 10), QTime(12, 0)));
    f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(QByteArray("[]")));
    SeasonListProvider seasons(2000);
    auto filter = std::make_shared<SeasonListFilter>();
    filter->year = 2001;
    filter->quarter = 3;
    SeasonFilterProvider holder(filter, &seasons, 2000, 2026);
    // (2001 - 2000) * 4 + (3 - 1) = 6.
    QCOMPARE(holder.controller->initialPage(), 6);
    QVERIFY(holder.canClean()); // another season than the current one
    holder.controller->attach();
    QCOMPARE(holder.currentPage(), 6);

    holder.setYear(2010);
    QCOMPARE(holder.seasonFilter().year, 2010);
    QCOMPARE(holder.seasonFilter().quarter, 3);
    holder.setQuarter(1);
    QVERIFY(holder.controller->isAnimating());
    // Setting the quarter is an animated move, so the season is compared only after the manual
    // clock has carried the animation to its end.
    clock->advance(400);
    QCOMPARE(holder.seasonFilter().year, 2010);
    QCOMPARE(holder.seasonFilter().quarter, 1);
    QVERIFY(!holder.canApply()); // the page move takes an applied copy

    // A drag from page 6.0 towards 5 changes the season as soon as the page falls below 6.
    holder.controller->setPage(6.0);
    QCOMPARE(holder.seasonFilter().quarter, 3);
    // The page is rounded down, not to the nearest: 5.95 counts as page 5, the second quarter of
    // 2001, where rounding would still give 6.
    holder.controller->setPage(5.95);
    QCOMPARE(holder.seasonFilter().year, 2001);
    QCOMPARE(holder.seasonFilter().quarter, 2);

    // Steps from the whole page 5, not from 5.95, and lands on page 4: the first quarter of 2001.
    holder.moveSeason(-1);
    clock->advance(400);
    QCOMPARE(holder.seasonFilter().year, 2001);
    QCOMPARE(holder.seasonFilter().quarter, 1);
    QVERIFY(holder.canMoveBackward() && holder.canMoveForward());

    // 26 * 4 + 3 = 107, the last page of the range 2000 to 2026, so there is nothing to move
    // forward to; page 0 is the opposite end.
    holder.controller->jumpToPage(Seasons::pageOf(2000, 2026, 4));
    QCOMPARE(holder.seasonFilter().year, 2026);
    QCOMPARE(holder.seasonFilter().quarter, 4);
    QVERIFY(!holder.canMoveForward());
    holder.controller->jumpToPage(0);
    QVERIFY(!holder.canMoveBackward());

    // The reset returns to the current season by the manual clock, page 26 * 4 + 1 = 105, and gets
    // there without any clock advance.
    holder.resetFilter();
    QCOMPARE(holder.seasonFilter().year, 2026);
    QCOMPARE(holder.seasonFilter().quarter, 2);
    QCOMPARE(holder.currentPage(), Seasons::pageOf(2000, 2026, 2));
    QVERIFY(!holder.canClean());
}

// Feeds one provider a failure, an incomplete answer and a valid one in turn. Only the last may
// change the range.
void TestCatalogueHolders::yearsFromStoreThenBackend()
{
    YearsProvider years;
    QCOMPARE(years.startYear(), 1917); // nothing stored
    QCOMPARE(years.endYear(), 2026);
    int notified = 0;
    connect(&years, &ChangeNotifier::changed, this, [&] { ++notified; });
    f_->backend().setAnswer("Years", FakeAnswer::withStatus(500));
    QCoro::waitFor(years.loadYears());
    QCOMPARE(years.startYear(), 1917); // a failure keeps the range, silently
    QCOMPARE(notified, 0);
    // A single year does not make a range, so this answer is ignored and the earlier end year
    // stays.
    f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray("[2001]")));
    QCoro::waitFor(years.loadYears());
    QCOMPARE(years.endYear(), 2026);
    f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray("[1998,2025]")));
    QCoro::waitFor(years.loadYears());
    QCOMPARE(years.startYear(), 1998);
    QCOMPARE(years.endYear(), 2025);
    // Counts over the whole test: the failure and the one-year answer notified nobody, and the new
    // range did so once, not once per bound.
    QCOMPARE(notified, 1);
}

// These tests create no widgets, so a core application with an event loop is enough and no display
// is needed.
QTEST_GUILESS_MAIN(TestCatalogueHolders)
#include "tst_catalogue_holders.moc"
