// Filters, season paging numbers, the paging rule and the search history: pure logic.
#include <QCoroTask>
#include <QtTest>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/providers/filter_provider_scope.h"
#include "anime_list_page/services/search_history.h"
#include "components/infinite_scroll.h"
#include "season_list_page/models/season_list_filter.h"
#include "season_list_page/models/season_model.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/clock.h"
#include "utils/shared_prefs.h"

namespace list_filters_test {

// The two text fields differ by the "-ru" suffix, so a query built from the wrong one would show
// up in the expected strings.
Genre genre(qint64 id, const QString& name)
{
    return Genre{id, name, name + QStringLiteral("-ru")};
}

// Items keep their order and are joined without percent-encoding, so the expected lists fix the
// parameter order and show the raw values.
QStringList flatten(const QueryItems& items)
{
    QStringList out;
    for (const auto& item : items)
        out.append(item.first + QLatin1Char('=') + item.second);
    return out;
}

// A holder that only counts its page requests.
class CountingPager : public InfiniteScroll {
public:
    // The test sets this by hand to play the arrival of a page; loadMore never changes it.
    int items = 0;
    int loads = 0;
    int length() const override { return items; }
    // The body runs at once and never suspends, so loads is already up to date when
    // onScrollChanged returns.
    QCoro::Task<void> loadMore() override
    {
        ++loads;
        co_return;
    }
};

} // namespace list_filters_test

using namespace list_filters_test;

// Test data columns are stored through Qt's meta-type system, which needs this declaration. Using
// the base pointer lets one column hold both catalogue and season filters.
Q_DECLARE_METATYPE(std::shared_ptr<ListFilterBase>)

class TestListFilters : public QObject {
    Q_OBJECT

private slots:
    void queryParams_data();
    void queryParams();
    void copyKeepsDocumentedFields();
    void equality();
    void catalogueFromUrlParameters();
    void seasonFromUrlParameters();
    void seasonsAndPages();
    void pagingRule();
    void searchHistory();
    void filterScopeFindsNearestHolder();
};

void TestListFilters::queryParams_data()
{
    QTest::addColumn<std::shared_ptr<ListFilterBase>>("filter");
    QTest::addColumn<QStringList>("expected");

    // The pointer is converted to the base type explicitly because a value streamed into a row
    // must have exactly the column's type; a pointer to the derived class would not match.
    QTest::newRow("catalogue defaults")
        << std::shared_ptr<ListFilterBase>(std::make_shared<AnimeListFilter>())
        << QStringList{"hasVideo=false", "type=ova,movie,tv", "sort=popularity", "search=",
                       "status=ongoing,anons,released", "genre=", "genreBan=", "onlyNew=false"};

    auto some = std::make_shared<AnimeListFilter>();
    some->ova = some->tv = false;
    // With ongoing and anons off, only "released" is left in the status parameter.
    some->ongoing = some->anons = false;
    some->hasVideo = true;
    // This flag is sent inverted: false here becomes onlyNew=true, while the default filter sends
    // onlyNew=false.
    some->fromMyList = false;
    // Characters that are special in a URL must come out of toQueryParams untouched; escaping is
    // not its job.
    some->search = QStringLiteral("C++ & #1");
    some->genres = {genre(1, "Action"), genre(5, "Drama")};
    some->bannedGenres = {genre(7, "Horror")};
    QTest::newRow("movie, released, genres")
        << std::shared_ptr<ListFilterBase>(some)
        << QStringList{"hasVideo=true", "type=movie", "sort=popularity", "search=C++ & #1", "status=released",
                       "genre=Action,Drama", "genreBan=Horror", "onlyNew=true"};

    auto none = std::make_shared<AnimeListFilter>();
    // With all three kinds off the "type" key is still sent, with an empty value, rather than
    // being left out.
    none->ova = none->movie = none->tv = false;
    QTest::newRow("no kind") << std::shared_ptr<ListFilterBase>(none)
                             << QStringList{"hasVideo=false", "type=", "sort=popularity", "search=",
                                            "status=ongoing,anons,released", "genre=", "genreBan=", "onlyNew=false"};

    // A season filter puts year and quarter first and sends no sort parameter at all.
    auto season = std::make_shared<SeasonListFilter>();
    season->year = 2024;
    season->quarter = 3;
    QTest::newRow("season") << std::shared_ptr<ListFilterBase>(season)
                            << QStringList{"year=2024", "quarter=3", "hasVideo=false", "type=ova,movie,tv",
                                           "status=ongoing,anons,released", "search=", "genre=", "genreBan=",
                                           "onlyNew=false"};
}

void TestListFilters::queryParams()
{
    QFETCH(std::shared_ptr<ListFilterBase>, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(flatten(filter->toQueryParams()), expected);
}

void TestListFilters::copyKeepsDocumentedFields()
{
    AnimeListFilter f;
    f.skip = 100;
    f.isUserList = true;
    f.otherUserId = 42;
    f.sort = QStringLiteral("score");
    f.search = QStringLiteral("abc");
    f.studio = QStringLiteral("Madhouse");
    f.genres = {genre(1, "Action")};
    // The copy keeps the sort, search, studio, genres and owner but starts again at skip 0 and
    // drops the user-list flag.
    auto copy = f.copy();
    QCOMPARE(copy->skip, 0);
    QCOMPARE(copy->isUserList, false);
    QCOMPARE(copy->otherUserId, std::optional<qint64>(42));
    QCOMPARE(copy->sort, QStringLiteral("score"));
    QCOMPARE(copy->search, QStringLiteral("abc"));
    QCOMPARE(copy->studio, std::optional<QString>(QStringLiteral("Madhouse")));
    copy->genres.append(genre(2, "Comedy"));
    QCOMPARE(f.genres.size(), 1); // the copy's lists are its own

    SeasonListFilter s;
    s.year = 2001;
    s.quarter = 2;
    s.sort = QStringLiteral("score");
    s.studio = QStringLiteral("x");
    // The cast is not checked at run time, so it relies on copy() of a season filter building
    // another season filter.
    auto sc = std::static_pointer_cast<SeasonListFilter>(s.copy());
    QCOMPARE(sc->year, 2001);
    QCOMPARE(sc->quarter, 2);
    QCOMPARE(sc->sort, QStringLiteral("popularity")); // not copied
    QCOMPARE(sc->studio, std::nullopt);
}

void TestListFilters::equality()
{
    AnimeListFilter a;
    AnimeListFilter b;
    a.genres = {genre(1, "A"), genre(2, "B")};
    b.genres = {genre(2, "B"), genre(1, "A")};
    QVERIFY(a == b); // order of genres does not matter
    b.search = QStringLiteral("other");
    b.isUserList = true;
    b.otherUserId = 9;
    QVERIFY(a == b); // search, user-list flag and owner are not compared
    // From here one compared field is changed at a time and put back before the next, so each
    // inequality has a single cause.
    b.hasVideo = true;
    QVERIFY(a != b);
    b.hasVideo = false;
    b.skip = 100;
    QVERIFY(a != b);
    b.skip = 0;
    b.genres = {genre(1, "A"), genre(3, "C")};
    QVERIFY(a != b);
    // The lengths differ although each genre of one list occurs in the other, so a plain
    // membership check would wrongly call them equal.
    QVERIFY(!listsAreEqual({genre(1, "A")}, {genre(1, "A"), genre(1, "A")}));

    SeasonListFilter s;
    AnimeListFilter c;
    // Checked in both directions, because the comparison could depend on which class stands on the
    // left.
    QVERIFY(s != c); // different classes never equal
    QVERIFY(c != s);
    SeasonListFilter t;
    t.search = QStringLiteral("x");
    t.studio = QStringLiteral("y");
    QVERIFY(s == t);
    // Picks a different quarter that is still within 1..4, whatever the current one is: 2 gives 3,
    // and 4 wraps round to 1.
    t.quarter = s.quarter % 4 + 1;
    QVERIFY(s != t);
}

void TestListFilters::catalogueFromUrlParameters()
{
    const QList<Genre> offered{genre(1, "Action"), genre(5, "Drama")};

    AnimeListFilter f;
    // Naming one kind or status switches the others off: "tv" clears ova and movie, and "ongoing"
    // clears anons and released.
    f.fromUrlParameters({{"type", "tv"}, {"hasVideo", "True"}, {"skip", qint64(200)}, {"sort", "score"},
                         {"status", "ongoing"}, {"genre", "Drama,Nope"}, {"genreBan", "Action"},
                         {"otherUserId", qint64(42)}, {"search", "abc"}},
                        offered);
    QCOMPARE(f.ova, false);
    QCOMPARE(f.movie, false);
    QCOMPARE(f.tv, true);
    QCOMPARE(f.hasVideo, false); // only the exact text "true"
    QCOMPARE(f.skip, 200);
    QCOMPARE(f.sort, QStringLiteral("score"));
    QCOMPARE(f.ongoing, true);
    QCOMPARE(f.anons, false);
    QCOMPARE(f.released, false);
    QCOMPARE(f.genres.size(), 1);
    QCOMPARE(f.genres.first().genreId, 5); // the unknown name is skipped
    QCOMPARE(f.bannedGenres.first().genreId, 1);
    QCOMPARE(f.otherUserId, std::optional<qint64>(42));
    QCOMPARE(f.search, QStringLiteral("abc"));
    QCOMPARE(f.studio, std::nullopt);

    // Missing keys leave flags alone; a bad skip keeps the old one; an owner is never replaced.
    f.fromUrlParameters({{"skip", "x"}, {"otherUserId", qint64(7)}, {"studio", "Bones"}}, offered);
    QCOMPARE(f.skip, 200);
    QCOMPARE(f.tv, true);
    QCOMPARE(f.ova, false);
    QCOMPARE(f.otherUserId, std::optional<qint64>(42));
    QCOMPARE(f.studio, std::optional<QString>(QStringLiteral("Bones")));
    QCOMPARE(f.search, QString()); // missing search reads as empty

    // Without offered genres the genre parameters are ignored.
    AnimeListFilter g;
    // With nothing offered, "Action" cannot be resolved to a genre, and the list already in the
    // filter must survive instead of being emptied.
    g.genres = {genre(9, "Keep")};
    g.fromUrlParameters({{"genre", "Action"}}, {});
    QCOMPARE(g.genres.first().genreId, 9);
}

void TestListFilters::seasonFromUrlParameters()
{
    // The clock must be fixed before the filter is built, since a new season filter takes its year
    // and quarter from it; 10 May falls in quarter 2.
    ScopedManualClock clock(QDateTime(QDate(2026, 5, 10), QTime(12, 0)));
    SeasonListFilter f;
    QCOMPARE(f.year, 2026);
    QCOMPARE(f.quarter, 2);
    // The flags are set opposite to the values expected below, so the checks prove that the call
    // wrote them.
    f.ova = f.movie = f.tv = false;
    f.hasVideo = true;
    f.fromUrlParameters({{"year", "2001"}, {"quarter", "4"}}, {});
    QCOMPARE(f.year, 2001);
    QCOMPARE(f.quarter, 4);
    QVERIFY(f.ova && f.movie && f.tv); // no "type": all three on
    QCOMPARE(f.hasVideo, false);       // no "hasVideo": off

    // Each key is judged separately: the unusable year and quarter fall back while the valid type
    // and hasVideo still take effect.
    f.fromUrlParameters({{"year", "abc"}, {"quarter", "9"}, {"type", "ova"}, {"hasVideo", "true"}}, {});
    QCOMPARE(f.year, 2026);  // unparsable: current year
    QCOMPARE(f.quarter, 2);  // outside 1..4: current quarter
    QVERIFY(f.ova && !f.movie && !f.tv);
    QCOMPARE(f.hasVideo, true);
}

void TestListFilters::seasonsAndPages()
{
    QCOMPARE(Seasons::pageOf(2000, 2000, 1), 0);
    // Pages count quarters from the first quarter of the base year: one full year gives 4, plus 3
    // for the fourth quarter, makes 7.
    QCOMPARE(Seasons::pageOf(2000, 2001, 4), 7);
    // The reverse of pageOf: page 5 is 5 / 4 = 1 year after 2000, and 5 % 4 + 1 = 2 gives the
    // quarter.
    QCOMPARE(Seasons::yearOfPage(2000, 5), 2001);
    QCOMPARE(Seasons::quarterOfPage(5), 2);
    // Forty pages cover ten years, so the round trip crosses each kind of year boundary several
    // times.
    for (int page = 0; page < 40; ++page)
        QCOMPARE(Seasons::pageOf(2000, Seasons::yearOfPage(2000, page), Seasons::quarterOfPage(page)), page);

    // Seasons follow calendar quarters: the last hour of 31 March is still winter, and the first
    // minute of April is spring.
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 31), QTime(23, 0)));
    QCOMPARE(Seasons::currentSeason().name, QStringLiteral("Зима"));
    clock->setNow(QDateTime(QDate(2026, 4, 1), QTime(0, 1)));
    QCOMPARE(Seasons::currentSeason().name, QStringLiteral("Весна"));
    // December belongs to the fourth quarter, so it counts as autumn and not as winter.
    clock->setNow(QDateTime(QDate(2026, 12, 1), QTime(0, 1)));
    QCOMPARE(Seasons::currentSeason().name, QStringLiteral("Осень"));
    QCOMPARE(Seasons::forQuarter(3).color, QColor(0xFF, 0xD5, 0x00, 227));
}

void TestListFilters::pagingRule()
{
    CountingPager p;
    // The values are position, minimum and maximum. With 100 items the next page is due at 100 /
    // 120 of the range, which is 1000 of 1200, so 999 falls just short.
    const ScrollPositionMetrics at999{999, 0, 1200};
    const ScrollPositionMetrics at1000{1000, 0, 1200};
    p.items = 0;
    QVERIFY(!p.onScrollChanged(1, at1000)); // empty list never pages
    p.items = 100;
    QVERIFY(!p.onScrollChanged(1, at999));
    QVERIFY(!p.onScrollChanged(2, at1000)); // two attached positions
    QVERIFY(p.onScrollChanged(1, at1000));
    // The accepted request moves skip to the number of items already held, which is where the next
    // page starts.
    QCOMPARE(p.skip, 100);
    // The item count still stands at 100, so for the pager the requested page has not arrived and
    // further scrolling must not ask again.
    QVERIFY(!p.onScrollChanged(1, at1000)); // asked once until the page lands
    QVERIFY(!p.onScrollChanged(1, {1199, 0, 1200}));
    QCOMPARE(p.loads, 1);

    p.items = 200; // a full second page: the next one at 200 / 220 of the range
    // The threshold is 2200 * 200 / 220 = 2000, so this position is 1999, one below it.
    QVERIFY(!p.onScrollChanged(1, {2200.0 * 200 / 220 - 1, 0, 2200}));
    QVERIFY(!p.onScrollChanged(1, {2300, 0, 2200})); // overscrolled: out of range
    QVERIFY(p.onScrollChanged(1, {2200.0 * 200 / 220, 0, 2200}));
    QCOMPARE(p.skip, 200);

    // Only 40 items came after skip 200, less than a full page of 100, so even the very end of the
    // range asks for nothing.
    p.items = 240; // a short page ends paging
    QVERIFY(!p.onScrollChanged(1, {5000, 0, 5000}));
    p.skip = 0; // a reload to a short first page
    p.items = 37;
    QVERIFY(!p.onScrollChanged(1, {5000, 0, 5000}));
    // The two loads are those accepted at 100 and 200 items; the refused calls added none.
    QCOMPARE(p.loads, 2);
}

void TestListFilters::searchHistory()
{
    testsupport::TempDir dir;
    testsupport::FakeSecureStore secure;
    auto storage = secure.storage();
    SharedPrefs prefs(*storage, dir.path());
    // Blocks until the preferences have loaded, because the history reads them as soon as it is
    // created.
    QCoro::waitFor(prefs.init());

    SearchHistory history(prefs);
    QVERIFY(history.searchHistory().isEmpty());
    // Entries are trimmed, a repeated one moves to the front instead of appearing twice, and blank
    // text is ignored, so these four calls leave two entries.
    history.addSearch(QStringLiteral("  naruto  "));
    history.addSearch(QStringLiteral("bleach"));
    history.addSearch(QStringLiteral("naruto"));
    history.addSearch(QStringLiteral("   "));
    QCOMPARE(history.searchHistory(), (QStringList{"naruto", "bleach"}));
    // Additions are written through to the preferences without a separate save.
    QCOMPARE(prefs.userSearchHistory(), (QStringList{"naruto", "bleach"}));

    // Twenty new entries on top of the two old ones exceed the limit of 20, so "naruto" and
    // "bleach", the oldest, drop out.
    for (int i = 0; i < 20; ++i)
        history.addSearch(QStringLiteral("q%1").arg(i));
    QCOMPARE(history.searchHistory().size(), 20);
    QCOMPARE(history.searchHistory().first(), QStringLiteral("q19"));
    QVERIFY(!history.searchHistory().contains(QStringLiteral("bleach")));

    history.removeSearch(QStringLiteral("q5"));
    // Removing an entry that is not there changes nothing, so the size falls by one only, from 20
    // to 19.
    history.removeSearch(QStringLiteral("missing"));
    QCOMPARE(history.searchHistory().size(), 19);
    QCOMPARE(prefs.userSearchHistory(), history.searchHistory());

    // A second history over the same store reads what was written.
    SearchHistory again(prefs);
    QCOMPARE(again.searchHistory(), history.searchHistory());
}

void TestListFilters::filterScopeFindsNearestHolder()
{
    // The tree is shell, page, card. The lookup starts at the card and climbs through the parents.
    QObject shell;
    auto* page = new QObject(&shell);
    auto* card = new QObject(page);
    QCOMPARE(FilterProviderScope::maybeOf(card), nullptr);
    auto* holder = new FilterProvider(std::make_shared<AnimeListFilter>(), nullptr, &shell);
    FilterProviderScope* scope = FilterProviderScope::attach(&shell, holder);
    QCOMPARE(FilterProviderScope::maybeOf(card), holder);
    // The spy is created after the first attach, so it records only what the repeated one emits.
    QSignalSpy changed(scope, &FilterProviderScope::holderChanged);
    FilterProviderScope::attach(&shell, holder); // same holder: no change
    QCOMPARE(changed.count(), 0);
    auto* inner = new FilterProvider(std::make_shared<AnimeListFilter>(), nullptr, page);
    FilterProviderScope::attach(page, inner);
    QCOMPARE(FilterProviderScope::maybeOf(card), inner); // the nearest one wins
    // Deleting the holder also takes it out of page's children, so page will not delete it again.
    // The lookup must then pass over page and reach the shell's holder.
    delete inner;
    QCOMPARE(FilterProviderScope::maybeOf(card), holder); // a destroyed holder is not handed out
}

// Nothing here creates a widget, so a core application without a GUI is enough; it still provides
// the event loop for the awaited calls.
QTEST_GUILESS_MAIN(TestListFilters)
#include "tst_list_filters.moc"
