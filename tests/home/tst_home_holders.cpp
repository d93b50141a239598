// The home screen's app-lifetime holders over the fake backend, a preference store in a temp
// folder and a manual clock: home rows and their per-user caches, the watch history (guard,
// cache, removal and undo, next episodes, user switch), the news feed's unread count and order,
// the desktop update check and the rating prompt's decisions.
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QCoroSignal>
#include <QTimer>
#include <QtTest>

#include "home_fixture.h"
#include "support/title_fixtures.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/services/title_page_services.h"
#include "home_page/models/update_manifest.h"
#include "utils/account/user.h"
#include "home_page/models/user_feed.h"
#include "home_page/providers/feed_provider.h"
#include "home_page/providers/home_page_provider.h"
#include "home_page/providers/update_provider.h"
#include "home_page/widgets/update_card.h"
#include "home_page/services/url_launcher.h"
#include "last_watch/last_watched_provider.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/api_host_resolver.h"
#include "utils/app_rating_provider.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace home_holders_test {

// Keeps snack bar texts in call order but just the last copied text. The single instance belongs
// to the test class and outlives a case, so init() empties both members before installing it.
class RecordingServices : public TitlePageServices {
public:
    // The kind is turned into its text at once, so cases compare the words a user would read and
    // not the enum value.
    void showSnackBar(SnackBar kind) override { snackBars.append(snackBarText(kind)); }
    void copyToClipboard(const QString& text) override { clipboard = text; }
    QStringList snackBars;
    QString clipboard;
};

// Overrides just the final open() step, so launch() of the base class still runs and decides what
// gets here. An address it refuses leaves no entry in `opened`.
class RecordingLauncher : public UrlLauncher {
public:
    bool fail = false;
    QList<QUrl> opened;

protected:
    bool open(const QUrl& url) override
    {
        // Recorded before the result is decided, so a failed attempt counts as well:
        // aFailingLauncherCopiesTheAddress() ends with three entries, one of which failed.
        opened.append(url);
        return !fail;
    }
};

QJsonObject title(qint64 id)
{
    return testsupport::titleJson(id);
}

// The ids keep their order, which the row checks rely on. The same text serves as a server answer
// and as stored cache content, for example titles({9}) in the unreadable-cache case.
QByteArray titles(std::initializer_list<qint64> ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(title(id));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The defaults describe an unfinished episode stopped halfway, 600 of 1200, which
// watchedFraction() turns into 0.5.
QJsonObject episode(qint64 animeId, qint64 number, bool finished = false, qint64 stopped = 600, qint64 length = 1200)
{
    return hometest::episode(animeId, number, finished, stopped, length, QStringLiteral("Studio"));
}

// Each entry pairs a title with its episode number 3; that 3 comes back in the NextEpisodes
// request body checked further down.
QByteArray history(std::initializer_list<qint64> ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(QJsonObject{{QStringLiteral("anime"), title(id)}, {QStringLiteral("episode"), episode(id, 3)}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// `count` history entries with title ids first, first + 1, ….
QByteArray historyRange(qint64 first, int count)
{
    QJsonArray a;
    // The end is exclusive: historyRange(1, 100) gives ids 1 to 100 and historyRange(101, 2) gives
    // 101 and 102, so the two join as consecutive pages without overlap.
    for (qint64 id = first; id < first + count; ++id)
        a.append(QJsonObject{{QStringLiteral("anime"), title(id)}, {QStringLiteral("episode"), episode(id, 3)}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Reduces a row to its ids in display order, so one QCOMPARE checks content, order and length
// together.
QList<qint64> idsOf(const QList<AnimeProviderPtr>& holders)
{
    QList<qint64> ids;
    for (const auto& h : holders)
        ids.append(h->anime->animeId);
    return ids;
}

QList<qint64> idsOf(const QList<LastWatchedAnimePtr>& entries)
{
    QList<qint64> ids;
    for (const auto& e : entries)
        ids.append(e->animeId);
    return ids;
}

// An animeId of 0 stands for an item without a title page: the feed case expects such an item to
// be a notice with no route.
QByteArray feedItem(qint64 id, qint64 animeId, const QString& date, bool withText = false)
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("animeId"), animeId}, {QStringLiteral("date"), date}};
    if (withText)
        o.insert(QStringLiteral("text"), QStringLiteral("my comment"));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Joins items that are already serialised, so each must be a complete JSON object; nothing is
// escaped here. Two empty lists give {"comments":[],"log":[]}.
QByteArray feedAnswer(const QList<QByteArray>& comments, const QList<QByteArray>& log)
{
    return "{\"comments\":[" + comments.join(',') + "],\"log\":[" + log.join(',') + "]}";
}

} // namespace home_holders_test

using namespace home_holders_test;

// Each case gets its own folder, secure store and backend from init(), while the holders reach
// them through process-wide singletons that init() sets. Cases script the backend by method name,
// and a delayed answer opens a window in which the state before the answer can be checked. Signing
// in changes just the stored user, so a case that switches accounts must also call userChanged()
// on the holder.
class TestHomeHolders : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::FakeSecureStore> secure_;
    // Replaced for each case, so request counts start at zero and exact counts can be compared.
    std::unique_ptr<testsupport::FakeBackend> backend_;
    RecordingServices services_;
    RecordingLauncher launcher_;
    // Null unless a case controls time itself. Clock is handed the raw pointer, so this object has
    // to stay alive until cleanup() detaches it.
    std::unique_ptr<ManualClock> clock_;

    // Fetched anew on each call because restartPrefs() replaces the instance in the middle of a
    // case; a kept reference would dangle.
    SharedPrefs& prefs() { return SharedPrefs::instance(); }

    // User id 0 means a guest and resets the stored user. Other ids get a name and tokens derived
    // from the id, so accounts never share values. Holders are not told about the change here. A
    // failing QVERIFY returns from this helper, and by default the calling case goes on.
    void signIn(qint64 userId)
    {
        if (userId == 0) {
            QVERIFY(testsupport::run(prefs().resetUser()));
            return;
        }
        User user;
        user.userId = userId;
        user.name = QStringLiteral("User %1").arg(userId);
        user.token = QStringLiteral("token-%1").arg(userId);
        user.refreshToken = QStringLiteral("refresh-%1").arg(userId);
        // Taken from the system clock even in cases that install a ManualClock.
        user.tokenCreated = QDateTime::currentDateTimeUtc();
        QVERIFY(testsupport::run(prefs().setAuthUser(user)));
    }

    // A fresh preference store over the same folder (a restart).
    void restartPrefs()
    {
        // Pending entries must be in the file before a second store reads the same folder,
        // otherwise the simulated restart would start from older contents.
        prefs().flush();
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_->path()));
        QVERIFY(testsupport::run(prefs().init()));
    }

private slots:
    // Runs once, ahead of the first backend, since the trust setting applies to the whole process
    // and not to one case.
    void initTestCase() { testsupport::trustTestCa(); }

    // The order matters: the backend must exist before the API is pointed at it, and the secure
    // storage must be installed before SharedPrefs is built on SecureStorage::instance().
    void init()
    {
        dir_ = std::make_unique<testsupport::TempDir>();
        secure_ = std::make_unique<testsupport::FakeSecureStore>();
        backend_ = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend_);
        // The resolver is a singleton, so what it holds from the preceding case, whose backend has
        // been replaced, must not carry over into this one.
        ApiHostResolver::instance().resetForTests();
        SecureStorage::setInstance(secure_->storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_->path()));
        QVERIFY(testsupport::run(prefs().init()));
        services_.snackBars.clear();
        services_.clipboard.clear();
        TitlePageServices::setInstance(&services_);
        launcher_.fail = false;
        launcher_.opened.clear();
        UrlLauncher::setInstance(&launcher_);
        // The default rows have distinct ids (1 and 2, 3, 4 to 6), so a row filled from another
        // row's answer shows up in the id comparison.
        backend_->setAnswer("SeasonAnime", FakeAnswer::json(titles({1, 2})));
        backend_->setAnswer("ListAnime", FakeAnswer::json(titles({3})));
        backend_->setAnswer("MostCommentedAnimes", FakeAnswer::json(titles({4, 5, 6})));
        // An empty answer lets cases that load a history ignore the follow-up query for next
        // episodes.
        backend_->setAnswer("NextEpisodes", FakeAnswer::json(QByteArray("[]")));
    }

    void cleanup()
    {
        // A case may end with a request still out (a failed page, the next-episodes query).
        testsupport::waitForExchangesToEnd();
        // Detached before clock_.reset() frees the object, because Clock would otherwise keep a
        // dangling pointer. It comes after the wait above, so requests still running end with the
        // clock they started with.
        Clock::setInstance(nullptr);
        clock_.reset();
        TitlePageServices::setInstance(nullptr);
        UrlLauncher::setInstance(nullptr);
        // The update and rating cases change the web host, the installer address and the channel
        // link in this shared object; restoring the defaults keeps those values out of the next
        // case.
        BuildSettings::instance() = BuildSettings::defaults();
    }

    // ---- home rows ---------------------------------------------------------------------------

    void firstStartShowsPlaceholdersThenStoresRowsForTheUser()
    {
        signIn(7);
        // The 200 ms delay keeps this row loading while the holder signals other changes, so the
        // placeholder state can be observed.
        backend_->setAnswer("MostCommentedAnimes", FakeAnswer::json(titles({4, 5, 6})).after(200));
        HomePageProvider home;
        bool placeholderSeen = false;
        // The |= keeps a sighting: the flag is false again once loadAll() has ended, so reading it
        // afterwards would prove nothing.
        connect(&home, &ChangeNotifier::changed, this, [&] { placeholderSeen |= home.mostCommentedLoading(); });
        QVERIFY(testsupport::run(home.loadAll()));
        QVERIFY(placeholderSeen);
        QCOMPARE(idsOf(home.season()), (QList<qint64>{1, 2}));
        QCOMPARE(idsOf(home.anons()), (QList<qint64>{3}));
        QCOMPARE(idsOf(home.mostCommented()), (QList<qint64>{4, 5, 6}));
        QVERIFY(!home.anonsLoading() && !home.seasonLoading() && !home.mostCommentedLoading());
        // The cache key contains the user id. The rows are stored under "7", and the guest's key
        // "0" must stay empty.
        QVERIFY(prefs().homePageSeasonCache(QStringLiteral("7")).has_value());
        QVERIFY(!prefs().homePageSeasonCache(QStringLiteral("0")).has_value());

        // The requests: anons filter, this season, userId of the user.
        const auto anons = backend_->requests("ListAnime").last();
        QCOMPARE(anons.query(QStringLiteral("status")), QStringLiteral("anons"));
        QCOMPARE(anons.query(QStringLiteral("count")), QStringLiteral("100"));
        QCOMPARE(anons.query(QStringLiteral("userId")), QStringLiteral("7"));
        QCOMPARE(backend_->requests("SeasonAnime").last().query(QStringLiteral("take")), QStringLiteral("100"));
        QCOMPARE(backend_->requests("MostCommentedAnimes").last().query(QStringLiteral("userId")), QStringLiteral("7"));
    }

    void secondStartShowsCachedRowsAtOnceWithoutPlaceholders()
    {
        signIn(7);
        {
            // The first holder dies with this block, so the second one can get its rows from
            // nothing but the stored caches or the network.
            HomePageProvider home;
            QVERIFY(testsupport::run(home.loadAll()));
        }
        restartPrefs();
        // With the network failing for this row, ids 4, 5 and 6 can come from the cache alone.
        backend_->setAnswer("MostCommentedAnimes", FakeAnswer::withStatus(500));
        HomePageProvider home;
        bool placeholderSeen = false;
        connect(&home, &ChangeNotifier::changed, this, [&] {
            placeholderSeen |= home.mostCommentedLoading() || home.seasonLoading() || home.anonsLoading();
        });
        // A QCoro task starts running when it is called and returns at its first suspension. No
        // event loop has run between this line and the next check, so no answer can have been
        // delivered yet.
        QCoro::Task<void> load = home.loadAll();
        // The cached rows are there before any answer.
        QCOMPARE(idsOf(home.mostCommented()), (QList<qint64>{4, 5, 6}));
        QVERIFY(testsupport::run(std::move(load)));
        QVERIFY(!placeholderSeen);
        // The failed row keeps its cached titles; the cache is unchanged.
        QCOMPARE(idsOf(home.mostCommented()), (QList<qint64>{4, 5, 6}));
    }

    void unreadableCachesAreRemovedAndTheOtherRowsStay_data()
    {
        QTest::addColumn<QString>("text");
        // The four rows fail at different depths: broken syntax, a wrong top-level type, wrong
        // element types, and an element that is an object but has no id.
        QTest::newRow("not json") << QStringLiteral("[{");
        QTest::newRow("object") << QStringLiteral("{\"a\":1}");
        QTest::newRow("array of numbers") << QStringLiteral("[1,2]");
        QTest::newRow("title without id") << QStringLiteral("[{\"name\":\"x\"}]");
    }
    void unreadableCachesAreRemovedAndTheOtherRowsStay()
    {
        QFETCH(QString, text);
        signIn(7);
        QVERIFY(testsupport::run(prefs().setHomePageSeasonCache(QStringLiteral("7"), text)));
        // A readable cache beside the broken one. Its title 9 appears in no server answer, so
        // seeing it proves that it came from the store.
        QVERIFY(testsupport::run(prefs().setHomePageAnonsCache(QStringLiteral("7"), QString::fromUtf8(titles({9})))));
        // The delay does two jobs: the rows can be checked before the answers, and the poll below
        // has time to see the key gone before a good answer is cached under it again.
        backend_->setAnswer("SeasonAnime", FakeAnswer::json(titles({1})).after(300));
        backend_->setAnswer("ListAnime", FakeAnswer::json(titles({3})).after(300));
        HomePageProvider home;
        QCoro::Task<void> load = home.loadAll();
        QCOMPARE(idsOf(home.anons()), (QList<qint64>{9}));
        QVERIFY(home.season().isEmpty());
        // With its cache unusable this row behaves as on a first start and shows its placeholder,
        // while the neighbouring row with a readable cache does not.
        QVERIFY(home.seasonLoading());
        QVERIFY(!home.anonsLoading());
        QVERIFY(waitUntil([&] { return !prefs().homePageSeasonCache(QStringLiteral("7")).has_value(); }));
        QVERIFY(testsupport::run(std::move(load)));
    }

    void anEmptyAnswerEmptiesTheRowAndStoresAnEmptyArray()
    {
        // No signIn() here, so the holder works for a guest, whose caches use the key "0".
        HomePageProvider home;
        QVERIFY(testsupport::run(home.loadAll()));
        QCOMPARE(home.mostCommented().size(), 3);
        backend_->setAnswer("MostCommentedAnimes", FakeAnswer::json(QByteArray("[]")));
        QVERIFY(testsupport::run(home.loadMostCommented()));
        QVERIFY(home.mostCommented().isEmpty());
        // An empty row is stored as "[]" and the key stays, so the old three titles cannot come
        // back from the cache at the next start.
        QCOMPARE(prefs().homePageMostCommentedCache(QStringLiteral("0")), std::optional<QString>(QStringLiteral("[]")));
        // A guest's requests carry userId "0".
        for (const char* method : {"ListAnime", "SeasonAnime", "MostCommentedAnimes"})
            QCOMPARE(backend_->requests(QLatin1String(method)).last().query(QStringLiteral("userId")), QStringLiteral("0"));
    }

    void theSharedCachesOfEarlierVersionsAreRemovedUnread()
    {
        // Written as an earlier version did: one key for every account.
        prefs().flush();
        QFile f(prefs().storeFilePath());
        QJsonObject stored;
        // Other entries of the store are kept and just one key is added. If the file cannot be
        // opened, `stored` stays an empty object and the file is written from scratch.
        if (f.open(QIODevice::ReadOnly)) {
            stored = QJsonDocument::fromJson(f.readAll()).object();
            f.close();
        }
        // Title 42 is in none of the scripted answers, so it could reach the row through this old
        // key alone.
        stored.insert(QStringLiteral("home_page_season_cache_key"), QString::fromUtf8(titles({42})));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(stored).toJson());
        f.close();
        restartPrefs();
        signIn(8);
        // Delayed so that the emptiness check below looks at the row before the server fills it.
        backend_->setAnswer("SeasonAnime", FakeAnswer::json(titles({1})).after(300));
        HomePageProvider home;
        QCoro::Task<void> load = home.loadAll();
        QVERIFY(home.season().isEmpty()); // never shown to user 8
        QVERIFY(testsupport::run(std::move(load)));
        prefs().flush();
        // The file itself is read again on each poll, since the store may write it later. The
        // quotes around the key match the whole name, so a longer key that merely begins with the
        // same text does not count.
        QVERIFY(waitUntil([&] {
            QFile g(prefs().storeFilePath());
            return g.open(QIODevice::ReadOnly) && !g.readAll().contains("\"home_page_season_cache_key\"");
        }));
    }

    void aUserSwitchEmptiesTheRowsAndDropsTheOldUsersAnswers()
    {
        signIn(7);
        HomePageProvider home;
        QVERIFY(testsupport::run(home.loadAll()));
        // Title 70 marks user 7's late answer, and the 300 ms delay leaves room to switch accounts
        // while the request is out.
        backend_->setAnswer("MostCommentedAnimes", FakeAnswer::json(titles({70})).after(300));
        QCoro::Task<void> old = home.loadMostCommented();
        // The first request came from loadAll(). Waiting for the second makes sure that user 7's
        // request has reached the server before the account changes; otherwise it might be sent
        // for user 8.
        QVERIFY(backend_->waitForCount("MostCommentedAnimes", 2));
        signIn(8);
        // Called after signIn(8), so that the holder finds the new user in the preferences when it
        // starts over.
        home.userChanged();
        QVERIFY(home.mostCommented().isEmpty());
        QVERIFY(home.mostCommentedLoading());
        // A dropped answer still has to end the task normally; a caller waiting for it must not
        // hang.
        QVERIFY(testsupport::run(std::move(old)));
        // User 7's late answer is neither shown nor cached for user 8.
        QVERIFY(home.mostCommented().isEmpty());
        QVERIFY(!prefs().homePageMostCommentedCache(QStringLiteral("8")).has_value());
        backend_->setAnswer("MostCommentedAnimes", FakeAnswer::json(titles({80})));
        QVERIFY(testsupport::run(home.loadAll()));
        QCOMPARE(idsOf(home.mostCommented()), (QList<qint64>{80}));
        QVERIFY(!home.mostCommentedLoading());
    }

    // ---- watch history -----------------------------------------------------------------------

    void aGuestHasAnEmptyHistoryAndSendsNothing()
    {
        LastWatchedProvider h;
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        QVERIFY(testsupport::run(h.reload()));
        QVERIFY(h.items.isEmpty());
        QVERIFY(!h.isLoading);
        // Both entry points, the first load and the reload, have to stop before the network for a
        // guest.
        QCOMPARE(backend_->count("LatestWatch"), 0);
    }

    void aReloadBlocksFurtherReloadsForFiveSecondsAfterItEnds()
    {
        clock_ = std::make_unique<ManualClock>();
        Clock::setInstance(clock_.get());
        signIn(7);
        backend_->setAnswer("LatestWatch", FakeAnswer::json(history({1, 2})));
        LastWatchedProvider h;
        // This first load does not raise the guard: the reload() right after it is sent and brings
        // the count to 2.
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        QCOMPARE(idsOf(h.items), (QList<qint64>{1, 2}));
        // Moved off 0 so that the reset done by reload() becomes visible.
        h.setPosition(1);
        QVERIFY(testsupport::run(h.reload()));
        QCOMPARE(backend_->count("LatestWatch"), 2);
        QCOMPARE(h.position, 0);
        QVERIFY(testsupport::run(h.reload())); // dropped
        // Checks both sides of the limit: one millisecond short of kReloadCooldownMs the reload is
        // dropped, at exactly kReloadCooldownMs it goes through. The count therefore stays at 2
        // and then becomes 3.
        clock_->advance(LastWatchedProvider::kReloadCooldownMs - 1);
        QVERIFY(testsupport::run(h.reload())); // still dropped
        QCOMPARE(backend_->count("LatestWatch"), 2);
        clock_->advance(1);
        QVERIFY(testsupport::run(h.reload()));
        QCOMPARE(backend_->count("LatestWatch"), 3);
        QVERIFY(prefs().homePageLastWatchedCache(QStringLiteral("7")).has_value());
    }

    void theCacheShowsAtOnceButAnEmptyOrUnreadableOneDoesNot()
    {
        signIn(7);
        // The server fails after 200 ms, so whatever the holder shows or stores in this case comes
        // from the prepared cache.
        backend_->setAnswer("LatestWatch", FakeAnswer::withStatus(500).after(200));
        QVERIFY(testsupport::run(prefs().setHomePageLastWatchedCache(QStringLiteral("7"), QString::fromUtf8(history({5})))));
        {
            LastWatchedProvider h;
            QCoro::Task<void> load = h.loadLastWatchedAnime();
            // The load must finish while `h` still exists, also when a check below returns early.
            // The guard is declared after `h` and `load`, so it runs before either of them is
            // destroyed.
            const auto finish = qScopeGuard([&] { QVERIFY(testsupport::run(std::move(load))); });
            QCOMPARE(idsOf(h.items), (QList<qint64>{5}));
            QVERIFY(!h.isLoading);
        }
        QVERIFY(testsupport::run(prefs().setHomePageLastWatchedCache(QStringLiteral("7"), QStringLiteral("[]"))));
        {
            LastWatchedProvider h;
            QCoro::Task<void> load = h.loadLastWatchedAnime();
            const auto finish = qScopeGuard([&] { QVERIFY(testsupport::run(std::move(load))); });
            QVERIFY(h.items.isEmpty());
            // A cached "[]" is readable but offers nothing to show, so the holder stays in its
            // loading state until the answer. The text itself is left in the store.
            QVERIFY(h.isLoading);
            QCOMPARE(prefs().homePageLastWatchedCache(QStringLiteral("7")), std::optional<QString>(QStringLiteral("[]")));
        }
        // Valid JSON, but "anime" is a number where an object is expected. Unlike "[]", such text
        // is removed, and since the server fails here nothing writes the key again.
        QVERIFY(testsupport::run(prefs().setHomePageLastWatchedCache(QStringLiteral("7"), QStringLiteral("[{\"anime\":1}]"))));
        {
            LastWatchedProvider h;
            QCoro::Task<void> load = h.loadLastWatchedAnime();
            const auto finish = qScopeGuard([&] { QVERIFY(testsupport::run(std::move(load))); });
            QVERIFY(h.items.isEmpty());
            QVERIFY(waitUntil([&] { return !prefs().homePageLastWatchedCache(QStringLiteral("7")).has_value(); }));
        }
    }

    void removalAndUndoKeepTheirPlacesAndReportFailures()
    {
        signIn(7);
        backend_->setAnswer("LatestWatch", FakeAnswer::json(history({1, 2, 3})));
        // Hiding fails on the server throughout this case, yet the entries leave the local list
        // all the same; the failure shows up as a snack bar.
        backend_->setAnswer("HideLatestWatch", FakeAnswer::withStatus(500));
        backend_->setAnswer("UndoHideLatestWatch", FakeAnswer::withStatus(200));
        LastWatchedProvider h;
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        h.setPosition(7); // past the end: the last entry goes
        QVERIFY(testsupport::run(h.removeFromHistory()));
        QCOMPARE(idsOf(h.items), (QList<qint64>{1, 2}));
        QCOMPARE(services_.snackBars, QStringList{QStringLiteral("Что-то пошло не так")});
        QCOMPARE(backend_->requests("HideLatestWatch").last().query(QStringLiteral("animeId")), QStringLiteral("3"));
        // Removes title 1 and then title 2, each from index 0, after title 3 was taken from the
        // end.
        QVERIFY(testsupport::run(h.removeFromHistory(h.items.first())));
        QVERIFY(testsupport::run(h.removeFromHistory(h.items.first())));
        QVERIFY(h.items.isEmpty());
        QVERIFY(testsupport::run(h.removeFromHistory())); // nothing left: nothing happens
        // Three removals sent three requests; the call on the empty list added none.
        QCOMPARE(backend_->count("HideLatestWatch"), 3);
        // Undo: the last removal first; an index past the shrunken list goes to the end.
        QVERIFY(testsupport::run(h.undoLastRemove()));
        QVERIFY(testsupport::run(h.undoLastRemove()));
        QVERIFY(testsupport::run(h.undoLastRemove()));
        // The three undo steps give [2], then [1, 2], then [1, 2, 3]: titles 2 and 1 each return
        // to index 0 and title 3 to the end. The original order comes back because the steps are
        // undone in reverse.
        QCOMPARE(idsOf(h.items), (QList<qint64>{1, 2, 3}));
        QVERIFY(!h.canUndoRemove());
        QCOMPARE(backend_->count("UndoHideLatestWatch"), 3);
    }

    void nextEpisodesMatchTheFirstRecordAndLeaveTheRestPending()
    {
        signIn(7);
        QJsonArray entries;
        // Title 1 is in the history twice and title 2 once, while the answer below holds two
        // records for title 1 and none for title 2.
        for (qint64 id : {1, 2, 1})
            entries.append(QJsonObject{{QStringLiteral("anime"), title(id)}, {QStringLiteral("episode"), episode(id, 3)}});
        backend_->setAnswer("LatestWatch", FakeAnswer::json(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
        backend_->setAnswer("NextEpisodes", FakeAnswer::json(QByteArray(
            "[{\"animeId\":1,\"nextEpisodeAt\":\"2026-02-01T00:00:00Z\",\"episode\":null},"
            "{\"animeId\":1,\"nextEpisodeAt\":null,\"episode\":null}]")));
        LastWatchedProvider h;
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        // Polled, because the query for next episodes may still be out when loadLastWatchedAnime()
        // has ended.
        QVERIFY(waitUntil([&] { return !h.items[0]->nextEpisodePending; }));
        // Entries 0 and 2 share title 1 and both get its first record, the one dated 2026-02-01.
        // The second record, with a null date, does not replace it.
        QVERIFY(h.items[0]->nextEpisode && h.items[2]->nextEpisode);
        QCOMPARE(h.items[2]->nextEpisode->nextEpisodeAt, std::optional<QString>(QStringLiteral("2026-02-01T00:00:00Z")));
        // No record came for title 2. It stays pending, which differs from a record that says
        // there is no date.
        QVERIFY(h.items[1]->nextEpisodePending);
        QVERIFY(!h.items[1]->nextEpisode);
        // The request has one object per history entry in list order, repeated titles included,
        // and carries its numbers as strings.
        QCOMPARE(backend_->requests("NextEpisodes").first().body,
                 QByteArray("[{\"studioId\":\"610\",\"number\":\"3\",\"animeId\":\"1\"},{\"studioId\":\"610\",\"number\":\"3\",\"animeId\":\"2\"},{\"studioId\":\"610\",\"number\":\"3\",\"animeId\":\"1\"}]"));
    }

    void daysTextAndWatchedFraction_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        // The fraction is dropped toward zero before the wording is chosen: 1.5 becomes 1 and
        // reads "завтра", 4.2 becomes 4, and -0.5 becomes 0 and reads "сегодня". Negative counts
        // take "дней", so -2 gives "-2 дней" where 2 gives "2 дня".
        QTest::newRow("1.5 days") << 1.5 << QStringLiteral("завтра");
        QTest::newRow("4.2 days") << 4.2 << QStringLiteral("4 дня");
        QTest::newRow("2 days") << 2.0 << QStringLiteral("2 дня");
        QTest::newRow("5 days") << 5.0 << QStringLiteral("5 дней");
        QTest::newRow("half a day ago") << -0.5 << QStringLiteral("сегодня");
        QTest::newRow("2 days ago") << -2.0 << QStringLiteral("-2 дней");
    }
    void daysTextAndWatchedFraction()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        // A fixed moment passed in by hand, so the texts depend on neither the system clock nor
        // the local time zone.
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        const QDateTime date = now.addMSecs(qint64(days * 24 * 3600 * 1000));
        QCOMPARE(LastWatchedProvider::daysUntilNewEpisode(date, now), text);
        QCOMPARE(LastWatchedProvider::daysUntilNewEpisode(std::nullopt, now), QStringLiteral("--"));
        NextEpisode unreadable;
        unreadable.nextEpisodeAt = QStringLiteral("soon");
        // Text that cannot be parsed yields no date, and no date is shown as "--", as the check
        // above expects.
        QVERIFY(!LastWatchedProvider::nextEpisodeDate(unreadable));

        // Stopped at 10 of 1200 but marked finished: the flag wins over the position and the
        // fraction is 1.0.
        auto finished = LastWatchedAnime::fromJsonList(QJsonObject{{QStringLiteral("anime"), title(1)},
                                                                   {QStringLiteral("episode"), episode(1, 1, true, 10, 1200)}});
        auto half = LastWatchedAnime::fromJsonList(QJsonObject{{QStringLiteral("anime"), title(1)},
                                                               {QStringLiteral("episode"), episode(1, 1, false, 600, 1200)}});
        // A length of 0 must not become a divisor; the expected fraction is 0.0 even though the
        // stop position is 600.
        auto zero = LastWatchedAnime::fromJsonList(QJsonObject{{QStringLiteral("anime"), title(1)},
                                                               {QStringLiteral("episode"), episode(1, 1, false, 600, 0)}});
        QVERIFY(finished && half && zero);
        QCOMPARE(LastWatchedProvider::watchedFraction(*finished), 1.0);
        QCOMPARE(LastWatchedProvider::watchedFraction(*half), 0.5);
        QCOMPARE(LastWatchedProvider::watchedFraction(*zero), 0.0);
    }

    void aUserSwitchClearsTheHistoryAtOnceAndDropsStaleAnswers()
    {
        clock_ = std::make_unique<ManualClock>();
        Clock::setInstance(clock_.get());
        signIn(7);
        backend_->setAnswer("LatestWatch", FakeAnswer::json(history({1, 2})));
        backend_->setAnswer("HideLatestWatch", FakeAnswer::withStatus(200));
        LastWatchedProvider h;
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        // Gives the holder something to undo, so that the check after the switch has a state to
        // see cleared. Remove mode is turned on below for the same reason.
        QVERIFY(testsupport::run(h.removeFromHistory(h.items.first())));
        h.setPosition(1);
        h.toggleRemoveMode();
        QVERIFY(testsupport::run(h.reload())); // the guard is now up
        backend_->setAnswer("LatestWatch", FakeAnswer::json(history({70})).after(300));
        // A direct load is not held back by the guard, so it can be used to leave a third request
        // waiting when the account changes.
        QCoro::Task<void> stale = h.loadLastWatchedAnime();
        QVERIFY(backend_->waitForCount("LatestWatch", 3));
        signIn(8);
        h.userChanged();
        QVERIFY(h.items.isEmpty());
        QVERIFY(!h.canUndoRemove());
        QCOMPARE(h.position, 0);
        QVERIFY(!h.removeMode());
        QVERIFY(testsupport::run(std::move(stale)));
        QVERIFY(h.items.isEmpty());
        // The guard is lifted for the new user: the reload runs at once.
        backend_->setAnswer("LatestWatch", FakeAnswer::json(history({80})));
        // The manual clock has not moved since the last reload. Without the reset in userChanged()
        // this call would be dropped and the list would stay empty.
        QVERIFY(testsupport::run(h.reload()));
        QCOMPARE(idsOf(h.items), (QList<qint64>{80}));
        QCOMPARE(backend_->requests("LatestWatch").last().query(QStringLiteral("userId")), QStringLiteral("8"));
        // Fixture titles carry their id in the name, so the cached text shows whether user 7's
        // late entry slipped into user 8's cache. Dereferencing the optional needs the cache to
        // exist, which the finished reload provides.
        QVERIFY(!prefs().homePageLastWatchedCache(QStringLiteral("8"))->contains(QStringLiteral("Title 70")));
    }

    void anUndoFinishingAfterAnAccountChangeIsDropped()
    {
        signIn(7);
        backend_->setAnswer("LatestWatch", FakeAnswer::json(history({1, 2})));
        backend_->setAnswer("HideLatestWatch", FakeAnswer::withStatus(200));
        backend_->setAnswer("UndoHideLatestWatch", FakeAnswer::withStatus(200));
        LastWatchedProvider h;
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        QVERIFY(testsupport::run(h.removeFromHistory(h.items.first())));
        // The row's restore animation, still running while the account changes.
        Completer<void> gate;
        // undoLastRemove() waits for the future this callback returns before it contacts the
        // server. The gate therefore holds it at that point until the case lets it go on.
        h.onRestored = [gate](int, LastWatchedAnimePtr) { return gate.future(); };
        QCoro::Task<void> undo = h.undoLastRemove();
        signIn(8);
        h.userChanged();
        gate.completeThenResumeLater();
        QVERIFY(testsupport::run(std::move(undo)));
        // The account is checked again after the wait: user 7's removal is not undone on behalf of
        // user 8, and the entry does not return to the list.
        QCOMPARE(backend_->count("UndoHideLatestWatch"), 0);
        QVERIFY(h.items.isEmpty());
    }

    // The next page, as the paging rule asks for it: appended and the whole list cached; a failed
    // page leaves the offset advanced, so nothing more is asked; a reload starts paging again.
    void nextPages_data()
    {
        QTest::addColumn<int>("nextStatus");
        QTest::addColumn<bool>("reloadAfter");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("pageRequests");
        // The expected lengths: 100 + 2 after a good page, and 100 when the page fails. The reload
        // row ends at 200 because its page answer repeats the same 100 entries, and its four
        // requests are the load, the failed page, the reload and the page after it.
        QTest::newRow("appended and cached") << 200 << false << 102 << 2;
        QTest::newRow("failure keeps the offset") << 500 << false << 100 << 2;
        QTest::newRow("reload restarts paging") << 500 << true << 200 << 4;
    }
    void nextPages()
    {
        QFETCH(int, nextStatus);
        QFETCH(bool, reloadAfter);
        QFETCH(int, length);
        QFETCH(int, pageRequests);
        signIn(7);
        // A full first page of 100 entries; the next page is therefore asked for with skip=100.
        backend_->setAnswer("LatestWatch", FakeAnswer::json(historyRange(1, 100)));
        LastWatchedProvider h;
        QVERIFY(testsupport::run(h.loadLastWatchedAnime()));
        QCOMPARE(h.length(), 100);
        const ScrollPositionMetrics atEnd{1000, 0, 1000};
        backend_->setAnswer("LatestWatch", nextStatus == 200 ? FakeAnswer::json(historyRange(101, 2)) : FakeAnswer::withStatus(nextStatus));
        // True means that a page was asked for. The request runs on its own, so the case waits for
        // the backend to see it.
        QVERIFY(h.onScrollChanged(1, atEnd));
        QVERIFY(backend_->waitForCount("LatestWatch", 2));
        QCOMPARE(backend_->requests("LatestWatch").last().query(QStringLiteral("skip")), QStringLiteral("100"));
        if (nextStatus == 200) {
            QVERIFY(waitUntil([&] { return h.length() == 102; }));
            QVERIFY(waitUntil([&] {
                const auto cached = prefs().homePageLastWatchedCache(QStringLiteral("7"));
                // Both ends of the list must be in the cache, which shows that the whole list was
                // stored and not just the new page. The closing quote keeps "Title 1" from
                // matching "Title 10" or "Title 100".
                return cached && cached->contains(QStringLiteral("Title 102")) && cached->contains(QStringLiteral("Title 1\""));
            }));
        } else {
            QVERIFY(waitUntil([&] { return !h.isLoading; }));
            // The offset moved when the page was asked for and is not taken back on failure. With
            // 100 entries in the list the holder now counts that page as done, so the same scroll
            // position asks for nothing.
            QCOMPARE(h.skip, 100);
            QVERIFY(!h.onScrollChanged(1, atEnd)); // stuck until a reload
        }
        if (reloadAfter) {
            backend_->setAnswer("LatestWatch", FakeAnswer::json(historyRange(1, 100)));
            QVERIFY(testsupport::run(h.reload()));
            // The reload puts the offset back to 0, which is what lets the next scroll ask for
            // skip=100 a second time.
            QCOMPARE(h.skip, 0);
            QVERIFY(h.onScrollChanged(1, atEnd));
            QVERIFY(backend_->waitForCount("LatestWatch", 4));
            QCOMPARE(backend_->requests("LatestWatch").last().query(QStringLiteral("skip")), QStringLiteral("100"));
        }
        QVERIFY(waitUntil([&] { return h.length() == length; }));
        // Compared last, once the length has settled, so that an extra page request sent along the
        // way would be counted.
        QCOMPARE(backend_->count("LatestWatch"), pageRequests);
    }

    // ---- feed --------------------------------------------------------------------------------

    void unreadCountFollowsTheLastSeenId_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("unread");
        // The listed ids are 60, 59, 57 and 40, and the count passed in is 9. With 57 stored the
        // two items above it are unread; an id that is not listed, or none at all, makes all four
        // unread; and when the newest is already stored the 9 is returned unchanged.
        QTest::newRow("stored 57") << qint64(57) << 2;
        QTest::newRow("stored 12, not listed") << qint64(12) << 4;
        QTest::newRow("stored 60, newest") << qint64(60) << 9;
        QTest::newRow("none stored") << qint64(-1) << 4;
    }
    void unreadCountFollowsTheLastSeenId()
    {
        QFETCH(qint64, stored);
        QFETCH(int, unread);
        QList<UserFeed> items;
        int id = 0;
        for (qint64 v : {60, 59, 57, 40}) {
            UserFeed f;
            f.id = v;
            // `id` counts positions and not feed ids: each item is one second older than the one
            // before, so the list is ordered newest first.
            f.date = QDateTime(QDate(2026, 1, 1), QTime(10, 0)).addSecs(-(id++));
            items.append(f);
        }
        // The -1 in the data table stands for "nothing stored", since a test column cannot leave
        // the value out.
        const std::optional<qint64> last = stored < 0 ? std::nullopt : std::optional<qint64>(stored);
        QCOMPARE(FeedProvider::unreadAfterLoad(items, last, 9), unread);
    }

    void theFeedSortsNoticesRoutesAndBadges()
    {
        signIn(7);
        // Comment 812 is the oldest by its own date, but its latest reply is from 5 January, ahead
        // of 813 on the 4th, notice 7 on the 3rd, and 6 and 5 on the 2nd. The replies are listed
        // newest first and the later date counts.
        backend_->setAnswer("GetFavoriteLog", FakeAnswer::json(feedAnswer(
            {QByteArray("{\"id\":812,\"animeId\":31,\"date\":\"2026-01-01T10:00:00\",\"text\":\"c\",\"replies\":[{\"date\":\"2026-01-05T10:00:00\"},{\"date\":\"2026-01-03T10:00:00\"}]}"),
             QByteArray("{\"id\":813,\"animeId\":31,\"date\":\"2026-01-04T10:00:00\",\"replies\":[]}")},
            {feedItem(5, 31, QStringLiteral("2026-01-02T10:00:00")), feedItem(6, 31, QStringLiteral("2026-01-02T10:00:00")),
             feedItem(7, 0, QStringLiteral("2026-01-03T12:00:00"))})));
        FeedProvider feed;
        QVERIFY(testsupport::run(feed.loadFeed()));
        QVERIFY(feed.feed().has_value());
        QList<qint64> order;
        for (const UserFeed& f : *feed.feed())
            order.append(f.id);
        // The reply's date moves 812 first; equal dates: the larger id first.
        QCOMPARE(order, (QList<qint64>{812, 813, 7, 6, 5}));
        // No id has been stored for this user yet, so all five items count as unread.
        QCOMPARE(feed.unreadCount(), 5);
        const UserFeed& comment = feed.feed()->at(0);
        QCOMPARE(comment.type, FeedType::comment);
        QCOMPARE(comment.route(), std::optional<QString>(QStringLiteral("/anime/31/comment/812")));
        // Item 7 has animeId 0: it becomes a notice and leads nowhere, while the log entry after
        // it, with a title id, opens the title page.
        QCOMPARE(feed.feed()->at(2).type, FeedType::notice);
        QVERIFY(!feed.feed()->at(2).route());
        QCOMPARE(feed.feed()->at(3).route(), std::optional<QString>(QStringLiteral("/anime/31")));
        const auto q = backend_->requests("GetFavoriteLog").last();
        QCOMPARE(q.query(QStringLiteral("userId")), QStringLiteral("7"));
        QCOMPARE(q.query(QStringLiteral("count")), QStringLiteral("20"));
        QCOMPARE(q.query(QStringLiteral("isEnglish")), QStringLiteral("false"));

        feed.resetFeedCounter();
        QCOMPARE(feed.unreadCount(), 0);
        // The id of the first item in display order is stored, 812, and not the largest one, 813.
        // unreadAfterLoad() looks for the place of the stored id in the list, so it needs the top
        // item.
        QCOMPARE(prefs().lastUserFeedId(), std::optional<qint64>(812));
        QCOMPARE(FeedProvider::badgeText(0), QString());
        QCOMPARE(FeedProvider::badgeText(3), QStringLiteral("3"));
        // The badge stops at 99, and a count of 0 gives an empty text.
        QCOMPARE(FeedProvider::badgeText(100), QStringLiteral("99"));
    }

    void aBadAnswerLeavesTheListAbsentAndSignOutClearsEverything()
    {
        signIn(7);
        backend_->setAnswer("GetFavoriteLog", FakeAnswer::json(feedAnswer({}, {feedItem(5, 31, QStringLiteral("2026-01-02T10:00:00"))})));
        FeedProvider feed;
        QVERIFY(testsupport::run(feed.loadFeed()));
        QCOMPARE(feed.unreadCount(), 1);
        // One item whose id is a string makes the whole answer unusable. The good list from before
        // is dropped as well, while the unread count is kept.
        backend_->setAnswer("GetFavoriteLog", FakeAnswer::json(QByteArray("{\"comments\":[],\"log\":[{\"id\":\"5\",\"animeId\":1,\"date\":\"2026-01-01\"}]}")));
        QVERIFY(testsupport::run(feed.loadFeed()));
        QVERIFY(!feed.feed());
        QCOMPARE(feed.unreadCount(), 1); // kept
        signIn(0);
        feed.userChanged();
        QVERIFY(!feed.feed());
        QCOMPARE(feed.unreadCount(), 0);
        // Called with no list and no user: the counter has nothing to mark as seen, and the call
        // must simply return.
        feed.resetFeedCounter();
        QVERIFY(testsupport::run(feed.loadFeed()));
        QCOMPARE(backend_->count("GetFavoriteLog"), 2); // a guest sends nothing
        QVERIFY(!feed.isLoading());
    }

    // ---- update check ------------------------------------------------------------------------

    void versionComparison_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("0.4.9 > 0.4.8") << "0.4.9" << "0.4.8" << true;
        QTest::newRow("0.5 > 0.4.8") << "0.5" << "0.4.8" << true;
        QTest::newRow("0.4.8.0 = 0.4.8") << "0.4.8.0" << "0.4.8" << false;
        QTest::newRow("0.4.10 > 0.4.9") << "0.4.10" << "0.4.9" << true;
        QTest::newRow("1.0.0-rc1 > 0.4.8") << "1.0.0-rc1" << "0.4.8" << true;
        QTest::newRow("1.0a") << "1.0a" << "0.4.8" << false;
        QTest::newRow("1..2") << "1..2" << "0.4.8" << false;
        QTest::newRow("trailing point") << "1.2." << "0.4.8" << false;
        QTest::newRow("same") << "0.4.8" << "0.4.8+590" << false;
        QTest::newRow("bad installed") << "9.9" << "x" << false;
        QTest::newRow("build and pre-release cut") << " 1.2.3-beta+7 " << "1.2.2" << true;
    }
    void versionComparison()
    {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(UpdateManifest::isNewerVersion(offered, installed), newer);
    }

    void manifestAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("installer");
        const QString site = QStringLiteral("https://%1/windows/setup.exe");
        // %SITE% and %HOST% are filled in by the test function, because the backend's host is
        // known only while a case runs.
        QTest::newRow("newer, with build and url") << 200 << QByteArray("{\"versionNumber\":\"99.0.1\",\"buildNumber\":591,\"downloadUrl\":\"%SITE%\"}") << true << "%SITE%" << "https://dl.invalid/default.exe";
        QTest::newRow("no downloadUrl") << 200 << QByteArray("{\"versionNumber\":\"99.0\"}") << true << "https://dl.invalid/default.exe" << "https://dl.invalid/default.exe";
        // An address is taken from the manifest only with https and on the web host itself. In
        // this row and the next the update is still offered, with the installer address of the
        // build in place of the refused one.
        QTest::newRow("http downloadUrl") << 200 << QByteArray("{\"versionNumber\":\"99.0\",\"downloadUrl\":\"http://%HOST%/x.exe\"}") << true << "https://dl.invalid/default.exe" << "https://dl.invalid/default.exe";
        QTest::newRow("other host") << 200 << QByteArray("{\"versionNumber\":\"99.0\",\"downloadUrl\":\"https://evil.invalid/x.exe\"}") << true << "https://dl.invalid/default.exe" << "https://dl.invalid/default.exe";
        QTest::newRow("same version") << 200 << QByteArray("{\"versionNumber\":\"0.0.1\"}") << false << "" << "https://dl.invalid/default.exe";
        QTest::newRow("404") << 404 << QByteArray() << false << "" << "https://dl.invalid/default.exe";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << false << "" << "https://dl.invalid/default.exe";
        QTest::newRow("array") << 200 << QByteArray("[1]") << false << "" << "https://dl.invalid/default.exe";
        QTest::newRow("numeric version") << 200 << QByteArray("{\"versionNumber\":99}") << false << "" << "https://dl.invalid/default.exe";
        // The 70000 filler bytes push the body over the limit of 65536; the version in it would
        // otherwise be offered.
        QTest::newRow("over 64 KiB") << 200 << (QByteArray("{\"versionNumber\":\"99.0\",\"message\":\"") + QByteArray(70000, 'a') + "\"}") << false << "" << "https://dl.invalid/default.exe";
        // No installer address in the build: only an allowed "downloadUrl" offers the update.
        QTest::newRow("no address at all") << 200 << QByteArray("{\"versionNumber\":\"99.0\"}") << false << "" << "";
        QTest::newRow("other host, no installer") << 200 << QByteArray("{\"versionNumber\":\"99.0\",\"downloadUrl\":\"https://evil.invalid/x.exe\"}") << false << "" << "";
        QTest::newRow("allowed url, no installer") << 200 << QByteArray("{\"versionNumber\":\"99.0\",\"downloadUrl\":\"%SITE%\"}") << true << "%SITE%" << "";
        Q_UNUSED(site);
    }
    void manifestAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, offered);
        QFETCH(QString, url);
        QFETCH(QString, installer);
        // Far below the 99.x versions on offer, and equal to the "same version" row once the +5 is
        // cut.
        QCoreApplication::setApplicationVersion(QStringLiteral("0.0.1+5"));
        // The web host serves the manifest and is also the host that a downloadUrl has to match,
        // so both point at the backend.
        BuildSettings::instance().webHost = backend_->host();
        BuildSettings::instance().updateInstallerUrl = installer;
        const QString site = QStringLiteral("https://%1/windows/setup.exe").arg(backend_->host());
        body.replace("%SITE%", site.toUtf8()).replace("%HOST%", backend_->host().toUtf8());
        url.replace(QStringLiteral("%SITE%"), site);
        backend_->setPathAnswer(QStringLiteral("/windows/latest_version_info.json"), FakeAnswer::json(body, status));
        UpdateProvider update;
        QVERIFY(testsupport::run(update.checkForUpdates()));
        QCOMPARE(update.isUpdateAvailable(), offered);
        const auto request = backend_->requestsForPath(QStringLiteral("/windows/latest_version_info.json"));
        // One request per check: an error status or an unreadable body is not tried again.
        QCOMPARE(request.size(), 1);
        QVERIFY(!request.first().hasHeader("authorization"));
        // Rows without an offer end here; their empty url column is a filler and is not compared.
        if (!offered)
            return;
        QCOMPARE(update.downloadUrl().value_or(QString()), url);
        // The digits occur in just one row of the table. The manifest has the build as a number
        // and the provider returns it as text.
        if (body.contains("591"))
            QCOMPARE(update.buildNumber(), std::optional<QString>(QStringLiteral("591")));
    }

    void aManifestLaterThanFiveSecondsOffersNothing()
    {
        clock_ = std::make_unique<ManualClock>();
        Clock::setInstance(clock_.get());
        QCoreApplication::setApplicationVersion(QStringLiteral("0.0.1"));
        BuildSettings::instance().webHost = backend_->host();
        backend_->setPathAnswer(QStringLiteral("/windows/latest_version_info.json"), FakeAnswer::hangForever());
        UpdateProvider update;
        bool done = false;
        // The provider and the flag are passed as parameters and not captured. The lambda object
        // is gone at the end of this statement, while parameters are copied into the coroutine's
        // frame and stay valid after a suspension.
        spawn([](UpdateProvider* u, bool* d) -> QCoro::Task<void> {
            co_await u->checkForUpdates();
            *d = true;
        }(&update, &done));
        // The request must be out before the clock moves, so that the jump falls into a check that
        // is already waiting.
        QVERIFY(waitUntil([&] { return backend_->countPath(QStringLiteral("/windows/latest_version_info.json")) == 1; }));
        // Reaching kTimeoutMs exactly is enough to end the check; the server itself never answers.
        clock_->advance(UpdateProvider::kTimeoutMs);
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!update.isUpdateAvailable());
    }

    // A manifest over 64 KiB is cut off as it arrives: the check ends without waiting for its 5 s
    // limit (the clock never moves) and says why.
    void anOversizedManifestIsCutOffAsItArrives_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("over 64 KiB, then stalls") << false;
        QTest::newRow("endless, no length") << true;
    }
    void anOversizedManifestIsCutOffAsItArrives()
    {
        QFETCH(bool, endless);
        clock_ = std::make_unique<ManualClock>();
        Clock::setInstance(clock_.get());
        QCoreApplication::setApplicationVersion(QStringLiteral("0.0.1"));
        BuildSettings::instance().webHost = backend_->host();
        FakeAnswer answer = FakeAnswer::endlessBody();
        if (!endless) {
            // The filler alone is kMaxBytes long, so the JSON around it takes the body just over
            // the limit.
            answer = FakeAnswer::json(QByteArray("{\"versionNumber\":\"99.0\",\"message\":\"")
                                      + QByteArray(UpdateManifest::kMaxBytes, 'a') + "\"}");
            // The rest of the body never comes, so a check that waited for the complete manifest
            // would not end here: the manual clock stands still and its time limit cannot expire.
            answer.stallAfterBytes = 64;
        }
        backend_->setPathAnswer(QStringLiteral("/windows/latest_version_info.json"), answer);
        // Qt Test fails the case if this message does not appear, so the line also checks the
        // stated reason. It has to be set before the check runs, and its 65536 must agree with
        // UpdateManifest::kMaxBytes.
        QTest::ignoreMessage(QtDebugMsg, "Error checking for updates: manifest larger than 65536 bytes");
        UpdateProvider update;
        bool done = false;
        spawn([](UpdateProvider* u, bool* d) -> QCoro::Task<void> {
            co_await u->checkForUpdates();
            *d = true;
        }(&update, &done));
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!update.isUpdateAvailable());
    }

    // The version line: "Версия 0.4.9+591" with the build, nothing before an update is found; with
    // no address at all "Скачать" copies nothing.
    void versionLineAndNoAddress()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("0.4.8+590"));
        BuildSettings::instance().webHost = backend_->host();
        BuildSettings::instance().updateInstallerUrl = QStringLiteral("https://dl.invalid/default.exe");
        // The manifest names no downloadUrl, so the update is offered through the installer
        // address set just above.
        backend_->setPathAnswer(QStringLiteral("/windows/latest_version_info.json"),
                                FakeAnswer::json(QByteArray("{\"versionNumber\":\"0.4.9\",\"buildNumber\":591}")));
        UpdateProvider update;
        // Before a check there is no version to show, and the line is empty rather than a label
        // without a number.
        QCOMPARE(UpdateCard::versionLine(update), QString());
        QVERIFY(testsupport::run(update.checkForUpdates()));
        QCOMPARE(UpdateCard::versionLine(update), QStringLiteral("Версия 0.4.9+591"));
        QVERIFY(!update.message());

        BuildSettings::instance().updateInstallerUrl.clear();
        UpdateProvider none;
        // With the launcher set to fail, an attempt to open an address would leave traces in
        // `opened`, in the clipboard and in the snack bars. All three staying empty shows that
        // startUpdate() stopped earlier.
        launcher_.fail = true;
        none.startUpdate();
        QVERIFY(launcher_.opened.isEmpty());
        QVERIFY(services_.clipboard.isEmpty());
        QVERIFY(services_.snackBars.isEmpty());
    }

    void aFailingLauncherCopiesTheAddress()
    {
        BuildSettings::instance().updateInstallerUrl = QStringLiteral("https://dl.invalid/default.exe");
        UpdateProvider update;
        // No check has run, so the provider has no address from a manifest and falls back to the
        // installer address of the build.
        update.startUpdate();
        QCOMPARE(launcher_.opened, QList<QUrl>{QUrl(QStringLiteral("https://dl.invalid/default.exe"))});
        QVERIFY(services_.clipboard.isEmpty());
        // The same call again, now with opening refused: the address goes to the clipboard and the
        // user is told so.
        launcher_.fail = true;
        update.startUpdate();
        QCOMPARE(services_.clipboard, QStringLiteral("https://dl.invalid/default.exe"));
        QCOMPARE(services_.snackBars, QStringList{QStringLiteral("Скопированно")});
        // Only http, https and mailto reach the system.
        launcher_.fail = false;
        QVERIFY(!UrlLauncher::instance().launch(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!UrlLauncher::instance().launch(QStringLiteral("javascript:alert(1)")));
        QVERIFY(UrlLauncher::instance().launch(QStringLiteral("mailto:help@example.invalid")));
        // Two tries for the installer, one of them failed, and the mailto address; the file and
        // javascript addresses never got as far as open().
        QCOMPARE(launcher_.opened.size(), 3);
    }

    // ---- rating prompt -----------------------------------------------------------------------

    void ratingDecisions_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("askDateDays"); // relative to now; 0: none stored
        QTest::addColumn<bool>("telegramAsked");
        QTest::addColumn<bool>("links");
        QTest::addColumn<bool>("chat");
        // The chat banner needs a link in the build and no earlier answer to it. Beyond that, a
        // stored ask date decides: a past one raises the banner and one ahead holds it back even
        // if the rating was asked. With no date stored, the rating must have been asked already.
        QTest::newRow("ask date past, not asked") << false << -1 << false << true << true;
        QTest::newRow("no ask date, not asked") << false << 0 << false << true << false;
        QTest::newRow("asked, no ask date") << true << 0 << false << true << true;
        QTest::newRow("asked, ask date ahead") << true << 3 << false << true << false;
        QTest::newRow("chat already answered") << true << 0 << true << true << false;
        QTest::newRow("no links in the build") << true << 0 << false << false << false;
    }
    void ratingDecisions()
    {
        QFETCH(bool, asked);
        QFETCH(int, askDateDays);
        QFETCH(bool, telegramAsked);
        QFETCH(bool, links);
        QFETCH(bool, chat);
        clock_ = std::make_unique<ManualClock>();
        Clock::setInstance(clock_.get());
        QVERIFY(testsupport::run(prefs().setRatingAsked(asked)));
        // Dates are counted from the manual clock, which the provider sees too, so -1 and 3 lie
        // clearly before and after its present moment. A 0 leaves the date unset.
        if (askDateDays != 0)
            QVERIFY(testsupport::run(prefs().setRatingAskDate(clock_->now().addDays(askDateDays))));
        if (telegramAsked)
            QVERIFY(testsupport::run(prefs().setTelegramAsked()));
        if (links)
            BuildSettings::instance().telegramChannelUrl = QStringLiteral("https://chat.invalid/channel");
        AppRatingProvider rating;
        QVERIFY(testsupport::run(rating.ratingStep()));
        QVERIFY(!rating.ratingBannerRaised()); // no store review on the desktop
        QCOMPARE(rating.telegramBannerRaised(), chat);
        // The remaining steps concern a banner that is up, so rows that raise none end here.
        if (!chat)
            return;
        // Once a banner was shown in this run nothing is raised again.
        rating.markBannerDisplayed();
        rating.removeTelegramBanner();
        // A second step in the same run. Removing the banner has also stored the answer, which the
        // last line checks in the preferences.
        QVERIFY(testsupport::run(rating.ratingStep()));
        QVERIFY(!rating.telegramBannerRaised());
        QVERIFY(prefs().telegramAsked());
    }

    void dismissingTheRatingPromptSetsAnAskDateThreeToNineDaysAhead()
    {
        clock_ = std::make_unique<ManualClock>();
        Clock::setInstance(clock_.get());
        // The server refuses the call, so the case can show that the ask date is set regardless
        // and that the user is not recorded as asked.
        backend_->setAnswer("SetAskedToRate", FakeAnswer::withStatus(500));
        AppRatingProvider rating;
        QList<int> bounds;
        for (int pick : {0, 1}) {
            // Replaces chance with one end of the offered range per round, so both limits are
            // checked: the low end gives 3 days and the high end 9. `bounds` is captured by
            // reference to bring the offered range out, and `pick` by value.
            rating.setRandomSource([&bounds, pick](int lo, int hi) {
                bounds = {lo, hi};
                return pick ? hi : lo;
            });
            QVERIFY(testsupport::run(rating.removeRatingBanner()));
            // Just the calendar dates are compared, so the time of day within the stored value
            // does not matter.
            QCOMPARE(prefs().ratingAskDate()->date(), clock_->now().addDays(pick ? 9 : 3).date());
        }
        QCOMPARE(bounds, (QList<int>{3, 9}));
        QVERIFY(!prefs().ratingAsked()); // the failed call leaves the user to be asked again
        QCOMPARE(backend_->requests("SetAskedToRate").last().verb, QByteArray("POST"));
    }
};

// No GUI application is created: the cases work on holders and static text helpers and never show
// a window, so no display is needed.
QTEST_GUILESS_MAIN(TestHomeHolders)
#include "tst_home_holders.moc"
