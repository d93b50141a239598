// velmora-test: timeout=120
// The offline library's state holder on a manual clock with a scripted scanner: the flag sequence of
// a load, the folder index shown first, merging partial scans, overlapping loads, the 120 s silence
// guard and the 60 s fall-back, a failure before the scan, the issue summary and the folder lookup
// in another Unicode form; and the local progress with its sync over the fake backend (who wins,
// what is sent, the 30 s throttles, a local save racing the sync).
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QtTest>
#include <stdexcept>

#include "downloads/logic/offline_folder_index_store.h"
#include "downloads/models/download_stores.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "downloads/providers/watch_offline_provider.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/account/user.h"
#include "utils/clock.h"
#include "utils/connectivity_provider.h"
#include "utils/crash_reporter.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace tst_offline_library_holder_detail {

// Scans only when the test says so: each progressive start gives a port the test posts into.
class ScriptedRunner final : public OfflineLibraryScanRunner {
public:
    QList<OfflineLibraryScanReplyPortPtr> ports;
    QList<OfflineLibraryScanRequest> requests;
    QList<std::shared_ptr<QPromise<OfflineLibraryScanResult>>> oneShots;
    bool failStart = false;

    OfflineLibraryScanReplyPortPtr startProgressive(OfflineLibraryScanRequest request) override
    {
        requests << request;
        if (failStart)
            throw std::runtime_error("no thread");
        ports << std::make_shared<OfflineLibraryScanReplyPort>();
        return ports.last();
    }
    QFuture<OfflineLibraryScanResult> startOneShot(OfflineLibraryScanRequest) override
    {
        auto p = std::make_shared<QPromise<OfflineLibraryScanResult>>();
        p->start();
        oneShots << p;
        return p->future();
    }
};

DownloadedEpisodeMetadata meta(qint64 episodeId, qint64 number, const QString& anime = QStringLiteral("Шоу"))
{
    DownloadedEpisodeMetadata m;
    m.fileName = QStringLiteral("ep%1.mp4").arg(episodeId);
    m.animeId = 12;
    m.animeName = anime;
    m.episodeId = episodeId;
    m.episodeNumber = number;
    m.studioId = 3;
    m.studioName = QStringLiteral("Студия");
    m.dubName = QStringLiteral("Студия");
    m.downloadedAt = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    return m;
}

OfflineFolderRecord folderRecord(const QString& anime, QList<DownloadedEpisodeMetadata> episodes,
                                 QDateTime used = QDateTime(QDate(2026, 1, 1), QTime(9, 0)))
{
    OfflineFolderRecord f;
    f.animeName = anime;
    f.dubName = QStringLiteral("Студия");
    f.animeId = 12;
    f.studioId = 3;
    f.lastModified = used;
    f.lastUsed = used;
    for (const auto& m : episodes) {
        auto e = std::make_shared<OfflineEpisodeRecord>();
        e->path = QStringLiteral("/root/") + m.fileName;
        e->name = QString::number(m.episodeNumber);
        e->dub = m.dubName;
        e->number = m.episodeNumber;
        e->metadata = m;
        f.episodes << e;
    }
    return f;
}

OfflineLibraryScanProgress progress(QList<OfflineFolderRecord> folders, OfflineLibraryScanPhase phase, int processed,
                                    int total)
{
    OfflineLibraryScanProgress p;
    p.folders = std::move(folders);
    p.phase = phase;
    p.processed = processed;
    p.total = total;
    return p;
}

// Flags as a short text: S(canning) L(oading) and the scan indicator.
QString flags(const WatchOfflineProvider& h)
{
    const auto p = h.scanProgress();
    return QStringLiteral("%1%2 %3")
        .arg(h.isScanning() ? "S" : "-", h.isLoading() ? "L" : "-",
             !p.isActive ? QStringLiteral("idle")
                         : (p.isIndeterminate ? QStringLiteral("indeterminate")
                                              : QStringLiteral("%1/%2").arg(p.processed).arg(p.total)));
}

QByteArray episodesAnswer(const QList<QJsonObject>& episodes)
{
    QJsonArray list;
    for (const auto& e : episodes)
        list << e;
    return QJsonDocument(QJsonObject{{"episodes", list}}).toJson(QJsonDocument::Compact);
}

QJsonObject serverEpisode(qint64 id, std::optional<QJsonObject> status)
{
    QJsonObject e{{"id", id}, {"animeId", 12}, {"name", "Эпизод"}, {"number", 1}, {"isMovie", false},
                  {"isSpecial", false}, {"studioId", 3}};
    if (status)
        e.insert("status", *status);
    return e;
}

QJsonObject status(bool finished, int stopped, int length = 1400)
{
    return QJsonObject{{"hasFinished", finished}, {"stopped", stopped}, {"length", length},
                       {"lastTimeVisited", "2026-01-01T08:00:00.000Z"}};
}

// Starts a task without awaiting it; the flag turns true when it ends.
std::shared_ptr<bool> begin(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    spawn([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done));
    return done;
}

} // namespace tst_offline_library_holder_detail
using namespace tst_offline_library_holder_detail;

class TestOfflineLibraryHolder : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::FakeSecureStore> secure_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<testsupport::FakeBackend> backend_;
    std::unique_ptr<ConnectivityProvider> net_;
    std::shared_ptr<ScriptedRunner> runner_;
    std::unique_ptr<WatchOfflineProvider> holder_;
    int reloads_ = 0;

    void signIn()
    {
        User u;
        u.userId = 77;
        u.name = QStringLiteral("Тест");
        u.token = QStringLiteral("access");
        u.refreshToken = QStringLiteral("refresh");
        u.tokenCreated = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        QCoro::waitFor(SharedPrefs::instance().setAuthUser(u));
    }

    // The holder over a library of the given folders (as if scanned).
    void libraryOf(QList<OfflineFolderRecord> records)
    {
        QList<AnimeFolderPtr> folders;
        for (const auto& r : records)
            folders << OfflineLibraryScanner::toAnimeFolder(r);
        holder_->setFoldersForTest(folders);
    }

    DownloadedEpisodeMetadata stored(qint64 episodeId)
    {
        for (const auto& f : holder_->folders())
            for (const auto& e : f->episodes)
                if (e->metadata && e->metadata->episodeId == episodeId)
                    return *e->metadata;
        return {};
    }

    QList<QJsonObject> pushes() const
    {
        QList<QJsonObject> out;
        for (const auto& r : backend_->requests(QStringLiteral("Episode")))
            if (r.verb == "POST")
                out << QJsonDocument::fromJson(r.body).object();
        return out;
    }
    int statusFetches() const
    {
        int n = 0;
        for (const auto& r : backend_->requests(QStringLiteral("Episode")))
            n += r.verb == "GET";
        return n;
    }

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    void init()
    {
        CrashReporter::resetForTests();
        dir_ = std::make_unique<testsupport::TempDir>();
        secure_ = std::make_unique<testsupport::FakeSecureStore>();
        SecureStorage::setInstance(secure_->storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_->path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        clock_ = std::make_unique<ScopedManualClock>();
        backend_ = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend_);
        net_ = std::make_unique<ConnectivityProvider>();
        runner_ = std::make_shared<ScriptedRunner>();
        reloads_ = 0;
        holder_ = std::make_unique<WatchOfflineProvider>(net_.get(), [this]() -> QCoro::Task<void> {
            ++reloads_;
            co_return;
        });
        holder_->setScanRunner(runner_);
        holder_->setRootsFunction([this] { return QStringList{dir_->path()}; });
    }

    void cleanup()
    {
        holder_.reset();
        runner_.reset();
        backend_.reset();
        clock_.reset();
    }

    // ---- loads ----------------------------------------------------------------------------------

    void aLoadOnAnEmptyLibraryRunsTheDocumentedFlagSequence()
    {
        QStringList seen;
        connect(holder_.get(), &ChangeNotifier::changed, this, [&] { seen << flags(*holder_); });
        auto done = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        QCOMPARE(flags(*holder_), QStringLiteral("SL indeterminate"));
        runner_->ports[0]->postProgress(progress({}, OfflineLibraryScanPhase::listing, 0, 0));
        QTRY_COMPARE(flags(*holder_), QStringLiteral("S- indeterminate"));
        runner_->ports[0]->postProgress(progress({folderRecord("Шоу", {meta(1, 1)})}, OfflineLibraryScanPhase::indexing, 4, 7));
        QTRY_COMPARE(flags(*holder_), QStringLiteral("S- 4/7"));
        QCOMPARE(holder_->folders().size(), 1);
        QVERIFY(qFuzzyCompare(*holder_->scanProgress().value(), 4.0 / 7.0));
        OfflineLibraryScanResult result;
        result.folders = {folderRecord("Шоу", {meta(1, 1), meta(2, 2)})};
        runner_->ports[0]->postResult(result);
        QTRY_VERIFY(*done);
        QTRY_COMPARE(flags(*holder_), QStringLiteral("-- idle"));
        QCOMPARE(holder_->folders().first()->episodes.size(), 2);
        // The final result is cached for the next start.
        QCOMPARE(OfflineFolderIndexStore().load().size(), 1);
        QCOMPARE(seen.first(), QStringLiteral("SL indeterminate"));
        QCOMPARE(seen.last(), QStringLiteral("-- idle"));
    }

    void theFolderIndexShowsAtOnceAndPartialScansOnlyAdd()
    {
        auto cached = std::make_shared<AnimeFolder>();
        cached->animeName = QStringLiteral("Из кэша");
        cached->dubName = QStringLiteral("Студия");
        cached->cachedEpisodeCount = 4;
        OfflineFolderIndexStore().save({cached});
        auto done = begin(holder_->loadDownloads());
        QTRY_COMPARE(runner_->ports.size(), 1);
        QCOMPARE(holder_->folders().size(), 1);
        QVERIFY(!holder_->isLoading()); // a folder is known: no loader
        // A progress message without the cached folder keeps it until the final result.
        runner_->ports[0]->postProgress(progress({folderRecord("Шоу", {meta(1, 1)})}, OfflineLibraryScanPhase::indexing, 0, 2));
        QTRY_COMPARE(holder_->folders().size(), 2);
        // An episode the last message listed stays while a newer message lists another one.
        OfflineFolderRecord again = folderRecord("Шоу", {meta(2, 2)});
        runner_->ports[0]->postProgress(progress({again}, OfflineLibraryScanPhase::indexing, 1, 2));
        QTRY_COMPARE(holder_->findAnimeFolder("Шоу", "Студия")->episodes.size(), 2);
        runner_->ports[0]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(!holder_->isScanning());
        QVERIFY(holder_->folders().isEmpty());
    }

    void aNewerLoadSupersedesTheRunningOne()
    {
        auto first = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        auto second = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 2);
        QVERIFY(runner_->ports[0]->isStopped());
        QTRY_VERIFY(*first); // the old wait ended without touching the state
        QVERIFY(holder_->isScanning());
        // A late message of the first scan changes nothing.
        OfflineLibraryScanResult stale;
        stale.folders = {folderRecord("Старое", {meta(9, 9)})};
        runner_->ports[0]->postResult(stale);
        OfflineLibraryScanResult fresh;
        fresh.folders = {folderRecord("Новое", {meta(1, 1)})};
        runner_->ports[1]->postResult(fresh);
        QTRY_VERIFY(*second);
        QCOMPARE(holder_->folders().size(), 1);
        QCOMPARE(holder_->folders().first()->animeName, QStringLiteral("Новое"));
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
    }

    void silenceFallsBackToTheOneShotScanAndItsLimitIsReported()
    {
        auto done = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        runner_->ports[0]->postProgress(progress({}, OfflineLibraryScanPhase::listing, 0, 0));
        QTRY_VERIFY(!holder_->isLoading());
        // Each message restarts the 120 s count.
        clock_->clock().advance(WatchOfflineProvider::kScanSilenceLimitMs - 1000);
        QVERIFY(runner_->oneShots.isEmpty());
        OfflineLibraryScanProgress indexing = progress({}, OfflineLibraryScanPhase::indexing, 0, 3);
        indexing.activePathCount = 2;
        runner_->ports[0]->postProgress(indexing);
        QTRY_COMPARE(holder_->scanProgress().total, 3);
        clock_->clock().advance(WatchOfflineProvider::kScanSilenceLimitMs - 1000);
        QVERIFY(runner_->oneShots.isEmpty());
        clock_->clock().advance(1000);
        QTRY_COMPARE(runner_->oneShots.size(), 1);
        QVERIFY(runner_->ports[0]->isStopped());
        // The one-shot scan never answers: after 60 s the load ends normally and says why.
        clock_->clock().advance(WatchOfflineProvider::kFallbackScanLimitMs);
        QTRY_VERIFY(*done);
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
        const QString crumbs = CrashReporter::breadcrumbs().join('\n');
        QVERIFY2(crumbs.contains("downloads_scan_issue initial reason=timeout"), qPrintable(crumbs));
        QVERIFY(crumbs.contains("downloads_scan_issue reason=fallback_error_after_timeout"));
        QVERIFY2(crumbs.contains(" active=2 "), qPrintable(crumbs));
    }

    void aScanErrorUsesTheOneShotResult()
    {
        auto done = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        runner_->ports[0]->postFailure(QStringLiteral("boom"));
        QTRY_COMPARE(runner_->oneShots.size(), 1);
        OfflineLibraryScanResult result;
        result.folders = {folderRecord("Шоу", {meta(1, 1)})};
        runner_->oneShots[0]->addResult(result);
        runner_->oneShots[0]->finish();
        QTRY_VERIFY(*done);
        QCOMPARE(holder_->folders().size(), 1);
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
    }

    void aFailureBeforeTheScanPropagatesWithFlagsCleared()
    {
        holder_->setRootsFunction([]() -> QStringList { throw std::runtime_error("no documents folder"); });
        bool threw = false;
        QVERIFY(testsupport::run([](WatchOfflineProvider* h, bool* threw) -> QCoro::Task<void> {
            try {
                co_await h->loadDownloads();
            } catch (const std::exception&) {
                *threw = true;
            }
        }(holder_.get(), &threw)));
        QVERIFY(threw);
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
        QVERIFY(runner_->ports.isEmpty());
    }

    void issueSummaryAndFolderLookup()
    {
        using T = DownloadIssueType;
        const QList<DownloadIssue> issues = {{T::missingFile, {}}, {T::duplicateFile, {}}, {T::missingFile, {}},
                                             {T::missingFile, {}}};
        QCOMPARE(WatchOfflineProvider::issuesSummaryOf(issues), QStringLiteral("• Нет файла: 3\n• Дубликаты: 1"));
        QCOMPARE(WatchOfflineProvider::issuesSummaryOf({}), QString());
        const QString composed = QStringLiteral("Пойдём");
        libraryOf({folderRecord(composed.normalized(QString::NormalizationForm_D), {meta(1, 1)})});
        QVERIFY(holder_->findAnimeFolder(composed, QStringLiteral("Студия")));
        QVERIFY(!holder_->findAnimeFolder(composed, QStringLiteral("Другая")));
        AnimeFolder empty;
        empty.animeName = QStringLiteral("Шоу");
        empty.cachedEpisodeCount = 0;
        QCOMPARE(WatchOfflineProvider::deleteFolderQuestion(empty), QStringLiteral("Удалить «Шоу» из загрузок?"));
        empty.cachedEpisodeCount = 1;
        QCOMPARE(WatchOfflineProvider::deleteFolderQuestion(empty), QStringLiteral("Удалить все скачанные серии «Шоу»?"));
    }

    void deletingTheLastEpisodeRemovesTheFolderAndReturnsToTheLibrary()
    {
        testsupport::NavWindow window;
        window.nav->pushNamed(QStringLiteral("/downloads"));
        window.nav->pushNamed(QStringLiteral("/folder"));
        // Two episodes on disk, in a folder each.
        QList<OfflineFolderRecord> records = {folderRecord("Шоу", {meta(1, 1)}), folderRecord("Другое", {meta(2, 1)})};
        for (auto& r : records) {
            auto e = std::make_shared<OfflineEpisodeRecord>(*r.episodes[0]);
            e->path = dir_->filePath(e->metadata->fileName);
            QFile f(e->path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
            r.episodes[0] = e;
        }
        libraryOf(records);
        DownloadMetadataStore().saveMetadata(*records[0].episodes[0]->metadata);
        const DownloadedEpisodePtr episode = holder_->findAnimeFolder("Шоу", "Студия")->episodes.first();
        QVERIFY(!holder_->isDeletingEpisode(*episode));
        auto done = begin(holder_->deleteFile(episode));
        QVERIFY(holder_->isDeletingEpisode(*episode));
        auto again = begin(holder_->deleteFile(episode)); // a second tap while it runs does nothing
        QTRY_VERIFY(*done && *again);
        QVERIFY(!QFile::exists(dir_->filePath("ep1.mp4")));
        QVERIFY(QFile::exists(dir_->filePath("ep2.mp4")));
        QVERIFY(!holder_->findAnimeFolder("Шоу", "Студия"));
        QCOMPARE(holder_->folders().size(), 1);
        QVERIFY(!holder_->isDeletingEpisode(*episode));
        QVERIFY(DownloadMetadataStore().metadataRecords().isEmpty());
        QCOMPARE(*window.nav->currentRouteName(), QStringLiteral("/downloads"));
        QCOMPARE(OfflineFolderIndexStore().load().size(), 1);
    }

    // ---- local progress -------------------------------------------------------------------------

    void localSavesKeepTheFurthestPositionAndMoveTheFolderUp()
    {
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = 600;
        m.localLength = 1400;
        libraryOf({folderRecord("Старое", {meta(5, 1)}, QDateTime(QDate(2026, 1, 1), QTime(11, 0))),
                   folderRecord("Шоу", {m})});
        QCOMPARE(holder_->folders().first()->animeName, QStringLiteral("Старое"));
        using std::chrono::seconds;
        QVERIFY(testsupport::run(holder_->saveLocalProgress(1, false, seconds(1400), seconds(300))));
        QCOMPARE(stored(1).localStopped, 600); // kept
        QVERIFY(!stored(1).pendingProgressSync);
        QCOMPARE(holder_->folders().first()->animeName, QStringLiteral("Шоу")); // used now
        QVERIFY(testsupport::run(holder_->saveLocalProgress(1, true, seconds(1400), seconds(200))));
        QCOMPARE(stored(1).localStopped, 200); // finished replaces
        QVERIFY(stored(1).localHasFinished && stored(1).pendingProgressSync);
        QVERIFY(testsupport::run(holder_->saveLocalProgress(1, false, seconds(1400), seconds(0))));
        QCOMPARE(stored(1).localStopped, 200); // zero does nothing
        // Stored for the next run too.
        bool found = false;
        for (const auto& r : DownloadMetadataStore().metadataRecords())
            found = found || (r.episodeId == 1 && r.localStopped == 200);
        QVERIFY(found);
        QVERIFY(testsupport::run(holder_->resetLocalProgress(1)));
        QVERIFY(!stored(1).localStopped && !stored(1).pendingProgressSync);
    }

    void syncDecisions_data()
    {
        QTest::addColumn<int>("localStopped");
        QTest::addColumn<bool>("localFinished");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QJsonObject>("server"); // empty: no status
        QTest::addColumn<int>("expectPushes");
        QTest::addColumn<int>("expectStopped");
        QTest::addColumn<bool>("expectFinished");
        QTest::addColumn<int>("expectReloads");
        QTest::newRow("server ahead") << 300 << false << false << status(false, 600) << 0 << 600 << false << 0;
        QTest::newRow("local ahead and pending") << 700 << false << true << status(false, 600) << 1 << 700 << false << 1;
        QTest::newRow("server finished behind") << 1350 << false << false << status(true, 1300) << 0 << 1300 << true << 0;
        QTest::newRow("equal, not pending") << 600 << false << false << status(false, 600) << 0 << 600 << false << 0;
        QTest::newRow("no server status, pending") << 500 << false << true << QJsonObject() << 1 << 500 << false << 1;
    }
    void syncDecisions()
    {
        QFETCH(int, localStopped);
        QFETCH(bool, localFinished);
        QFETCH(bool, pending);
        QFETCH(QJsonObject, server);
        signIn();
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = localStopped;
        m.localLength = 1400;
        m.localHasFinished = localFinished;
        m.pendingProgressSync = pending;
        libraryOf({folderRecord("Шоу", {m})});
        backend_->setHandler(QStringLiteral("Episode"), [server](const RecordedRequest& r) {
            if (r.verb == "GET")
                return FakeAnswer::json(episodesAnswer({serverEpisode(1, server.isEmpty() ? std::nullopt
                                                                                          : std::optional(server))}));
            return FakeAnswer::json(QByteArray("{}"));
        });
        QVERIFY(testsupport::run(holder_->syncProgressWithServer()));
        QFETCH(int, expectPushes);
        QFETCH(int, expectStopped);
        QFETCH(bool, expectFinished);
        QFETCH(int, expectReloads);
        QCOMPARE(statusFetches(), 1);
        QCOMPARE(backend_->requests("Episode").first().query("studioId"), QStringLiteral("3"));
        QCOMPARE(pushes().size(), expectPushes);
        if (expectPushes) {
            QCOMPARE(pushes().first().value("stopped").toInt(), localStopped);
            QCOMPARE(pushes().first().value("episodeId").toInteger(), 1);
        }
        QCOMPARE(stored(1).localStopped, expectStopped);
        QCOMPARE(stored(1).localHasFinished, expectFinished);
        QVERIFY(!stored(1).pendingProgressSync);
        QCOMPARE(reloads_, expectReloads);
    }

    void syncThrottlesPerStudioAndEpisodeUnlessForced()
    {
        signIn();
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = 700;
        m.localLength = 1400;
        m.pendingProgressSync = true;
        libraryOf({folderRecord("Шоу", {m})});
        int answer = 403; // the first push is refused: the episode stays pending
        backend_->setHandler(QStringLiteral("Episode"), [&answer](const RecordedRequest& r) {
            if (r.verb == "GET")
                return FakeAnswer::json(episodesAnswer({serverEpisode(1, status(false, 600))}));
            return FakeAnswer::withStatus(answer, "{}");
        });
        QVERIFY(testsupport::run(holder_->syncProgressWithServer()));
        QCOMPARE(pushes().size(), 1);
        QVERIFY(stored(1).pendingProgressSync);
        answer = 200;
        clock_->clock().advance(10'000);
        QVERIFY(testsupport::run(holder_->syncProgressWithServer()));
        QCOMPARE(statusFetches(), 1); // the studio was fetched 10 s ago
        QCOMPARE(pushes().size(), 1);
        QVERIFY(testsupport::run(holder_->syncProgressWithServer(std::nullopt, true)));
        QCOMPARE(statusFetches(), 2);
        QCOMPARE(pushes().size(), 2);
        QVERIFY(!stored(1).pendingProgressSync);
        // Nothing pending or ahead any more: a forced sync fetches but does not push.
        backend_->setHandler(QStringLiteral("Episode"), [](const RecordedRequest& r) {
            if (r.verb == "GET")
                return FakeAnswer::json(episodesAnswer({serverEpisode(1, status(false, 700))}));
            return FakeAnswer::json(QByteArray("{}"));
        });
        QVERIFY(testsupport::run(holder_->syncProgressWithServer(std::nullopt, true)));
        QCOMPARE(statusFetches(), 3);
        QCOMPARE(pushes().size(), 2);
    }

    void aLocalSaveDuringThePushStaysPending()
    {
        signIn();
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = 700;
        m.localLength = 1400;
        m.pendingProgressSync = true;
        libraryOf({folderRecord("Шоу", {m})});
        backend_->setHandler(QStringLiteral("Episode"), [](const RecordedRequest& r) {
            if (r.verb == "GET")
                return FakeAnswer::json(episodesAnswer({serverEpisode(1, status(false, 600))}));
            FakeAnswer a = FakeAnswer::json(QByteArray("{}"));
            a.delayMs = 400;
            return a;
        });
        auto sync = begin(holder_->syncProgressWithServer());
        QTRY_COMPARE(pushes().size(), 1);
        using std::chrono::seconds;
        QVERIFY(testsupport::run(holder_->saveLocalProgress(1, false, seconds(1400), seconds(800))));
        QTRY_VERIFY(*sync);
        QCOMPARE(stored(1).localStopped, 800);
        QVERIFY(stored(1).pendingProgressSync); // 800 was never sent
    }

    void aGuestOrOfflineSyncsNothing()
    {
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = 700;
        m.localLength = 1400;
        m.pendingProgressSync = true;
        libraryOf({folderRecord("Шоу", {m})});
        QVERIFY(testsupport::run(holder_->syncProgressWithServer(std::nullopt, true)));
        QCOMPARE(backend_->requests(QStringLiteral("Episode")).size(), 0);
    }
};

QTEST_MAIN(TestOfflineLibraryHolder)
#include "tst_offline_library_holder.moc"
