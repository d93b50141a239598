// The title and episode services against the fake backend: verb, path, query order, body and
// content type of every operation; success only on status 200; unreadable answers give nothing
// without an exception; the completed state is never sent without a mark.
#include <QJsonArray>
#include <QtTest>
#include <functional>

#include "anime_description_page/services/anime_description_service.h"
#include "anime_description_page/services/episodes_service.h"
#include "title_fixture.h"
#include "utils/build_settings.h"

using namespace title_test;
using namespace std::chrono_literals;

namespace {

// One row of the wire table. The callable takes both services, so a single list can hold
// operations of either; every call is reduced to a bool that must come out true. An empty body is
// compared as an empty body, but an empty contentType means that the header is not checked.
struct WireCase {
    const char* name;
    std::function<QCoro::Task<bool>(AnimeDescriptionService&, EpisodesService&)> call;
    QByteArray verb;
    QString method;
    QStringList query;
    QByteArray body;
    QByteArray contentType;
};

} // namespace

// Qt Test runs each private slot as a separate test, with init() before it and cleanup() after it.
// Each test therefore gets its own Fixture, and fallbacks or recorded requests set through one
// instance are not carried over in that object.
class TestTitleServices : public QObject {
    Q_OBJECT
private slots:
    void init() { fx_ = std::make_unique<Fixture>(); }
    void cleanup() { fx_.reset(); }

    void everyOperationOnTheWire();
    void successOnlyOnStatus200();
    void readersGiveNothingForBadAnswers();
    void similarFailsOnAnUnreadableAnswer();
    void completedWithoutMarkIsNotSent();
    void guestSendsUserIdZero();
    void descriptionAnswerIsRead();

private:
    std::unique_ptr<Fixture> fx_;
};

// Runs each table row against a backend that answers well, then compares the single recorded
// request with the row. A new service operation is covered by adding a row, plus a branch in the
// handler if its reader needs more than a bare true.
void TestTitleServices::everyOperationOnTheWire()
{
    FavoriteSettings fav;
    // The second studio has no id and must still be sent: the expected body holds [610,null], so
    // the entry becomes a JSON null and is not dropped.
    fav.kodikStudios = {FavoriteKodikStudio{610}, FavoriteKodikStudio{std::nullopt}};
    // Query items are listed in the order they must be sent, which differs between operations: the
    // favourite calls put animeId first, the status calls userId. Some rows also pin conversions.
    // Progress passes 90900ms and 1440200ms and expects 90 and 1440, whole seconds with the
    // fraction cut off. The plan row passes a mark of 6 yet expects rating=0, since only the
    // completed state carries its mark.
    const QList<WireCase> cases{
        {"description", [](AnimeDescriptionService& d, EpisodesService&) -> QCoro::Task<bool> { co_return bool(co_await d.getAnimeDescription(5114)); },
         "GET", "GetDescription",
         {"id=5114", "userId=77", "newVersion=true", "isBlocked=false", "showAllVideos=true", "isWeb=false"}, "", ""},
        {"franchise", [](AnimeDescriptionService& d, EpisodesService&) -> QCoro::Task<bool> { co_return bool(co_await d.getFranchiseJson(5)); },
         "GET", "GetFranchise", {"id=5", "userId=77"}, "", ""},
        {"similar", [](AnimeDescriptionService& d, EpisodesService&) -> QCoro::Task<bool> { const auto list = co_await d.getSimilarAnime(5); co_return list && !list->isEmpty(); },
         "GET", "Similar", {"id=5", "userId=77", "count=4"}, "", ""},
        {"follow", [](AnimeDescriptionService& d, EpisodesService&) { return d.addFavorite(5); }, "POST", "AddFavorite",
         {"animeId=5", "userId=77"}, "null", "application/json"},
        {"unfollow", [](AnimeDescriptionService& d, EpisodesService&) { return d.removeFavorite(5); }, "DELETE", "DeleteFavorite",
         {"animeId=5", "userId=77"}, "", "application/json"},
        {"favourite dubs", [fav](AnimeDescriptionService& d, EpisodesService&) { return d.addNewFavorite(fav, 5); }, "POST", "AddNewFavorite", {},
         R"({"animeId":"5","userId":"77","kodikStudioIds":[610,null],"isStandartNotification":"false"})",
         "application/json"},
        {"skip", [](AnimeDescriptionService& d, EpisodesService&) { return d.changeStatus(5, UserAnimeState::skip); }, "POST", "SkipAnime",
         {"userId=77", "animeId=5"}, "null", "application/json"},
        {"remove status", [](AnimeDescriptionService& d, EpisodesService&) { return d.removeStatus(5); }, "DELETE", "UserAnimeList",
         {"userId=77", "animeId=5"}, "", "application/json"},
        {"completed", [](AnimeDescriptionService& d, EpisodesService&) { return d.changeStatus(5, UserAnimeState::completed, 8); }, "PUT",
         "UserAnimeList", {"userId=77", "animeId=5", "rating=8", "willWatch=false"}, "", "application/json"},
        {"plan", [](AnimeDescriptionService& d, EpisodesService&) { return d.changeStatus(5, UserAnimeState::planToWatch, 6); }, "PUT",
         "UserAnimeList", {"userId=77", "animeId=5", "rating=0", "willWatch=true"}, "", "application/json"},
        {"ban", [](AnimeDescriptionService& d, EpisodesService&) { return d.changeStatus(5, UserAnimeState::banned); }, "PUT", "UserAnimeList",
         {"userId=77", "animeId=5", "rating=0", "willWatch=false"}, "", "application/json"},
        {"episodes", [](AnimeDescriptionService&, EpisodesService& e) -> QCoro::Task<bool> { co_return bool(co_await e.getAnimeEpisodes(QStringLiteral("42"))); },
         "GET", "Episode", {"studioId=42", "userId=77"}, "", ""},
        {"progress", [](AnimeDescriptionService&, EpisodesService& e) { return e.addLastWatched(345, true, 90900ms, 1440200ms); }, "POST",
         "Episode", {}, R"({"episodeId":345,"userId":"77","hasFinished":true,"stopped":90,"length":1440})",
         "application/json-patch+json"},
        {"reset one", [](AnimeDescriptionService&, EpisodesService& e) { return e.resetStatus(10, 345); }, "DELETE", "EpisodeStatus",
         {"animeId=10", "episodeIds=[345]"}, "", "application/json"},
        {"reset all", [](AnimeDescriptionService&, EpisodesService& e) { return e.resetStatus(10); }, "DELETE", "EpisodeStatus", {"animeId=10"},
         "", "application/json"},
    };
    // Readers need an answer they can parse, or their row would fail although the request was
    // right. The remaining operations only need status 200 and get a plain true.
    fx_->backend->setFallbackHandler([](const testsupport::RecordedRequest& r) {
        if (r.apiMethod() == "GetDescription")
            return testsupport::FakeAnswer::json(QJsonDocument::fromJson(
                QStringLiteral(R"({"animeId":5114,"name":"n","russianName":"р","kind":{},"rating":1,"episodes":1,
                    "currentEpisodes":1,"memberCount":1,"animeVostId":0,"commentsCount":0,"anilibriId":0,
                    "isLibriaFullHd":false,"isLicensed":false})").toUtf8()).toJson());
        // One title is enough, but the list may not be empty: the "similar" row counts an empty
        // list as a failure.
        if (r.apiMethod() == "Similar")
            return testsupport::FakeAnswer::json("[" + shortTitleJson(6) + "]");
        // The verb has to be tested too, because reading episodes and saving progress share the
        // method name Episode and differ only in GET and POST.
        if (r.apiMethod() == "Episode" && r.verb == "GET")
            return testsupport::FakeAnswer::json(QByteArray(R"({"episodes":[]})"));
        if (r.apiMethod() == "GetFranchise")
            return testsupport::FakeAnswer::json(QByteArray(R"({"name":"f"})"));
        return testsupport::FakeAnswer::json(QByteArray("true"));
    });
    AnimeDescriptionService description;
    EpisodesService episodes;
    for (const WireCase& c : cases) {
        // Forgets the previous row's request, so that the count below and first() refer to this
        // row alone.
        fx_->backend->clearRequests();
        const bool ok = run(c.call(description, episodes));
        QVERIFY2(ok, c.name);
        const auto requests = fx_->backend->requests();
        // Exactly one request: a retry or an additional lookup by the service would fail here as
        // well as a call that sent nothing.
        QVERIFY2(requests.size() == 1, c.name);
        const auto& r = requests.first();
        QVERIFY2(r.verb == c.verb, c.name);
        QVERIFY2(r.path == QStringLiteral("/api/") + c.method, c.name);
        // Compares ordered lists, so the same parameters in another order fail. The message shows
        // the query actually sent.
        QVERIFY2(queryOf(r) == c.query, qPrintable(QString::fromLatin1(c.name) + ": " + queryOf(r).join('&')));
        QVERIFY2(r.body == c.body, qPrintable(QString::fromLatin1(c.name) + ": " + QString::fromUtf8(r.body)));
        if (!c.contentType.isEmpty())
            QVERIFY2(r.header("content-type") == c.contentType, c.name);
        // Checked for every row, including the reading ones: the signed-in user's token goes with
        // each request.
        QVERIFY2(r.header("authorization") == "Bearer access", c.name);
    }
}

void TestTitleServices::successOnlyOnStatus200()
{
    AnimeDescriptionService description;
    EpisodesService episodes;
    // 201 and 204 are successes in HTTP but count as failures here, for the bool operations and
    // the readers alike.
    for (int status : {201, 204, 400, 500}) {
        fx_->backend->setFallback(testsupport::FakeAnswer::withStatus(status));
        QVERIFY(!run(description.addFavorite(1)));
        QVERIFY(!run(description.removeFavorite(1)));
        QVERIFY(!run(description.changeStatus(1, UserAnimeState::planToWatch)));
        QVERIFY(!run(episodes.resetStatus(1)));
        QVERIFY(!run(episodes.getAnimeEpisodes(3)));
        QVERIFY(!run(description.getAnimeDescription(1)));
    }
    // A request that never reaches a server comes back as 599: false, no exception.
    fx_->backend->stopListening();
    // A connection kept alive from the loop above could still carry a request after listening
    // stops, so open ones are dropped as well.
    fx_->backend->dropConnections();
    BuildSettings::instance().apiPrimaryHost = testsupport::refusingLoopbackHost();
    QVERIFY(!run(description.addSkip(1)));
}

void TestTitleServices::readersGiveNothingForBadAnswers()
{
    AnimeDescriptionService description;
    EpisodesService episodes;
    // Four kinds of bad answer: text that is not JSON, an array in place of an object, an object
    // without the expected fields, and a valid JSON null. Only the third starts with a brace, so
    // it is the only one for which the franchise call must return something.
    const QList<QByteArray> bodies{"not json", "[]", R"({"animeId":"5"})", "null"};
    for (const QByteArray& body : bodies) {
        fx_->backend->setFallback(testsupport::FakeAnswer::text(body));
        QVERIFY(!run(description.getAnimeDescription(1)));
        QVERIFY(!run(episodes.getAnimeEpisodes(1)));
        // The franchise answer goes to the franchise reader as an object; anything else is nothing.
        QCOMPARE(bool(run(description.getFranchiseJson(1))), body.startsWith('{'));
    }
    // Here the outer shape is right and only the entry is bad. The whole answer is refused rather
    // than returned as an empty list.
    fx_->answer("Episode", R"({"episodes":[{"id":"x"}]})");
    QVERIFY(!run(episodes.getAnimeEpisodes(1)));
}

void TestTitleServices::similarFailsOnAnUnreadableAnswer()
{
    AnimeDescriptionService description;
    // Not answered: no similar titles.
    fx_->answer("Similar", "[]", 500);
    const auto failed = run(description.getSimilarAnime(1));
    // Two levels are checked: the optional holds a value, and the list inside it is empty. A
    // caller can thus tell status 500 from the unreadable answers below, where the optional itself
    // is empty.
    QVERIFY(failed && failed->isEmpty());
    // Answered but unreadable: a failure, not an empty list.
    for (const QByteArray& body : {QByteArray("[" + shortTitleJson(2) + ",{\"animeId\":3}]"), QByteArray("{\"titles\":[]}"),
                                   QByteArray("<html>busy</html>")}) {
        // The first body pairs a complete title with one that has only an animeId. The good title
        // is not salvaged; one unreadable element fails the whole list.
        fx_->answer("Similar", body);
        QVERIFY2(!run(description.getSimilarAnime(1)), body.constData());
    }
    fx_->answer("Similar", "[" + shortTitleJson(2) + "," + shortTitleJson(3) + "]");
    const auto list = run(description.getSimilarAnime(1));
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    // The second element is title 3, so the order of the answer is kept.
    QCOMPARE(list->at(1)->animeId, 3);
}

void TestTitleServices::completedWithoutMarkIsNotSent()
{
    AnimeDescriptionService description;
    // The backend would accept anything, so each false below comes from the service's own check
    // and not from a failed request.
    fx_->backend->setFallback(testsupport::FakeAnswer::json(QByteArray("true")));
    QVERIFY(!run(description.changeStatus(5, UserAnimeState::completed)));
    // A mark of 0 is treated like no mark at all, both here and through changeStatusToCompleted.
    QVERIFY(!run(description.changeStatus(5, UserAnimeState::completed, 0)));
    QVERIFY(!run(description.changeStatusToCompleted(5, 0)));
    // The suggested state is refused even with a usable mark of 7, so the state itself is what
    // stops it.
    QVERIFY(!run(description.changeStatus(5, UserAnimeState::suggested, 7)));
    // Has to stay ahead of the next call, which does send a request. It proves that the four
    // refusals happened before anything reached the network.
    QCOMPARE(fx_->backend->totalCount(), 0);
    // The smallest mark above the refused 0, so the boundary is tested from both sides.
    QVERIFY(run(description.changeStatus(5, UserAnimeState::completed, 1)));
    QCOMPARE(fx_->backend->requests("UserAnimeList").first().query("rating"), QStringLiteral("1"));
}

void TestTitleServices::guestSendsUserIdZero()
{
    // Waits for the reset to finish, so the request below is built from the guest state and not
    // from the fixture's user.
    QCoro::waitFor(SharedPrefs::instance().resetUser());
    fx_->backend->setFallback(testsupport::FakeAnswer::json(QByteArray("true")));
    AnimeDescriptionService description;
    QVERIFY(run(description.addFavorite(9)));
    const auto r = fx_->backend->requests("AddFavorite").first();
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    QCOMPARE(queryOf(r), (QStringList{"animeId=9", "userId=0"}));
    // Trimmed because the scheme name may be followed by a space with no token after it.
    QCOMPARE(r.header("authorization").trimmed(), QByteArray("Bearer")); // no token for a guest
}

void TestTitleServices::descriptionAnswerIsRead()
{
    // The path starts from the source directory, so the test does not depend on where it is
    // launched.
    QFile f(testsupport::sourceDir() + QStringLiteral("/tests/title/fixtures/anime_full.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    fx_->answer("GetDescription", f.readAll());
    AnimeDescriptionService description;
    const AnimePtr a = run(description.getAnimeDescription(1));
    QVERIFY(a);
    // This id is 2^53 + 1, which a double cannot hold: it would become 9007199254740992. The check
    // fails if the id passes through a floating-point number on its way. It also shows that the id
    // comes from the answer, as the request asked for 1.
    QCOMPARE(a->animeId, Q_INT64_C(9007199254740993));
    QCOMPARE(a->kodikStudios.size(), 2);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTitleServices)
#include "tst_title_services.moc"
