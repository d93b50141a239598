// velmora-test: timeout=120
// The download queue over a scripted engine: how items move between statuses, batches, resuming a
// stored job, superseded runs, the no-space rule, recording finished downloads, the AnimeVost
// mirror list; cancelling (all, one item, a stuck engine, a reused folder, links never followed),
// the background pause, and one engine per job folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "downloads/logic/download_storage_service.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/offline_repair_service.h"
#include "downloads/models/download_error.h"
#include "downloads/models/save_debouncer.h"
#include "queue_fixture.h"
#include "utils/clock.h"

using namespace dltest;

// The data tables hold this enum in QVariant-backed columns, so addColumn() and QFETCH need it as
// a metatype. The macro has to stand at global scope, before its first use, which is why it comes
// ahead of the namespace.
Q_DECLARE_METATYPE(DownloadTaskStatus)

namespace tst_download_queue_detail {

// The job as the engine ends it with its files on disk (a playlist and one segment).
DownloadJob completeOnDisk(DownloadJob job)
{
    // The playlist names its segment relative to the job folder, and the same path is written as
    // the part below, so playlist, part list and disk agree. Tests that need a broken job take one
    // of these pieces away afterwards.
    writeFile(job.playlistPath(), "#EXTM3U\n#EXTINF:1,\nsegments/000000.ts\n#EXT-X-ENDLIST\n");
    DownloadPart part;
    part.path = job.folderName + "/segments/000000.ts";
    part.status = DownloadStatus::completed;
    // Both counts are the length of "abcd", the content written below. Change one and the other
    // has to follow, or the part would claim a size its file does not have.
    part.bytesDownloaded = 4;
    part.bytesTotal = 4;
    writeFile(part.path, "abcd");
    job.parts = {part};
    job.status = DownloadStatus::completed;
    return job;
}

// Runs what the event loop has queued (no waiting for time).
void drain()
{
    // Posted events go first, so work resumed by a queued call runs before the checks that follow.
    // Nothing sleeps here, so a timer that is not yet due stays pending.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Keeps the queue's order, so a test can compare the whole queue with one list and see a wrong
// status on an item it did not mean to touch.
QList<DownloadTaskStatus> statuses(const EpisodeDownloader& q)
{
    QList<DownloadTaskStatus> out;
    for (const auto& item : q.queue())
        out.append(item->status);
    return out;
}

} // namespace tst_download_queue_detail

using namespace tst_download_queue_detail;
using S = DownloadTaskStatus;

// Each test makes its own QueueFixture and plays the engine by hand: waitRuns(n) waits until n
// engines have started, run(i) is the i-th of them in start order, and finish(), finishWith() or
// throwError() ends it. The count covers the whole fixture, so two queues over one fixture share
// the numbering.
class TestDownloadQueue : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. The registry is static and
    // outlives a fixture, so a folder still held by an earlier test shows up here instead of as a
    // run that waits for no visible reason.
    void init() { QVERIFY(JobFolderRegistry::heldFolders().isEmpty()); }

    // ---- runs ------------------------------------------------------------------------------

    void runEndMovesTheItem_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<DownloadTaskStatus>("status");
        QTest::addColumn<bool>("nextStarted");
        QTest::newRow("completed") << "completed" << S::complete << true;
        QTest::newRow("failed") << "failed" << S::failed << true;
        QTest::newRow("canceled") << "canceled" << S::canceled << true;
        QTest::newRow("engine throws") << "throw" << S::failed << true;
        // These two rows only report through onUpdate and the engine does not return. The item
        // takes the reported status at once, but the queue starts the next item only when the run
        // itself ends, hence false in the last column.
        QTest::newRow("update reports failed") << "update-failed" << S::failed << false;
        QTest::newRow("update reports canceled") << "update-canceled" << S::canceled << false;
    }

    void runEndMovesTheItem()
    {
        QFETCH(QString, end);
        QFETCH(DownloadTaskStatus, status);
        QFETCH(bool, nextStarted);
        QueueFixture fx;
        auto q = fx.hlsQueue();
        // Waits for downloadSelected() alone. The engine may start a little later, so waitRuns()
        // has to come before run(0) is touched.
        runToEnd(q->downloadSelected(QueueFixture::hlsRequests(2)));
        QVERIFY(fx.waitRuns(1));
        auto first = q->queue().at(0);
        QCOMPARE(first->status, S::running);
        QCOMPARE(q->queue().at(1)->status, S::enqueued);
        auto engine = fx.run(0);
        if (end == "completed") {
            engine->finishWith(completeOnDisk(engine->job));
        } else if (end == "failed") {
            engine->finish(DownloadStatus::failed, "HTTP 404");
        } else if (end == "canceled") {
            engine->finish(DownloadStatus::canceled, DownloadEngine::kCanceledText);
        } else if (end == "throw") {
            engine->throwError("boom");
        } else {
            // A copy, so the status goes to the queue only through the callback and the engine's
            // own job stays as it was.
            DownloadJob j = engine->job;
            j.status = end == "update-failed" ? DownloadStatus::failed : DownloadStatus::canceled;
            engine->onUpdate(j);
        }
        // The end of a run reaches the queue through the event loop, so the status is polled and
        // not read straight away.
        QVERIFY(testsupport::waitUntil([&] { return first->status == status; }));
        if (nextStarted) {
            QVERIFY(fx.waitRuns(2));
            QCOMPARE(q->queue().at(1)->status, S::running);
        } else {
            QCOMPARE(fx.runs().size(), 1);
        }
        if (end == "throw")
            QVERIFY(!fx.logged("job.fail").isEmpty());
        if (end == "completed") {
            // A completed run leaves three traces: full progress, the file name in the finished
            // list, and the folder gone from the pending list. The last one keeps a finished job
            // from being taken for an unfinished one.
            QCOMPARE(first->progress, 100);
            QCOMPARE(SharedPrefs::instance().downloadedEpisodes(), QStringList{first->task.fileName});
            QVERIFY(!fx.pending().contains(first->job.folderName));
        }
    }

    void batchOfOneStartsAtOnceBatchOfThreeEnqueuesTheRestInTheBackground()
    {
        QueueFixture fx;
        auto one = fx.hlsQueue();
        runToEnd(one->downloadSelected({QueueFixture::hlsRequest(1)}));
        // With one request nothing is left for the background, so the flag is already down when
        // downloadSelected() returns. The batch of three below has to be waited for.
        QVERIFY(!one->enqueueing());
        QVERIFY(fx.waitRuns(1));
        QCOMPARE(one->queue().size(), 1);

        auto three = fx.hlsQueue();
        runToEnd(three->downloadSelected(
            {QueueFixture::hlsRequest(11), QueueFixture::hlsRequest(12), QueueFixture::hlsRequest(13)}));
        QVERIFY(testsupport::waitUntil([&] { return three->queue().size() == 3 && !three->enqueueing(); }));
        // The second engine of the fixture is the first one of this queue: run(0) belongs to the
        // queue above and stays open to the end of the test. That is why this queue's items are
        // runs 1, 2 and 3.
        QVERIFY(fx.waitRuns(2));
        QCOMPARE(statuses(*three), (QList<S>{S::running, S::enqueued, S::enqueued}));
        QCOMPARE(fx.runs().size(), 2); // nothing more until the first run ends
        // The pending list is shared by both queues: one folder from the first and three from the
        // second. Waiting items count as well as running ones.
        QCOMPARE(fx.pending().size(), 4);
        fx.run(1)->finishWith(completeOnDisk(fx.run(1)->job));
        QVERIFY(fx.waitRuns(3));
        QCOMPARE(statuses(*three), (QList<S>{S::complete, S::running, S::enqueued}));
        QCOMPARE(fx.logged("queue.next").size(), 1);
        fx.run(2)->finishWith(completeOnDisk(fx.run(2)->job));
        QVERIFY(fx.waitRuns(4));
        fx.run(3)->finishWith(completeOnDisk(fx.run(3)->job));
        QVERIFY(testsupport::waitUntil([&] { return three->finished(); }));
        // Only the second queue has emptied, so there is one message. The first queue's engine is
        // still open and must not add its own.
        QCOMPARE(fx.messages, QStringList{QString::fromUtf8(EpisodeDownloader::kFinishedText)});
        QCOMPARE(fx.logged("queue.empty").size(), 1);
        QVERIFY(fx.logged("queue.empty").first().contains("completed=3"));
    }

    void aStoredManifestIsResumedWithItsPercent_data()
    {
        QTest::addColumn<int>("donePart");
        QTest::addColumn<int>("progress");
        // Two of the four parts below are completed, so 2 / 4 gives 50. With none completed the
        // item shows -1, not 0.
        QTest::newRow("half done") << 2 << 50;
        QTest::newRow("nothing done reads -1") << 0 << -1;
    }

    void aStoredManifestIsResumedWithItsPercent()
    {
        QFETCH(int, donePart);
        QFETCH(int, progress);
        QueueFixture fx;
        // The request and the stored manifest differ in their address on purpose: the check at the
        // end shows which side each field of the resumed job came from.
        Download request = QueueFixture::hlsRequest(5, "https://new.example/e.m3u8");
        const QString folder = fx.root() + "/" + request.storageName;
        DownloadJob stored = hlsJob(folder, "https://old.example/e.m3u8");
        stored.metadata.episodeName = "stored metadata";
        stored.serverSideIp = "203.0.113.9";
        stored.outputPath = fx.root() + "/elsewhere.mp4"; // an HLS job never keeps one
        for (int i = 0; i < 4; ++i) {
            DownloadPart p;
            p.index = i;
            // Pads the index to six digits, so the four parts are 000000.ts to 000003.ts. For
            // "half done" the first two get a file and the completed status, and the other two
            // stay queued with no file.
            p.path = QString("%1/segments/%2.ts").arg(folder).arg(i, 6, 10, QChar('0'));
            p.status = i < donePart ? DownloadStatus::completed : DownloadStatus::queued;
            if (i < donePart)
                writeFile(p.path, "seg");
            stored.parts.append(p);
        }
        // The manifest has to be on disk before the queue sees the request, because the queue
        // resumes from what it finds in the folder.
        QVERIFY(runToEndValue(stored.save()));
        auto q = fx.hlsQueue();
        // No row expects -2, so it can mean "no item seen yet". Only the first change that shows
        // an item is recorded, and later progress updates cannot overwrite the percent it was
        // enqueued with.
        int enqueuedProgress = -2;
        QObject::connect(q.get(), &Downloader::queueChanged, q.get(), [&] {
            if (!q->queue().isEmpty() && enqueuedProgress == -2)
                enqueuedProgress = q->queue().last()->progress;
        });
        runToEnd(q->downloadSelected({request}));
        QVERIFY(fx.waitRuns(1));
        QCOMPARE(enqueuedProgress, progress);
        const DownloadJob& given = fx.run(0)->job;
        QCOMPARE(given.parts.size(), 4);
        // The address comes from the new request, since the stored one may no longer work, while
        // parts, metadata and server address come from the manifest. Taking the old link would
        // resume from the wrong source.
        QCOMPARE(given.sourceLink, request.sourceLink);
        QCOMPARE(given.metadata.episodeName, QString("stored metadata"));
        QCOMPARE(given.serverSideIp, std::optional<QString>("203.0.113.9")); // a queue without one keeps it
        QVERIFY(!given.outputPath);
    }

    void aSupersededRunPutsItsItemBackToEnqueued()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(1)}));
        QVERIFY(fx.waitRuns(1));
        auto first = q->queue().first();
        // A new batch takes the queue over while the first run is still going.
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(2)}));
        // The late run ends with all its files in place, so only the change of batch can keep it
        // from counting. Its item goes back to enqueued instead of complete, and the finished list
        // stays empty.
        fx.run(0)->finishWith(completeOnDisk(fx.run(0)->job));
        QVERIFY(testsupport::waitUntil([&] { return first->status == S::enqueued; }));
        QVERIFY(SharedPrefs::instance().downloadedEpisodes().isEmpty()); // the old run recorded nothing
    }

    void isNoSpaceError_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("noSpace");
        QTest::newRow("no space left") << "FileSystemException: write failed (No space left on device)" << true;
        QTest::newRow("errno = 28") << "OS Error: errno = 28" << true;
        QTest::newRow("os error: 28") << "write: OS Error: 28" << true;
        // The odd capitals here and in the row above show that the match ignores case.
        QTest::newRow("not enough space") << "There is NOT ENOUGH SPACE on the disk" << true;
        // On POSIX systems 2 means a missing file and 28 a full disk, so a missing file must not
        // stop the whole queue.
        QTest::newRow("errno = 2") << "errno = 2" << false;
        // HTTP 507 tells of storage running out on the server. It says nothing about the local
        // disk, so it counts as an ordinary failure.
        QTest::newRow("http") << "HTTP 507" << false;
    }

    void isNoSpaceError()
    {
        QFETCH(QString, text);
        QFETCH(bool, noSpace);
        QCOMPARE(EpisodeDownloader::isNoSpaceError(text), noSpace);
    }

    void aFullDiskCancelsTheRestOpensTheDialogAndDeletesNothing()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected(QueueFixture::hlsRequests(3)));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 3 && !q->enqueueing(); }));
        QVERIFY(fx.waitRuns(1));
        // The status is the same as for an "HTTP 404" end, after which the next item starts. Only
        // the text makes the queue stop here, through the rule tested by isNoSpaceError().
        fx.run(0)->finish(DownloadStatus::failed, "FileSystemException: No space left on device");
        QVERIFY(testsupport::waitUntil([&] { return q->queue().first()->status == S::failed; }));
        QCOMPARE(statuses(*q), (QList<S>{S::failed, S::canceled, S::canceled}));
        QCOMPARE(fx.storageDialogs, 1);
        QVERIFY(q->cancelRequested());
        // All three folders stay pending and keep their manifests, the canceled items too. That is
        // the difference from cancelAll(), which removes the files: here the user can free some
        // space and go on.
        QCOMPARE(fx.pending().size(), 3);
        for (const auto& item : q->queue())
            QVERIFY(QFileInfo(item->job.folderName + "/manifest.json").isFile());
        QCOMPARE(fx.runs().size(), 1);
        // The next batch clears the cancelled state.
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(9)}));
        QVERIFY(!q->cancelRequested());
        QVERIFY(fx.waitRuns(2));
    }

    void aFullDiskReportedByAThrowAlsoStopsTheQueue()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected(QueueFixture::hlsRequests(2)));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 2 && !q->enqueueing(); }));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->throwError("OS Error: errno = 28");
        // Waits for the dialog and not for the status, as it is the dialog that shows the thrown
        // text was recognised as a full disk.
        QVERIFY(testsupport::waitUntil([&] { return fx.storageDialogs == 1; }));
        QCOMPARE(statuses(*q), (QList<S>{S::failed, S::canceled}));
    }

    void aCompletedJobMissingItsFilesIsCompleteButNotRecorded()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(1)}));
        QVERIFY(fx.waitRuns(1));
        DownloadJob end = completeOnDisk(fx.run(0)->job);
        // The job still says completed, but its playlist is gone. The item may end as complete,
        // yet a record would offer the user an episode that cannot be played, so none is made and
        // the folder stays pending.
        QFile::remove(end.playlistPath());
        fx.run(0)->finishWith(end);
        QVERIFY(testsupport::waitUntil([&] { return q->queue().first()->status == S::complete; }));
        QVERIFY(SharedPrefs::instance().downloadedEpisodes().isEmpty());
        QVERIFY(SharedPrefs::instance().downloadedEpisodeMetadata().isEmpty());
        QCOMPARE(fx.pending().size(), 1);
    }

    void animeVostMirrorList_data()
    {
        QTest::addColumn<QString>("plan"); // "two", "none", "throws", "no id"
        QTest::addColumn<QStringList>("urls");
        const QString task = "https://vost.example/2147411570.mp4";
        // The task's own address comes first and appears once, though the plan below lists it
        // among its candidates too. The other rows show what is left when the plan gives nothing:
        // that one address.
        QTest::newRow("two candidates after the task URL")
            << "two" << QStringList{task, "https://m1.example/2147411570.mp4", "https://m2.example/2147411570.mp4"};
        QTest::newRow("no candidates") << "none" << QStringList{task};
        QTest::newRow("resolver fails") << "throws" << QStringList{task};
        QTest::newRow("no episode id") << "no id" << QStringList{task};
    }

    void animeVostMirrorList()
    {
        QFETCH(QString, plan);
        QFETCH(QStringList, urls);
        QueueFixture fx;
        EpisodeDownloaderEnv env = fx.env();
        // The parameters are taken by value, so the coroutine owns its copies however long it
        // runs.
        env.urlPlan = [plan](QString id, EpisodeQuality, QString url) -> QCoro::Task<AnimeVostUrlPlan> {
            if (plan == "throws")
                throw DownloadError("resolver down");
            AnimeVostUrlPlan p;
            p.primaryUrl = url;
            if (plan == "two") {
                auto result = std::make_shared<AnimeVostFallbackResult>();
                result->strategy = AnimeVostFallbackStrategy::getLink;
                // Three candidates, the first equal to the primary URL. For the "two" row this
                // gives the task address, m1 and m2, which matches both the expected list and
                // count=3 in the log.
                for (const QString& u : {url, "https://m1.example/" + id + ".mp4", "https://m2.example/" + id + ".mp4"})
                    p.candidates.append({u, std::nullopt, result});
            }
            co_return p;
        };
        auto q = fx.singleFileQueue(env);
        const EpisodeFileNames names = buildSingleFileNames("Тест", "3", "Vost");
        Download d = QueueFixture::hlsRequest(3, urls.first());
        d.storageName = names.storageName;
        d.metadata->fileName = names.storageName;
        d.isAnimeVostSingleFile = true;
        // Without an id the queue has nothing to ask the plan with, so the list must again be the
        // single task address.
        if (plan != "no id")
            d.animeVostEpisodeId = "2147411570";
        runToEnd(q->downloadSelected({d}));
        QVERIFY(fx.waitRuns(1));
        QCOMPARE(fx.run(0)->job.outputPath, std::optional<QString>(fx.root() + "/" + names.storageName));
        // The mirror list is not part of the job. The engine gets a function for it, and the test
        // calls that function in the engine's place.
        QVERIFY(fx.run(0)->resolver);
        const auto got = testsupport::run(fx.run(0)->resolver());
        // There are two layers: the outer one says the call gave a result at all, the inner one
        // that the resolver returned a list. Both have to hold before the double dereference
        // below.
        QVERIFY(got && *got);
        QCOMPARE(**got, urls);
        if (plan == "two")
            QVERIFY(fx.logged("mirror.plan").value(0).contains("count=3"));
    }

    void badRequestsAreSkipped()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        // Three requests that cannot become jobs: no metadata, an empty storage name, and a name
        // that climbs out of the download folder. They stand before the good one, so the test also
        // shows that a bad request does not end the batch.
        Download noMetadata = QueueFixture::hlsRequest(1);
        noMetadata.metadata.reset();
        Download noName = QueueFixture::hlsRequest(2);
        noName.storageName.clear();
        Download climbing = QueueFixture::hlsRequest(3);
        climbing.storageName = "../outside.velmoradl";
        runToEnd(q->downloadSelected({noMetadata, noName, climbing, QueueFixture::hlsRequest(4)}));
        QVERIFY(testsupport::waitUntil([&] { return !q->enqueueing(); }));
        QCOMPARE(q->queue().size(), 1);
        QCOMPARE(q->queue().first()->metadata.episodeId, qint64(4));
        // Rejecting the name has to happen before any folder is made, or a request could write
        // next to the download root.
        QVERIFY(!QDir(fx.root() + "/../outside.velmoradl").exists());
        QVERIFY(fx.waitRuns(1));
    }

    // ---- cancellation -------------------------------------------------------------------------

    void cancelAllWhileTheSecondOfFiveIsEnqueued()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        const QList<Download> requests = QueueFixture::hlsRequests(5);
        // Hold the second job's manifest write, so its enqueue is under way when the cancel comes.
        Completer<void> hold;
        // The lock is taken per job folder, so holding the second folder's lock stops only that
        // enqueue. The first job saves and starts as usual.
        const QString second = fx.root() + "/" + requests[1].storageName;
        std::function<QCoro::Task<void>()> holder = [hold] { return hold.future(); };
        spawn(SaveDebouncer::withLock(second, holder));
        runToEnd(q->downloadSelected(requests));
        QVERIFY(fx.waitRuns(1));
        // The second item joins the queue only after its manifest is written, so while the lock is
        // held the queue shows one item and enqueueing() stays true.
        QCOMPARE(q->queue().size(), 1);
        QVERIFY(q->enqueueing());
        q->cancelAll();
        // cancelAll() empties the list at once. The files go later, when the engine has returned,
        // which is why the test waits for whenPurged() before it looks at the first folder.
        QVERIFY(q->queue().isEmpty());
        hold.complete();
        // The enqueue that was already under way is allowed to finish, so item 2 still appears.
        // Items 3 to 5 had not been reached and are dropped without a folder.
        QVERIFY(testsupport::waitUntil([&] { return !q->enqueueing() && q->queue().size() == 1; }));
        drain();
        QCOMPARE(q->queue().first()->metadata.episodeId, qint64(2));
        QCOMPARE(q->queue().first()->status, S::enqueued);
        QCOMPARE(fx.runs().size(), 1); // not started
        for (int i = 2; i < 5; ++i)
            QVERIFY(!QDir(fx.root() + "/" + requests[i].storageName).exists());
        QVERIFY(testsupport::run(q->whenPurged()));
        QVERIFY(!QDir(fx.root() + "/" + requests[0].storageName).exists()); // the cancelled one's files
        QCOMPARE(fx.messages, QStringList{QString::fromUtf8(EpisodeDownloader::kCanceledText)});
    }

    void theCancelAllPurgeOutlivesItsQueue()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        const Download request = QueueFixture::hlsRequest(1);
        const QString folder = fx.root() + "/" + request.storageName;
        runToEnd(q->downloadSelected({request}));
        QVERIFY(fx.waitRuns(1));
        QVERIFY(QDir(folder).exists());
        // The dialog reopened on the emptied queue replaces it before the engine has returned.
        fx.run(0)->stuck = true;
        q->cancelAll();
        // The purge must not depend on the queue object. The folder is still there after this, and
        // goes only once the engine has finished.
        q.reset();
        drain();
        QVERIFY(QDir(folder).exists());
        fx.run(0)->finish(DownloadStatus::canceled);
        QVERIFY(testsupport::waitUntil([&] { return !QDir(folder).exists(); }));
        QVERIFY(!fx.pending().contains(folder));
    }

    void aStuckEngineKeepsItsFiles()
    {
        // Declared first, so the manual clock is in place before the queue starts its timeout and
        // is removed after the queue is gone.
        ScopedManualClock clock;
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(1)}));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->stuck = true;
        const QString folder = q->queue().first()->job.folderName;
        q->cancelAll();
        QVERIFY(fx.run(0)->cancelCalled);
        // Checks the limit from both sides: one millisecond short of it nothing is given up, and
        // the next millisecond ends the wait. Files are then kept, because an engine that has not
        // returned may still be using them.
        clock->advance(EpisodeDownloader::kEngineIdleTimeoutMs - 1);
        QVERIFY(fx.logged("cancel.purge.skip").isEmpty());
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return !fx.logged("cancel.purge.skip").isEmpty(); }));
        QVERIFY(fx.logged("cancel.purge.skip").first().contains("reason=engine-stuck"));
        QVERIFY(!fx.logged("cancel.engine.stuck").isEmpty());
        QVERIFY(QFileInfo(folder + "/manifest.json").isFile());
        fx.run(0)->finish(DownloadStatus::canceled);
    }

    void aFolderEnqueuedAgainIsNotDeleted()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(1)}));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->stuck = true; // returns only when the test says
        const QString folder = q->queue().first()->job.folderName;
        q->cancelAll();
        // Cancelling takes the folder out of the pending list straight away, so finding it there
        // again later means somebody else has enqueued it. The purge looks for this after the
        // engine returns, and leaves the folder alone.
        QVERIFY(!fx.pending().contains(folder));
        DownloadQueueStore().add(folder); // another queue took the same folder meanwhile
        fx.run(0)->finish(DownloadStatus::canceled);
        QVERIFY(testsupport::run(q->whenPurged()));
        QVERIFY(fx.logged("cancel.purge.skip").value(0).contains("reason=folder-reused"));
        QVERIFY(QFileInfo(folder + "/manifest.json").isFile());
    }

    void cancelDownloadOfOneItem_data()
    {
        QTest::addColumn<QString>("state"); // "complete", "enqueued"
        QTest::addColumn<bool>("purgeCompleted");
        QTest::addColumn<bool>("filesGone");
        QTest::newRow("complete, kept") << "complete" << false << false;
        QTest::newRow("complete, purged") << "complete" << true << true;
        // purgeCompleted is false here and the files still go: the flag only protects a completed
        // item. Files of an unfinished one are of no use and are always removed.
        QTest::newRow("enqueued") << "enqueued" << false << true;
    }

    void cancelDownloadOfOneItem()
    {
        QFETCH(QString, state);
        QFETCH(bool, purgeCompleted);
        QFETCH(bool, filesGone);
        QueueFixture fx;
        auto q = fx.singleFileQueue(fx.env());
        QList<Download> requests;
        for (int i = 1; i <= 2; ++i) {
            const EpisodeFileNames names = buildSingleFileNames("Тест", QString::number(i), "Vost");
            Download d = QueueFixture::hlsRequest(i);
            d.storageName = names.storageName;
            d.metadata->fileName = names.storageName;
            requests.append(d);
        }
        runToEnd(q->downloadSelected(requests));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 2 && !q->enqueueing(); }));
        QVERIFY(fx.waitRuns(1));
        // Item 0 is the one running, so it can be brought to complete. Item 1 is waiting behind it
        // and serves the enqueued row.
        auto target = q->queue().at(state == "complete" ? 0 : 1);
        const QString output = fx.root() + "/" + target->task.fileName;
        // A single-file download has two places on disk: the output file itself and a work folder
        // with the same name plus this suffix. Cancelling has to treat both alike.
        const QString folder = output + ".velmoradl";
        writeFile(output, "video");
        writeFile(folder + "/media/part", "x");
        if (state == "complete") {
            DownloadJob end = fx.run(0)->job;
            end.status = DownloadStatus::completed;
            fx.run(0)->finishWith(end);
            QVERIFY(testsupport::waitUntil([&] { return target->status == S::complete; }));
            QVERIFY(fx.waitRuns(2));
            // Completing the first item started the second one. It is kept open so that the check
            // below can tell whether cancelling the first one touched it.
            fx.run(1)->stuck = true;
        }
        const int enginesBefore = fx.runs().size();
        runToEnd(q->cancelDownload(target, purgeCompleted));
        QVERIFY(!q->queue().contains(target));
        QCOMPARE(QFileInfo::exists(output), !filesGone);
        QCOMPARE(QFileInfo::exists(folder), !filesGone);
        QCOMPARE(target->status, state == "complete" ? S::complete : S::canceled);
        // The last engine started is the running one: run(1) in the complete rows, where two have
        // started, and run(0) in the enqueued row, where there is one.
        QVERIFY(!fx.run(enginesBefore - 1)->cancelCalled); // the running item was left alone
        QVERIFY(!fx.pending().contains(folder));
    }

    void cancelDownloadOfTheRunningItemWaitsForTheEngineThenStartsTheNext()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected(QueueFixture::hlsRequests(2)));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 2 && !q->enqueueing(); }));
        QVERIFY(fx.waitRuns(1));
        auto first = q->queue().first();
        writeFile(first->job.folderName + "/segments/000000.ts", "x");
        runToEnd(q->cancelDownload(first));
        QVERIFY(fx.run(0)->cancelCalled);
        // Checked with no further wait: cancelDownload() finishes only after the engine has
        // returned and the folder is deleted. Deleting earlier would let the engine write files
        // back.
        QVERIFY(!QDir(first->job.folderName).exists());
        QVERIFY(fx.waitRuns(2));
        QCOMPARE(q->queue().size(), 1);
        QCOMPARE(q->queue().first()->status, S::running);
        // One more turn of the event loop gives a second, unwanted start the chance to show before
        // the runs are counted.
        drain();
        QCOMPARE(fx.runs().size(), 2); // exactly one next run
    }

    void deletionNeverFollowsALink()
    {
        QueueFixture fx;
        testsupport::TempDir outside;
        const QString sentinel = outside.filePath("sentinel.txt");
        writeFile(sentinel, "keep me");
        writeFile(outside.filePath("dir/inner.txt"), "keep me too");
        auto q = fx.singleFileQueue(fx.env());
        const EpisodeFileNames names = buildSingleFileNames("Тест", "1", "Vost");
        Download d = QueueFixture::hlsRequest(1);
        d.storageName = names.storageName;
        d.metadata->fileName = names.storageName;
        Download d2 = QueueFixture::hlsRequest(2);
        const EpisodeFileNames names2 = buildSingleFileNames("Тест", "2", "Vost");
        d2.storageName = names2.storageName;
        d2.metadata->fileName = names2.storageName;
        runToEnd(q->downloadSelected({d, d2}));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 2 && !q->enqueueing(); }));
        auto target = q->queue().at(1); // enqueued
        // The output file is a link to the sentinel; the work folder holds a link to a folder outside.
        QVERIFY(QFile::link(sentinel, fx.root() + "/" + names2.storageName));
        QVERIFY(QFile::link(outside.filePath("dir"), fx.root() + "/" + names2.storageName + ".velmoradl/media"));
        runToEnd(q->cancelDownload(target));
        // exists() follows a link and would answer for the sentinel, so isSymLink() is used to ask
        // about the entry itself.
        QVERIFY(!QFileInfo(fx.root() + "/" + names2.storageName).isSymLink());
        QVERIFY(!QFileInfo::exists(fx.root() + "/" + names2.storageName + ".velmoradl"));
        // Both targets must be unchanged: the file behind the linked output, and the file inside
        // the linked folder, which a recursive delete would reach if it went through the link.
        QCOMPARE(readAll(sentinel), QByteArray("keep me"));
        QCOMPARE(readAll(outside.filePath("dir/inner.txt")), QByteArray("keep me too"));
    }

    // ---- pause -------------------------------------------------------------------------------

    void pauseAndResume()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        QVERIFY(!q->pauseForBackground()); // nothing to pause
        runToEnd(q->downloadSelected(QueueFixture::hlsRequests(3)));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 3 && !q->enqueueing(); }));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::failed, "HTTP 500");
        QVERIFY(fx.waitRuns(2));
        fx.run(1)->stuck = true; // the engine returns after the pause, as a real one does
        QVERIFY(q->pauseForBackground());
        QVERIFY(!q->pauseForBackground()); // twice: false
        QVERIFY(fx.run(1)->cancelCalled);
        fx.run(1)->finish(DownloadStatus::canceled, DownloadEngine::kCanceledText);
        drain();
        // The engine ended as canceled, yet its item stays paused, and the waiting one is paused
        // with it. The failed item is left out, so resuming brings back two tasks and does not
        // retry the failure.
        QCOMPARE(statuses(*q), (QList<S>{S::failed, S::paused, S::paused}));
        QCOMPARE(fx.runs().size(), 2);
        runToEnd(q->resumeAfterBackground());
        QVERIFY(fx.waitRuns(3));
        QCOMPARE(statuses(*q), (QList<S>{S::failed, S::running, S::enqueued}));
        QVERIFY(fx.logged("queue.resumed").value(0).contains("tasks=2"));
    }

    void pausingDuringABatchDropsTheRestOfIt()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        const QList<Download> requests = QueueFixture::hlsRequests(4);
        Completer<void> hold;
        std::function<QCoro::Task<void>()> holder = [hold] { return hold.future(); };
        spawn(SaveDebouncer::withLock(fx.root() + "/" + requests[1].storageName, holder));
        runToEnd(q->downloadSelected(requests));
        QVERIFY(fx.waitRuns(1));
        QVERIFY(q->pauseForBackground());
        hold.complete();
        QVERIFY(testsupport::waitUntil([&] { return !q->enqueueing(); }));
        QCOMPARE(q->queue().size(), 2);
        drain();
        // The second item was held in its enqueue when the pause came, so it arrives afterwards as
        // enqueued and not paused. It must still not start until the queue is resumed.
        QCOMPARE(statuses(*q), (QList<S>{S::paused, S::enqueued}));
        runToEnd(q->resumeAfterBackground());
        QVERIFY(fx.waitRuns(2));
        QCOMPARE(statuses(*q), (QList<S>{S::running, S::enqueued}));
        QCOMPARE(q->queue().size(), 2);
    }

    void requeueRestartsAFailedItem()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({QueueFixture::hlsRequest(1)}));
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::failed, "HTTP 500");
        auto item = q->queue().first();
        QVERIFY(testsupport::waitUntil([&] { return item->status == S::failed; }));
        // Only puts the item back with the given progress. Starting is a separate step, so
        // startNextIfIdle() has to follow.
        q->requeue(item, 40);
        QCOMPARE(item->status, S::enqueued);
        QCOMPARE(item->progress, 40);
        q->startNextIfIdle();
        QVERIFY(fx.waitRuns(2));
    }

    // ---- one engine per job folder -------------------------------------------------------------

    void aRunWaitsWhileARepairHoldsItsFolder()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        const Download request = QueueFixture::hlsRequest(1);
        const QString folder = fx.root() + "/" + request.storageName;
        // Claims the folder under the decomposed Unicode form of its path. File systems may hand
        // the same name back in either form, and two keys for one folder would let two engines
        // write into it.
        QVERIFY(JobFolderRegistry::tryAcquire(folder.normalized(QString::NormalizationForm_D)));
        QVERIFY(!JobFolderRegistry::tryAcquire(folder)); // the same folder in another form
        runToEnd(q->downloadSelected({request}));
        drain();
        QCOMPARE(fx.runs().size(), 0);
        // The item already counts as running while it waits for the folder, so this status alone
        // does not mean that an engine exists.
        QCOMPARE(q->queue().first()->status, S::running);
        JobFolderRegistry::release(folder);
        QVERIFY(fx.waitRuns(1));
        QVERIFY(JobFolderRegistry::isHeld(folder));
        fx.run(0)->finish(DownloadStatus::failed, "x");
        QVERIFY(testsupport::waitUntil([&] { return !JobFolderRegistry::isHeld(folder); }));
    }

    void aWaitingRunEndsWhenTheQueueIsCancelled()
    {
        QueueFixture fx;
        auto q = fx.hlsQueue();
        const Download request = QueueFixture::hlsRequest(1);
        const QString folder = fx.root() + "/" + request.storageName;
        QVERIFY(JobFolderRegistry::tryAcquire(folder));
        runToEnd(q->downloadSelected({request}));
        q->cancelAll();
        JobFolderRegistry::release(folder);
        drain();
        // Releasing the folder wakes the waiting run, which has to notice the cancel before it
        // makes an engine. It must not keep the claim either, or later work on this folder would
        // wait for good.
        QCOMPARE(fx.runs().size(), 0);
        QVERIFY(!JobFolderRegistry::isHeld(folder));
    }

    // ---- the batch's preview records ---------------------------------------------------------

    void aFinishedJobKeepsThePreviewTheBatchSavedWhileItRan()
    {
        QueueFixture fx;
        Download request = QueueFixture::hlsRequest(1);
        const QString web = QStringLiteral("https://img.example/e1.jpg");
        request.metadata->preview = web;
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({request}));
        QVERIFY(fx.waitRuns(1));
        // The batch's preview step saves the local copy while the engine runs with the address.
        const QString local = EpisodePreviewDownloader::previewPath(fx.root(), request.storageName, web);
        writeFile(local, "jpeg");
        DownloadMetadataStore store;
        DownloadedEpisodeMetadata withLocal = *request.metadata;
        withLocal.preview = local;
        store.saveMetadata(withLocal);
        // The engine's job still carries the web address from when it was started. Saving it as it
        // is would replace the local path, so the end of the run has to prefer the stored record,
        // both in the store and in the manifest.
        fx.run(0)->finishWith(completeOnDisk(fx.run(0)->job));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().first()->status == S::complete; }));
        QCOMPARE(store.metadataRecords().size(), 1);
        QCOMPARE(store.metadataRecords().first().preview, std::optional<QString>(local));
        const QString folder = fx.root() + "/" + request.storageName;
        QCOMPARE(DownloadJob::readFromDirectorySync(folder)->metadata.preview, std::optional<QString>(local));
    }

    void aCancelledDownloadLeavesNoRecordNorPreview()
    {
        QueueFixture fx;
        const Download first = QueueFixture::hlsRequest(1);
        const Download second = QueueFixture::hlsRequest(2);
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({first, second}));
        QVERIFY(testsupport::waitUntil([&] { return q->queue().size() == 2 && !q->enqueueing(); }));
        DownloadMetadataStore store;
        QStringList previews;
        for (const Download& d : {first, second}) {
            DownloadedEpisodeMetadata m = *d.metadata;
            m.preview = EpisodePreviewDownloader::previewPath(fx.root(), d.storageName, "https://img.example/p.jpg");
            writeFile(*m.preview, "jpeg");
            previews << *m.preview;
            store.saveMetadata(m);
        }
        // The second one finished in an earlier run: its record stays.
        store.addDownloadedEpisode(second.storageName);
        q->cancelAll();
        runToEnd(q->whenPurged());
        QCOMPARE(store.metadataRecords().size(), 1);
        QCOMPARE(store.metadataRecords().first().fileName, second.storageName);
        QVERIFY(!QFile::exists(previews.at(0)));
        QVERIFY(QFile::exists(previews.at(1)));
    }

    void aLinkedManifestIsNotResumedFrom()
    {
        QueueFixture fx;
        const Download request = QueueFixture::hlsRequest(1);
        const QString folder = fx.root() + "/" + request.storageName;
        testsupport::TempDir elsewhere;
        DownloadJob other = hlsJob(elsewhere.filePath("o.velmoradl"), "https://cdn.example/other.m3u8");
        // The failed status and the error text make the foreign job easy to recognise. If the
        // queue read through the link, they would turn up in the job given to the engine.
        other.status = DownloadStatus::failed;
        other.error = QStringLiteral("HTTP 500");
        SaveDebouncer::writeManifestNow(other);
        QDir().mkpath(folder);
        QVERIFY(QFile::link(other.folderName + "/manifest.json", folder + "/manifest.json"));
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({request}));
        QVERIFY(fx.waitRuns(1));
        // A fresh job in the folder; the link was replaced by the job's own manifest.
        QCOMPARE(fx.run(0)->job.status, DownloadStatus::queued);
        QCOMPARE(fx.run(0)->job.id, request.storageName);
        QVERIFY(!QFileInfo(folder + "/manifest.json").isSymLink());
        // The foreign manifest still has its own error, so the new one was written in place of the
        // link and not through it.
        QCOMPARE(DownloadJob::readFromDirectorySync(other.folderName)->error, other.error);
    }

    void cancellingTheQueueLeavesAFolderARepairIsWritingInto()
    {
        QueueFixture fx;
        const Download request = QueueFixture::hlsRequest(1);
        const QString folder = fx.root() + "/" + request.storageName;
        DownloadJob stored = hlsJob(folder, request.sourceLink);
        stored.metadata = *request.metadata;
        stored.status = DownloadStatus::failed;
        DownloadPart part;
        part.path = folder + "/segments/000000.ts";
        part.status = DownloadStatus::completed;
        stored.parts = {part};
        SaveDebouncer::writeManifestNow(stored);
        writeFile(part.path, QByteArray(188, 0x47));

        // The library's repair of that folder runs (its engine is held open by the test).
        std::shared_ptr<ScriptedEngine> repairEngine;
        OfflineRepairService repair(
            DownloadMetadataStore(),
            [&repairEngine] { return repairEngine = std::make_shared<ScriptedEngine>(); },
            [](DownloadJob job) -> QCoro::Task<DownloadJob> { co_return job; });
        auto episode = std::make_shared<DownloadedEpisode>();
        episode->file = QFileInfo(folder);
        episode->metadata = stored.metadata;
        episode->job = stored;
        // Started but not waited for: the repair stays inside its engine and keeps hold of the
        // folder until finishWith() below.
        auto repairing = testsupport::start(repair.repairFile(episode));
        QVERIFY(testsupport::waitUntil([&] { return repairEngine && repairEngine->started; }));
        SaveDebouncer::schedule(repairEngine->job); // the repair's pending save

        // The same episode queued from the dialog waits for the folder; the user cancels it, queues
        // it again and cancels everything.
        auto q = fx.hlsQueue();
        runToEnd(q->downloadSelected({request}));
        drain();
        // This run is only waiting for the folder. Both cancels below therefore meet an item whose
        // files belong to the repair.
        QCOMPARE(q->queue().first()->status, S::running);
        runToEnd(q->cancelDownload(q->queue().first()));
        runToEnd(q->downloadSelected({request}));
        drain();
        q->cancelAll();
        runToEnd(q->whenPurged());
        drain();
        QCOMPARE(fx.runs().size(), 0);
        QVERIFY(QFile::exists(part.path));
        QVERIFY(QFile::exists(folder + "/manifest.json"));
        // The one pending save is the repair's own. Cancelling must not drop it, or the manifest
        // would miss the repair's latest state.
        QCOMPARE(SaveDebouncer::pendingCount(), 1);
        // One skipped purge for cancelDownload() and one for cancelAll(). Each has to see for
        // itself that the folder is in use.
        QCOMPARE(fx.logged("cancel.purge.skip").size(), 2);

        repairEngine->finishWith(completeOnDisk(repairEngine->job));
        QVERIFY(testsupport::waitUntil([&] { return repairing->has_value(); }));
        QCOMPARE(**repairing, OfflineRepairResult::completed);
        QVERIFY(QFile::exists(folder + "/segments/000000.ts"));
        QVERIFY(SharedPrefs::instance().downloadedEpisodes().contains(request.storageName));
        // The debouncer is static like the folder registry, so the pending save is written now,
        // while the fixture's folders still exist, and does not reach into the next test.
        runToEnd(SaveDebouncer::flushAll());
    }

private:
    // Takes the task by value and moves it on, because a QCoro task cannot be copied, and turns
    // the outcome into a bool that QVERIFY can check.
    static bool runToEndValue(QCoro::Task<void> task) { return testsupport::run(std::move(task)); }
};

// Makes the application object and with it the event loop that the queue and all the waits rely
// on. The moc file is included below because the Q_OBJECT class is defined in this source and not
// in a header.
QTEST_MAIN(TestDownloadQueue)
#include "tst_download_queue.moc"
