// velmora-test: sources=catalogue_fixture.cpp
// The catalogue services against the fake backend: verb, path, query order and encoding, bodies,
// what each answer becomes, and that badly shaped answers give no record instead of throwing.
#include <QCoroTask>
#include <QJsonDocument>
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_list_page/services/anime_list_service.h"
#include "catalogue_fixture.h"
#include "season_list_page/models/season_list_filter.h"
#include "season_list_page/services/season_list_service.h"
#include "suggester/services/suggester_service.h"

using catalogue_test::queryKeys;
using testsupport::FakeAnswer;

namespace catalogue_services_test {

// A stand-in for the watch-history and next-episode readers of the home subsystem.
struct Entry {
    qint64 animeId = 0;
};
// Passed to the two history calls as the reader that turns one array element into a record. A
// missing key reads as an undefined JSON value, so a missing, null or text id fails the same
// isDouble check and gives no entry.
std::optional<Entry> readEntry(const QJsonObject& o)
{
    const QJsonValue id = o.value(QStringLiteral("animeId"));
    if (!id.isDouble())
        return std::nullopt;
    // toInteger keeps ids beyond 2^53 exact, where a conversion through double would round them. A
    // number that is not whole, such as 2.5, falls back to 0 and still yields an entry.
    return Entry{id.toInteger()};
}

// Writes each pair as "name=value" in the given order, keeping repeated names and empty values
// ("genre="). One comparison against a string list then checks names, values, order and the
// absence of extra parameters.
QStringList flatten(const QList<QPair<QString, QString>>& items)
{
    QStringList out;
    for (const auto& item : items)
        out.append(item.first + QLatin1Char('=') + item.second);
    return out;
}

} // namespace catalogue_services_test

using namespace catalogue_services_test;

// Needed before the first addColumn with this type, because Qt Test stores column values through
// the meta-type system. The macro specialises a Qt template, so it has to stay at global scope,
// outside the test's namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestCatalogueServices : public QObject {
    Q_OBJECT

private slots:
    void init();
    void animeListQuery_data();
    void animeListQuery();
    void searchReachesServerIntact();
    void simpleGets_data();
    void simpleGets();
    void titlesKeep64BitIds();
    void badlyShapedAnswersGiveNothing_data();
    void badlyShapedAnswersGiveNothing();
    void calendarAndLog();
    void fastFindAndYears();
    void nextEpisodesAndHistory();
    void seasonQuery();
    void prediction();

private:
    // Holds the fake backend of the running case. It is replaced in init(), so the last one lives
    // until the test object goes.
    std::unique_ptr<catalogue_test::Fixture> f_;
};

// Qt Test calls this before each test function, and again before each data row, so recorded
// requests and sign-ins do not carry over from one row to the next.
void TestCatalogueServices::init()
{
    // Drops the old fixture first. With the assignment alone, make_unique would build the new one
    // while the old one was still alive, and two would exist for a moment.
    f_.reset();
    f_ = std::make_unique<catalogue_test::Fixture>();
}

// Each row gives who is looking, whose list it is, the search text and the full expected query.
// The column order here has to match the order of the streamed values, since Qt Test checks their
// types one by one.
void TestCatalogueServices::animeListQuery_data()
{
    QTest::addColumn<qint64>("viewer");
    QTest::addColumn<std::optional<qint64>>("owner");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("userList");
    QTest::addColumn<QStringList>("expected");

    // The part shared by the rows, as a default filter sends it. Position 2 holds the sort
    // parameter, and the user-list row below replaces it by index, so moving items here means
    // changing that index too.
    const QStringList head{"hasVideo=false", "type=ova,movie,tv", "sort=popularity", "status=ongoing,anons,released",
                           "genre=", "genreBan=", "onlyNew=false"};
    QTest::newRow("guest") << qint64(0) << std::optional<qint64>() << QString() << false
                           << head + QStringList{"userId=0", "count=100", "skip=0"};
    // The search text goes in as "name", between the filter part and the user id. The guest row
    // has no "name" parameter at all rather than an empty one.
    QTest::newRow("search abc") << qint64(7) << std::optional<qint64>() << QStringLiteral("abc") << false
                                << head + QStringList{"name=abc", "userId=7", "count=100", "skip=0"};
    // An owner equal to the viewer counts as no owner: the query is the same as for user 7 without
    // one, and otherUserId is left out.
    QTest::newRow("own id as owner") << qint64(7) << std::optional<qint64>(7) << QString() << false
                                     << head + QStringList{"userId=7", "count=100", "skip=0"};
    // The two ids swap places against what their names suggest: userId carries the list's owner,
    // 42, and otherUserId carries the viewer, 7.
    QTest::newRow("other owner") << qint64(7) << std::optional<qint64>(42) << QString() << false
                                 << head + QStringList{"userId=42", "otherUserId=7", "count=100", "skip=0"};
    QStringList userHead = head;
    userHead[2] = QStringLiteral("sort=");
    // A user list puts its state and order between the filter part and the user id, and its sort
    // is empty. The state planToWatch is sent in lower case as "plantowatch".
    QTest::newRow("user list tab") << qint64(7) << std::optional<qint64>() << QString() << true
                                   << userHead + QStringList{"userState=plantowatch", "userOrder=latest", "userId=7",
                                                             "count=100", "skip=0"};
}

void TestCatalogueServices::animeListQuery()
{
    QFETCH(qint64, viewer);
    QFETCH(std::optional<qint64>, owner);
    QFETCH(QString, search);
    QFETCH(bool, userList);
    QFETCH(QStringList, expected);

    // The guest row also goes through signIn, with id 0, which is why it expects "userId=0" and
    // not a query without the parameter.
    f_->signIn(viewer);
    f_->backend().setAnswer("ListAnime", FakeAnswer::json(catalogue_test::json(catalogue_test::titles(2))));
    // A user list gets its filter from the factory, since the plain constructor gives the
    // catalogue defaults. The state is not part of the filter; it goes to the service as a
    // separate argument below.
    std::shared_ptr<AnimeListFilter> filter = userList ? AnimeListFilter::userList(owner) : std::make_shared<AnimeListFilter>();
    filter->otherUserId = owner;
    filter->search = search;
    AnimeListService service;
    // waitFor spins an event loop until the coroutine ends, so the request and the fake answer are
    // both handled inside this call.
    auto list = QCoro::waitFor(service.getAnimeList(100, 0, *filter,
                                                    userList ? std::optional(UserAnimeState::planToWatch) : std::nullopt));
    // QVERIFY returns from the test when the optional is empty, so the dereference on the next
    // line is not reached without a list.
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    const auto requests = f_->backend().requests("ListAnime");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().verb, QByteArray("GET"));
    QCOMPARE(flatten(requests.first().queryItems), expected);
}

void TestCatalogueServices::searchReachesServerIntact()
{
    f_->backend().setAnswer("ListAnime", FakeAnswer::json(QByteArray("[]")));
    AnimeListFilter filter;
    // Each special character would damage an unencoded query in its own way: "+" can be read as a
    // space, "&" starts a new parameter, "#" cuts the query off, and the Cyrillic letters need
    // UTF-8 percent encoding.
    filter.search = QStringLiteral("C++ & #1 Ёж");
    AnimeListService service;
    auto list = QCoro::waitFor(service.getAnimeList(100, 200, filter));
    // An empty array is a valid answer. It gives a list with no titles, which callers can tell
    // apart from the missing list of a failed request.
    QVERIFY(list && list->isEmpty());
    const auto r = f_->backend().requests("ListAnime").first();
    QCOMPARE(r.query(QStringLiteral("name")), QStringLiteral("C++ & #1 Ёж"));
    // Looks at the bytes before decoding: "+" is %2B, the space %20, "&" %26 and "#" %23. The
    // decoded comparison above would accept a space sent as "+", this one does not.
    QVERIFY(r.rawQuery.contains("name=C%2B%2B%20%26%20%231%20"));
    QCOMPARE(r.query(QStringLiteral("skip")), QStringLiteral("200"));
    // The filter's field is called search, but the parameter is "name". Sending both would be a
    // fault the value check alone would miss.
    QVERIFY(!queryKeys(r).contains(QStringLiteral("search")));
}

// The method name serves twice: as the backend address to answer on and as the key by which
// simpleGets() picks the service call. A plain string literal streamed into a row is stored as a
// QString, so it fits the column.
void TestCatalogueServices::simpleGets_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("favourites") << "GetUserFavoriteAnimes" << QStringList{"userId=7", "count=100", "skip=200"};
    QTest::newRow("most commented") << "MostCommentedAnimes" << QStringList{"userId=7"};
    // The test passes no count to getSuggestions(), so the 1000 comes from the service side.
    QTest::newRow("suggestions") << "UserSuggested" << QStringList{"userId=7", "count=1000"};
    QTest::newRow("genres") << "Genre" << QStringList{};
}

void TestCatalogueServices::simpleGets()
{
    QFETCH(QString, method);
    QFETCH(QStringList, expected);
    f_->signIn(7);
    AnimeListService service;
    // Runs the operation of `method`; the number of records, or -1 for none.
    auto fetch = [&]() -> int {
        if (method == QLatin1String("Genre")) {
            auto genres = QCoro::waitFor(service.getGenres());
            return genres ? int(genres->size()) : -1;
        }
        // An unknown name ends in the last branch and asks for suggestions, so a new row for
        // another list needs a branch of its own here.
        std::optional<QList<AnimePtr>> list;
        if (method == QLatin1String("GetUserFavoriteAnimes"))
            list = QCoro::waitFor(service.getFavorites(100, 200));
        else if (method == QLatin1String("MostCommentedAnimes"))
            list = QCoro::waitFor(service.getMostCommentedAnimes());
        else
            list = QCoro::waitFor(service.getSuggestions());
        // -1 keeps "no list" apart from an empty list, which would give 0.
        return list ? int(list->size()) : -1;
    };
    // Both kinds of answer hold two records, so one expected number serves each row.
    if (method == QLatin1String("Genre"))
        f_->backend().setAnswer(method, FakeAnswer::json(QByteArray(
            R"([{"genreId":1,"name":"Action","russName":"Экшен"},{"genreId":5,"name":"Drama","russName":"Драма"}])")));
    else
        f_->backend().setAnswer(method, FakeAnswer::json(catalogue_test::json(catalogue_test::titles(2))));
    QCOMPARE(fetch(), 2);
    const auto r = f_->backend().requests(method);
    QCOMPARE(r.size(), 1);
    QCOMPARE(r.first().verb, QByteArray("GET"));
    QCOMPARE(flatten(r.first().queryItems), expected);
    // The genre row sends no userId, yet its request still carries the token of the signed-in
    // user.
    QCOMPARE(r.first().header("authorization"), QByteArray("Bearer token-7"));

    // Any other status gives nothing.
    f_->backend().setAnswer(method, FakeAnswer::withStatus(500, "[]"));
    // The body "[]" would parse as an empty list and give 0, so -1 shows that the status alone
    // decides.
    QCOMPARE(fetch(), -1);
}

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. An id that passed
// through a double would come back as 9007199254740992.
void TestCatalogueServices::titlesKeep64BitIds()
{
    QJsonArray array{catalogue_test::title(1)};
    QByteArray body = catalogue_test::json(array);
    // Edits the serialised text, which relies on compact JSON with another key after animeId. If
    // that layout changed, nothing would be replaced and the final comparison would see id 1.
    body.replace("\"animeId\":1,", "\"animeId\":9007199254740993,");
    f_->backend().setAnswer("MostCommentedAnimes", FakeAnswer::json(body));
    AnimeListService service;
    auto list = QCoro::waitFor(service.getMostCommentedAnimes());
    QVERIFY(list);
    QCOMPARE(list->first()->animeId, Q_INT64_C(9007199254740993));
}

void TestCatalogueServices::badlyShapedAnswersGiveNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not json") << QByteArray("<html>");
    // A calendar answer is itself an object, so for that request the outer shape is right and the
    // refusal has to come from what is inside.
    QTest::newRow("object instead of list") << QByteArray(R"({"animeId":1})");
    QTest::newRow("title without userRating") << QByteArray(R"([{"animeId":1,"name":"a"}])");
    QTest::newRow("element not an object") << QByteArray("[1,2]");
}

// Gives one bad body to four different readers. None of them may return an empty list in its
// place: each has to report that there is no record.
void TestCatalogueServices::badlyShapedAnswersGiveNothing()
{
    QFETCH(QByteArray, body);
    f_->backend().setAnswer("ListAnime", FakeAnswer::json(body));
    f_->backend().setAnswer("GetLatestLog", FakeAnswer::json(body));
    f_->backend().setAnswer("Genre", FakeAnswer::json(body));
    f_->backend().setAnswer("CalendarGuest", FakeAnswer::json(body));
    AnimeListService service;
    QVERIFY(!QCoro::waitFor(service.getAnimeList(100, 0, AnimeListFilter())));
    QVERIFY(!QCoro::waitFor(service.getLatestLog(100, 0)));
    QVERIFY(!QCoro::waitFor(service.getGenres()));
    QVERIFY(!QCoro::waitFor(service.getCalendarGuest()));
}

void TestCatalogueServices::calendarAndLog()
{
    f_->signIn(7);
    // The second argument of titles() is the first id, so Monday holds 10 and 11. Sunday is
    // present with an empty list.
    QJsonObject calendar{{"monday", catalogue_test::titles(2, 10)}, {"sunday", QJsonArray()}};
    f_->backend().setAnswer("Calendar", FakeAnswer::json(QJsonDocument(calendar).toJson()));
    AnimeListService service;
    auto model = QCoro::waitFor(service.getCalendar());
    QVERIFY(model);
    QCOMPARE(model->animesOf("monday").size(), 2);
    QCOMPARE(model->animesOf("monday").at(1)->anime->animeId, 11);
    QVERIFY(model->animesOf("sunday").isEmpty());
    QCOMPARE(flatten(f_->backend().requests("Calendar").first().queryItems), QStringList{"userId=7"});

    // The first entry fills the optional fields, with one explicit null. The second leaves out the
    // links and the studio, has a date without a time and a state the client does not know, and
    // still has to be kept.
    const QByteArray logs = R"([{"id":1,"animeId":9007199254740993,"infoRuss":"Новая серия","infoEng":"New",
        "date":"2024-05-01T10:20:30.1234567Z","userState":"plantowatch","kind":1,"fullImageLink":null,
        "malImage":"m.jpg","animeImage":"a.jpg","userRating":0,"kodikStudioId":3},
       {"id":2,"animeId":5,"infoRuss":"x","infoEng":"x","date":"2024-05-01","userState":"skip","kind":2,
        "animeImage":"a.jpg","userRating":0}])";
    f_->backend().setAnswer("GetLatestLog", FakeAnswer::json(logs));
    auto entries = QCoro::waitFor(service.getLatestLog(100, 100));
    QVERIFY(entries);
    QCOMPARE(entries->size(), 2);
    // Refers into the list held by entries, so entries must stay unchanged while this is in use.
    const AnimeLog& first = entries->first();
    QCOMPARE(first.animeId, Q_INT64_C(9007199254740993));
    // Of the seven fraction digits in .1234567 only the milliseconds remain, 123, and the trailing
    // Z makes the time UTC.
    QCOMPARE(first.date, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::UTC));
    QCOMPARE(first.userState, std::optional(UserAnimeState::planToWatch));
    // The title holder is built from the log entry's own fields, so its id and state have to agree
    // with the entry.
    QCOMPARE(first.animeProvider->anime->animeId, first.animeId);
    QCOMPARE(first.animeProvider->anime->userState, std::optional(UserAnimeState::planToWatch));
    QCOMPARE(first.fullImageLink, std::nullopt);
    // The unknown state "skip" becomes no state; it does not cost the entry or the list.
    QCOMPARE(entries->at(1).userState, std::nullopt);
    QCOMPARE(flatten(f_->backend().requests("GetLatestLog").first().queryItems),
             (QStringList{"userId=7", "count=100", "skip=100"}));

    // A guest asks "CalendarGuest" with no query.
    f_->signOut();
    f_->backend().setAnswer("CalendarGuest", FakeAnswer::json(QByteArray(R"({"monday":[]})")));
    QVERIFY(QCoro::waitFor(service.getCalendarGuest()));
    QVERIFY(f_->backend().requests("CalendarGuest").first().queryItems.isEmpty());
}

void TestCatalogueServices::fastFindAndYears()
{
    // Names are taken as text whatever their JSON type: 1 becomes "1" and 2.5 stays "2.5".
    f_->backend().setAnswer("AnimeFastFind", FakeAnswer::json(QByteArray(R"([1,"x",2.5])")));
    AnimeListService service;
    auto names = QCoro::waitFor(service.animeFastFind(QStringLiteral("a+b")));
    QVERIFY(names);
    QCOMPARE(*names, (QStringList{"1", "x", "2.5"}));
    QCOMPARE(f_->backend().requests("AnimeFastFind").first().query("name"), QStringLiteral("a+b"));

    SeasonListService seasons;
    // Years may arrive as text or as numbers, even mixed in one answer.
    f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray(R"(["2001",2025])")));
    QCOMPARE(QCoro::waitFor(seasons.getYears()), (QList<int>{2001, 2025}));
    // One unreadable year discards the whole list; 2025 is not returned on its own. getYears()
    // gives a plain list, so a bad answer and a failed request look the same to the caller.
    f_->backend().setAnswer("Years", FakeAnswer::json(QByteArray(R"(["20x1",2025])")));
    QVERIFY(QCoro::waitFor(seasons.getYears()).isEmpty());
    f_->backend().setAnswer("Years", FakeAnswer::withStatus(503));
    QVERIFY(QCoro::waitFor(seasons.getYears()).isEmpty());
}

void TestCatalogueServices::nextEpisodesAndHistory()
{
    f_->signIn(7);
    AnimeListService service;

    f_->backend().setAnswer("LatestWatch", FakeAnswer::json(QByteArray(R"([{"animeId":3},{"animeId":4}])")));
    // The arguments are count first and offset second: 20 and 40 become take=20 and skip=40,
    // although the query puts skip before take.
    auto history = QCoro::waitFor(service.getLastWatchedEpisodes(20, 40, &readEntry));
    QVERIFY(history);
    QCOMPARE(history->size(), 2);
    QCOMPARE(history->at(1).animeId, 4);
    QCOMPARE(flatten(f_->backend().requests("LatestWatch").first().queryItems),
             (QStringList{"userId=7", "skip=40", "take=20"}));

    auto e = std::make_shared<AnimeEpisode>();
    e->studioId = QStringLiteral("610");
    e->number = 3;
    e->animeId = 5114;
    f_->backend().setAnswer("NextEpisodes", FakeAnswer::json(QByteArray(R"([{"animeId":5114}])")));
    auto next = QCoro::waitFor(service.getLastWatchNextEpisodes({e}, &readEntry));
    QCOMPARE(next.size(), 1);
    const auto post = f_->backend().requests("NextEpisodes").first();
    QCOMPARE(post.verb, QByteArray("POST"));
    QVERIFY(post.queryItems.isEmpty());
    // Compared byte by byte, with the three values as text although number and animeId are numeric
    // in the episode. The key order matters as well: QJsonObject sorts its keys and would write
    // animeId first.
    QCOMPARE(post.body, QByteArray(R"([{"studioId":"610","number":"3","animeId":"5114"}])"));
    QCOMPARE(post.header("content-type"), QByteArray("application/json"));

    // An empty body and an object in place of the list both give an empty result, although neither
    // request failed.
    f_->backend().setAnswer("NextEpisodes", FakeAnswer::text(QByteArray()));
    QVERIFY(QCoro::waitFor(service.getLastWatchNextEpisodes({e}, &readEntry)).isEmpty());
    f_->backend().setAnswer("NextEpisodes", FakeAnswer::json(QByteArray("{}"), 200));
    QVERIFY(QCoro::waitFor(service.getLastWatchNextEpisodes({e}, &readEntry)).isEmpty());

    f_->backend().setAnswer("HideLatestWatch", FakeAnswer::withStatus(200));
    f_->backend().setAnswer("UndoHideLatestWatch", FakeAnswer::withStatus(204));
    QVERIFY(QCoro::waitFor(service.hideLastWatched(QStringLiteral("5114"))));
    QVERIFY(!QCoro::waitFor(service.undoHideLastWatched(QStringLiteral("5114")))); // only 200 counts
    // The undo request is checked too: it reached the backend even though its 204 was reported as
    // a failure.
    for (const QString& method : {QStringLiteral("HideLatestWatch"), QStringLiteral("UndoHideLatestWatch")}) {
        const auto put = f_->backend().requests(method).first();
        QCOMPARE(put.verb, QByteArray("PUT"));
        QVERIFY(put.body.isEmpty());
        QCOMPARE(flatten(put.queryItems), (QStringList{"animeId=5114", "userId=7"}));
    }
}

void TestCatalogueServices::seasonQuery()
{
    f_->signIn(7);
    f_->backend().setAnswer("SeasonAnime", FakeAnswer::json(catalogue_test::json(catalogue_test::titles(4))));
    SeasonListFilter filter;
    filter.year = 2024;
    filter.quarter = 2;
    filter.search = QStringLiteral("one piece");
    SeasonListService service;
    auto list = QCoro::waitFor(service.getAnimeList(filter));
    QVERIFY(list);
    QCOMPARE(list->size(), 4);
    // Differs from the plain list query: year and quarter lead, there is no sort, and the page
    // size is called take, not count.
    QCOMPARE(flatten(f_->backend().requests("SeasonAnime").first().queryItems),
             (QStringList{"year=2024", "quarter=2", "hasVideo=false", "type=ova,movie,tv", "status=ongoing,anons,released",
                          "genre=", "genreBan=", "onlyNew=false", "name=one piece", "userId=7", "take=100", "skip=0"}));
}

void TestCatalogueServices::prediction()
{
    f_->signIn(7);
    f_->backend().setAnswer("Prediction", FakeAnswer::json(catalogue_test::json(catalogue_test::titles(2))));
    SuggesterService service;
    auto list = QCoro::waitFor(service.getPrediction(5, false));
    QVERIFY(list);
    // Here the user goes as "id", not "userId", and the two arguments follow as skip and
    // suggestions.
    QCOMPARE(flatten(f_->backend().requests("Prediction").first().queryItems),
             (QStringList{"id=7", "skip=5", "suggestions=false"}));
    f_->backend().setAnswer("Prediction", FakeAnswer::withStatus(500));
    QVERIFY(!QCoro::waitFor(service.getPrediction(0, true)));
}

// Starts a core application without a GUI, which is enough because the services need an event loop
// but no windows.
QTEST_GUILESS_MAIN(TestCatalogueServices)
#include "tst_catalogue_services.moc"
