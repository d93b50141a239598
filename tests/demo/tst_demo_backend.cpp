// The demo backend's routes and data, read through the application's own services: every answer
// reads, accounts and tokens behave, the user's changes need a valid session, media are served,
// and the development override file is checked before anything is applied.
#include <QtTest>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>

#include "admin_page/services/administration_service.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/services/anime_description_service.h"
#include "anime_description_page/services/comment_service.h"
#include "anime_description_page/services/episodes_service.h"
#include "anime_list_page/services/anime_list_service.h"
#include "fake_backend/demo_routes.h"
#include "home_page/services/authorization_service.h"
#include "season_list_page/models/season_list_filter.h"
#include "season_list_page/services/season_list_service.h"
#include "suggester/services/suggester_service.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "user_profile_page/profile_service.h"
#include "utils/api_host_resolver.h"
#include "utils/build_settings.h"
#include "utils/dev_overrides.h"
#include "utils/my_client.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace tst_demo_backend_detail {

using fakeserver::DemoBackend;
using fakeserver::DemoCatalogue;
using testsupport::run;

// One request outside the services (raw path, own headers).
HttpResponse get(const QUrl& url, const QByteArray& bearer = QByteArray())
{
    // Goes straight through MyClient, so a test can ask for a raw path and choose its own token.
    // When the run gives no outcome or the outcome has no response, a default-made HttpResponse
    // comes back, and the caller's status check fails instead of a null being read.
    HttpRequest request;
    request.url = url;
    if (!bearer.isEmpty())
        request.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + bearer));
    const auto outcome = run(MyClient::instance().send(std::move(request), 10000));
    return outcome && outcome->response ? *outcome->response : HttpResponse{};
}

// The body is sent byte for byte under a JSON content type, so callers pass ready JSON text: the
// literal null, or a string with its quotes already on. It falls back to a default-made response
// in the same way as get().
HttpResponse post(const QUrl& url, const QByteArray& body, const QByteArray& bearer = QByteArray())
{
    HttpRequest request;
    request.url = url;
    request.verb = "POST";
    request.body = body;
    request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    if (!bearer.isEmpty())
        request.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + bearer));
    const auto outcome = run(MyClient::instance().send(std::move(request), 10000));
    return outcome && outcome->response ? *outcome->response : HttpResponse{};
}

// A failed QVERIFY in here records the failure but returns from this helper only; the test
// function that called it keeps running.
void writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Permissions are set explicitly after writing, so the file ends with the mode the test row
    // asks for and not with what the process's umask would leave.
    QVERIFY(f.setPermissions(permissions));
}

} // namespace tst_demo_backend_detail

using namespace tst_demo_backend_detail;

// Runs a DemoBackend behind a local FakeBackend server and talks to it through the application's
// services. init() makes both anew for each test and each data row, while the state folder, the
// preferences folder and the secure store last for the whole run. Tests that need a session sign
// in themselves, since init() resets the stored user.
class TstDemoBackend : public QObject {
    Q_OBJECT

    testsupport::TempDir state_;
    // Handed to the SharedPrefs built once in initTestCase(), so it has to outlive the tests that
    // use that instance.
    testsupport::TempDir prefsDir_;
    // Stands behind SecureStorage for the whole run; SharedPrefs is built on top of it.
    testsupport::FakeSecureStore secure_;
    std::unique_ptr<DemoBackend> demo_;
    std::unique_ptr<testsupport::FakeBackend> server_;
    // Request lines of the current test's backend, appended by the callback set in init(). Tests
    // clear it to leave out requests they don't want to judge.
    QStringList log_;

    User signInAsSeededAccount() { return signInAs(DemoCatalogue::seededAccount()); }

    // Logs in through the real service and stores the result as the current user. It cannot use
    // QVERIFY because it returns a value, so a failed login gives a default-made User; callers
    // check a field of it, such as userId or isAdmin, where the session matters.
    User signInAs(const fakeserver::DemoAccount& account)
    {
        AuthorizationService auth;
        const auto outcome = run(auth.login(account.email, account.password));
        if (!outcome || !outcome->value || !outcome->value->user)
            return User{};
        // Stored before returning, so that the service calls a test makes next run with this
        // session. A second sign-in replaces the first, which is how the moderator test changes
        // accounts.
        run(SharedPrefs::instance().setAuthUser(*outcome->value->user));
        return *outcome->value->user;
    }

private slots:
    // Runs once before the first test. The order matters: the secure store is put in place first
    // because SharedPrefs is constructed from SecureStorage::instance(), and SharedPrefs must
    // finish its own init() before any test resets or stores a user.
    void initTestCase()
    {
        testsupport::trustTestCa();
        SecureStorage::setInstance(secure_.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), prefsDir_.path()));
        QVERIFY(run(SharedPrefs::instance().init()));
    }

    // Qt Test calls this before each test function and again before each row of a data-driven one,
    // so no row sees the session or the log of the row before.
    void init()
    {
        // The folder is the same for each new backend, so whatever a backend keeps there is found
        // by the next one; refreshTokensSurviveARestart() depends on this.
        demo_ = std::make_unique<DemoBackend>(state_.path());
        server_ = std::make_unique<testsupport::FakeBackend>();
        demo_->serveOn(*server_);
        log_.clear();
        demo_->setLog([this](const QString& line) { log_.append(line); });
        // The server was just made, so the application has to be pointed at it again, and the host
        // resolver is reset so that it starts afresh with this server.
        testsupport::pointApiAt(*server_);
        ApiHostResolver::instance().resetForTests();
        // Each test starts as a guest. The moderator test counts on it when it asks for the feed
        // before signing in.
        run(SharedPrefs::instance().resetUser());
    }

    void catalogueIsMadeUpTheSameWayEveryTime()
    {
        // Two catalogues built independently must agree title by title in name, Russian name and
        // number of dubs. Other tests lean on this: they look up expected values in the catalogue
        // and compare them with what the server sends.
        const DemoCatalogue a, b;
        QVERIFY(a.titles().size() >= 300);
        for (qsizetype i = 0; i < a.titles().size(); ++i) {
            QCOMPARE(a.titles()[i].name, b.titles()[i].name);
            QCOMPARE(a.titles()[i].russianName, b.titles()[i].russianName);
            QCOMPARE(a.titles()[i].dubs.size(), b.titles()[i].dubs.size());
        }
        // Anchored at the start only: the first letter must be Cyrillic, and whatever follows is
        // free.
        static const QRegularExpression cyrillic(QStringLiteral("^[А-Яа-яЁё]"));
        // Two capitalised words joined by "no"; more text may follow. The genre search further
        // down uses "no" as its search word.
        static const QRegularExpression romaji(QStringLiteral("^[A-Z][a-z]+ no [A-Z][a-z]+"));
        QVERIFY(cyrillic.match(a.titles().first().russianName).hasMatch());
        QVERIFY(romaji.match(a.titles().first().name).hasMatch());
        // Compares addresses, not contents: title() must return a pointer to the entry inside
        // titles() itself.
        QCOMPARE(a.title(a.titles().last().animeId), &a.titles().last());
        // No title has the id 1, and an unknown id gives a null pointer. The poster test uses the
        // same id for its 404.
        QCOMPARE(a.title(1), nullptr);
    }

    // The services the built screens use read every answer of a signed-in session.
    void everyServiceReadsTheAnswers()
    {
        const User user = signInAsSeededAccount();
        // Stops the test here if the sign-in failed, since signInAs() would then have returned a
        // default-made User.
        QCOMPARE(user.userId, DemoCatalogue::seededAccount().userId);
        // The loop at the end wants user=1 on each line, so whatever was logged up to the sign-in
        // is dropped first.
        log_.clear();

        AnimeListService list;
        const auto genres = run(list.getGenres());
        QVERIFY(genres && *genres);
        QCOMPARE((**genres).size(), demo_->catalogue().genres().size());

        AnimeListFilter filter;
        const auto page = run(list.getAnimeList(20, 0, filter, std::nullopt));
        QVERIFY(page && *page);
        QCOMPARE((**page).size(), 20);
        // The first argument is the page size and the second how many to skip, so 20, 20 asks for
        // titles 21 to 40. Its first title must differ from the first page's, which shows that the
        // skip is honoured.
        const auto nextPage = run(list.getAnimeList(20, 20, filter, std::nullopt));
        QVERIFY(nextPage && *nextPage && (**nextPage).first()->animeId != (**page).first()->animeId);

        // Genre and search word are combined in one filter. The answer is then checked against the
        // catalogue's genre ids for each returned title, not against what the answer says of
        // itself.
        filter.genres = {Genre{5, QStringLiteral("Fantasy"), QStringLiteral("Фэнтези")}};
        filter.search = QStringLiteral("no");
        // A page size of 1000 lets the loop below look at far more than the usual 20 titles.
        const auto fantasy = run(list.getAnimeList(1000, 0, filter, std::nullopt));
        QVERIFY(fantasy && *fantasy && !(**fantasy).isEmpty());
        for (const AnimePtr& a : **fantasy)
            QVERIFY2(demo_->catalogue().title(int(a->animeId))->genreIds.contains(5), qPrintable(a->name));

        const auto calendar = run(list.getCalendar());
        QVERIFY(calendar && *calendar);
        QCOMPARE((**calendar).days.size(), 7);
        QVERIFY((**calendar).days.contains(QStringLiteral("monday")) && (**calendar).days.contains(QStringLiteral("sunday")));
        const auto logs = run(list.getLatestLog(10, 0));
        QVERIFY(logs && *logs && (**logs).size() == 10);
        const auto commented = run(list.getMostCommentedAnimes());
        QVERIFY(commented && *commented && !(**commented).isEmpty());
        // Searches by the first five characters of a known title and expects its full Russian name
        // among the results.
        const auto found = run(list.animeFastFind(demo_->catalogue().titles().first().russianName.left(5)));
        QVERIFY(found && *found && (**found).contains(demo_->catalogue().titles().first().russianName));
        // run() wraps the service's own optional in another. value_or(std::nullopt) flattens the
        // two, so this passes only when the call finished and the answer was read; an empty list
        // still counts as read.
        QVERIFY(run(list.getFavorites(20, 0)).value_or(std::nullopt).has_value());
        QVERIFY(run(list.getSuggestions()).value_or(std::nullopt).has_value());

        SeasonListService seasons;
        const auto years = run(seasons.getYears());
        QVERIFY(years && years->contains(DemoCatalogue::kLastYear));
        SeasonListFilter season;
        // Year and quarter come from an existing title, so the season asked for holds at least
        // that one and an empty answer is a failure.
        season.year = demo_->catalogue().titles().first().year;
        season.quarter = demo_->catalogue().titles().first().quarter;
        const auto seasonTitles = run(seasons.getAnimeList(season));
        QVERIFY(seasonTitles && *seasonTitles && !(**seasonTitles).isEmpty());

        // A title with dubs: description, similar titles, franchise, episodes with a stream.
        const fakeserver::DemoTitle& t = demo_->catalogue().titles().first();
        // The checks below call dubs.first(), which needs a list that isn't empty.
        QVERIFY(!t.dubs.isEmpty());
        AnimeDescriptionService description;
        const auto anime = run(description.getAnimeDescription(t.animeId));
        QVERIFY(anime && *anime);
        QCOMPARE((*anime)->russianName, t.russianName);
        QCOMPARE((*anime)->kodikStudios.size(), t.dubs.size());
        QVERIFY(!(*anime)->related.isEmpty()); // the first titles come with a sequel
        const auto similar = run(description.getSimilarAnime(t.animeId));
        QVERIFY(similar && *similar && !(*similar)->isEmpty());
        const auto franchise = run(description.getFranchiseJson(t.animeId));
        QVERIFY(franchise && *franchise);
        QVERIFY((**franchise).value(QStringLiteral("root")).toObject().contains(QStringLiteral("anime")));
        EpisodesService episodes;
        const auto list1 = run(episodes.getAnimeEpisodes(qint64(t.dubs.first().id)));
        QVERIFY(list1 && *list1);
        // Ties the served episode list to the count the catalogue gives for the same dub.
        QCOMPARE((**list1).episodes.size(), t.dubs.first().episodesCount);
        // This dub's episodes point at an HLS playlist; the Kodik and AnimeVost kinds of link have
        // a test of their own.
        QVERIFY((**list1).episodes.first()->hd.value_or(QString()).endsWith(QLatin1String("/index.m3u8")));

        ProfileService profile;
        QVERIFY(run(profile.getRanks()).value_or(std::nullopt).has_value());
        // The profile page's reads: the own profile, its charts, comments and activity.
        const auto own = run(profile.getProfile(user.userId)).value_or(std::nullopt);
        QVERIFY(own);
        QCOMPARE(own->name, std::optional(DemoCatalogue::seededAccount().name));
        QVERIFY(run(profile.getGenrePentagram(user.userId)).value_or(std::nullopt).has_value());
        const auto scores = run(profile.userScoreStats(user.userId)).value_or(std::nullopt);
        // One entry is expected for each of ten scores, whatever the user has rated.
        QVERIFY(scores && scores->size() == 10);
        QVERIFY(run(profile.getLastUserComments(user.userId)).value_or(std::nullopt).has_value());
        QVERIFY(run(profile.getUserActivity(user.userId, 0)).value_or(std::nullopt).has_value());
        SuggesterService suggester;
        const auto predicted = run(suggester.getPrediction(0, false));
        QVERIFY(predicted && *predicted && !(**predicted).isEmpty());

        // A title's comments in pages of 150, newest first, and a comment and a reply posted into
        // them.
        const fakeserver::DemoTitle* talked = nullptr;
        // Picks the title with the most comments among those with more than 150, so the second
        // page of 150 can't be empty. On equal counts the earlier title stays.
        for (const fakeserver::DemoTitle& d : demo_->catalogue().titles())
            if (d.commentsCount > 150 && (!talked || d.commentsCount > talked->commentsCount))
                talked = &d;
        QVERIFY(talked);
        CommentService comments;
        const auto commentPage = [&](OrderCommentsBy order, int take, int skip) {
            return run(comments.getComments(talked->animeId, order, take, skip)).value_or(std::nullopt);
        };
        const auto head = commentPage(OrderCommentsBy::date, 150, 0);
        QVERIFY(head && head->size() == 150);
        const auto rest = commentPage(OrderCommentsBy::date, 150, 150);
        // The second page holds what is left, up to a full page: with 200 comments min(150, 50)
        // gives 50, with 400 min(150, 250) gives 150.
        QVERIFY(rest && rest->size() == std::min(150, talked->commentsCount - 150));
        // Newest first means falling ids here, both within the first page and across the boundary
        // to the second.
        QVERIFY(head->first().id > head->last().id && head->last().id > rest->first().id);
        const auto liked = commentPage(OrderCommentsBy::rating, 150, 0);
        // With the rating order the first comment of the page has at least as many likes as the
        // last; equal counts are fine.
        QVERIFY(liked && liked->first().likes >= liked->last().likes);
        QVERIFY(run(comments.postComment(talked->animeId, QStringLiteral("Мой комментарий"), false)).value_or(false));
        const auto posted = commentPage(OrderCommentsBy::date, 150, 0);
        QVERIFY(posted && posted->first().text == QStringLiteral("Мой комментарий"));
        QCOMPARE(posted->first().userId, user.userId);
        // The new comment takes the top place and moves the others down by one, so the former
        // first is now at index 1.
        QCOMPARE(posted->at(1).id, head->first().id);
        const auto answered = run(comments.addReply(posted->first().id, talked->animeId, QStringLiteral("ответ"), false));
        QVERIFY(answered && answered->statusCode == 200);
        // A page of one is enough: the reply hangs under its comment and takes no place of its own
        // at the top of the thread.
        const auto replied = commentPage(OrderCommentsBy::date, 1, 0);
        QVERIFY(replied && replied->first().replies.size() == 1);
        QCOMPARE(replied->first().replies.first().text, QStringLiteral("ответ"));

        // Every request was answered, and with the signed-in user.
        QVERIFY(!log_.isEmpty());
        // Checks status and user together on each logged line. The failing line itself is the
        // message, so it names the route that was refused or was called without the session.
        for (const QString& line : log_)
            QVERIFY2(line.contains(QLatin1String(" 200 user=1")), qPrintable(line));
    }

    // Some titles also have a Kodik dub, whose episodes carry Kodik links that the signed link API
    // turns into the clip's HLS (a wrong signature is refused), and an AnimeVost dub, whose
    // episodes are MP4 files named by their id.
    void kodikAndAnimeVostDubsAreServed()
    {
        const fakeserver::DemoTitle* t = demo_->catalogue().titleWithEverySource();
        QVERIFY(t);
        QString error;
        // The clips have to exist before a playlist or an MP4 file is asked for below. If
        // preparing them fails, the reason it gives becomes the test's message.
        QVERIFY2(demo_->media().prepareClips(&error), qPrintable(error));
        AnimeDescriptionService description;
        const auto anime = run(description.getAnimeDescription(t->animeId));
        QVERIFY(anime && *anime);
        int kodikId = 0, vostId = 0;
        // Each assignment keeps the old value unless the dub is of the wanted kind, so the ids
        // come from the last dub of each kind and stay 0 when there is none.
        for (const fakeserver::DemoDub& d : t->dubs) {
            kodikId = d.source == fakeserver::DemoDubSource::kodik ? d.id : kodikId;
            vostId = d.source == fakeserver::DemoDubSource::animeVost ? d.id : vostId;
        }
        // Matches the served studios to the catalogue's dubs by id: the Kodik one must not be
        // marked internal, and the AnimeVost one must carry its provider type.
        for (const auto& studio : (*anime)->kodikStudios) {
            if (studio->id == kodikId)
                QVERIFY(!studio->isInternal);
            if (studio->id == vostId)
                QCOMPARE(studio->providerType, AnimeDubProviderType::animevost);
        }

        EpisodesService episodes;
        const auto kodikEpisodes = run(episodes.getAnimeEpisodes(qint64(kodikId)));
        QVERIFY(kodikEpisodes && *kodikEpisodes && !(**kodikEpisodes).episodes.isEmpty());
        const QString link = (**kodikEpisodes).episodes.first()->hd.value_or(QString());
        // The link has no scheme: it starts with "//" and names the episode under /seria/. It is
        // passed on unchanged to KodikApiService.
        QVERIFY2(link.startsWith(QLatin1String("//")) && link.contains(QLatin1String("/seria/")), qPrintable(link));
        BuildSettings& settings = BuildSettings::instance();
        // BuildSettings is one instance for the whole process. Host, token and signing key are set
        // here to this test's server and cleared again below, before the AnimeVost part.
        settings.kodikHost = server_->host();
        settings.kodikToken = demo_->kodikToken();
        settings.kodikSigningKey = demo_->kodikSigningKey();
        const auto links = run(KodikApiService().getEpisodeData(link, QStringLiteral("127.0.0.1")));
        QVERIFY(links && links->success);
        QCOMPARE(links->links.size(), 3);
        // The link API only returns addresses, so the first of the three is fetched to show that a
        // playlist really stands behind it.
        const HttpResponse playlist = get(QUrl(links->links.first().src));
        QCOMPARE(playlist.statusCode, 200);
        QVERIFY(playlist.body.startsWith("#EXTM3U"));
        settings.kodikSigningKey = QStringLiteral("00000000000000000000000000000000");
        const auto refused = run(KodikApiService().getEpisodeData(link, QStringLiteral("127.0.0.2")));
        // A refusal is still a finished call: the result is there, with success false.
        QVERIFY(refused && !refused->success);
        // contains() on a string list compares whole entries, so the line must be exactly this,
        // with no user part as in the lines of signed-in requests.
        QVERIFY(log_.contains(QStringLiteral("GET /api/video-links 403")));
        settings.kodikHost.clear();
        settings.kodikToken.clear();
        settings.kodikSigningKey.clear();

        const auto vostEpisodes = run(episodes.getAnimeEpisodes(qint64(vostId)));
        QVERIFY(vostEpisodes && *vostEpisodes && !(**vostEpisodes).episodes.isEmpty());
        const QString file = (**vostEpisodes).episodes.first()->hd.value_or(QString());
        // The file name must be digits only, the episode's id, on a full https address that can be
        // fetched as it stands.
        QVERIFY2(QRegularExpression(QStringLiteral("^https://.*/media/vost/\\d+\\.mp4$")).match(file).hasMatch(), qPrintable(file));
        const HttpResponse mp4 = get(QUrl(file));
        QCOMPARE(mp4.statusCode, 200);
        // An MP4 file opens with a box whose first four bytes are its size and the next four its
        // type, so the type "ftyp" is at offset 4.
        QCOMPARE(mp4.body.mid(4, 4), QByteArray("ftyp"));
    }

    void loginChecksEmailAndPassword_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signedIn");
        const auto account = DemoCatalogue::seededAccount();
        QTest::newRow("right") << account.email << account.password << true;
        // The e-mail is matched without regard to case; the password rows show that the password
        // must match in full.
        QTest::newRow("e-mail in capitals") << account.email.toUpper() << account.password << true;
        QTest::newRow("wrong password") << account.email << (account.password + QLatin1Char('x')) << false;
        QTest::newRow("unknown e-mail") << QStringLiteral("nobody@velmora.test") << account.password << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }

    void loginChecksEmailAndPassword()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, signedIn);
        AuthorizationService auth;
        const auto outcome = run(auth.login(email, password));
        QVERIFY(outcome && !outcome->failed() && outcome->value);
        // A refused login also answers with status 200. What tells the two apart is whether a user
        // came with it.
        QCOMPARE(outcome->value->statusCode, 200);
        QCOMPARE(outcome->value->user.has_value(), signedIn);
    }

    // Nothing else in this class registers this address. That matters because the state folder is
    // shared by the tests, and the first registration must find the address free.
    void registeredAccountSignsIn()
    {
        AuthorizationService auth;
        const auto made = run(auth.registrationWithPassword(QStringLiteral("Аня"), QStringLiteral("anya@velmora.test"),
                                                            QStringLiteral("secret-42")));
        QVERIFY(made && made->value && made->value->user);
        const auto again = run(auth.registrationWithPassword(QStringLiteral("Аня"), QStringLiteral("anya@velmora.test"),
                                                             QStringLiteral("secret-42")));
        // The second registration with the same e-mail is answered, but without a user.
        QVERIFY(again && again->value && !again->value->user);
        // The expected text is made by putting the server's message through LoginResponse, so the
        // comparison holds whatever wording LoginResponse gives it for the user.
        QCOMPARE(again->value->errorMsg,
                 LoginResponse(std::nullopt, 200, QStringLiteral("User with this email already exist")).errorMsg);
        const auto login = run(auth.login(QStringLiteral("anya@velmora.test"), QStringLiteral("secret-42")));
        QVERIFY(login && login->value && login->value->user);
        // Signing in must lead to the account that was registered, not merely to some account.
        QCOMPARE(login->value->user->userId, made->value->user->userId);
    }

    // The refresh token of a stored session still works after the demo backend restarts with the
    // same state folder; tokens of another key, access tokens and forged ones do not.
    void refreshTokensSurviveARestart()
    {
        const User user = signInAsSeededAccount();
        // Makes a bare JSON string. QJsonDocument takes an array or object at the top, so the
        // token goes into an array and the brackets are cut off: ["abc"] loses its first character
        // with mid(1) and its last with chopped(1), leaving "abc" with its quotes.
        const QByteArray refreshBody = QJsonDocument(QJsonArray{user.refreshToken}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        const QByteArray accessBody = QJsonDocument(QJsonArray{user.token}).toJson(QJsonDocument::Compact).mid(1).chopped(1);

        // The server goes first because its routes lead into the backend that the next line
        // replaces.
        server_.reset();
        demo_ = std::make_unique<DemoBackend>(state_.path()); // restarted
        server_ = std::make_unique<testsupport::FakeBackend>();
        demo_->serveOn(*server_);
        QCOMPARE(post(server_->url(QStringLiteral("/api/RefreshToken")), refreshBody).statusCode, 200);
        // An access token is no substitute for a refresh token, though the same backend issued
        // both.
        QCOMPARE(post(server_->url(QStringLiteral("/api/RefreshToken")), accessBody).statusCode, 401);
        QByteArray forged = refreshBody;
        // The last byte is the closing quote and the one before it the token's last character, so
        // size() - 3 is the token's last character but one. An 'A' becomes 'B' and anything else
        // becomes 'A', so the byte is sure to change while the body stays valid JSON.
        forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
        QCOMPARE(post(server_->url(QStringLiteral("/api/RefreshToken")), forged).statusCode, 401);

        testsupport::TempDir otherState;
        DemoBackend other(otherState.path());
        testsupport::FakeBackend otherServer;
        other.serveOn(otherServer);
        // The same token that was accepted above is refused by a backend with a state folder of
        // its own.
        QCOMPARE(post(otherServer.url(QStringLiteral("/api/RefreshToken")), refreshBody).statusCode, 401);
    }

    void changesNeedAValidSession()
    {
        const qint64 animeId = demo_->catalogue().titles().at(3).animeId;
        const QUrl add = server_->url(QStringLiteral("/api/AddFavorite?animeId=%1&userId=1").arg(animeId));
        // Naming a user in the query is not enough: without a token the answer is 401, and the
        // next line gets the same with a token the backend did not issue.
        QCOMPARE(post(add, "null").statusCode, 401);
        QCOMPARE(post(add, "null", "made-up.token").statusCode, 401);

        signInAsSeededAccount();
        AnimeDescriptionService description;
        QVERIFY(run(description.addFavorite(animeId)).value_or(false));
        // One call sets two things, the completed state and the score 8; both are read back from
        // the description below.
        QVERIFY(run(description.changeStatusToCompleted(animeId, 8)).value_or(false));
        const auto anime = run(description.getAnimeDescription(animeId));
        QVERIFY(anime && *anime);
        QVERIFY((*anime)->isFavorite);
        QCOMPARE((*anime)->userRating, std::optional<qint64>(8));
        QCOMPARE((*anime)->userState, std::optional<UserAnimeState>(UserAnimeState::completed));
        AnimeListService list;
        const auto favorites = run(list.getFavorites(20, 0));
        // Exactly one favourite is expected, so the seeded account must have had none before this
        // test added its own.
        QVERIFY(favorites && *favorites && (**favorites).size() == 1);
        QCOMPARE((**favorites).first()->animeId, animeId);
        QVERIFY(run(description.removeFavorite(animeId)).value_or(false));
        const auto none = run(list.getFavorites(20, 0));
        QVERIFY(none && *none && (**none).isEmpty());
    }

    void postersScreenshotsAndStreamsAreServed()
    {
        const fakeserver::DemoTitle& t = demo_->catalogue().titles().first();
        const HttpResponse poster = get(server_->url(QStringLiteral("/media/poster/%1.png").arg(t.animeId)));
        QCOMPARE(poster.statusCode, 200);
        QCOMPARE(poster.header("content-type"), QByteArray("image/png"));
        // Decodes the picture instead of trusting the content type. Data that is not a PNG gives a
        // null image, whose size cannot match.
        QCOMPARE(QImage::fromData(poster.body, "PNG").size(),
                 QSize(fakeserver::DemoMedia::kPosterWidth, fakeserver::DemoMedia::kPosterHeight));
        // Asking again must give the same bytes, so a title's poster doesn't change between
        // requests.
        QCOMPARE(get(server_->url(QStringLiteral("/media/poster/%1.png").arg(t.animeId))).body, poster.body);
        QVERIFY(!QImage::fromData(get(server_->url(QStringLiteral("/media/screenshot/%1/2.png").arg(t.animeId))).body, "PNG").isNull());
        QCOMPARE(get(server_->url(QStringLiteral("/media/poster/1.png"))).statusCode, 404);

        QString error;
        QVERIFY2(demo_->media().prepareClips(&error), qPrintable(error));
        const HttpResponse playlist = get(server_->url(QStringLiteral("/media/hls/0/index.m3u8")));
        QCOMPARE(playlist.statusCode, 200);
        QVERIFY(playlist.body.startsWith("#EXTM3U"));
        // This tag says the playlist is complete, so a player treats it as a finished video and
        // not as a live stream.
        QVERIFY(playlist.body.contains("#EXT-X-ENDLIST"));
        const HttpResponse segment = get(server_->url(QStringLiteral("/media/hls/0/seg000.ts")));
        QCOMPARE(segment.statusCode, 200);
        QCOMPARE(segment.header("content-type"), QByteArray("video/mp2t"));
        QVERIFY(segment.body.size() > 1000);
        // A second preparation finds the clips and keeps them.
        const QDateTime made = QFileInfo(demo_->media().clipFolder(0) + QStringLiteral("/index.m3u8")).lastModified();
        QVERIFY(demo_->media().prepareClips(&error));
        // An unchanged modification time shows that the playlist was left alone and not written
        // again.
        QCOMPARE(QFileInfo(demo_->media().clipFolder(0) + QStringLiteral("/index.m3u8")).lastModified(), made);
        // Nothing outside a clip folder is read.
        QCOMPARE(get(server_->url(QStringLiteral("/media/hls/0/%2E%2E%2Ftoken-key"))).statusCode, 404);
        QCOMPARE(get(server_->url(QStringLiteral("/media/hls/3/index.m3u8"))).statusCode, 404);
    }

    void overrideFileIsCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        // The mode of the accepted rows: the owner may read and write, nobody else may do
        // anything. The two permission rows each add one bit to it.
        const int owner = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Turns the certificate into a JSON string literal, with its line breaks escaped and its
        // quotes on, by the same bracket cutting as in refreshTokensSurviveARestart(). That is why
        // it is joined into the object below without quotes of its own.
        const QByteArray pem = QJsonDocument(QJsonArray{QString::fromLatin1(testsupport::TestCa::shared().caCertificatePem())})
                                   .toJson(QJsonDocument::Compact).mid(1).chopped(1);
        const QByteArray good = "{\"apiPrimaryHost\":\"127.0.0.1:4431\",\"apiFallbackHost\":\"localhost:4432\",\"trustedRootPem\":" + pem + "}";
        QTest::newRow("complete") << good << owner << QString();
        // The fallback host and the root certificate may be left out.
        QTest::newRow("hosts only") << QByteArray("{\"apiPrimaryHost\":\"127.0.0.1:4431\"}") << owner << QString();
        // The content here is the complete, accepted one, so only the added write permission can
        // be the reason for the refusal.
        QTest::newRow("others may write") << good << (owner | int(QFileDevice::WriteOther)) << QStringLiteral("others may write to it");
        QTest::newRow("group may write") << good << (owner | int(QFileDevice::WriteGroup)) << QStringLiteral("others may write to it");
        QTest::newRow("not json") << QByteArray("apiPrimaryHost=1") << owner << QStringLiteral("not a JSON object");
        // Valid JSON, but a list at the top is refused with the same words as text that isn't JSON
        // at all.
        QTest::newRow("a list") << QByteArray("[]") << owner << QStringLiteral("not a JSON object");
        QTest::newRow("host with a path") << QByteArray("{\"apiPrimaryHost\":\"evil.example/x\"}") << owner
                                          << QStringLiteral("\"apiPrimaryHost\" is not host[:port]");
        QTest::newRow("host with a scheme") << QByteArray("{\"apiFallbackHost\":\"https://a\"}") << owner
                                            << QStringLiteral("\"apiFallbackHost\" is not host[:port]");
        // The doubled backslash leaves \n in the file, which JSON reads as a line break. The value
        // thus has proper PEM marker lines, and only what stands between them is no certificate.
        QTest::newRow("root not a certificate") << QByteArray("{\"trustedRootPem\":\"-----BEGIN CERTIFICATE-----\\nxx\\n-----END CERTIFICATE-----\\n\"}")
                                                << owner << QStringLiteral("\"trustedRootPem\" is not a PEM certificate");
    }

    void overrideFileIsCheckedBeforeUse()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QFETCH(QString, refusal);
        testsupport::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("overrides.json"));
        writeFile(path, content, QFileDevice::Permissions(permissions));
        QString error;
        const auto values = DevOverrides::read(path, &error);
        // An empty refusal column stands for acceptance, so a value must come back exactly when no
        // refusal is expected.
        QCOMPARE(values.has_value(), refusal.isEmpty());
        if (!refusal.isEmpty()) {
            // The message names the file first, then the reason: path, colon, space, refusal.
            QCOMPARE(error, path + QStringLiteral(": ") + refusal);
        } else {
            // The primary host is the one field that both accepted rows contain.
            QCOMPARE(values->apiPrimaryHost, QStringLiteral("127.0.0.1:4431"));
        }
    }

    void overrideThroughASymlinkIsRefused()
    {
        testsupport::TempDir dir;
        const QString real = dir.filePath(QStringLiteral("real.json"));
        // The target has the owner-only mode that the accepted files have, so its permissions give
        // no ground for refusal.
        writeFile(real, "{}", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("link.json"))));
        QString error;
        QVERIFY(!DevOverrides::read(dir.filePath(QStringLiteral("link.json")), &error));
        // The reason must be the kind of file, which shows that the link itself is looked at and
        // not what it leads to.
        QVERIFY(error.endsWith(QLatin1String("not a regular file")));
        QVERIFY(!DevOverrides::read(dir.filePath(QStringLiteral("missing.json")), &error));
    }

    // The console's comment feed is the moderator's alone. It lists the catalogue's comments newest
    // first; after the moderator deletes one of the newest, the page after the 99 still held starts
    // where the first two pages went on before: no comment twice, none missed. The comment also
    // leaves its title's thread, and the trash mark flips in the feed.
    void moderatorPagesTheFeedAfterADeletion()
    {
        AdministrationService admin;
        CommentService comments;
        const fakeserver::DemoTitle* titled = nullptr;
        for (const fakeserver::DemoTitle& t : demo_->catalogue().titles())
            if (!titled && t.commentsCount > 0)
                titled = &t;
        QVERIFY(titled);
        // A title's made-up comments are numbered from its id times kCommentIdsPerTitle, and + 1
        // is the first of them; hence the search above for a title with at least one. The id is
        // widened to qint64 before multiplying, so the product can't overflow an int.
        const qint64 madeUp = qint64(titled->animeId) * DemoBackend::kCommentIdsPerTitle + 1;
        QVERIFY(!run(admin.getCommentsFlat(0)).value_or(std::nullopt)); // a guest
        QVERIFY(!signInAsSeededAccount().isAdmin);
        // Being signed in is not enough either: the seeded account has a session but isn't an
        // admin.
        QVERIFY(!run(admin.getCommentsFlat(0)).value_or(std::nullopt));
        // value_or(true) makes a call without a result fail this check, so only an actual false
        // counts as a refusal.
        QVERIFY(!run(comments.deleteComment(madeUp)).value_or(true)); // not the demo user's comment

        QVERIFY(signInAs(DemoCatalogue::moderatorAccount()).isAdmin);
        const auto ids = [](const QList<FlatComment>& page) {
            QList<qint64> out;
            for (const FlatComment& c : page)
                out.append(c.id);
            return out;
        };
        const auto first = run(admin.getCommentsFlat(0)).value_or(std::nullopt);
        const auto second = run(admin.getCommentsFlat(100)).value_or(std::nullopt);
        QVERIFY(first && second);
        QCOMPARE(first->size(), 100);
        QCOMPARE(second->size(), 100);
        const QList<FlatComment> before = *first + *second;
        // Compares neighbours over both pages, including the step from the 100th to the 101st.
        // Equal dates are allowed.
        for (qsizetype i = 1; i < before.size(); ++i)
            QVERIFY2(before[i - 1].date >= before[i].date, qPrintable(QString::number(i)));
        // A top-level comment of the first page without replies (a comment's replies go with it).
        const auto victim = std::find_if(first->cbegin(), first->cend(), [&](const FlatComment& c) {
            // Exactly one comment may go. If replies went with it, the feed would shift by more
            // than one place and the offset of 99 below would no longer fit.
            return !c.isReply && std::none_of(before.cbegin(), before.cend(), [&](const FlatComment& r) { return r.parentId == c.id; });
        });
        QVERIFY(victim != first->cend());
        const FlatComment gone = *victim;
        QVERIFY(run(comments.deleteComment(gone.id)).value_or(false));
        QVERIFY(!run(comments.deleteComment(gone.id)).value_or(true)); // already gone

        // The client held 100 comments and one is gone, so it asks from 99. What stood at index
        // 100 before the deletion now stands at 99, so this page must equal the old second page id
        // for id.
        const auto next = run(admin.getCommentsFlat(99)).value_or(std::nullopt);
        QVERIFY(next);
        QCOMPARE(ids(*next).mid(0, 100), ids(*second));
        const auto thread = run(comments.getComments(gone.animeId, OrderCommentsBy::date, 1000, 0)).value_or(std::nullopt);
        QVERIFY(thread);
        // Looks through up to 1000 comments of the thread, since the deleted one need not be near
        // its top.
        QVERIFY(std::none_of(thread->cbegin(), thread->cend(), [&](const Comment& c) { return c.id == gone.id; }));

        // If the deleted comment was the newest, the next one has moved to the top; otherwise the
        // old first is still there.
        const qint64 marked = first->at(0).id != gone.id ? first->at(0).id : first->at(1).id; // the newest left
        QVERIFY(run(admin.putCommentTrash(marked)).value_or(false));
        const auto again = run(admin.getCommentsFlat(0)).value_or(std::nullopt);
        // A comment marked as trash stays in the feed at its place, unlike a deleted one; only its
        // mark changes.
        QVERIFY(again && again->first().id == marked && again->first().isTrash);
    }

    void cleanupTestCase()
    {
        // The server is taken down before the backend that its routes lead into.
        server_.reset();
        demo_.reset();
    }
};

// The class with Q_OBJECT is declared in this .cpp file and not in a header, so the code moc
// generates for it is included below, after the full declaration.
QTEST_MAIN(TstDemoBackend)
#include "tst_demo_backend.moc"
