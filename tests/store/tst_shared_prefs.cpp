// SharedPrefs over a real store file in a temp folder and an in-memory secure store: defaults,
// secure-first session, old key-value copies, failing secure writes, atomic file, clamps.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>

#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/clock.h"
#include "utils/key_value_store.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

using testsupport::FakeSecureStore;
using Mode = FakeSecureStore::Mode;

namespace {

// A user stored without a rank is not read back as a user, so the users built here carry a filled
// one.
UserRank testRank()
{
    UserRank rank;
    rank.rankId = 2;
    rank.nameEng = "Rookie";
    rank.nameRus = "Новичок";
    rank.requiredMMR = 10;
    rank.firstColor = QColor::fromRgba(0xFF112233);
    rank.commentLength = 200;
    return rank;
}

// Name, email and image are derived from the id, so users with different ids differ in these
// fields too: id 4 gives the name user4. The tokens inside the user are the ones the tests later
// expect under token_key and refreshToken_key as well.
User testUser(qint64 id, const QString& token, const QString& refresh)
{
    User u;
    u.userId = id;
    u.name = QStringLiteral("user%1").arg(id);
    u.email = QStringLiteral("u%1@example.org").arg(id);
    u.token = token;
    u.isAdmin = true;
    u.image = QStringLiteral("https://img.example.org/%1.png").arg(id);
    u.tokenCreated = QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC);
    u.refreshToken = refresh;
    u.rank = testRank();
    return u;
}

// One run of the app: a store folder, the secure store (shared between runs) and SharedPrefs.
struct Run {
    // The preferences are built on *secure, so this member is declared first and destroyed after
    // them.
    std::unique_ptr<SecureStorage> secure;
    std::unique_ptr<SharedPrefs> prefs;
    QList<SecureStorage::Failure> reports;

    // The reporter is installed before init(), so failures of the first reads are collected too.
    // It captures this, so a Run has to stay where it was constructed. init() is expected to give
    // back the same SharedPrefs object, and with init=false that step is left out and the object
    // stays uninitialized.
    Run(FakeSecureStore& fake, const QString& folder, bool init = true)
        : secure(fake.storage())
    {
        secure->setFailureReporter([this](const SecureStorage::Failure& f) { reports << f; });
        prefs = std::make_unique<SharedPrefs>(*secure, folder);
        if (init)
            QCOMPARE_EQ(QCoro::waitFor(prefs->init()), prefs.get());
    }
    // Makes run->x() a call on SharedPrefs, while run.reports reaches the member of Run itself.
    SharedPrefs* operator->() { return prefs.get(); }
};

// A missing or unparsable file gives an empty object. Checks that a key is absent therefore also
// pass when there is no file at all.
QJsonObject readStoreFile(const QString& folder)
{
    QFile f(QDir(folder).filePath(SharedPrefs::kStoreFileName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Call this before the Run is created, as init() is what reads the file. A QVERIFY that fails in
// here returns from this helper only; the test goes on but is recorded as failed.
void writeStoreFile(const QString& folder, const QJsonObject& entries)
{
    QVERIFY(KeyValueStore::writeFile(QDir(folder).filePath(SharedPrefs::kStoreFileName), entries));
}

// Every plain setting at its default.
void checkDefaults(SharedPrefs& p)
{
    // Used for an object before init() and for a first start without a file, so both states must
    // give the same values. A failing QCOMPARE leaves this function at that point, and the
    // remaining defaults are then not compared.
    QCOMPARE(p.fcmTopics(), QStringList());
    QCOMPARE(p.notificationRequestShown(), false);
    QCOMPARE(p.theme(), 0);
    QCOMPARE(p.orientationLock(), true);
    QCOMPARE(p.isAndroidTv(), false);
    QCOMPARE(p.hentai(), false);
    QCOMPARE(p.preferredQuality(), QStringLiteral("medium"));
    QCOMPARE(p.webPlayerByDefault(), false);
    QCOMPARE(p.playerVolume(), 1.0);
    QCOMPARE(p.playerPlaybackSpeed(), 1.0);
    QCOMPARE(p.stretchVideo(), 1);
    QCOMPARE(p.gesturesInLockedPlayer(), true);
    QCOMPARE(p.notificationsInFullscreenPlayer(), false);
    QCOMPARE(p.animeEnhancementEnabled(), false);
    QCOMPARE(p.animeEnhancementPreset(), std::optional<QString>());
    QCOMPARE(p.animeEnhancementSettingsDisclaimerShown(), false);
    QCOMPARE(p.offlineExternalPlayerByDefault(), false);
    QCOMPARE(p.downloadOnSdCard(), false);
    QCOMPARE(p.pendingDownloadJobs(), QStringList());
    QCOMPARE(p.downloadedEpisodes(), QStringList());
    QCOMPARE(p.downloadedEpisodeMetadata(), QStringList());
    QCOMPARE(p.offlineFolderIndex(), QStringList());
    QCOMPARE(p.userSearchHistory(), QStringList());
    QCOMPARE(p.isGridLayout(), false);
    QCOMPARE(p.filterDrawerOpen(), true);
    QCOMPARE(p.showFriendSuggestions(), true);
    QCOMPARE(p.hideReported(), false);
    QCOMPARE(p.startYear(), 1917);
    QCOMPARE(p.endYear(), 2026);
    QCOMPARE(p.lastUserFeedId(), std::optional<qint64>());
    QCOMPARE(p.lastAdminCommentId(), 0);
    QCOMPARE(p.ratingAsked(), false);
    QCOMPARE(p.ratingAskDate(), std::optional<QDateTime>());
    QCOMPARE(p.telegramAsked(), false);
    QCOMPARE(p.hideDesktopAppPromoCard(), false);
    QCOMPARE(p.openedMangaDialog(), false);
    QCOMPARE(p.descriptionCounter(), 5);
    QCOMPARE(p.descriptionAdvertisement(), -5);
    QCOMPARE(p.adPersonalizationReady(), false);
    QCOMPARE(p.relevantAdsBannerShowCount(), 0);
    QCOMPARE(p.relevantAdsBannerHiddenUntil(), std::optional<QDateTime>());
    QCOMPARE(p.attStatus(), std::optional<QString>());
    QCOMPARE(p.attRestricted(), false);
    QCOMPARE(p.attAsked(), false);
    QCOMPARE(p.allowTrackingAds(), false);
    QCOMPARE(p.hasReducedAdRelevance(), false);
    QCOMPARE(p.activeApiHost(), std::optional<QString>());
    QCOMPARE(p.activeApiHostSince(), std::optional<QString>());
    QCOMPARE(p.posthogAnonymousId(), std::optional<QString>());
    // Cache entries are told apart by the text passed in, and "0" is what userId() gives without a
    // session.
    QCOMPARE(p.homePageAnonsCache("0"), std::optional<QString>());
    QCOMPARE(p.homePageFavoritesCache("0"), std::optional<QString>());
    // The session is empty.
    QVERIFY(!p.user());
    QCOMPARE(p.userId(), QStringLiteral("0"));
    QCOMPARE(p.token(), QString());
    QCOMPARE(p.refreshToken(), QString());
    QVERIFY(!p.lastResubscribeDate());
}

} // namespace

class TestSharedPrefs : public QObject {
    Q_OBJECT

private slots:
    // Without init() the stored entries are ignored by the getters, and the setters complete with
    // false, changing neither the value in memory nor the file.
    void defaultsBeforeInitAndSettersDoNothing()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        writeStoreFile(dir.path(), QJsonObject{{"theme_key", 2}, {"token_key", "old-token"}});
        Run run(fake, dir.path(), /*init=*/false);
        QVERIFY(!run->isInitialized());
        checkDefaults(*run.prefs);
        QCOMPARE(QCoro::waitFor(run->setTheme(1)), false);
        QCOMPARE(QCoro::waitFor(run->addFcmTopic("anime1")), false);
        QCOMPARE(run->theme(), 0);
        // Still the 2 written at the start, so neither the refused 1 nor the default 0 reached the
        // file.
        QCOMPARE(readStoreFile(dir.path()).value("theme_key").toInt(), 2);
    }

    void firstStartGivesDefaults()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        QCOMPARE(run->platform(), QStringLiteral("windows"));
        checkDefaults(*run.prefs);
        QVERIFY(run.reports.isEmpty());
    }

    void settingsKeepTheirTypesBetweenRuns()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        // The milliseconds are there to show that they survive the text form. The date is local
        // time and its stored text carries no offset.
        const QDateTime askDate(QDate(2026, 5, 6), QTime(7, 8, 9, 123), Qt::LocalTime);
        {
            Run run(fake, dir.path());
            run->setTheme(2);
            run->setHentai(true);
            run->setPreferredQuality("high");
            run->setPlayerVolume(0.35);
            // Not a number is not a usable speed, and the next run reads 1.0 for it.
            run->setPlayerPlaybackSpeed(std::numeric_limits<double>::quiet_NaN());
            run->setPendingDownloadJobs({"job-a", "job-b"});
            // This is 2^53 + 1. Passed through a double it would come back as
            // 9'007'199'254'740'992, so an exact match shows that the id is handled as an integer.
            run->setLastUserFeedId(9'007'199'254'740'993LL); // beyond double precision
            run->setAnimeEnhancementPreset("mode-a");
            run->setRatingAskDate(askDate);
            run->setFilterDrawerOpen(false);
            run->setHomePageFavoritesCache("42", "[{\"id\":1}]");
            run->setActiveApiHost("fallback.example.org");
            // The setters' tasks above were dropped without waiting. Their writes go on
            // regardless, and this waits until the changes are in the file.
            QVERIFY(QCoro::waitFor(run->whenWritten()));
        }
        const QJsonObject file = readStoreFile(dir.path());
        QCOMPARE(file.value("theme_key").toInt(), 2);
        QCOMPARE(file.value("rating_ask_date_key").toString(), QStringLiteral("2026-05-06 07:08:09.123"));
        // The text passed to the setter becomes the end of the key, which is why the entry for
        // "42" is not found under "0" in the next run.
        QVERIFY(file.contains("home_page_favorites_cache_key_42"));

        Run again(fake, dir.path());
        QCOMPARE(again->theme(), 2);
        QCOMPARE(again->hentai(), true);
        QCOMPARE(again->preferredQuality(), QStringLiteral("high"));
        QCOMPARE(again->playerVolume(), 0.35);
        QCOMPARE(again->playerPlaybackSpeed(), 1.0);
        QCOMPARE(again->pendingDownloadJobs(), QStringList({"job-a", "job-b"}));
        QCOMPARE(again->lastUserFeedId(), std::optional<qint64>(9'007'199'254'740'993LL));
        QCOMPARE(again->animeEnhancementPreset(), std::optional<QString>("mode-a"));
        QCOMPARE(again->ratingAskDate(), std::optional<QDateTime>(askDate));
        QCOMPARE(again->filterDrawerOpen(), false);
        QCOMPARE(again->homePageFavoritesCache("42"), std::optional<QString>("[{\"id\":1}]"));
        QCOMPARE(again->homePageFavoritesCache("0"), std::optional<QString>());
        QCOMPARE(again->activeApiHost(), std::optional<QString>("fallback.example.org"));
    }

    void writesIssuedBeforeExitLand()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        {
            Run run(fake, dir.path());
            QStringList history;
            // Every round replaces both values without waiting, so only the newest state matters.
            // The last round has i = 299, which gives a counter of 299 and a history of 300
            // entries.
            for (int i = 0; i < 300; ++i) {
                run->setDescriptionCounter(i);
                history << QStringLiteral("query %1").arg(i);
                run->setUserSearchHistory(history);
                // Events run only once, in the middle. If a write starts there, the 149 rounds
                // after it change the values while it is under way, and the exit must not stop at
                // that older state.
                if (i == 150) // a background write is likely in flight now
                    QCoreApplication::processEvents();
            }
            // No waiting: leaving the run flushes what is still pending.
        }
        Run again(fake, dir.path());
        QCOMPARE(again->descriptionCounter(), 299);
        QCOMPARE(again->userSearchHistory().size(), 300);
        QCOMPARE(again->userSearchHistory().last(), QStringLiteral("query 299"));
    }

    // A task writing two values one after the other, still waiting on the first when the run
    // ends: the exit flush resumes it, its second write lands too, and the task ends.
    void aWriteSequenceCutByTheExitLandsWholeAndEnds()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        // Declared outside the block because the coroutine sets it through a reference while the
        // Run is being destroyed.
        bool ended = false;
        {
            Run run(fake, dir.path());
            // The references are parameters, so they live in the coroutine's frame. The lambda
            // object itself is gone after this statement, which rules out captures.
            spawn([](SharedPrefs& prefs, bool& done) -> QCoro::Task<void> {
                co_await prefs.setDescriptionCounter(7);
                co_await prefs.setDescriptionAdvertisement(3);
                done = true;
            }(*run.prefs, ended));
            // No event has been processed since the spawn, so the task is still suspended at its
            // first write.
            QVERIFY(!ended);
        }
        // Already true on leaving the block, without an event loop: the destruction of the Run has
        // carried the task to its end.
        QVERIFY(ended);
        Run again(fake, dir.path());
        QCOMPARE(again->descriptionCounter(), 7);
        QCOMPARE(again->descriptionAdvertisement(), 3);
    }

    void failedFileWriteKeepsPreviousFileAndIsRetried()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        // Puts a complete file in place first, so the failed write below has something to
        // preserve.
        QVERIFY(QCoro::waitFor(run->setTheme(1)));
        const QByteArray before = [&] {
            QFile f(run->storeFilePath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        // A full disk: files of this process cannot grow past 4 KiB for a moment.
        std::signal(SIGXFSZ, SIG_IGN);
        // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write returns an error instead. Only the soft limit is lowered,
        // because an unprivileged process could not raise a lowered hard limit again.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The cached text has 20'000 characters, well past the 4096 bytes allowed. The result is
        // kept in a variable and checked after the limit is restored, since a QVERIFY failing here
        // would leave the test with the small limit still in force.
        const bool written = QCoro::waitFor(run->setHomePageAnonsCache(QStringLiteral("0"), QString(20'000, QLatin1Char('x'))));
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!written);
        {
            QFile f(run->storeFilePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before); // the previous file, whole
        }
        // The failed attempt leaves no temporary file beside the store.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({SharedPrefs::kStoreFileName}));

        // The change is still pending and lands with the next write.
        QVERIFY(QCoro::waitFor(run->whenWritten()));
        // The full 20'000 characters are there although the setter was not called again: waiting
        // for the pending changes was enough to retry them.
        QCOMPARE(readStoreFile(dir.path()).value("home_page_anons_cache_key_0").toString().size(), 20'000);
    }

    // A file that does not parse must not stop the start. The run begins with defaults, the
    // damaged file stays available under the added .corrupt suffix, and the next write creates a
    // readable store under the normal name.
    void unreadableStoreFileIsKeptAside()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        {
            QFile f(QDir(dir.path()).filePath(SharedPrefs::kStoreFileName));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"theme_key\": 2, truncated");
        }
        Run run(fake, dir.path());
        QCOMPARE(run->theme(), 0);
        QVERIFY(QFile::exists(QDir(dir.path()).filePath(QString(SharedPrefs::kStoreFileName) + ".corrupt")));
        QVERIFY(QCoro::waitFor(run->setTheme(1)));
        QCOMPARE(readStoreFile(dir.path()).value("theme_key").toInt(), 1);
    }

    void playerValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("read");
        // Volume is clamped to the range 0 to 1, so 1.7 reads as 1.0 and -0.3 as 0.0, while NaN
        // and infinity read as 1.0. Speed is not clamped: anything outside 0.25 to 4.0 falls back
        // to 1.0, so 4.01 gives 1.0 and not 4.0. Both ends of the speed range are themselves
        // accepted.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("volume above 1") << "volume" << 1.7 << 1.0;
        QTest::newRow("volume below 0") << "volume" << -0.3 << 0.0;
        QTest::newRow("volume NaN") << "volume" << nan << 1.0;
        QTest::newRow("volume infinite") << "volume" << inf << 1.0;
        QTest::newRow("volume inside") << "volume" << 0.4 << 0.4;
        QTest::newRow("speed 4.0") << "speed" << 4.0 << 4.0;
        QTest::newRow("speed 4.01") << "speed" << 4.01 << 1.0;
        QTest::newRow("speed 0.2") << "speed" << 0.2 << 1.0;
        QTest::newRow("speed 0.25") << "speed" << 0.25 << 0.25;
        QTest::newRow("speed -inf") << "speed" << -inf << 1.0;
    }

    void playerValues()
    {
        QFETCH(QString, key);
        QFETCH(double, stored);
        QFETCH(double, read);
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        // The value is read back at once, without waiting for the file, so the rule has to hold in
        // memory as well as after a restart.
        if (key == "volume") {
            run->setPlayerVolume(stored);
            QCOMPARE(run->playerVolume(), read);
        } else {
            run->setPlayerPlaybackSpeed(stored);
            QCOMPARE(run->playerPlaybackSpeed(), read);
        }
        // The file stays readable whatever was stored, and the value reads the same next run.
        QVERIFY(run->flush());
        // The first run still exists here, so it is the flush above and not its destruction that
        // put the value where this second run finds it.
        Run again(fake, dir.path());
        QCOMPARE(key == "volume" ? again->playerVolume() : again->playerPlaybackSpeed(), read);
    }

    void fcmTopicsStaySortedAndUnique()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        // The repeated "anime7" also completes with true: adding a topic that is already there is
        // a success that changes nothing.
        for (const char* topic : {"comment5", "anime7", "anime12", "anime7"})
            QVERIFY(QCoro::waitFor(run->addFcmTopic(topic)));
        // The order is that of text, not of numbers: "anime12" comes before "anime7" because 1
        // sorts before 7.
        QCOMPARE(run->fcmTopics(), QStringList({"anime12", "anime7", "comment5"}));
        QVERIFY(run->isFcmTopicSubscribed("anime7"));
        QVERIFY(QCoro::waitFor(run->removeFcmTopic("anime7")));
        QCOMPARE(run->fcmTopics(), QStringList({"anime12", "comment5"}));
        QCOMPARE(readStoreFile(dir.path()).value("fcm_topics_key").toArray(), QJsonArray({"anime12", "comment5"}));
    }

    void hideRelevantAdsBanner_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("minDays");
        QTest::addColumn<int>("maxDays");
        // The more often the banner was shown, the longer it stays hidden. No showing and one
        // showing share the range of 6 to 8 days, two give 14 to 17, and five give exactly 30.
        QTest::newRow("never shown") << 0 << 6 << 8;
        QTest::newRow("once") << 1 << 6 << 8;
        QTest::newRow("twice") << 2 << 14 << 17;
        QTest::newRow("five times") << 5 << 30 << 30;
    }

    void hideRelevantAdsBanner()
    {
        QFETCH(int, shown);
        QFETCH(int, minDays);
        QFETCH(int, maxDays);
        // With the clock standing still, the distance from now to the stored date can be compared
        // exactly.
        ScopedManualClock clock(QDateTime(QDate(2026, 6, 1), QTime(10, 0)));
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        for (int i = 0; i < shown; ++i)
            run->registerRelevantAdsBannerShown();
        QCOMPARE(run->relevantAdsBannerShowCount(), shown);
        // The number of days may differ between calls within its range, so one call would prove
        // little. Repeating it gives a value outside the range more chances to show up.
        for (int attempt = 0; attempt < 20; ++attempt) {
            run->hideRelevantAdsBanner();
            const auto until = run->relevantAdsBannerHiddenUntil();
            QVERIFY(until);
            const qint64 secs = clock->now().secsTo(*until);
            // The banner is hidden for whole days, for example 6 days or 518'400 seconds, so there
            // must be no remainder.
            QCOMPARE(secs % (24 * 3600), 0);
            QVERIFY(secs / (24 * 3600) >= minDays);
            QVERIFY(secs / (24 * 3600) <= maxDays);
        }
    }

    void derivedTrackingFlags_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<bool>("reduced");
        // The reduced flag is true in just one row: the user was asked, tracking is not allowed
        // and the status is not "restricted". A restricted status sets its own flag and keeps the
        // reduced one off, even though tracking is not allowed there either.
        QTest::newRow("nothing stored") << QJsonObject{} << false << false;
        QTest::newRow("asked, not allowed") << QJsonObject{{"att_asked_key", true}} << false << true;
        QTest::newRow("asked, allowed")
            << QJsonObject{{"att_asked_key", true}, {"allow_tracking_ads_key", true}} << false << false;
        QTest::newRow("asked, restricted")
            << QJsonObject{{"att_asked_key", true}, {"att_status_key", "restricted"}} << true << false;
    }

    void derivedTrackingFlags()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(bool, restricted);
        QFETCH(bool, reduced);
        testsupport::TempDir dir;
        FakeSecureStore fake;
        // The flags have no stored entry of their own here. The raw entries are placed in the file
        // before the start, and the getters work the answer out from them.
        writeStoreFile(dir.path(), stored);
        Run run(fake, dir.path());
        QCOMPARE(run->attRestricted(), restricted);
        QCOMPARE(run->hasReducedAdRelevance(), reduced);
    }

    // ---- session ---------------------------------------------------------------------------

    void secureEntriesWinOverOldCopies()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        // The secure entries and the plain copies differ in all four values, so a single one taken
        // from the wrong place shows up in the comparisons below.
        const User secureUser = testUser(7, "secure-token", "secure-refresh");
        fake.entries().insert("userKey", QString::fromUtf8(secureUser.toJsonText()));
        fake.entries().insert("token_key", "secure-token");
        fake.entries().insert("refreshToken_key", "secure-refresh");
        fake.entries().insert("last_resubscribe_date_key", "2026-04-01T09:30:00.000");
        writeStoreFile(dir.path(), QJsonObject{{"userKey", QString::fromUtf8(testUser(3, "old", "old-r").toJsonText())},
                                               {"token_key", "old"},
                                               {"refreshToken_key", "old-r"},
                                               {"last_resubscribe_date_key", "2020-01-01T00:00:00.000"}});
        Run run(fake, dir.path());
        QCOMPARE(run->user(), std::optional<User>(secureUser));
        QCOMPARE(run->userId(), QStringLiteral("7"));
        QCOMPARE(run->token(), QStringLiteral("secure-token"));
        QCOMPARE(run->refreshToken(), QStringLiteral("secure-refresh"));
        // The stored text names no time zone and is read as local time, which is also what this
        // QDateTime constructor uses.
        QCOMPARE(run->lastResubscribeDate(), std::optional<QDateTime>(QDateTime(QDate(2026, 4, 1), QTime(9, 30))));
    }

    void oldCopiesAreUsedUntilASuccessfulSecureWrite()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        const User old = testUser(3, "old", "old-r");
        writeStoreFile(dir.path(), QJsonObject{{"userKey", QString::fromUtf8(old.toJsonText())},
                                               {"token_key", "old"},
                                               {"refreshToken_key", "old-r"},
                                               {"theme_key", 2}});
        Run run(fake, dir.path());
        // The secure store holds nothing yet, so the session comes from the plain copies in the
        // file.
        QCOMPARE(run->user(), std::optional<User>(old));
        QCOMPARE(run->token(), QStringLiteral("old"));

        const User fresh = testUser(4, "new", "new-r");
        QCoro::waitFor(run->setAuthUser(fresh));
        // Dropping the plain copies is a change to the store file of its own, so the file is read
        // only after its pending writes are done.
        QVERIFY(QCoro::waitFor(run->whenWritten()));
        const QJsonObject file = readStoreFile(dir.path());
        QVERIFY(!file.contains("userKey"));
        QVERIFY(!file.contains("token_key"));
        QVERIFY(!file.contains("refreshToken_key"));
        // Only the session entries are removed; an ordinary setting in the same file stays.
        QCOMPARE(file.value("theme_key").toInt(), 2);
        QCOMPARE(fake.entries().value("token_key"), QStringLiteral("new"));
        QCOMPARE(fake.entries().value("refreshToken_key"), QStringLiteral("new-r"));
        QCOMPARE(User::fromJsonText(fake.entries().value("userKey").toUtf8()), std::optional<User>(fresh));
        // The start made calls of its own, so the list is cut at the first write of the user. From
        // there on it must hold exactly these three writes, the user first and then the two
        // tokens.
        QCOMPARE(fake.calls().mid(fake.calls().indexOf("write:userKey")),
                 QStringList({"write:userKey", "write:token_key", "write:refreshToken_key"}));

        // The file no longer has copies to fall back on, so this run can only have the session
        // from the secure store.
        Run again(fake, dir.path());
        QCOMPARE(again->user(), std::optional<User>(fresh));
        QCOMPARE(again->token(), QStringLiteral("new"));
    }

    void failingSecureStoreKeepsTheSessionInMemoryOnly()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        const User old = testUser(3, "old", "old-r");
        writeStoreFile(dir.path(), QJsonObject{{"userKey", QString::fromUtf8(old.toJsonText())}, {"token_key", "old"}});
        // Both modes are set before the Run is created, because init() already reads from the
        // secure store.
        fake.state().readMode = Mode::Fail;
        fake.state().writeMode = Mode::Fail;
        Run run(fake, dir.path());
        QCOMPARE(run->user(), std::optional<User>(old)); // failed reads fall back to the old copy

        const User fresh = testUser(4, "new", "new-r");
        // A QCoro task starts running when it is called, up to its first suspension. The new
        // session is expected in memory by then, before a secure write has had its answer.
        auto pending = run->setAuthUser(fresh);
        // Readers see the new session at once.
        QCOMPARE(run->user(), std::optional<User>(fresh));
        QCOMPARE(run->token(), QStringLiteral("new"));
        QCoro::waitFor(std::move(pending));
        QVERIFY(QCoro::waitFor(run->whenWritten()));
        QCOMPARE(run->user(), std::optional<User>(fresh));
        QCOMPARE(run->refreshToken(), QStringLiteral("new-r"));

        // Nothing of the new session reached a disk; the old copies stay as they were.
        QVERIFY(fake.entries().isEmpty());
        const QJsonObject file = readStoreFile(dir.path());
        QCOMPARE(file.value("token_key").toString(), QStringLiteral("old"));
        // The file had no refresh token to begin with, so finding one here would mean that the new
        // session was written in plain form.
        QVERIFY(!file.contains("refreshToken_key"));
        QCOMPARE(User::fromJsonText(file.value("userKey").toString().toUtf8()), std::optional<User>(old));
        // Turns the reports into texts such as "write:userKey". Only presence is checked, because
        // the start and the sign-in both add reports and their full list is not the point here.
        const QStringList ops = [&] {
            QStringList out;
            for (const auto& r : run.reports)
                out << r.operation + ":" + r.key;
            return out;
        }();
        QVERIFY(ops.contains("write:userKey"));
        QVERIFY(ops.contains("read:token_key"));
    }

    // With no old copies and no working secure writes, a session lasts only as long as its run. It
    // is usable in the first run, leaves nothing in the file, and the second run starts without a
    // user.
    void failingSecureStoreWithoutOldCopiesStartsSignedOutNextRun()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        fake.state().writeMode = Mode::Fail;
        {
            Run run(fake, dir.path());
            QCoro::waitFor(run->setAuthUser(testUser(4, "new", "new-r")));
            QCOMPARE(run->userId(), QStringLiteral("4"));
        }
        QVERIFY(!readStoreFile(dir.path()).contains("userKey"));
        QVERIFY(!readStoreFile(dir.path()).contains("token_key"));
        Run again(fake, dir.path());
        QVERIFY(!again->user());
        QCOMPARE(again->token(), QString());
    }

    void resetUserEndsTheSessionEverywhere()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        // The feed id is not a part of the session, but it belongs to the user who signs out and
        // has to go as well.
        writeStoreFile(dir.path(), QJsonObject{{"token_key", "old"}, {"last_user_feed_id_key", 77}});
        Run run(fake, dir.path());
        QCoro::waitFor(run->setAuthUser(testUser(4, "new", "new-r")));
        // The getters are checked before the task is awaited: the session must be gone from memory
        // at once, whatever the stores still have to do.
        auto pending = run->resetUser();
        QCOMPARE(run->token(), QString());
        QCOMPARE(run->refreshToken(), QString());
        QVERIFY(!run->user());
        QCOMPARE(run->userId(), QStringLiteral("0"));
        QCoro::waitFor(std::move(pending));
        QVERIFY(QCoro::waitFor(run->whenWritten()));
        const QJsonObject file = readStoreFile(dir.path());
        // The key is passed as the failure message, so a failing check tells which entry was left.
        for (const char* key : {"last_user_feed_id_key", "userKey", "token_key", "refreshToken_key"})
            QVERIFY2(!file.contains(key), key);
        QVERIFY(!fake.entries().contains("userKey"));
        QVERIFY(!fake.entries().contains("token_key"));
        QVERIFY(!fake.entries().contains("refreshToken_key"));
        QCOMPARE(run->token(), QString());
    }

    void signOutRightAfterSignInLeavesNothingBehind()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        // Set after the Run has finished its start, so the first write to be held belongs to the
        // sign-in.
        fake.state().writeMode = Mode::Hold; // the platform store is slow to answer
        auto signIn = run->setAuthUser(testUser(4, "new", "new-r"));
        // Sign-out is asked while the sign-in is still stuck in the secure store. Its removals
        // have to take effect after the sign-in's writes, or a token would be left behind.
        auto signOut = run->resetUser();
        QVERIFY(testsupport::waitUntil([&] { return !fake.state().held.empty(); }));
        fake.state().writeMode = Mode::Normal;
        // Releasing one call lets the next in the chain start, so events run for 10 ms before
        // looking again. New writes are no longer held, which lets the loop end.
        while (!fake.state().held.empty()) {
            fake.releaseHeld();
            QTest::qWait(10);
        }
        QCoro::waitFor(std::move(signIn));
        QCoro::waitFor(std::move(signOut));
        QVERIFY(fake.entries().isEmpty());
        QVERIFY(!run->user());
    }

    void refreshReplyKeepsTheFieldsItLeavesOut()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        Run run(fake, dir.path());
        const User held = testUser(42, "t1", "r1");
        QCoro::waitFor(run->setAuthUser(held));

        QString error;
        // The reply carries both tokens, the creation time and the rank, but no id, name, email,
        // image or admin flag. Those have to come from the user already held.
        const auto reply = RefreshTokenResponse::fromJson(
            QJsonObject{{"token", "t2"}, {"refreshToken", "r2"}, {"tokenCreated", "2026-02-02T08:00:00.000Z"},
                        {"rank", testRank().toJson()}},
            &error);
        QVERIFY2(reply, qPrintable(error));
        QCoro::waitFor(run->applyRefreshToken(*reply));
        const auto user = run->user();
        QVERIFY(user);
        QCOMPARE(user->userId, 42);
        QCOMPARE(user->name, held.name);
        QVERIFY(user->isAdmin);
        QCOMPARE(user->email, held.email);
        QCOMPARE(user->image, held.image);
        QCOMPARE(user->token, QStringLiteral("t2"));
        QCOMPARE(run->token(), QStringLiteral("t2"));
        QCOMPARE(run->refreshToken(), QStringLiteral("r2"));
        // The merged user is what gets stored, not just the fields of the reply. It is in the
        // secure store as soon as the task above has completed.
        QCOMPARE(User::fromJsonText(fake.entries().value("userKey").toUtf8()), user);
    }

    void tokensMissingBesideAStoredUserAreTakenFromIt()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        const User stored = testUser(5, "user-token", "user-refresh");
        // Only the user is in the secure store, with no token entries beside it. Both tokens are
        // inside its JSON.
        fake.entries().insert("userKey", QString::fromUtf8(stored.toJsonText()));
        writeStoreFile(dir.path(), QJsonObject{{"token_key", ""}});
        Run run(fake, dir.path());
        QCOMPARE(run->token(), QStringLiteral("user-token"));
        QCOMPARE(run->refreshToken(), QStringLiteral("user-refresh"));
        // The tokens are available right after init(), but their own secure entries are written in
        // the background, so the test polls for them.
        QVERIFY(testsupport::waitUntil([&] {
            return fake.entries().value("token_key") == "user-token"
                && fake.entries().value("refreshToken_key") == "user-refresh";
        }));
        QVERIFY(QCoro::waitFor(run->whenWritten()));
        // The plain copy goes once the secure store has the token, and the file may follow a
        // little later, hence another poll.
        QVERIFY(testsupport::waitUntil([&] { return !readStoreFile(dir.path()).contains("token_key"); }));
    }

    void unreadableStoredUserGivesNoUser()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        QJsonObject json = testUser(5, "t", "r").toJson();
        // A user without a rank is incomplete. It is refused as a whole instead of being returned
        // with a default rank, so the id falls back to "0" too.
        json.remove("rank");
        fake.entries().insert("userKey", QString::fromUtf8(QJsonDocument(json).toJson()));
        // A date that does not parse reads as no date and does not disturb the start.
        fake.entries().insert("last_resubscribe_date_key", "not a date");
        Run run(fake, dir.path());
        QVERIFY(!run->user());
        QCOMPARE(run->userId(), QStringLiteral("0"));
        QVERIFY(!run->lastResubscribeDate());
    }

    void lastResubscribeDateLivesInTheSecureStore()
    {
        testsupport::TempDir dir;
        FakeSecureStore fake;
        writeStoreFile(dir.path(), QJsonObject{{"last_resubscribe_date_key", "2025-12-31T23:00:00.000"}});
        const QDateTime when(QDate(2026, 7, 1), QTime(12, 34, 56, 789));
        {
            Run run(fake, dir.path());
            // With nothing in the secure store, the plain copy from the file is used first.
            QCOMPARE(run->lastResubscribeDate(), std::optional<QDateTime>(QDateTime(QDate(2025, 12, 31), QTime(23, 0))));
            run->setLastResubscribeDate(when);
            // The new date is visible before the secure write has been waited for.
            QCOMPARE(run->lastResubscribeDate(), std::optional<QDateTime>(when));
            QVERIFY(testsupport::waitUntil([&] { return fake.entries().contains("last_resubscribe_date_key"); }));
            // Stored with a T between date and time and with milliseconds, unlike the rating date
            // in the plain file, which has a space there.
            QCOMPARE(fake.entries().value("last_resubscribe_date_key"), QStringLiteral("2026-07-01T12:34:56.789"));
            QVERIFY(QCoro::waitFor(run->whenWritten()));
        }
        // After the successful secure write the old plain copy is gone, so the date read by the
        // next run comes from the secure store.
        QVERIFY(!readStoreFile(dir.path()).contains("last_resubscribe_date_key"));
        Run again(fake, dir.path());
        QCOMPARE(again->lastResubscribeDate(), std::optional<QDateTime>(when));
    }
};

QTEST_GUILESS_MAIN(TestSharedPrefs)
#include "tst_shared_prefs.moc"
