// velmora-test: timeout=300
// The download queue with the real engine over a loopback CDN: three HLS episodes with the second
// failing and then retried, a cancel in the middle of a run (partial files go only once the engine
// has stopped), a queue process killed with SIGKILL whose job is written canceled at the next
// start and then resumed from its parts, and a library repair killed the same way, which comes back
// in the library as an unfinished download and is continued from there.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <sys/types.h>

#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/offline_library_scanner.h"
#include "downloads/logic/offline_repair_service.h"
#include "downloads/logic/pending_download_recovery.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/save_debouncer.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "queue_fixture.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/test_ca.h"

#ifndef QUEUE_KILL_RUNNER_PATH
#error "QUEUE_KILL_RUNNER_PATH must name the runner"
#endif

using namespace dltest;
using S = DownloadTaskStatus;

// Drives the queue through EpisodeDownloader against a local server and compares three views of
// the outcome: the items in memory, the job written in its folder, and the records in the
// preference stores. Requests go in through downloadSelected, the test polls until the queue has
// settled or finished, and only then looks at the disk. The kill tests run the first half in a
// child process and carry on over the same preference folder and download root, so what they find
// is what that process had saved. Settings, the SharedPrefs instance and the pending manifest
// saves are process-wide, so init resets the settings and the tests that install their own
// preferences drop them at the end.
class TestDownloadQueueE2e : public QObject {
    Q_OBJECT

    // The queue's environment with the real engine.
    static EpisodeDownloaderEnv realEngine(QueueFixture& fx)
    {
        EpisodeDownloaderEnv env = fx.env();
        env.engineFactory = {};
        return env;
    }

    // A folder that does not exist yet lists as empty, so this can be polled before the job has
    // created it. A part still being written counts as well.
    static int segmentFiles(const QString& folder) { return QDir(folder + "/segments").entryList(QDir::Files).size(); }

    // The preference store of one run of the application over `folder`.
    struct PrefsRun {
        // The members are destroyed in reverse order, storage before secure. The destructor body
        // runs before both, so the SharedPrefs instance is gone while the storage it was built on
        // is still alive.
        testsupport::FakeSecureStore secure;
        std::unique_ptr<SecureStorage> storage = secure.storage();
        explicit PrefsRun(const QString& folder)
        {
            SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, folder));
            QCoro::waitFor(SharedPrefs::instance().init());
        }
        ~PrefsRun() { SharedPrefs::setInstance(nullptr); }
    };

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        testsupport::generatedStreams();
        testsupport::downloadStreams();
    }

    void init()
    {
        // The settings outlive a single test, so they go back to the defaults before the next one.
        // The short delays of 10 and 20 ms keep the retries of a failing part from eating into the
        // wait limits.
        DownloadSettings::instance() = DownloadSettings::defaults();
        DownloadSettings::instance().retryDelay1Ms = 10;
        DownloadSettings::instance().retryDelay2Ms = 20;
    }

    void threeEpisodesTheSecondFailingThenRetried()
    {
        QueueFixture fx;
        testsupport::FakeCdn cdn;
        const QString variant = testsupport::downloadStreams().master + "/v1080";
        for (const QString& p : {"/e1", "/e2", "/e3"})
            cdn.serveFolder(p, variant);
        // The script answers only these three requests with 503. It is used up when the episode
        // fails, so the later retry gets the real part.
        cdn.scriptStatuses("/e2/seg001.ts", {503, 503, 503}); // every try of one part
        auto q = EpisodeDownloader::hls(QueueFixture::studio(), realEngine(fx));
        QList<Download> requests;
        for (int i = 1; i <= 3; ++i)
            requests.append(QueueFixture::hlsRequest(i, cdn.url(QString("/e%1/index.m3u8").arg(i)).toString()));
        runToEnd(q->downloadSelected(requests));
        // Waits for settled, not finished: with a failed item among the three the queue does not
        // count as finished, and waiting for that would run into the limit.
        QVERIFY(testsupport::waitUntil([&] { return q->settled(); }, 60000));
        const auto items = q->queue();
        QCOMPARE(items[0]->status, S::complete);
        QCOMPARE(items[1]->status, S::failed);
        QCOMPARE(items[2]->status, S::complete);
        QVERIFY(fx.messages.isEmpty()); // not finished: one failed
        DownloadMetadataStore store;
        // The indexes are zero-based, so requests[0] and requests[2] are episodes 1 and 3. Episode
        // 3 being there shows that a failure in the middle does not stop the queue.
        QCOMPARE(store.downloadedEpisodes(), (QStringList{requests[0].storageName, requests[2].storageName}));
        QCOMPARE(fx.pending(), QStringList{items[1]->job.folderName}); // the failed job stays for a resume

        // The queue has come to rest by now, so putting the item back is followed by an explicit
        // start.
        q->requeue(items[1], items[1]->progress);
        q->startNextIfIdle();
        QVERIFY(testsupport::waitUntil([&] { return q->finished(); }, 60000));
        // Three and not four or five: the retry adds the missing episode without a second entry
        // for the ones already stored.
        QCOMPARE(store.downloadedEpisodes().size(), 3);
        QCOMPARE(store.metadataRecords().size(), 3);
        QVERIFY(fx.pending().isEmpty());
        // One message over both runs, since the first run ended without any.
        QCOMPARE(fx.messages, QStringList{QString::fromUtf8(EpisodeDownloader::kFinishedText)});
        // Read back from the folder, so this checks the saved manifest and not the item in memory.
        const auto job = DownloadJob::readFromDirectorySync(items[1]->job.folderName);
        QCOMPARE(job->status, DownloadStatus::completed);
        QVERIFY(job->isPlayableOnDisk());
    }

    void aCancelMidRunDeletesPartialFilesOnlyAfterTheEngineStopped()
    {
        QueueFixture fx;
        testsupport::FakeCdn cdn;
        cdn.serveFolder("/h", testsupport::generatedStreams().hls320);
        // The delay keeps the first episode running long enough for the cancel to land between two
        // parts.
        cdn.setLatencyMs(30);
        auto q = EpisodeDownloader::hls(QueueFixture::studio(), realEngine(fx));
        const QString url = cdn.url("/h/index.m3u8").toString();
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(1, url), QueueFixture::hlsRequest(2, url)}));
        // Both items must be in the queue and enqueueing over before their folders are read by
        // index. The two requests share one address but have different episode numbers, hence
        // separate folders.
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 2 && !q->enqueueing(); }));
        const QString running = q->queue().at(0)->job.folderName;
        const QString waiting = q->queue().at(1)->job.folderName;
        // Two files in the segment folder show that the engine is really writing when the cancel
        // comes.
        QVERIFY(testsupport::waitUntil([&] { return segmentFiles(running) >= 2; }, 30000));
        QCOMPARE(fx.pending().size(), 2);
        q->cancelAll();
        // Checked straight after cancelAll, with no wait in between: the pending list is already
        // empty here while the folder still stands. The folders are expected to be gone only after
        // whenPurged.
        QVERIFY(QDir(running).exists()); // nothing deleted before the engine has returned
        QVERIFY(fx.pending().isEmpty());
        QVERIFY(testsupport::run(q->whenPurged(), 30000));
        QVERIFY(!q->engineRunPending());
        QVERIFY(!QDir(running).exists());
        QVERIFY(!QDir(waiting).exists());
        QCOMPARE(SaveDebouncer::pendingCount(), 0); // no late manifest write brings a folder back
        QVERIFY(QDir(fx.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QVERIFY(DownloadMetadataStore().downloadedEpisodes().isEmpty());
    }

    // An AnimeVost episode (one MP4): the finished file is all that stays in the root, also when the
    // batch had stored a local preview, which the queue then writes into the finished job.
    void aFinishedSingleFileLeavesOnlyItsFile()
    {
        QueueFixture fx;
        testsupport::FakeCdn cdn;
        const QByteArray media = readAll(testsupport::generatedStreams().mp4);
        cdn.serveText("/v/2147411570.mp4", media, "video/mp4");
        EpisodeDownloaderEnv env = realEngine(fx);
        // The plan hands the address straight back, so the download goes to the local server
        // without a lookup.
        env.urlPlan = [](QString, EpisodeQuality, QString url) -> QCoro::Task<AnimeVostUrlPlan> {
            AnimeVostUrlPlan plan;
            plan.primaryUrl = url;
            co_return plan;
        };
        auto q = EpisodeDownloader::singleFile(QueueFixture::studio(), env);
        const EpisodeFileNames names = buildSingleFileNames("Тест", "3", "Vost");
        Download d = QueueFixture::hlsRequest(3, cdn.url("/v/2147411570.mp4").toString());
        d.storageName = names.storageName;
        d.metadata->fileName = names.storageName;
        d.metadata->preview = "https://img.example/e3.jpg";
        d.isAnimeVostSingleFile = true;
        d.animeVostEpisodeId = "2147411570";
        // The request keeps the remote preview address and only this copy gets the local path. The
        // last check of the test can therefore tell which of the two ended up in the stored
        // record.
        DownloadedEpisodeMetadata withLocal = *d.metadata;
        withLocal.preview = EpisodePreviewDownloader::previewPath(fx.root(), d.storageName, *d.metadata->preview);
        writeFile(*withLocal.preview, "jpeg");
        DownloadMetadataStore().saveMetadata(withLocal);

        runToEnd(q->downloadSelected({d}));
        QVERIFY(testsupport::waitUntil([&] { return q->settled(); }, 60000));
        QCOMPARE(q->queue().first()->status, S::complete);
        QCOMPARE(readAll(fx.root() + "/" + names.storageName), media);
        QVERIFY(!QFileInfo::exists(fx.root() + "/" + names.storageName + DownloadJob::kFolderSuffix));
        // The Hidden filter is needed to see the preview folder, whose name starts with a dot. It
        // would also show a leftover hidden file.
        QCOMPARE(QDir(fx.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{".episode_previews", names.storageName}));
        QCOMPARE(SaveDebouncer::pendingCount(), 0);
        QCOMPARE(DownloadMetadataStore().metadataRecords().last().preview, withLocal.preview);
    }

    void aKilledRunIsCanceledAtTheNextStartAndResumesFromItsParts()
    {
        testsupport::FakeCdn cdn(testsupport::FakeBackend::Mode::Http);
        cdn.serveFolder("/h", testsupport::generatedStreams().hls320);
        cdn.setLatencyMs(20);
        testsupport::TempDir prefsDir;
        testsupport::TempDir root;
        const QString url = cdn.url("/h/index.m3u8").toString();
        // The runner is given no episode number, so the 3 here has to match the one it downloads.
        // Otherwise the polling below would watch a folder that never fills.
        const QString folder = root.path() + "/" + QueueFixture::hlsRequest(3).storageName;

        QProcess runner;
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(QStringLiteral(QUEUE_KILL_RUNNER_PATH), {prefsDir.path(), root.path(), url});
        QVERIFY(runner.waitForStarted());
        // Also ends when the runner exits early, so a crash does not cost the full minute. The
        // next check tells the two cases apart.
        QVERIFY(testsupport::waitUntil([&] { return segmentFiles(folder) >= 6 || runner.state() == QProcess::NotRunning; }, 60000));
        QVERIFY(runner.state() != QProcess::NotRunning);
        ::kill(pid_t(runner.processId()), SIGKILL);
        // Once the process is gone nothing writes to the folder any more, and the manifest can be
        // read as the kill left it.
        QVERIFY(runner.waitForFinished(10000));
        const auto killed = DownloadJob::readFromDirectorySync(folder);
        QVERIFY(killed);
        // Either status is accepted, as it depends on which save had reached the disk at the kill.
        QVERIFY(killed->status == DownloadStatus::downloading || killed->status == DownloadStatus::queued);

        // The next start, over the same preferences.
        testsupport::FakeSecureStore secure;
        auto storage = secure.storage();
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, prefsDir.path()));
        QCoro::waitFor(SharedPrefs::instance().init());
        QCOMPARE(DownloadQueueStore().paths(), QStringList{folder});
        QCOMPARE(testsupport::run(PendingDownloadRecovery::cancelInterruptedJobs()), std::optional<int>(1));
        const auto canceled = DownloadJob::readFromDirectorySync(folder);
        QCOMPARE(canceled->status, DownloadStatus::canceled);
        QCOMPARE(canceled->error, std::optional<QString>(DownloadEngine::kCanceledText));
        // The segments on disk (the last one may be cut off) are what the resume starts from.
        const int done = segmentFiles(folder) - 1;
        // At least six files were seen before the kill; less the one that may be cut off, five
        // remain.
        QVERIFY(done >= 5);

        // Resuming fetches only what was missing.
        const int before = cdn.server().totalCount();
        EpisodeDownloaderEnv env;
        const QString r = root.path();
        // The path is captured by value, but captures live in the lambda and not in the coroutine,
        // so the lambda has to outlive a call that is still running.
        env.rootLookup = [r]() -> QCoro::Task<std::optional<QString>> { co_return r; };
        env.showSuccess = [](const QString&) {};
        {
            auto q = EpisodeDownloader::hls(QueueFixture::studio(), env);
            runToEnd(q->downloadSelected({QueueFixture::hlsRequest(3, url)}));
            // Settled is accepted too, so a failed download ends the wait at once and shows up in
            // the status check.
            QVERIFY(testsupport::waitUntil([&] { return q->finished() || q->settled(); }, 60000));
            QCOMPARE(q->queue().first()->status, S::complete);
        }
        const int segments = QDir(testsupport::generatedStreams().hls320).entryList({"seg*.ts"}, QDir::Files).size();
        // With 20 segments and 7 files on disk, done is 6 and at most 20 - 6 + 2 = 16 requests may
        // follow. The 2 leaves room for requests other than parts, such as the playlist.
        QVERIFY2(cdn.server().totalCount() - before <= segments - done + 2,
                 qPrintable(QString("%1 requests after the resume").arg(cdn.server().totalCount() - before)));
        QVERIFY(DownloadQueueStore().paths().isEmpty());
        // The instance was built on the local storage, so it is dropped before that goes out of
        // scope.
        SharedPrefs::setInstance(nullptr);
    }

    void aKilledRepairComesBackAsAnUnfinishedDownloadToContinue()
    {
        testsupport::FakeCdn cdn(testsupport::FakeBackend::Mode::Http);
        cdn.serveFolder("/h", testsupport::generatedStreams().hls320);
        testsupport::TempDir prefsDir;
        testsupport::TempDir root;
        const Download request = QueueFixture::hlsRequest(4, cdn.url("/h/index.m3u8").toString());
        const QString folder = root.path() + "/" + request.storageName;
        const int segments = QDir(testsupport::generatedStreams().hls320).entryList({"seg*.ts"}, QDir::Files).size();
        EpisodeDownloaderEnv env;
        const QString r = root.path();
        env.rootLookup = [r]() -> QCoro::Task<std::optional<QString>> { co_return r; };
        env.showSuccess = [](const QString&) {};

        // A finished episode loses most of its parts; the library's scan marks it failed.
        {
            // Lives only for this block, and is declared before the queue so that the queue goes
            // first. The preferences are closed before the runner opens the same folder.
            PrefsRun run(prefsDir.path());
            auto q = EpisodeDownloader::hls(QueueFixture::studio(), env);
            runToEnd(q->downloadSelected({request}));
            QVERIFY(testsupport::waitUntil([&] { return q->finished() || q->settled(); }, 60000));
            QCOMPARE(q->queue().first()->status, S::complete);
            QCOMPARE(segmentFiles(folder), segments);
            const QStringList parts = QDir(folder + "/segments").entryList(QDir::Files, QDir::Name);
            // The names are sorted and the first two are kept, which leaves segments - 2 parts
            // missing.
            for (const QString& part : parts.mid(2))
                QVERIFY(QFile::remove(folder + "/segments/" + part));
            QCOMPARE(testsupport::run(OfflineLibraryScanner::markMissingFilesFailed({folder})), std::optional<int>(1));
            QCOMPARE(DownloadJob::readFromDirectorySync(folder)->status, DownloadStatus::failed);
        }

        // Its tile's repair runs in a process that is killed in the middle.
        cdn.setLatencyMs(20);
        QProcess runner;
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(QStringLiteral(QUEUE_KILL_RUNNER_PATH), {QStringLiteral("repair"), prefsDir.path(), folder});
        QVERIFY(runner.waitForStarted());
        // The repair starts with two parts on disk, so six files mean that it has fetched at least
        // four itself.
        QVERIFY(testsupport::waitUntil([&] { return segmentFiles(folder) >= 6 || runner.state() == QProcess::NotRunning; }, 60000));
        QVERIFY(runner.state() != QProcess::NotRunning);
        ::kill(pid_t(runner.processId()), SIGKILL);
        QVERIFY(runner.waitForFinished(10000));
        QCOMPARE(DownloadJob::readFromDirectorySync(folder)->status, DownloadStatus::downloading);

        // The next start writes the interrupted run canceled.
        PrefsRun next(prefsDir.path());
        QCOMPARE(DownloadQueueStore().paths(), QStringList{folder});
        QCOMPARE(testsupport::run(PendingDownloadRecovery::cancelInterruptedJobs()), std::optional<int>(1));
        QCOMPARE(DownloadJob::readFromDirectorySync(folder)->status, DownloadStatus::canceled);
        // With the queue's list empty, the folder has to be found by the library scan that
        // follows.
        QVERIFY(DownloadQueueStore().paths().isEmpty());

        // The library lists it in its folder, not whole, and among the issues as unfinished.
        OfflineLibraryScanRequest scan;
        scan.roots = {root.path()};
        scan.downloadedNames = DownloadMetadataStore().downloadedEpisodes();
        scan.metadataJson = DownloadMetadataStore().rawMetadata();
        scan.activePaths = OfflineLibraryScanRunner::activeDownloadFilePaths(scan.roots);
        QVERIFY(scan.activePaths.isEmpty());
        const OfflineLibraryScanResult scanned = OfflineLibraryScanner::scan(scan);
        QCOMPARE(scanned.folders.size(), 1);
        const AnimeFolderPtr library = OfflineLibraryScanner::toAnimeFolder(scanned.folders.first());
        QCOMPARE(library->episodes.size(), 1);
        const DownloadedEpisodePtr episode = library->episodes.first();
        QCOMPARE(OfflineLibrary::entryPath(*episode), folder);
        QVERIFY(OfflineLibrary::canResume(*episode));
        QCOMPARE(scanned.issues.size(), 1);
        QCOMPARE(scanned.issues.first().type, DownloadIssueType::brokenHlsFolder);
        QCOMPARE(scanned.issues.first().title, QStringLiteral("Незавершённая загрузка"));

        // Continued from the library, it finishes from the parts it has.
        const int before = cdn.server().totalCount();
        OfflineRepairService service;
        const QList<DownloadedEpisodePtr> candidates = OfflineRepairService::repairCandidates(*library, episode);
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(testsupport::run(service.repairFile(candidates.first()), 60000),
                 std::optional<OfflineRepairResult>(OfflineRepairResult::completed));
        QVERIFY(DownloadJob::readFromDirectorySync(folder)->isPlayableOnDisk());
        // Strictly fewer than were missing after the damage, so the parts from the killed repair
        // must have been used. With 20 segments 18 were missing; six files with one cut off leave
        // 15 to fetch, plus the playlist.
        QVERIFY(cdn.server().totalCount() - before < segments - 2);
        QVERIFY(DownloadQueueStore().paths().isEmpty());
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included below, after
// the class.
QTEST_MAIN(TestDownloadQueueE2e)
#include "tst_download_queue_e2e.moc"
