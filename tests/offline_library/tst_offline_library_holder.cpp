// velmora-test: timeout=120
// The offline library's state holder on a manual clock with a scripted scanner: the flag sequence of
// a load, the folder index shown first, merging partial scans, overlapping loads, the 120 s silence
// guard and the 60 s fall-back (the reports counting the running downloads), a failure before the
// scan, the issue summary and the folder lookup in another Unicode form, the slow-or-empty scan
// breadcrumb; the disk-changing flows on real roots (repair batches with the real engine against a
// loopback CDN and their summary snack bars, a repair cancelled while queued, the issue fix,
// deleting an episode or a whole folder through its confirmation dialog); and the local progress
// with its sync over the fake backend (who wins, what is sent, the 30 s throttles, a local save
// racing the sync, a sync while a repair holds the folder).
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QtTest>
#include <algorithm>
#include <stdexcept>

#include "components/buttons/soft_button.h"
#include "components/dialogs/confirmation_dialog.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/offline_deletion_service.h"
#include "downloads/logic/offline_folder_index_store.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/save_debouncer.h"
#include "downloads/models/download_stores.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "downloads/providers/watch_offline_provider.h"
#include "offline_library_test_util.h"
#include "support/fake_backend.h"
#include "support/fake_cdn.h"
#include "support/fake_secure_store.h"
#include "support/nav_window.h"
#include "support/offline_library_fixture.h"
#include "support/stream_generator.h"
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
    // Grows by one with each started load, so ports[0] belongs to the first load of a test and
    // ports[1] to the next. Tests wait for the size to change: until then the load has not reached
    // its scan and there is nothing to post into.
    QList<OfflineLibraryScanReplyPortPtr> ports;
    QList<OfflineLibraryScanRequest> requests;
    // Shared with the test, which answers through this list while the holder waits on the future.
    // The list also keeps an unanswered promise alive: a QPromise destroyed before it is finished
    // cancels its future, and the 60 s limit could then not be reached by plain silence.
    QList<std::shared_ptr<QPromise<OfflineLibraryScanResult>>> oneShots;
    bool failStart = false;

    // Returns at once with an empty port and scans nothing, so the load stays suspended until the
    // test posts a progress message, a result or a failure. The request is taken by value because
    // its active paths are filled in here, before it is recorded.
    OfflineLibraryScanReplyPortPtr startProgressive(OfflineLibraryScanRequest request) override
    {
        if (failStart)
            throw std::runtime_error("no thread");
        // What a worker does first.
        fillActivePaths(request);
        requests << request;
        ports << std::make_shared<OfflineLibraryScanReplyPort>();
        return ports.last();
    }
    // The fall-back counterpart of startProgressive(): the future is running but has no result
    // until the test calls addResult() and finish() on the promise. A test that wants the
    // fall-back to time out simply leaves the promise alone.
    QFuture<OfflineLibraryScanResult> startOneShot(OfflineLibraryScanRequest request) override
    {
        fillActivePaths(request);
        auto p = std::make_shared<QPromise<OfflineLibraryScanResult>>();
        p->start();
        oneShots << p;
        return p->future();
    }
};

// The file name comes from the episode id, not the number: meta(2, 1) is "ep2.mp4" with number 1.
// Anime id 12 and studio id 3 are the same for every title, so two records made with different
// titles differ by name and not by ids.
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

// `used` fills both times of the folder, and the library order depends on them: a test that needs
// one folder in front of another passes a later time than the default 09:00.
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
        // A separate object per episode, held by a shared pointer. Its path lies under "/root/"
        // and no file is created there, so a test that touches the disk has to put in a record
        // with a real path first.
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

// `processed` and `total` drive the scan indicator: 4 of 7 is shown as "4/7", while a total of 0,
// as in a listing message, leaves it indeterminate.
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
    // "SL indeterminate" is a running scan with the loader shown, "S- 4/7" a scan with the loader
    // gone and a known total, "-- idle" the end state. Inactivity is tested first, so counts left
    // over in an inactive progress do not show up in the text.
    return QStringLiteral("%1%2 %3")
        .arg(h.isScanning() ? "S" : "-", h.isLoading() ? "L" : "-",
             !p.isActive ? QStringLiteral("idle")
                         : (p.isIndeterminate ? QStringLiteral("indeterminate")
                                              : QStringLiteral("%1/%2").arg(p.processed).arg(p.total)));
}

// The body that the fake backend returns for a GET of "Episode", with the list under the key
// "episodes".
QByteArray episodesAnswer(const QList<QJsonObject>& episodes)
{
    QJsonArray list;
    for (const auto& e : episodes)
        list << e;
    return QJsonDocument(QJsonObject{{"episodes", list}}).toJson(QJsonDocument::Compact);
}

// With no `status` the key is left out of the object altogether, which is a different case from a
// status whose position is 0: the sync then has nothing on the server to compare the local
// position with.
QJsonObject serverEpisode(qint64 id, std::optional<QJsonObject> status)
{
    QJsonObject e{{"id", id}, {"animeId", 12}, {"name", "Эпизод"}, {"number", 1}, {"isMovie", false},
                  {"isSpecial", false}, {"studioId", 3}};
    if (status)
        e.insert("status", *status);
    return e;
}

// The default length equals the localLength of 1400 that the progress tests store, so local and
// server positions refer to an episode of the same length and the comparison rests on `stopped`
// and `hasFinished`.
QJsonObject status(bool finished, int stopped, int length = 1400)
{
    return QJsonObject{{"hasFinished", finished}, {"stopped", stopped}, {"length", length},
                       {"lastTimeVisited", "2026-01-01T08:00:00.000Z"}};
}

// Starts a task without awaiting it; the flag turns true when it ends.
std::shared_ptr<bool> begin(QCoro::Task<void> task)
{
    // Owned by both the coroutine and the caller, so the flag outlives a test that returns early
    // from a failed check while the task is still running.
    auto done = std::make_shared<bool>(false);
    // The task and the flag are passed as parameters, not captured. Parameters are moved into the
    // coroutine frame, whereas captures would live in the lambda object, a temporary that is gone
    // after this statement while the coroutine may still be suspended.
    spawn([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        // If the task ends with an exception the assignment below is skipped, so the flag says
        // "ended normally" and a test waiting for it fails by timeout. A test that expects an
        // exception has to await the task itself.
        co_await std::move(t);
        *d = true;
    }(std::move(task), done));
    return done;
}

// An interrupted job download of episode `number` in `root` whose source is `link`, as the
// library lists it.
DownloadedEpisodePtr interruptedJob(const QString& root, qint64 number, const QString& link)
{
    // Id and number get the same value here, so episode 2 has id 2. The "ep2.mp4" name that meta()
    // sets is replaced on the next line by a job folder name.
    DownloadedEpisodeMetadata m = meta(number, number);
    m.fileName = QStringLiteral("anime_12_studio_3_episode_%1_hd_lib.velmoradl").arg(number);
    DownloadJob job;
    job.id = m.fileName;
    // The full path, while the id and the metadata's file name are just its last component. This
    // path is also the key under which tests look the job up in JobFolderRegistry.
    job.folderName = root + QLatin1Char('/') + m.fileName;
    job.sourceLink = link;
    job.status = DownloadStatus::failed;
    job.error = QStringLiteral("Сеть пропала");
    job.metadata = m;
    // Nothing but the manifest is written, so a repair of this job has to fetch the playlist and
    // the media from `link`. It must be on disk before the job is read back below.
    SaveDebouncer::writeManifestNow(job);
    auto e = std::make_shared<DownloadedEpisode>();
    e->file = QFileInfo(job.folderName);
    e->name = QString::number(number);
    e->dub = m.dubName;
    e->number = number;
    e->metadata = m;
    // Read back from the manifest instead of reusing `job`, so the listed episode carries what
    // survives a save and a load, as after a real scan.
    e->job = DownloadJob::readFromDirectorySync(job.folderName);
    return e;
}

// A library folder of "Шоу" / "Студия" holding `episodes`.
AnimeFolderPtr showFolder(QList<DownloadedEpisodePtr> episodes)
{
    // Title, dub and ids equal those that meta() gives by default, so the folder and the episodes
    // made by interruptedJob() agree and findAnimeFolder("Шоу", "Студия") finds it.
    auto f = std::make_shared<AnimeFolder>();
    f->animeName = QStringLiteral("Шоу");
    f->dubName = QStringLiteral("Студия");
    f->animeId = 12;
    f->studioId = 3;
    f->episodes = std::move(episodes);
    return f;
}

// A scanned job folder of the fixture as the scanner reports it.
OfflineEpisodeRecordPtr jobRecord(const QString& path, qint64 number)
{
    // Requires a job folder with a readable manifest at `path`, because the title, dub and
    // metadata below are taken straight from the job that is read. Call it after addHlsJob() has
    // created the folder.
    auto e = std::make_shared<OfflineEpisodeRecord>();
    e->path = path;
    e->isDirectory = true;
    e->job = testsupport::OfflineRootFixture::readJob(path);
    e->metadata = e->job->metadata;
    e->name = QString::number(number);
    e->dub = e->metadata->dubName;
    e->number = number;
    return e;
}

} // namespace tst_offline_library_holder_detail
using namespace tst_offline_library_holder_detail;

// The usual course of a test: begin() starts a flow without blocking, a wait for a new entry in
// runner_->ports shows that the load has reached its scan, the test posts the messages, and the
// flag from begin() tells when the flow is over. Time stands still unless the test advances the
// clock. Tests that run the real download engine drop the manual clock first and poll with
// waitUntil().
class TestOfflineLibraryHolder : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::FakeSecureStore> secure_;
    // Empty in the tests that run the real engine, which reset it at their start; the reset in
    // cleanup() then does nothing. The line init() runs for the next test installs a new one.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<testsupport::FakeBackend> backend_;
    // The holder keeps a raw pointer to it, so it must outlive holder_. The declaration order
    // ensures that on destruction, and cleanup() drops the holder while this one stays until the
    // next init() replaces it.
    std::unique_ptr<ConnectivityProvider> net_;
    // Shared with the holder, so the test can still reach the ports and promises that the holder's
    // loads are waiting on.
    std::shared_ptr<ScriptedRunner> runner_;
    std::unique_ptr<WatchOfflineProvider> holder_;
    // Counts the calls of the callback given to the holder's constructor. In syncDecisions() it
    // goes up by one when a position was sent to the server and stays at 0 when the server's
    // values were merely taken over.
    int reloads_ = 0;

    // Tests start as a guest, because init() stores no user. A sync contacts the backend just for
    // a signed-in user, so a test of the sync calls this first; aGuestOrOfflineSyncsNothing()
    // leaves it out on purpose.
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
        // The records go through the scanner's own conversion, so the folders have the shape a
        // scan result would give them, yet no load runs: no port is opened and no flag changes.
        QList<AnimeFolderPtr> folders;
        for (const auto& r : records)
            folders << OfflineLibraryScanner::toAnimeFolder(r);
        holder_->setFoldersForTest(folders);
    }

    // Looks at the holder's list in memory, not at the preferences, so persistence has to be
    // checked separately through DownloadMetadataStore. The result is a copy taken now; call it
    // again after each step. An unknown id gives default-constructed metadata, not a failure.
    DownloadedEpisodeMetadata stored(qint64 episodeId)
    {
        for (const auto& f : holder_->folders())
            for (const auto& e : f->episodes)
                if (e->metadata && e->metadata->episodeId == episodeId)
                    return *e->metadata;
        return {};
    }

    // A job folder in the download root whose manifest has `status` (with an output file when
    // `single`).
    void runningDownload(const QString& name, DownloadStatus status, bool single)
    {
        DownloadJob job;
        job.id = name;
        job.folderName = dir_->path() + QLatin1Char('/') + name;
        // The kind decides how many active paths the download contributes. An HLS job has just its
        // folder, a single-file job has its folder and its output file, which is why the tests
        // expect active=1 for the one and active=2 for the other.
        job.kind = single ? DownloadJobKind::singleFile : DownloadJobKind::hls;
        job.status = status;
        job.metadata = meta(5, 5);
        // The output lies beside the job folder in the root, not inside it. The path is just
        // written into the manifest; no file is created there.
        if (single)
            job.outputPath = dir_->path() + QStringLiteral("/single.mp4");
        SaveDebouncer::writeManifestNow(job);
    }

    // "Episode" answers both the status fetch and the progress push, so the verb tells them apart.
    // The bodies come in the order in which the backend recorded them, and first() is the earliest
    // push.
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
        // The comparison adds 1 for a GET and 0 for anything else.
        for (const auto& r : backend_->requests(QStringLiteral("Episode")))
            n += r.verb == "GET";
        return n;
    }

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    void init()
    {
        // Several tests search the breadcrumbs for a line or count matching lines, so those of the
        // previous test must be gone.
        CrashReporter::resetForTests();
        dir_ = std::make_unique<testsupport::TempDir>();
        secure_ = std::make_unique<testsupport::FakeSecureStore>();
        // Has to come before the next line, which hands SecureStorage::instance() to the new
        // preferences.
        SecureStorage::setInstance(secure_->storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_->path()));
        // Blocks until the preferences are loaded; the stores that the tests and the holder use
        // read from this instance.
        QCoro::waitFor(SharedPrefs::instance().init());
        // Installed before the connectivity provider and the holder are built, so nothing that
        // they time starts out on real time.
        clock_ = std::make_unique<ScopedManualClock>();
        backend_ = std::make_unique<testsupport::FakeBackend>();
        // Done before anything that could send a request is created, so requests go to this test's
        // own backend.
        testsupport::pointApiAt(*backend_);
        net_ = std::make_unique<ConnectivityProvider>();
        runner_ = std::make_shared<ScriptedRunner>();
        reloads_ = 0;
        // Counts and finishes at once. The co_return makes the lambda a coroutine, which the
        // callback type requires.
        holder_ = std::make_unique<WatchOfflineProvider>(net_.get(), [this]() -> QCoro::Task<void> {
            ++reloads_;
            co_return;
        });
        holder_->setScanRunner(runner_);
        // The roots are a function and not a fixed list, so a test can point the holder at the
        // folders of its own fixture or make the lookup throw. The default root is the temporary
        // folder that the preferences use too.
        holder_->setRootsFunction([this] { return QStringList{dir_->path()}; });
    }

    void cleanup()
    {
        // The holder goes first: it refers to net_, and its callbacks capture this fixture and
        // read dir_. The runner, the backend and the clock follow once nothing uses them through
        // the holder.
        holder_.reset();
        runner_.reset();
        backend_.reset();
        clock_.reset();
    }

    // ---- loads ----------------------------------------------------------------------------------

    void aLoadOnAnEmptyLibraryRunsTheDocumentedFlagSequence()
    {
        QStringList seen;
        // Records the flags at each notification. The test compares the first and the last entry,
        // as the number of notifications in between is not fixed; the steps in between are checked
        // on the live flags.
        connect(holder_.get(), &ChangeNotifier::changed, this, [&] { seen << flags(*holder_); });
        auto done = begin(holder_->loadDownloads(true, false));
        // The load runs asynchronously up to its scan, so the port has to be awaited before it can
        // be used.
        QTRY_COMPARE(runner_->ports.size(), 1);
        QCOMPARE(flags(*holder_), QStringLiteral("SL indeterminate"));
        // The first message of the scan takes the loader away even though it brings no folders.
        // Its total is 0, so the indicator stays indeterminate.
        runner_->ports[0]->postProgress(progress({}, OfflineLibraryScanPhase::listing, 0, 0));
        QTRY_COMPARE(flags(*holder_), QStringLiteral("S- indeterminate"));
        runner_->ports[0]->postProgress(progress({folderRecord("Шоу", {meta(1, 1)})}, OfflineLibraryScanPhase::indexing, 4, 7));
        QTRY_COMPARE(flags(*holder_), QStringLiteral("S- 4/7"));
        QCOMPARE(holder_->folders().size(), 1);
        // The ratio 4/7 has no exact binary form, hence the fuzzy comparison.
        QVERIFY(qFuzzyCompare(*holder_->scanProgress().value(), 4.0 / 7.0));
        OfflineLibraryScanResult result;
        result.folders = {folderRecord("Шоу", {meta(1, 1), meta(2, 2)})};
        // The result replaces what the indexing message showed: the same folder goes from one
        // episode to two, and both flags are cleared.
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
        // Has a count of 4 and no episodes, as a folder known from the index and not yet scanned.
        // It must be saved before the load starts, since the load shows the index before its scan
        // answers.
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
        // The cached folder and the newly found "Шоу" stand side by side: a partial message says
        // nothing about folders it does not list.
        QTRY_COMPARE(holder_->folders().size(), 2);
        // An episode the last message listed stays while a newer message lists another one.
        OfflineFolderRecord again = folderRecord("Шоу", {meta(2, 2)});
        runner_->ports[0]->postProgress(progress({again}, OfflineLibraryScanPhase::indexing, 1, 2));
        // Episode 1 comes from the first message and episode 2 from the second. Title and dub are
        // equal, so they end up in one folder and not in two.
        QTRY_COMPARE(holder_->findAnimeFolder("Шоу", "Студия")->episodes.size(), 2);
        // The final result is complete, so it replaces the list where partial messages merely add
        // to it: an empty one removes the cached folder and both scanned episodes.
        runner_->ports[0]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(!holder_->isScanning());
        QVERIFY(holder_->folders().isEmpty());
    }

    void aNewerLoadSupersedesTheRunningOne()
    {
        auto first = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        // Started while the first load still waits on its port. The new load opens a port of its
        // own and stops the old one.
        auto second = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 2);
        QVERIFY(runner_->ports[0]->isStopped());
        QTRY_VERIFY(*first); // the old wait ended without touching the state
        QVERIFY(holder_->isScanning());
        // A late message of the first scan changes nothing.
        OfflineLibraryScanResult stale;
        stale.folders = {folderRecord("Старое", {meta(9, 9)})};
        // Posted before the valid result on purpose: if the superseded load still listened,
        // "Старое" would get into the list or clear the scanning flag.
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
        runningDownload(QStringLiteral("single.velmoradl"), DownloadStatus::queued, true); // its folder and its file
        auto done = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        runner_->ports[0]->postProgress(progress({}, OfflineLibraryScanPhase::listing, 0, 0));
        // Shows that the message has been handled. Advancing the clock before that would measure
        // the silence from the start of the scan and not from this message.
        QTRY_VERIFY(!holder_->isLoading());
        // Each message restarts the 120 s count.
        clock_->clock().advance(WatchOfflineProvider::kScanSilenceLimitMs - 1000);
        // 119 s have passed since the message, one second short of the limit.
        QVERIFY(runner_->oneShots.isEmpty());
        runner_->ports[0]->postProgress(progress({}, OfflineLibraryScanPhase::indexing, 0, 3));
        // Waits until this message is handled too, so that the count starts again from here.
        QTRY_COMPARE(holder_->scanProgress().total, 3);
        // Now 238 s after the load began but 119 s after the last message. A limit on the whole
        // scan would have fired by now; a limit on silence has not.
        clock_->clock().advance(WatchOfflineProvider::kScanSilenceLimitMs - 1000);
        QVERIFY(runner_->oneShots.isEmpty());
        // The missing second completes 120 s of silence: the progressive scan is stopped and the
        // one-shot scan takes over.
        clock_->clock().advance(1000);
        QTRY_COMPARE(runner_->oneShots.size(), 1);
        QVERIFY(runner_->ports[0]->isStopped());
        // The one-shot scan never answers: after 60 s the load ends normally and says why.
        clock_->clock().advance(WatchOfflineProvider::kFallbackScanLimitMs);
        QTRY_VERIFY(*done);
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
        const QString crumbs = CrashReporter::breadcrumbs().join('\n');
        // Two breadcrumbs tell the story: the first for the silence that ended the progressive
        // scan, the second for the fall-back that failed after it.
        QVERIFY2(crumbs.contains("downloads_scan_issue initial reason=timeout"), qPrintable(crumbs));
        QVERIFY(crumbs.contains("downloads_scan_issue reason=fallback_error_after_timeout"));
        // One queued single-file download counts twice, for its folder and its output file. The
        // spaces on both sides keep the check from matching a longer number such as 21.
        QVERIFY2(crumbs.contains(" active=2 "), qPrintable(crumbs));
    }

    void aScanErrorUsesTheOneShotResult()
    {
        auto done = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        // A reported failure starts the one-shot scan straight away; the clock is not advanced in
        // this test, so the silence limit plays no part.
        runner_->ports[0]->postFailure(QStringLiteral("boom"));
        QTRY_COMPARE(runner_->oneShots.size(), 1);
        OfflineLibraryScanResult result;
        result.folders = {folderRecord("Шоу", {meta(1, 1)})};
        // The result has to be added before finish(), which ends the future with whatever it holds
        // at that point.
        runner_->oneShots[0]->addResult(result);
        runner_->oneShots[0]->finish();
        QTRY_VERIFY(*done);
        QCOMPARE(holder_->folders().size(), 1);
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
    }

    void aScanFailingBeforeItsFirstMessageReportsTheActiveDownloads()
    {
        runningDownload(QStringLiteral("hls.velmoradl"), DownloadStatus::downloading, false);
        runningDownload(QStringLiteral("ended.velmoradl"), DownloadStatus::failed, false); // not active
        auto done = begin(holder_->loadDownloads(true, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        // No progress message came before the failure, so the count of active downloads in the
        // report cannot stem from one. Of the two jobs on disk the downloading one counts and the
        // failed one does not, which gives 1.
        runner_->ports[0]->postFailure(QStringLiteral("boom"));
        QTRY_COMPARE(runner_->oneShots.size(), 1);
        clock_->clock().advance(WatchOfflineProvider::kFallbackScanLimitMs);
        QTRY_VERIFY(*done);
        const QString crumbs = CrashReporter::breadcrumbs().join('\n');
        // The reason names what went wrong first: here an error of the scan, in the silence test
        // above a timeout.
        QVERIFY2(crumbs.contains("downloads_scan_issue reason=fallback_error_after_isolate_error"), qPrintable(crumbs));
        QVERIFY2(crumbs.contains(" active=1 "), qPrintable(crumbs));
    }

    void aFailureBeforeTheScanPropagatesWithFlagsCleared()
    {
        // The roots are needed to build the scan request, so this fails before a port is opened.
        holder_->setRootsFunction([]() -> QStringList { throw std::runtime_error("no documents folder"); });
        bool threw = false;
        // The exception comes out of the co_await, so it is caught inside the coroutine; run()
        // then sees a task that ended normally. Holder and flag are passed as parameters because
        // the lambda object does not outlive the statement.
        QVERIFY(testsupport::run([](WatchOfflineProvider* h, bool* threw) -> QCoro::Task<void> {
            try {
                co_await h->loadDownloads();
            } catch (const std::exception&) {
                *threw = true;
            }
        }(holder_.get(), &threw)));
        QVERIFY(threw);
        QCOMPARE(flags(*holder_), QStringLiteral("-- idle"));
        // The failure went to the caller and no scan was started, so no fall-back was tried
        // either.
        QVERIFY(runner_->ports.isEmpty());
    }

    void issueSummaryAndFolderLookup()
    {
        using T = DownloadIssueType;
        const QList<DownloadIssue> issues = {{T::missingFile, {}}, {T::duplicateFile, {}}, {T::missingFile, {}},
                                             {T::missingFile, {}}};
        // Issues are grouped by type wherever they stand in the list: four issues of two types
        // give two lines, with the counts 3 and 1.
        QCOMPARE(WatchOfflineProvider::issuesSummaryOf(issues), QStringLiteral("• Нет файла: 3\n• Дубликаты: 1"));
        QCOMPARE(WatchOfflineProvider::issuesSummaryOf({}), QString());
        const QString composed = QStringLiteral("Пойдём");
        // In the decomposed form "й" and "ё" become two code points each, so the stored title has
        // 8 code points and the looked-up one 6. A plain string comparison would not match them.
        libraryOf({folderRecord(composed.normalized(QString::NormalizationForm_D), {meta(1, 1)})});
        QVERIFY(holder_->findAnimeFolder(composed, QStringLiteral("Студия")));
        QVERIFY(!holder_->findAnimeFolder(composed, QStringLiteral("Другая")));
        AnimeFolder empty;
        empty.animeName = QStringLiteral("Шоу");
        // The folder has no loaded episodes, so the cached count picks the question: 0 asks about
        // the folder itself, 1 about its downloaded episodes.
        empty.cachedEpisodeCount = 0;
        QCOMPARE(WatchOfflineProvider::deleteFolderQuestion(empty), QStringLiteral("Удалить «Шоу» из загрузок?"));
        empty.cachedEpisodeCount = 1;
        QCOMPARE(WatchOfflineProvider::deleteFolderQuestion(empty), QStringLiteral("Удалить все скачанные серии «Шоу»?"));
    }

    void deletingTheLastEpisodeRemovesTheFolderAndReturnsToTheLibrary()
    {
        // Created before the deletion, which goes back from the folder page through the global
        // navigation when the last episode is gone.
        testsupport::NavWindow window;
        window.nav->pushNamed(QStringLiteral("/downloads"));
        window.nav->pushNamed(QStringLiteral("/folder"));
        // Two episodes on disk, in a folder each.
        QList<OfflineFolderRecord> records = {folderRecord("Шоу", {meta(1, 1)}), folderRecord("Другое", {meta(2, 1)})};
        for (auto& r : records) {
            // A copy of the record with a real path in place of "/root/ep1.mp4". It has to be
            // swapped in before libraryOf() converts the records.
            auto e = std::make_shared<OfflineEpisodeRecord>(*r.episodes[0]);
            e->path = dir_->filePath(e->metadata->fileName);
            QFile f(e->path);
            // One byte is enough for the deletion to have a real file to remove.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
            r.episodes[0] = e;
        }
        libraryOf(records);
        DownloadMetadataStore().saveMetadata(*records[0].episodes[0]->metadata);
        // The shared pointer keeps the episode usable for the later checks, after the holder has
        // dropped it from its list.
        const DownloadedEpisodePtr episode = holder_->findAnimeFolder("Шоу", "Студия")->episodes.first();
        QVERIFY(!holder_->isDeletingEpisode(*episode));
        auto done = begin(holder_->deleteFile(episode));
        // True as soon as begin() returns, so the mark is set before the deletion first suspends.
        // That is what lets the second call below recognise the running one.
        QVERIFY(holder_->isDeletingEpisode(*episode));
        auto again = begin(holder_->deleteFile(episode)); // a second tap while it runs does nothing
        QTRY_VERIFY(*done && *again);
        QVERIFY(!QFile::exists(dir_->filePath("ep1.mp4")));
        QVERIFY(QFile::exists(dir_->filePath("ep2.mp4")));
        // A folder whose last episode is deleted leaves the list, while "Другое" with its own file
        // stays.
        QVERIFY(!holder_->findAnimeFolder("Шоу", "Студия"));
        QCOMPARE(holder_->folders().size(), 1);
        QVERIFY(!holder_->isDeletingEpisode(*episode));
        QVERIFY(DownloadMetadataStore().metadataRecords().isEmpty());
        QCOMPARE(*window.nav->currentRouteName(), QStringLiteral("/downloads"));
        // The saved index is rewritten as well; otherwise the next start would show the deleted
        // folder again until its scan ended.
        QCOMPARE(OfflineFolderIndexStore().load().size(), 1);
    }

    void theSlowOrEmptyScanBreadcrumb_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<bool>("found");  // the scan finds a folder of two episodes
        QTest::addColumn<bool>("stored"); // the preferences list a download
        QTest::addColumn<QString>("crumb"); // "" for none
        // Slow enough to be reported by itself, although folders were found.
        QTest::newRow("9 s with folders") << 9000 << true << false
                                          << "downloads_scan_finished elapsedMs=9000 folders=1 episodes=2 issues=0";
        QTest::newRow("2 s with folders") << 2000 << true << true << "";
        // Quick, but the preferences list a download and the scan found none: this contradiction
        // is reported. The row below has the same empty scan with nothing stored and stays silent.
        QTest::newRow("2 s finding nothing the preferences list")
            << 2000 << false << true << "downloads_scan_finished elapsedMs=2000 folders=0 episodes=0 issues=0";
        QTest::newRow("2 s finding nothing and nothing stored") << 2000 << false << false << "";
    }
    void theSlowOrEmptyScanBreadcrumb()
    {
        QFETCH(int, elapsedMs);
        QFETCH(bool, found);
        QFETCH(bool, stored);
        QFETCH(QString, crumb);
        if (stored)
            DownloadMetadataStore().addDownloadedEpisode(QStringLiteral("ep1.mp4"));
        auto done = begin(holder_->loadDownloads(false, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        // The duration is measured on the manual clock, so it appears in the breadcrumb to the
        // millisecond. Both values used are far below the 120 s silence limit and do not trigger
        // the fall-back.
        clock_->clock().advance(elapsedMs);
        OfflineLibraryScanResult result;
        if (found)
            result.folders = {folderRecord("Шоу", {meta(1, 1), meta(2, 2)})};
        runner_->ports[0]->postResult(result);
        QTRY_VERIFY(*done);
        const QStringList crumbs = CrashReporter::breadcrumbs().filter(QStringLiteral("downloads_scan_finished"));
        QCOMPARE(crumbs.size(), crumb.isEmpty() ? 0 : 1);
        // Compared by its end, as the recorded line may carry something in front of the message.
        if (!crumb.isEmpty())
            QVERIFY2(crumbs.first().endsWith(crumb), qPrintable(crumbs.first()));
    }

    // ---- repairs, the fix and deletions on real roots ---------------------------------------------

    void repairBatchSummaries_data()
    {
        // One letter per episode, in the order of the episode numbers: "cf" is an episode 1 that
        // completes and an episode 2 that fails. The rows show the precedence: a failure decides
        // the text over completions and cancellations, and a cancellation over completions.
        QTest::addColumn<QString>("runs"); // per episode, in order: c completes, f fails, x is cancelled while it runs
        QTest::addColumn<QString>("snack");
        QTest::newRow("one completed") << "c" << "success: Эпизод докачан";
        QTest::newRow("two completed") << "cc" << "success: Эпизоды докачаны";
        QTest::newRow("all failed") << "ff" << "error: Не удалось докачать эпизоды";
        QTest::newRow("completed and cancelled") << "cx" << "success: Докачка отменена";
        QTest::newRow("completed and failed") << "cf" << "error: Часть эпизодов не удалось докачать";
        QTest::newRow("cancelled and failed") << "xf" << "error: Часть эпизодов не удалось докачать";
    }
    void repairBatchSummaries()
    {
        QFETCH(QString, runs);
        QFETCH(QString, snack);
        clock_.reset(); // the engines run in real time
        // The settings are one object for the whole process, so they are put back to the defaults
        // before an engine reads them.
        DownloadSettings::instance() = DownloadSettings::defaults();
        DownloadLogger::setPrintSink([](const QString&) {});
        testsupport::NavWindow window;
        testsupport::OfflineRootFixture fx;
        holder_->setRootsFunction([&fx] { return fx.roots(); });
        testsupport::FakeCdn cdn;
        cdn.serveFolder(QStringLiteral("/s"), testsupport::downloadStreams().master);
        // A playlist that ends without a single segment: it is fetched without trouble but gives
        // nothing to download, so the repair ends as failed and not as cancelled.
        cdn.serveText(QStringLiteral("/empty/index.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n");
        QList<DownloadedEpisodePtr> episodes;
        QStringList completed;
        for (int i = 0; i < runs.size(); ++i) {
            QString path = QStringLiteral("/s/v720/index.m3u8");
            if (runs[i] == 'f')
                path = QStringLiteral("/empty/index.m3u8");
            if (runs[i] == 'x') {
                // The index makes the address unique per episode, so the request count below tells
                // which repair is running.
                path = QStringLiteral("/hang%1/index.m3u8").arg(i);
                cdn.scriptAnswers(path, {FakeAnswer::hangForever()});
            }
            episodes << interruptedJob(fx.root(), i + 1, cdn.url(path).toString());
            // Names are gathered in running order for the check of the stored list: a completed
            // repair puts its episode there, a failed or cancelled one does not.
            if (runs[i] == 'c')
                completed << episodes.last()->metadata->fileName;
        }
        const AnimeFolderPtr folder = showFolder(episodes);
        holder_->setFoldersForTest({folder});
        auto done = begin(holder_->repairBrokenEpisodes(folder, episodes.first()));
        for (int i = 0; i < runs.size(); ++i) {
            if (runs[i] != 'x')
                continue;
            // Once the playlist has been requested the repair is running and hangs, so the
            // cancellation below hits it in the middle. Cancelling earlier would test the queued
            // case, which has a test of its own.
            QVERIFY(testsupport::waitUntil([&] { return cdn.count(QStringLiteral("/hang%1/index.m3u8").arg(i)) == 1; }, 30000));
            QVERIFY(holder_->isRepairing(*episodes[i]) && !holder_->isRepairQueued(*episodes[i]));
            holder_->cancelRepairFile(episodes[i]);
        }
        // The batch reloads the library before it reports.
        QVERIFY(testsupport::waitUntil([&] { return runner_->ports.size() == 1; }, 60000));
        // The batch is still waiting for its reload, so no snack bar may be shown yet. The result
        // posted below lets it go on.
        QVERIFY(!*done);
        QCOMPARE(offlinetest::shownSnack(window), QString());
        QCOMPARE(DownloadMetadataStore().downloadedEpisodes(), completed);
        runner_->ports[0]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(*done);
        QTRY_COMPARE(offlinetest::shownSnack(window), snack);
        // A batch gives one summary, not one message per episode.
        QCOMPARE(window.messenger->queuedCount(), 0);
        // Finished, failed and cancelled repairs alike leave no running mark and no progress
        // behind.
        for (const auto& e : episodes)
            QVERIFY(!holder_->isRepairing(*e) && !holder_->repairProgress(*e));
        DownloadLogger::setPrintSink(nullptr);
    }

    void aRepairCancelledWhileQueuedNeverRuns()
    {
        clock_.reset();
        DownloadSettings::instance() = DownloadSettings::defaults();
        DownloadLogger::setPrintSink([](const QString&) {});
        testsupport::NavWindow window;
        testsupport::OfflineRootFixture fx;
        holder_->setRootsFunction([&fx] { return fx.roots(); });
        testsupport::FakeCdn cdn;
        cdn.scriptAnswers(QStringLiteral("/one/index.m3u8"), {FakeAnswer::hangForever()});
        const auto first = interruptedJob(fx.root(), 1, cdn.url(QStringLiteral("/one/index.m3u8")).toString());
        const auto second = interruptedJob(fx.root(), 2, cdn.url(QStringLiteral("/two/index.m3u8")).toString());
        // Episode 2 stands first in the folder and is the one passed to the repair, yet episode 1
        // is requested first: neither the list order nor the chosen episode decides which repair
        // runs first.
        const AnimeFolderPtr folder = showFolder({second, first});
        holder_->setFoldersForTest({folder});
        auto done = begin(holder_->repairBrokenEpisodes(folder, second));
        QVERIFY(testsupport::waitUntil([&] { return cdn.count(QStringLiteral("/one/index.m3u8")) == 1; }));
        // A queued repair counts as repairing too, so isRepairing() alone does not tell that an
        // engine is at work.
        QVERIFY(holder_->isRepairQueued(*second) && holder_->isRepairing(*second));
        holder_->cancelRepairFile(second); // back to idle at once
        QVERIFY(!holder_->isRepairQueued(*second) && !holder_->isRepairing(*second));
        // The hanging repair has to be cancelled as well, or the batch would not come to its end.
        holder_->cancelRepairFile(first);
        QVERIFY(testsupport::waitUntil([&] { return runner_->ports.size() == 1; }));
        runner_->ports[0]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(*done);
        QTRY_COMPARE(offlinetest::shownSnack(window), QStringLiteral("success: Докачка отменена"));
        // The address has no answer prepared because no request may arrive: the batch skips the
        // cancelled episode when its turn comes.
        QCOMPARE(cdn.count(QStringLiteral("/two/index.m3u8")), 0);

        // A batch whose only episode a queue's engine holds has no outcome: a reload, no snack bar.
        window.messenger->clearSnackBars();
        // Claims the folder as the engine of the download queue would. The claim is given back
        // after the batch has ended.
        QVERIFY(JobFolderRegistry::tryAcquire(first->job->folderName));
        auto held = begin(holder_->repairBrokenEpisodes(showFolder({first}), first));
        // The second port: the first one was the reload of the batch above.
        QTRY_COMPARE(runner_->ports.size(), 2);
        runner_->ports[1]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(*held);
        JobFolderRegistry::release(first->job->folderName);
        QCOMPARE(offlinetest::shownSnack(window), QString());
        QCOMPARE(window.messenger->queuedCount(), 0);
        DownloadLogger::setPrintSink(nullptr);
    }

    void theFixRewritesTheListsAndLeavesActiveDownloads()
    {
        testsupport::OfflineRootFixture fx;
        holder_->setRootsFunction([&fx] { return fx.roots(); });
        using testsupport::OfflineRootFixture;
        const auto whole = OfflineRootFixture::metadata(QStringLiteral("whole.velmoradl"));
        const auto holed = OfflineRootFixture::metadata(QStringLiteral("holed.velmoradl"));
        const QString wholePath = fx.addHlsJob(whole);
        // Marked completed, but one of its two segments is left out, so the fix treats it as
        // broken and removes it.
        const QString holedPath = fx.addHlsJob(holed, DownloadStatus::completed, 2, {1});
        const QString activePath = fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("active.velmoradl")),
                                                DownloadStatus::downloading, 2);
        DownloadMetadataStore store;
        // One name for each outcome: a whole job that stays, a broken one that is removed with its
        // folder, and an MP4 that has no file. The active job is not listed, and the fix does not
        // add it.
        store.setDownloadedEpisodes({QStringLiteral("whole.velmoradl"), QStringLiteral("holed.velmoradl"),
                                     QStringLiteral("gone.mp4")});
        store.saveMetadata(whole);
        store.saveMetadata(holed);
        QStringList seen;
        const auto watching = connect(holder_.get(), &ChangeNotifier::changed, this,
                [&] { seen << (holder_->isFixingIssues() ? QStringLiteral("fixing") : QStringLiteral("idle")); });
        auto done = begin(holder_->fixIssues({activePath.normalized(QString::NormalizationForm_C)}));
        QVERIFY(holder_->isFixingIssues());
        auto again = begin(holder_->fixIssues({})); // a second tap while it runs does nothing
        // The second call has ended already while the first still runs. It was given an empty set
        // of active downloads, so had it run, nothing would have protected the active folder.
        QVERIFY(*again && !*done);
        QTRY_VERIFY(*done);
        disconnect(watching);
        // One notification at the start and one at the end; the ignored second call adds none.
        QCOMPARE(seen, (QStringList{"fixing", "idle"}));
        QCOMPARE(store.downloadedEpisodes(), QStringList{"whole.velmoradl"});
        QCOMPARE(store.metadataRecords().size(), 1);
        QCOMPARE(store.metadataRecords().first().fileName, QStringLiteral("whole.velmoradl"));
        QVERIFY(QFileInfo::exists(wholePath + QStringLiteral("/manifest.json")));
        QVERIFY(QFileInfo::exists(activePath + QStringLiteral("/manifest.json")));
        // The active job has no segments either, but it is kept because its path was passed in;
        // the broken one is not protected and goes.
        QVERIFY(!QFileInfo::exists(holedPath));
    }

    void aDeletionThatFailsKeepsTheEpisodeAndItsRecords()
    {
        testsupport::NavWindow window;
        testsupport::OfflineRootFixture fx;
        holder_->setRootsFunction([&fx] { return fx.roots(); });
        const auto m = testsupport::OfflineRootFixture::metadata(QStringLiteral("held.velmoradl"), "Шоу", "Студия");
        const QString path = fx.addHlsJob(m);
        DownloadMetadataStore store;
        store.addDownloadedEpisode(m.fileName);
        store.saveMetadata(m);
        OfflineFolderRecord r = folderRecord("Шоу", {});
        r.episodes = {jobRecord(path, 1)};
        libraryOf({r});
        const DownloadedEpisodePtr episode = holder_->folders().first()->episodes.first();
        QVERIFY(JobFolderRegistry::tryAcquire(path)); // an engine writes into it
        const bool ended = testsupport::run(holder_->deleteFile(episode));
        // Released before the checks: a failed check returns from the test at once, and the folder
        // would then stay claimed for the tests that follow in this process.
        JobFolderRegistry::release(path);
        QVERIFY(ended);
        QCOMPARE(offlinetest::shownSnack(window), QStringLiteral("error: Не удалось удалить эпизод"));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/manifest.json")));
        // A failed deletion changes nothing: the manifest, the list entry, the stored name and the
        // record are still there, so the user can try again.
        QCOMPARE(holder_->folders().size(), 1);
        QCOMPARE(holder_->folders().first()->episodes.size(), 1);
        QCOMPARE(store.downloadedEpisodes(), QStringList{m.fileName});
        QCOMPARE(store.metadataRecords().size(), 1);
        QVERIFY(!holder_->isDeletingEpisode(*episode));
    }

    void deletingAFolder_data()
    {
        QTest::addColumn<bool>("unfinishedJob"); // the scan reported an unfinished job folder of this title
        QTest::addColumn<bool>("held");          // an engine holds one of its episodes' folders
        QTest::newRow("whole episodes") << false << false;
        QTest::newRow("with an unfinished job folder") << true << false;
        QTest::newRow("an episode an engine holds") << true << true;
    }
    void deletingAFolder()
    {
        QFETCH(bool, unfinishedJob);
        QFETCH(bool, held);
        testsupport::NavWindow window;
        window.nav->pushNamed(QStringLiteral("/downloads"));
        window.nav->pushNamed(QStringLiteral("/folder"));
        testsupport::OfflineRootFixture fx;
        holder_->setRootsFunction([&fx] { return fx.roots(); });
        using testsupport::OfflineRootFixture;
        const auto m1 = OfflineRootFixture::metadata(QStringLiteral("e1.velmoradl"), "Шоу", "Студия", 1, 12, 3);
        const auto m2 = OfflineRootFixture::metadata(QStringLiteral("e2.velmoradl"), "Шоу", "Студия", 2, 12, 3);
        // Has a stored name and a record but no folder on disk. It plays a queue download that the
        // cancel hook reports by name, so its records can be removed by way of that hook alone.
        const auto queued = OfflineRootFixture::metadata(QStringLiteral("q3.velmoradl"), "Шоу", "Студия", 3, 12, 3);
        const QString p1 = fx.addHlsJob(m1);
        const QString p2 = fx.addHlsJob(m2);
        const QString unfinished = fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("u4.velmoradl"), "Шоу", "Студия", 4),
                                                DownloadStatus::failed, 2);
        const QString otherTitle = fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("o5.velmoradl"), "Другое", "Студия", 5),
                                                DownloadStatus::failed, 2);
        DownloadMetadataStore store;
        for (const auto& m : {m1, m2, queued}) {
            store.addDownloadedEpisode(m.fileName);
            store.saveMetadata(m);
        }
        // The library as scanned: the title's folder, and the unfinished job folders as issues.
        OfflineLibraryScanResult scanned;
        scanned.downloadedNames = store.downloadedEpisodes();
        OfflineFolderRecord r = folderRecord("Шоу", {});
        r.episodes = {jobRecord(p1, 1), jobRecord(p2, 2)};
        scanned.folders = {r};
        if (unfinishedJob)
            for (const QString& path : {otherTitle, unfinished}) {
                // The folder of the other title is reported first and as the same type of issue.
                // It must survive, so the deletion has to pick job folders by title and not take
                // every reported one.
                DownloadIssueRecord issue;
                issue.type = DownloadIssueType::brokenHlsFolder;
                issue.path = path;
                scanned.issues << issue;
            }
        auto loaded = begin(holder_->loadDownloads(false, false));
        QTRY_COMPARE(runner_->ports.size(), 1);
        runner_->ports[0]->postResult(scanned);
        QTRY_VERIFY(*loaded);
        // Kept for the checks after the deletion, when the holder's list may no longer contain it.
        const AnimeFolderPtr folder = holder_->folders().first();

        // The queue's downloads of the folder are cancelled first; the test decides when that ends.
        int cancels = 0;
        QString cancelledKey;
        // Holds the hook open until the test completes it, so the state in the middle of the
        // deletion can be looked at.
        Completer<void> cancelled;
        holder_->setFolderCancelHook([&](AnimeFolderPtr f) -> QCoro::Task<QStringList> {
            ++cancels;
            cancelledKey = OfflineDeletionService::folderKey(*f);
            co_await cancelled.future();
            // Names of downloads that the queue dropped. The deletion clears their stored names
            // and records together with those of the folder's own episodes.
            co_return QStringList{QStringLiteral("q3.velmoradl")};
        });
        if (held)
            QVERIFY(JobFolderRegistry::tryAcquire(p2));
        // Two confirmations of the same folder: the deletion runs once.
        holder_->deleteFolder(folder);
        holder_->deleteFolder(folder);
        QList<ConfirmationDialog*> dialogs;
        QVERIFY(testsupport::waitUntil([&] {
            // Both dialogs have to be open and their buttons visible before the first click, since
            // the second confirmation must arrive while the first deletion is running.
            dialogs = window.window.findChildren<ConfirmationDialog*>();
            return dialogs.size() == 2 && dialogs[0]->actionButton()->isVisible() && dialogs[1]->actionButton()->isVisible();
        }));
        std::reverse(dialogs.begin(), dialogs.end()); // the one on top first
        for (ConfirmationDialog* d : dialogs)
            QTest::mouseClick(d->actionButton(), Qt::LeftButton, {}, d->actionButton()->rect().center());
        QVERIFY(holder_->isDeletingFolder(*folder));
        // An episode counts as being deleted while its folder is, though no deletion of the
        // episode itself was started.
        QVERIFY(holder_->isDeletingEpisode(*folder->episodes.last()));
        cancelled.complete();
        if (held) {
            // What is left is shown again before the error.
            QTRY_COMPARE(runner_->ports.size(), 2);
            QCOMPARE(offlinetest::shownSnack(window), QString());
            runner_->ports[1]->postResult(scanned);
        }
        QTRY_VERIFY(!holder_->isDeletingFolder(*folder));
        JobFolderRegistry::release(p2);
        // Two confirmations, one deletion: the second finds the folder already being deleted and
        // does not reach the hook.
        QCOMPARE(cancels, 1);
        QCOMPARE(cancelledKey, OfflineDeletionService::folderKey(*folder));
        QVERIFY(!holder_->isDeletingEpisode(*folder->episodes.first()));
        QVERIFY(QFileInfo::exists(otherTitle));
        // The unfinished folder goes when the scan reported it and stays when it did not. This
        // holds in the held row too: the folder of e2 blocks its own removal, not that of the
        // unfinished job.
        QCOMPARE(QFileInfo::exists(unfinished), !unfinishedJob);
        if (held) {
            QTRY_COMPARE(offlinetest::shownSnack(window), QStringLiteral("error: Не удалось удалить папку"));
            QVERIFY(QFileInfo::exists(p2));
            // All three records stay, that of the cancelled q3 included: records are cleared after
            // the files are gone, and here one folder was left.
            QCOMPARE(store.downloadedEpisodes().size(), 3); // records stay
            QCOMPARE(store.metadataRecords().size(), 3);
            QCOMPARE(holder_->folders().size(), 1);
            QTRY_COMPARE(window.nav->currentRouteName(), std::optional<QString>(QStringLiteral("/folder")));
            return;
        }
        QTRY_COMPARE(offlinetest::shownSnack(window), QStringLiteral("success: Папка удалена"));
        QVERIFY(!QFileInfo::exists(p1) && !QFileInfo::exists(p2));
        QVERIFY(store.downloadedEpisodes().isEmpty()); // the cancelled finished download too
        QVERIFY(store.metadataRecords().isEmpty());
        QVERIFY(holder_->folders().isEmpty());
        QVERIFY(OfflineFolderIndexStore().load().isEmpty());
        QCOMPARE(*window.nav->currentRouteName(), QStringLiteral("/downloads"));
        // Removing unfinished job folders starts a fresh load; otherwise the list is up to date.
        QCOMPARE(runner_->ports.size(), unfinishedJob ? 2 : 1);
        if (unfinishedJob) {
            runner_->ports[1]->postResult(OfflineLibraryScanResult{});
            QTRY_VERIFY(!holder_->isScanning());
        }
    }

    // ---- local progress -------------------------------------------------------------------------

    void localSavesKeepTheFurthestPositionAndMoveTheFolderUp()
    {
        // The starting point is 600 of 1400 s, which the saves below try to lower to 300, 200 and
        // 0.
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = 600;
        m.localLength = 1400;
        // The folder used at 11:00 comes before the one used at 09:00, whatever the order of the
        // records passed in.
        libraryOf({folderRecord("Старое", {meta(5, 1)}, QDateTime(QDate(2026, 1, 1), QTime(11, 0))),
                   folderRecord("Шоу", {m})});
        QCOMPARE(holder_->folders().first()->animeName, QStringLiteral("Старое"));
        using std::chrono::seconds;
        // 300 is behind the stored 600, so the position stays and there is nothing new to send.
        // The folder still counts as used and moves to the front.
        QVERIFY(testsupport::run(holder_->saveLocalProgress(1, false, seconds(1400), seconds(300))));
        QCOMPARE(stored(1).localStopped, 600); // kept
        QVERIFY(!stored(1).pendingProgressSync);
        QCOMPARE(holder_->folders().first()->animeName, QStringLiteral("Шоу")); // used now
        // Finishing the episode replaces the position even though 200 is behind 600, and the
        // change is marked for the next sync.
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
        // Clears the position and the pending mark together, so no later sync sends a position
        // that the user has reset.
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
        // The server's 600 beats the local 300: it is taken over and nothing is sent.
        QTest::newRow("server ahead") << 300 << false << false << status(false, 600) << 0 << 600 << false << 0;
        // The local 700 is ahead, so it is sent and kept, and the reload callback runs once.
        QTest::newRow("local ahead and pending") << 700 << false << true << status(false, 600) << 1 << 700 << false << 1;
        // Finished on the server outranks a further local position: 1300 and the finished mark
        // replace the unfinished 1350.
        QTest::newRow("server finished behind") << 1350 << false << false << status(true, 1300) << 0 << 1300 << true << 0;
        QTest::newRow("equal, not pending") << 600 << false << false << status(false, 600) << 0 << 600 << false << 0;
        // With no status on the server the pending local position is sent as it is.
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
        // `server` is captured by value, since the handler runs later, when the request comes in.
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
        // Statuses are fetched for a whole studio, so one request covers its episodes.
        QCOMPARE(backend_->requests("Episode").first().query("studioId"), QStringLiteral("3"));
        QCOMPARE(pushes().size(), expectPushes);
        if (expectPushes) {
            QCOMPARE(pushes().first().value("stopped").toInt(), localStopped);
            QCOMPARE(pushes().first().value("episodeId").toInteger(), 1);
        }
        QCOMPARE(stored(1).localStopped, expectStopped);
        QCOMPARE(stored(1).localHasFinished, expectFinished);
        // True in every row: the mark goes after a successful push, and it is not set when the
        // server's values win or are equal.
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
        // Captured by reference in the handler, so the change to 200 further down takes effect
        // without installing a new one.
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
        // 10 s is within the 30 s in which neither the studio is fetched nor the episode sent
        // again, so the next sync does nothing although the episode is pending.
        clock_->clock().advance(10'000);
        QVERIFY(testsupport::run(holder_->syncProgressWithServer()));
        QCOMPARE(statusFetches(), 1); // the studio was fetched 10 s ago
        QCOMPARE(pushes().size(), 1);
        // The forced sync passes both limits: it fetches the studio and sends the episode again,
        // and this time the answer clears the mark.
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
            // Keeps the push open long enough for a local save to fall between the request and its
            // answer.
            a.delayMs = 400;
            return a;
        });
        auto sync = begin(holder_->syncProgressWithServer());
        // The backend has recorded the push with 700, so the save below comes after the value was
        // read for sending.
        QTRY_COMPARE(pushes().size(), 1);
        using std::chrono::seconds;
        QVERIFY(testsupport::run(holder_->saveLocalProgress(1, false, seconds(1400), seconds(800))));
        QTRY_VERIFY(*sync);
        // The answer to the push of 700 must neither put the position back nor clear the mark of a
        // value saved in the meantime.
        QCOMPARE(stored(1).localStopped, 800);
        QVERIFY(stored(1).pendingProgressSync); // 800 was never sent
    }

    void aSyncLeavesAFolderARepairHoldsAndCatchesUpAfterIt()
    {
        clock_.reset(); // the engine runs in real time
        DownloadSettings::instance() = DownloadSettings::defaults();
        DownloadLogger::setPrintSink([](const QString&) {});
        signIn();
        testsupport::NavWindow window;
        testsupport::OfflineRootFixture fx;
        holder_->setRootsFunction([&fx] { return fx.roots(); });
        testsupport::FakeCdn cdn;
        // The unanswered playlist keeps the engine running, and with it the claim on the job
        // folder, until the repair is cancelled.
        cdn.scriptAnswers(QStringLiteral("/held/index.m3u8"), {FakeAnswer::hangForever()});
        const auto episode = interruptedJob(fx.root(), 1, cdn.url(QStringLiteral("/held/index.m3u8")).toString());
        const QString folder = episode->job->folderName;
        holder_->setFoldersForTest({showFolder({episode})});
        backend_->setHandler(QStringLiteral("Episode"), [](const RecordedRequest& r) {
            if (r.verb == "GET")
                return FakeAnswer::json(episodesAnswer({serverEpisode(1, status(false, 600))}));
            return FakeAnswer::json(QByteArray("{}"));
        });
        auto repair = begin(holder_->repairBrokenEpisodes(holder_->folders().first(), episode));
        QVERIFY(testsupport::waitUntil([&] { return cdn.count(QStringLiteral("/held/index.m3u8")) == 1; }));
        QVERIFY(JobFolderRegistry::isHeld(folder));

        // The server's position is taken while the repair's engine holds the folder: the library
        // shows it, the record has it, the engine's manifest stays as the engine has it.
        QVERIFY(testsupport::run(holder_->syncProgressWithServer()));
        QCOMPARE(stored(1).localStopped, std::optional<qint64>(600));
        QVERIFY(JobFolderRegistry::isHeld(folder));
        // Read from disk: the position reached the list but not the manifest, which belongs to the
        // engine for as long as it holds the folder. Writing it from here could be overwritten by
        // the engine or overwrite its state.
        const auto during = testsupport::OfflineRootFixture::readJob(folder);
        QVERIFY(during && !during->metadata.localStopped);

        // Once the repair has ended, its manifest and its record carry the position.
        holder_->cancelRepairFile(episode);
        QVERIFY(testsupport::waitUntil([&] {
            const auto job = testsupport::OfflineRootFixture::readJob(folder);
            return job && job->metadata.localStopped == std::optional<qint64>(600);
        }));
        // The job began as failed, so this status shows that the manifest was written at the end
        // of the repair and has both the engine's outcome and the position.
        QCOMPARE(testsupport::OfflineRootFixture::readJob(folder)->status, DownloadStatus::canceled);
        QVERIFY(testsupport::waitUntil([&] { return runner_->ports.size() == 1; }));
        runner_->ports[0]->postResult(OfflineLibraryScanResult{});
        QTRY_VERIFY(*repair);
        const QList<DownloadedEpisodeMetadata> records = DownloadMetadataStore().metadataRecords();
        // The sync and the repair both save metadata for this episode, and they must end up in one
        // record.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().localStopped, std::optional<qint64>(600));
        DownloadLogger::setPrintSink(nullptr);
    }

    void aGuestOrOfflineSyncsNothing()
    {
        // The episode is pending and the sync is forced, so neither a lack of work nor the 30 s
        // limits can explain the absence of requests; the missing sign-in does.
        DownloadedEpisodeMetadata m = meta(1, 1);
        m.localStopped = 700;
        m.localLength = 1400;
        m.pendingProgressSync = true;
        libraryOf({folderRecord("Шоу", {m})});
        QVERIFY(testsupport::run(holder_->syncProgressWithServer(std::nullopt, true)));
        QCOMPARE(backend_->requests(QStringLiteral("Episode")).size(), 0);
    }
};

// Unlike the issue fix test, this one opens windows, dialogs and snack bars, so it needs the main
// function that creates a GUI application and not the guiless one.
QTEST_MAIN(TestOfflineLibraryHolder)
#include "tst_offline_library_holder.moc"
