// velmora-test: timeout=300
// The engine run over a loopback CDN and generated HLS: master choice (three variants, an AES-128
// key, an fMP4 map), the local playlist and resume, retries, mirrors, cancellation at every stage,
// bad playlists, a playlist gone before the end, the byte progress throttle, and the pure playlist
// readers.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <QFile>
#include <QTest>

#include "download_fixtures.h"
#include "download_test_util.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "downloads/logic/download_engine.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/hls_download_text.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/save_debouncer.h"
#include "support/fake_cdn.h"
#include "support/fake_kodik_api.h"
#include "support/fake_secure_store.h"
#include "utils/secure_storage.h"
#include "support/stream_generator.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/clock.h"

using namespace dltest;
using testsupport::FakeAnswer;
using testsupport::FakeCdn;

// Registers the enum with QVariant, which carries the values from QTest::addColumn to QFETCH in
// the rows that name a quality.
Q_DECLARE_METATYPE(EpisodeQuality)

class TestDownloadEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeCdn> cdn_;
    // Log lines in the order they were printed. The sink set in initTestCase fills it and init
    // empties it, so a test, or one row of it, reads its own lines only.
    QStringList log_;
    // A copy of the job for every report of the engine, in order: first() is the opening state and
    // last() the closing one.
    QList<DownloadJob> updates_;

    // Folder on disk that the CDN serves as /s/<variant>. Downloaded files are compared with the
    // files here, byte for byte.
    QString variantDir(const QString& v) const { return testsupport::downloadStreams().master + "/" + v; }

    // Runs one job to its end on a fresh engine, so a second run knows only what the passed job
    // and the disk tell it. Every report is kept in updates_. Tests that must act during the run,
    // such as the cancel test, build their own engine instead.
    DownloadJob runJob(const DownloadJob& job, DownloadEngine::SourceUrlResolver mirrors = {},
                       std::shared_ptr<KodikApiService> kodik = nullptr)
    {
        DownloadEngine engine(std::move(kodik));
        auto r = testsupport::run(engine.download(job, [this](const DownloadJob& j) { updates_.append(j); }, mirrors), 60000);
        // A run that never ends stops the whole program: QVERIFY returns without a value and so
        // can't be used in a function that returns a job.
        if (!r)
            qFatal("engine run did not end");
        return *r;
    }

    // Source segments sorted by name. The numbers in the names are zero-padded, so position i in
    // the list is also segment i of the playlist.
    static QStringList segmentNames(const QString& dir, const QString& ext)
    {
        return QDir(dir).entryList({"seg*" + ext}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        // The CDN speaks TLS with a certificate of the test CA, so the trust has to stand before
        // the first request.
        testsupport::trustTestCa();
        testsupport::downloadStreams();
        // The sink is set once for all tests and captures this object; it appends to log_ during
        // each run, which is why init has to clear the list.
        DownloadLogger::setPrintSink([this](const QString& l) { log_.append(l); });
    }

    // Runs before every test and before every data row. The new CDN starts with request counts at
    // zero and no scripted answers, and the exact counts checked below rest on that.
    void init()
    {
        // The settings are one shared instance that several tests change (retry delay, chunk
        // size), so each test starts again from the defaults.
        DownloadSettings::instance() = DownloadSettings::defaults();
        // Short waits between tries keep the retry tests quick. The cancel test raises the first
        // one again to have a wait it can interrupt.
        DownloadSettings::instance().retryDelay1Ms = 10;
        DownloadSettings::instance().retryDelay2Ms = 20;
        cdn_ = std::make_unique<FakeCdn>();
        // Two roots: /s holds the HLS variants, so /s/v720/seg001.ts is seg001.ts in
        // variantDir("v720"), and /m holds the other generated media, such as the single MP4.
        cdn_->serveFolder("/s", testsupport::downloadStreams().master);
        cdn_->serveFolder("/m", testsupport::generatedStreams().root);
        log_.clear();
        updates_.clear();
    }

    void masterChoiceAndLocalPlaylist_data()
    {
        QTest::addColumn<EpisodeQuality>("quality");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("resource"); // file the rewritten key/map line points at
        QTest::newRow("hd takes 720 with its AES key") << EpisodeQuality::hd << "v720" << "key.bin";
        QTest::newRow("fhd takes 1080") << EpisodeQuality::fhd << "v1080" << "";
        QTest::newRow("sd takes 480 with its map") << EpisodeQuality::sd << "v480" << "init.mp4";
        // No variant is as low as microSd asks for, so the choice falls back to the lowest one
        // instead of failing.
        QTest::newRow("microSd below every height takes the lowest") << EpisodeQuality::microSd << "v480" << "init.mp4";
    }

    // Downloads through the master playlist, then checks the result from four sides: which variant
    // was requested, the segment files, the rewritten playlist with its key or map, and the
    // manifest.
    void masterChoiceAndLocalPlaylist()
    {
        QFETCH(EpisodeQuality, quality);
        QFETCH(QString, variant);
        QFETCH(QString, resource);
        testsupport::TempDir root;
        // The folder name says "hd" in every row; the variant follows selectedQuality, set below,
        // and not the name.
        DownloadJob job = hlsJob(root.filePath("anime_1_studio_2_episode_3_hd_lib.velmoradl"),
                                 cdn_->url("/s/master.m3u8").toString());
        job.selectedQuality = quality;
        const DownloadJob done = runJob(job);
        QVERIFY2(done.status == DownloadStatus::completed, qPrintable(done.error.value_or("")));
        QVERIFY(!done.error);
        // The chosen variant's playlist is requested exactly once and the others not at all, so
        // the choice is made from the master's text alone.
        for (const QString& v : {"v1080", "v720", "v480"})
            QCOMPARE(cdn_->count("/s/" + v + "/index.m3u8"), v == variant ? 1 : 0);
        QCOMPARE(done.directPlaylistUrl, std::optional<QString>(cdn_->url("/s/" + variant + "/index.m3u8").toString()));
        const QString ext = variant == "v480" ? ".m4s" : ".ts";
        const QStringList sources = segmentNames(variantDir(variant), ext);
        QCOMPARE(done.parts.size(), sources.size());
        for (int i = 0; i < sources.size(); ++i) {
            // Local names are the part's index padded to six digits plus the source's extension:
            // part 3 of v720 becomes segments/000003.ts, part 3 of v480 segments/000003.m4s.
            const QString local = QString("%1/segments/%2%3").arg(job.folderName).arg(i, 6, 10, QChar('0')).arg(ext);
            QCOMPARE(done.parts[i].path, local);
            QVERIFY(done.parts[i].duration.has_value());
            // Segments are stored exactly as served, also in the variant with a key: nothing is
            // decrypted, and the local playlist points at the saved key instead.
            QCOMPARE(readAll(local), readAll(variantDir(variant) + "/" + sources[i]));
        }
        const QString playlist = QString::fromUtf8(readAll(job.folderName + "/playlist.m3u8"));
        QVERIFY(playlist.endsWith("\n"));
        // Neither an absolute address nor a source name may be left, or the saved copy would still
        // depend on the server. The search is for "seg0" and not "seg" because the local path
        // "segments/" contains the shorter text.
        QVERIFY(!playlist.contains("http"));
        QVERIFY(!playlist.contains("seg0"));
        if (!resource.isEmpty()) {
            // Keys and maps are numbered apart from the segments and keep their extension: key.bin
            // becomes resources/resource_000.bin and init.mp4 becomes resources/resource_000.mp4.
            const QString local = "resources/resource_000" + resource.mid(resource.lastIndexOf('.'));
            QVERIFY2(playlist.contains("URI=\"" + local + "\""), qPrintable(playlist));
            QCOMPARE(readAll(job.folderName + "/" + local), readAll(variantDir(variant) + "/" + resource));
        }
        // The manifest on disk is the final job, readable back.
        const auto stored = DownloadJob::readFromDirectorySync(job.folderName);
        QVERIFY(stored);
        QCOMPARE(stored->status, DownloadStatus::completed);
        // Comparing the encoded forms covers every field the manifest stores, so a value lost
        // while writing or reading shows up here.
        QCOMPARE(stored->encode(), done.encode());
        QVERIFY(updates_.size() >= 3);
        QCOMPARE(updates_.first().status, DownloadStatus::downloading);
    }

    // Damages a finished download in two ways, a missing segment and one of a wrong length, and
    // runs it again from its manifest. The request counts then show which files were trusted and
    // which were fetched anew.
    void aRerunFetchesOnlyWhatIsMissingOrMisaligned()
    {
        testsupport::TempDir root;
        DownloadJob job = hlsJob(root.filePath("r.velmoradl"), cdn_->url("/s/v720/index.m3u8").toString());
        const DownloadJob first = runJob(job);
        QCOMPARE(first.status, DownloadStatus::completed);
        QVERIFY(first.parts.size() >= 3);
        QFile::remove(first.parts[1].path);
        // The file starts with the TS sync byte 0x47, so only its length gives it away: 101 bytes
        // are no whole number of 188-byte packets.
        writeFile(first.parts[2].path, QByteArray(1, '\x47') + QByteArray(100, 'x')); // not a multiple of 188
        // The manifest was written before the damage and knows nothing of it, so the second run
        // has to look at the files themselves to find what is missing.
        const auto stored = DownloadJob::readFromDirectorySync(job.folderName);
        QVERIFY(stored);
        // Without this, log_.first() at the end would be the opening line of the first run.
        log_.clear();
        const DownloadJob second = runJob(*stored);
        QCOMPARE(second.status, DownloadStatus::completed);
        // The CDN counts over both runs: 1 means the file was fetched in the first run only, 2
        // that the second run fetched it again.
        QCOMPARE(cdn_->count("/s/v720/seg000.ts"), 1);
        QCOMPARE(cdn_->count("/s/v720/seg001.ts"), 2);
        QCOMPARE(cdn_->count("/s/v720/seg002.ts"), 2);
        QCOMPARE(cdn_->count("/s/v720/key.bin"), 1); // on disk already
        // The attempt counter survives in the manifest and goes on from there: 1 to 2 for the part
        // fetched again, still 1 for the part that was kept.
        QCOMPARE(second.parts[1].attempts, 2);
        QCOMPARE(second.parts[0].attempts, 1);
        QCOMPARE(readAll(second.parts[2].path), readAll(variantDir("v720") + "/seg002.ts"));
        // resumedFrom gives the number of parts known from the manifest, the two that are about to
        // be fetched again included.
        QVERIFY2(log_.first().contains(QString("resumedFrom=%1").arg(first.parts.size())), qPrintable(log_.first()));
    }

    void retriesAndTheirEnd_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("completes");
        QTest::newRow("succeeds on try 3") << 2 << true;
        QTest::newRow("three failures fail the part and the job") << 3 << false;
    }

    void retriesAndTheirEnd()
    {
        QFETCH(int, failures);
        QFETCH(bool, completes);
        // The scripted 503s are used up first, then the real file is served. Two failures leave
        // the third try to succeed; three use up all the tries.
        cdn_->scriptStatuses("/s/v1080/seg001.ts", QList<int>(failures, 503));
        testsupport::TempDir root;
        const DownloadJob done = runJob(hlsJob(root.filePath("t.velmoradl"), cdn_->url("/s/v1080/index.m3u8").toString()));
        // Both rows end at three requests: min(2 + 1, 3) and min(3 + 1, 3). The second shows that
        // no fourth try follows.
        QCOMPARE(cdn_->count("/s/v1080/seg001.ts"), std::min(failures + 1, 3));
        QCOMPARE(done.parts[1].attempts, 1); // attempts count starts of the fetch step, not tries
        if (completes) {
            QCOMPARE(done.status, DownloadStatus::completed);
            return;
        }
        // The text names the host and path without the scheme, and the job carries the same text
        // as its failed part.
        const QString text = "Не удалось скачать 127.0.0.1/s/v1080/seg001.ts: HTTP 503";
        QCOMPARE(done.status, DownloadStatus::failed);
        QCOMPARE(done.error.value_or(""), text);
        QCOMPARE(done.parts[1].status, DownloadStatus::failed);
        QCOMPARE(done.parts[1].error.value_or(""), text);
        // A part that has failed for good ends the run, so the segment after it is never
        // requested.
        QCOMPARE(cdn_->count("/s/v1080/seg002.ts"), 0);
        QCOMPARE(DownloadJob::readFromDirectorySync(done.folderName)->status, DownloadStatus::failed);
        // The log counts parts from zero, so parts[1] appears as "part=1/". value(0) gives an
        // empty string when no line matches, which fails the check instead of reading past the
        // list.
        QVERIFY(log_.filter("evt=part.fail").value(0).contains("part=1/"));
        QVERIFY(log_.filter("evt=job.fail").size() == 1);
    }

    void mirrors_data()
    {
        QTest::addColumn<bool>("lastWorks");
        QTest::newRow("third mirror works") << true;
        QTest::newRow("every mirror fails") << false;
    }

    // Gives a single-file job a list of three addresses of which the first two answer 404. The
    // engine has to go down the list in order and end either with the file or with the last error.
    void mirrors()
    {
        QFETCH(bool, lastWorks);
        testsupport::TempDir root;
        const DownloadJob job = singleFileJob(root.path(), "ep.mp4", cdn_->url("/gone0").toString());
        const QStringList list = {cdn_->url("/gone1").toString(), cdn_->url("/gone2").toString(),
                                  cdn_->url(lastWorks ? "/m/clip320.mp4" : "/gone3").toString()};
        DownloadEngine::SourceUrlResolver resolver = [list]() -> QCoro::Task<std::optional<QStringList>> { co_return list; };
        const DownloadJob done = runJob(job, resolver);
        const QStringList next = log_.filter("evt=mirror.next");
        // Three addresses mean two switches. "left" counts the addresses still to be tried, the
        // next one included: 2 after gone1, then 1.
        QCOMPARE(next.size(), 2);
        QVERIFY(next[0].endsWith("from=127.0.0.1/gone1 left=2") && next[1].endsWith("left=1"));
        // The resolver's list replaces the job's own address, which isn't tried even once.
        QCOMPARE(cdn_->count("/gone0"), 0);
        if (!lastWorks) {
            QCOMPARE(done.status, DownloadStatus::failed);
            // When every address fails, the error is that of the last one tried.
            QCOMPARE(done.error.value_or(""), QString("Не удалось скачать 127.0.0.1/gone3: HTTP 404"));
            return;
        }
        QCOMPARE(done.status, DownloadStatus::completed);
        // The finished job keeps the address that worked as its source, not the one it was started
        // with.
        QCOMPARE(done.sourceLink, list[2]);
        QCOMPARE(readAll(root.filePath("ep.mp4")), readAll(testsupport::generatedStreams().mp4));
        QVERIFY(!QFileInfo::exists(job.folderName)); // the work folder is gone
        QCOMPARE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"ep.mp4"});
    }

    void aMirrorSwitchKeepsThePartialFileOnlyForTheSameResource_data()
    {
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("same host and path, other query") << false;
        QTest::newRow("another host") << true;
    }

    // Starts from a job whose earlier run left 1000 bytes on disk and offers it one mirror. The
    // partial file may be continued only if host and path are the same; a different query, such as
    // a renewed token, doesn't make it another file.
    void aMirrorSwitchKeepsThePartialFileOnlyForTheSameResource()
    {
        QFETCH(bool, otherHost);
        testsupport::TempDir root;
        const QByteArray source = readAll(testsupport::generatedStreams().mp4);
        DownloadJob job = singleFileJob(root.path(), "ep.mp4", cdn_->url("/m/clip320.mp4").toString() + "?k=1");
        DownloadPart old;
        old.kind = DownloadPartKind::media;
        old.path = job.folderName + "/media/ep.mp4";
        old.url = job.sourceLink;
        old.status = DownloadStatus::failed;
        old.bytesDownloaded = 1000;
        old.lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
        job.parts = {old};
        // The partial file is a true prefix of the source and as long as bytesDownloaded says, so
        // going on from it yields the right file.
        writeFile(old.path + ".part", source.left(1000));
        // Both rows reach the same server and the same file, under two host names. Only the
        // address differs, so the address alone decides whether the partial file is kept.
        const QString mirror = (otherHost ? cdn_->localhostUrl("/m/clip320.mp4") : cdn_->url("/m/clip320.mp4")).toString() + "?k=2";
        DownloadEngine::SourceUrlResolver resolver = [mirror]() -> QCoro::Task<std::optional<QStringList>> {
            co_return QStringList{mirror};
        };
        const DownloadJob done = runJob(job, resolver);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(readAll(root.filePath("ep.mp4")), source);
        const auto sent = cdn_->server().requestsForPath("/m/clip320.mp4");
        QCOMPARE(sent.size(), 1);
        // Offsets count from zero: with bytes 0 to 999 on disk the first missing one is 1000. For
        // another host no range is sent and the file is fetched whole.
        QCOMPARE(sent[0].header("range"), otherHost ? QByteArray() : QByteArray("bytes=1000-"));
        QCOMPARE(log_.filter("reason=mirror-changed").size(), otherHost ? 1 : 0);
        QCOMPARE(log_.filter("evt=range.resume").size(), otherHost ? 0 : 1);
    }

    void aSingleFileOutsideItsFolderFailsBeforeAnyMove()
    {
        testsupport::TempDir root;
        testsupport::TempDir elsewhere;
        DownloadJob job = singleFileJob(root.path(), "ep.mp4", cdn_->url("/m/clip320.mp4").toString());
        // The output path lies outside the job's own folder and names a file that already exists,
        // so a move at the end of the run would overwrite it.
        job.outputPath = elsewhere.filePath("victim.mp4");
        writeFile(*job.outputPath, "keep me");
        const DownloadJob done = runJob(job);
        QCOMPARE(done.status, DownloadStatus::failed);
        QCOMPARE(done.error.value_or(""), QString("Путь итогового файла не совпадает с папкой загрузки"));
        QCOMPARE(readAll(*job.outputPath), QByteArray("keep me"));
        // The path is checked before the first request: nothing is downloaded for a job that
        // couldn't be put in place.
        QCOMPARE(cdn_->count("/m/clip320.mp4"), 0);
    }

    void cancelAtEveryStageEndsCanceled_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("playlist fetch") << "playlist";
        QTest::newRow("key fetch") << "resource";
        QTest::newRow("segment body") << "segment";
        QTest::newRow("wait between tries") << "retry";
    }

    // Holds the run at one known stage, cancels it there and expects the same end each time:
    // status canceled in the result, in the last report and in the manifest, with no part or job
    // counted as failed.
    void cancelAtEveryStageEndsCanceled()
    {
        QFETCH(QString, stage);
        // Only the retry row runs on a manual clock. There the wait between tries can't end by
        // itself before cancel() is called; the other rows are held by the server.
        std::optional<ScopedManualClock> clock;
        if (stage == "retry")
            clock.emplace();
        // Overrides the 10 ms from init. The retry row later advances the clock by the same 600
        // ms, so the two numbers have to change together.
        DownloadSettings::instance().retryDelay1Ms = 600;
        QString waitPath;
        if (stage == "playlist") {
            waitPath = "/s/v720/index.m3u8";
            cdn_->scriptAnswers(waitPath, {FakeAnswer::hangForever()});
        } else if (stage == "resource") {
            waitPath = "/s/v720/key.bin";
            cdn_->scriptAnswers(waitPath, {FakeAnswer::hangForever()});
        } else if (stage == "segment") {
            waitPath = "/s/v720/seg001.ts";
            // The body stops after 100 bytes, so the cancel arrives in the middle of a segment and
            // not before its first byte.
            cdn_->stallAfter(waitPath, 100);
        } else {
            waitPath = "/s/v720/seg001.ts";
            cdn_->scriptStatuses(waitPath, {503});
        }
        testsupport::TempDir root;
        const DownloadJob job = hlsJob(root.filePath("c.velmoradl"), cdn_->url("/s/v720/index.m3u8").toString());
        DownloadEngine engine;
        // Started without waiting for its end, since the test has to call cancel() while the run
        // is going; the result appears in the slot later.
        auto slot = testsupport::start(engine.download(job, [this](const DownloadJob& j) { updates_.append(j); }));
        // The request has reached the server, so the run is really inside the chosen stage and not
        // still on its way there.
        QVERIFY(testsupport::waitUntil([&] { return cdn_->count(waitPath) == 1; }, 20000));
        if (stage == "retry") {
            // The 503 came back and the 600 ms wait is running.
            QVERIFY(testsupport::waitUntil([&] { return clock->clock().pendingTimers() >= 2; }));
        }
        engine.cancel();
        // Time on the manual clock moves only by hand. Advancing it by the whole delay lets a wait
        // that is still pending run out, so the run can't hang on it.
        if (clock)
            clock->clock().advance(600);
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }, 20000));
        const DownloadJob done = **slot;
        QCOMPARE(done.status, DownloadStatus::canceled);
        QCOMPARE(done.error.value_or(""), QString("Download canceled"));
        // A part cut off by the cancel isn't marked failed: canceling is no error of the part.
        for (const DownloadPart& p : done.parts)
            QVERIFY(p.status != DownloadStatus::failed);
        QCOMPARE(updates_.last().status, DownloadStatus::canceled);
        QCOMPARE(DownloadJob::readFromDirectorySync(job.folderName)->status, DownloadStatus::canceled);
        QCOMPARE(log_.filter("evt=job.cancel").size(), 1);
        QCOMPARE(log_.filter("evt=job.fail").size(), 0);
        QCOMPARE(log_.filter("evt=part.fail").size(), 0);
    }

    // Deletes the local playlist from inside the progress callback, between the last finished
    // segment and the end of the run. All parts are complete then, so only a look at the playlist
    // itself can turn the result into a failure.
    void aPlaylistGoneAfterTheLastSegmentFailsTheRun()
    {
        testsupport::TempDir root;
        const DownloadJob job = hlsJob(root.filePath("g.velmoradl"), cdn_->url("/s/v720/index.m3u8").toString());
        bool removed = false;
        DownloadEngine engine;
        const auto done = testsupport::run(engine.download(job, [&](const DownloadJob& j) {
            // The check for an empty list is needed because all_of is true for no parts at all,
            // and a job reported before its playlist is read would otherwise count as finished.
            const bool allParts = !j.parts.isEmpty() && std::all_of(j.parts.cbegin(), j.parts.cend(), [](const DownloadPart& p) {
                return p.status == DownloadStatus::completed;
            });
            if (allParts && !removed)
                removed = QFile::remove(j.playlistPath());
        }), 60000);
        // Requires that the deletion really took place; otherwise the failure checked below could
        // have another cause.
        QVERIFY(done && removed);
        QCOMPARE(done->status, DownloadStatus::failed);
        QCOMPARE(done->error.value_or(""), QString("Скачанный плейлист неполон"));
        QCOMPARE(DownloadJob::readFromDirectorySync(job.folderName)->status, DownloadStatus::failed);
    }

    void byteProgressIsReportedAtMostOncePer250MsPerPart_data()
    {
        QTest::addColumn<int>("stepMs"); // the clock moves this far at every report
        QTest::addColumn<bool>("everyChunk");
        // The clock moves only when a report is made. At 0 or 249 ms the next chunk comes too
        // early and stays silent, so the clock stands still and no later chunk of that part gets
        // through either. At 250 ms each report opens the way for the next.
        QTest::newRow("time stands still") << 0 << false;
        QTest::newRow("249 ms between reports") << 249 << false;
        QTest::newRow("250 ms between reports") << 250 << true;
    }
    void byteProgressIsReportedAtMostOncePer250MsPerPart()
    {
        QFETCH(int, stepMs);
        QFETCH(bool, everyChunk);
        ScopedManualClock clock;
        constexpr int kChunk = 1024; // many chunks per segment
        DownloadSettings::instance().readChunkBytes = kChunk;
        testsupport::TempDir root;
        const DownloadJob job = hlsJob(root.filePath("t.velmoradl"), cdn_->url("/s/v720/index.m3u8").toString());
        DownloadEngine engine;
        const auto done = testsupport::run(engine.download(job, [&](const DownloadJob& j) {
            updates_.append(j);
            // Advancing inside the callback makes the time between one report and the next chunk
            // exactly stepMs, however fast the download really runs.
            clock.clock().advance(stepMs);
        }), 60000);
        QVERIFY(done);
        QCOMPARE(done->status, DownloadStatus::completed);
        // Reports that moved a running part's byte count, per part.
        QList<int> byteReports(done->parts.size(), 0);
        // Byte count last seen for each part. A report counts for a part only if this number
        // changed, as each report carries all the parts and most of them stand still.
        QList<qint64> last(done->parts.size(), 0);
        for (const DownloadJob& u : std::as_const(updates_))
            for (int i = 0; i < u.parts.size() && i < byteReports.size(); ++i) {
                const DownloadPart& p = u.parts[i];
                // Completed parts are left out because the report of a finished part isn't byte
                // progress and isn't what the limit is about.
                if (p.status != DownloadStatus::completed && p.bytesDownloaded != last[i])
                    ++byteReports[i];
                last[i] = p.bytesDownloaded;
            }
        int multiChunk = 0;
        for (int i = 0; i < byteReports.size(); ++i) {
            if (!everyChunk) {
                QCOMPARE(byteReports[i], 1); // the first call of a part always passes
            } else if (QFileInfo(done->parts[i].path).size() >= 4 * kChunk) {
                // Only files of at least 4096 bytes, four chunks of 1024, are long enough to show
                // repeated reports; a shorter segment may be over after one or two.
                ++multiChunk;
                QVERIFY2(byteReports[i] >= 3, qPrintable(QString::number(byteReports[i])));
            }
        }
        // Guards against an empty pass: if the generated segments were all too small, the loop
        // above would have checked nothing.
        QVERIFY(!everyChunk || multiChunk > 0);
    }

    void badPlaylistsEndTheRunWithTheirText_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QString>("error");
        QTest::newRow("tags only") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-ENDLIST\n") << "В плейлисте нет медиа-сегментов";
        QTest::newRow("empty") << QByteArray() << "В плейлисте нет медиа-сегментов";
        QTest::newRow("non-numeric duration") << QByteArray("#EXTM3U\n#EXTINF:ten,\nseg.ts\n") << "Некорректная длительность #EXTINF: ten";
        QTest::newRow("master without URL lines") << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#comment\n")
                                                  << "В мастер-плейлисте нет играбельных вариантов";
        // The length is given because the data starts with a zero byte; without it the array would
        // end there and repeat the "empty" row.
        QTest::newRow("binary junk") << QByteArray("\x00\x01\x02\xff\xfe\n\x7f", 7) << "Не удалось скачать ";
        // Neither this row nor the one above is refused as a playlist. A line without a leading #
        // is taken as a segment address, so the run fails only when it tries to fetch it, and the
        // text that follows depends on that address.
        QTest::newRow("one endless line") << QByteArray(200000, 'a') << "Не удалось скачать ";
    }

    void badPlaylistsEndTheRunWithTheirText()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QString, error);
        cdn_->serveText("/bad.m3u8", playlist);
        testsupport::TempDir root;
        const DownloadJob done = runJob(hlsJob(root.filePath("b.velmoradl"), cdn_->url("/bad.m3u8").toString()));
        QCOMPARE(done.status, DownloadStatus::failed);
        QVERIFY2(done.error.value_or("").startsWith(error), qPrintable(done.error.value_or("")));
        // A playlist that can't be read leaves no local copy behind. The rows that fail on a
        // segment are left out, since they get past the reading of the playlist.
        if (!error.startsWith("Не удалось"))
            QVERIFY(!QFile::exists(root.filePath("b.velmoradl/playlist.m3u8")));
    }

    void aMisalignedSegmentFailsAtOnceAndIsDeleted()
    {
        cdn_->serveText("/one.m3u8", "#EXTM3U\n#EXTINF:1,\nbad.ts\n");
        // One sync byte and 99 more make 100 bytes, less than one 188-byte packet, though the
        // server's answer itself is complete and successful.
        cdn_->serveText("/bad.ts", QByteArray(1, '\x47') + QByteArray(99, 'x'), "video/mp2t");
        testsupport::TempDir root;
        const DownloadJob done = runJob(hlsJob(root.filePath("m.velmoradl"), cdn_->url("/one.m3u8").toString()));
        QCOMPARE(done.status, DownloadStatus::failed);
        // The message counts segments from one, while the file name keeps the index from zero:
        // segment 1/1 is 000000.ts.
        QCOMPARE(done.error.value_or(""), QString("Truncated segment 1/1: 000000.ts"));
        // Unlike a 503, a wrong length isn't tried again: one request, and the file is removed so
        // that a later run can't take it for a finished segment.
        QCOMPARE(cdn_->count("/bad.ts"), 1);
        QVERIFY(!QFile::exists(root.filePath("m.velmoradl/segments/000000.ts")));
    }

    void kodikLinksAreChosenByQuality_data()
    {
        QTest::addColumn<EpisodeQuality>("quality");
        QTest::addColumn<QString>("variant");
        QTest::newRow("hd wants 720") << EpisodeQuality::hd << "v720";
        // The first link is the one labelled 360, which the test points at the v1080 folder, so
        // the requested path shows which link was taken.
        QTest::newRow("sd wants 480, absent: the first link") << EpisodeQuality::sd << "v1080";
    }

    void kodikLinksAreChosenByQuality()
    {
        QFETCH(EpisodeQuality, quality);
        QFETCH(QString, variant);
        testsupport::FakeSecureStore store;
        // The secure store is shared by the whole program, so the fake is put in for this test and
        // taken out again at the end.
        SecureStorage::setInstance(store.storage());
        testsupport::FakeKodikApi kodik;
        kodik.install();
        kodik.setLinksAnswer(FakeAnswer::json(testsupport::FakeKodikApi::linksJson(
            {{"360", cdn_->url("/s/v1080/index.m3u8").toString()}, {"720", cdn_->url("/s/v720/index.m3u8").toString()}})));
        testsupport::TempDir root;
        DownloadJob job = hlsJob(root.filePath("k.velmoradl"), "//kodik.example/seria/1/abc/720p");
        job.sourceType = DownloadSourceType::kodik;
        job.selectedQuality = quality;
        job.serverSideIp = "198.51.100.7";
        const DownloadJob done = runJob(job, {}, std::make_shared<KodikApiService>());
        QVERIFY2(done.status == DownloadStatus::completed, qPrintable(done.error.value_or("")));
        QCOMPARE(cdn_->count("/s/" + variant + "/index.m3u8"), 1);
        // An answer without links has to end in an error that names the source, not in an empty
        // download. The job gets another source link as well, so the two runs don't ask for the
        // same one.
        kodik.setLinksAnswer(FakeAnswer::json(QByteArray("{\"links\":{}}")));
        job.sourceLink = "//kodik.example/seria/2/def/720p";
        const DownloadJob none = runJob(job, {}, std::make_shared<KodikApiService>());
        QCOMPARE(none.error.value_or(""), QString("Kodik не вернул ссылок для источника //kodik.example/seria/2/def/720p"));
        // The job's server-side IP is needed for the request but may not show up in any log line,
        // whether the run succeeds or fails.
        for (const QString& line : log_)
            QVERIFY(!line.contains("198.51.100.7"));
        SecureStorage::setInstance(nullptr);
    }

    void kodikLinksAreFetchedOverHttps_data()
    {
        QTest::addColumn<QString>("scheme"); // what the link API writes before "//host/…"
        QTest::newRow("protocol-relative") << "";
        QTest::newRow("plain http") << "http:";
        QTest::newRow("plain http in capitals") << "HTTP:";
    }

    // The CDN speaks TLS only: a plain http request of the playlist fails the download.
    void kodikLinksAreFetchedOverHttps()
    {
        QFETCH(QString, scheme);
        testsupport::FakeSecureStore store;
        SecureStorage::setInstance(store.storage());
        testsupport::FakeKodikApi kodik;
        kodik.install();
        const QString https = cdn_->url("/s/v720/index.m3u8").toString();
        QVERIFY(https.startsWith("https://"));
        // mid(6) cuts off "https:" and leaves "//host/...", so the rows produce a link with no
        // scheme, with "http:" or with "HTTP:" in front of the same address.
        kodik.setLinksAnswer(FakeAnswer::json(testsupport::FakeKodikApi::linksJson({{"720", scheme + https.mid(6)}})));
        testsupport::TempDir root;
        // The row's name is part of the source link, so each row asks for a link of its own.
        DownloadJob job = hlsJob(root.filePath("k.velmoradl"), "//kodik.example/seria/3/" + QString::fromLatin1(QTest::currentDataTag()));
        job.sourceType = DownloadSourceType::kodik;
        const DownloadJob done = runJob(job, {}, std::make_shared<KodikApiService>());
        SecureStorage::setInstance(nullptr);
        QVERIFY2(done.status == DownloadStatus::completed, qPrintable(done.error.value_or("")));
        QCOMPARE(cdn_->count("/s/v720/index.m3u8"), 1);
        QCOMPARE(done.directPlaylistUrl, std::optional<QString>(https));
        // The segment addresses are checked too, since relative ones take their scheme from the
        // playlist's address.
        for (const DownloadPart& part : done.parts)
            QVERIFY2(part.url.startsWith("https://"), qPrintable(part.url));
    }

    // ---- links inside a job folder -------------------------------------------------------------

    void linksInsideAJobFolderAreNeverFollowed_data()
    {
        QTest::addColumn<QString>("link"); // its name in the job folder
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("segment file") << "segments/000001.ts" << false;
        QTest::newRow("segments folder") << "segments" << true;
        QTest::newRow("partial segment") << "segments/000000.ts.part" << false;
        QTest::newRow("local playlist") << "playlist.m3u8" << false;
    }

    // A job folder copied in from elsewhere, with a link to a file or folder of the user and a
    // source its author serves (which answers ranges): resuming it changes nothing outside the
    // folder and downloads every segment into the folder itself.
    void linksInsideAJobFolderAreNeverFollowed()
    {
        QFETCH(QString, link);
        QFETCH(bool, toFolder);
        testsupport::TempDir root;
        testsupport::TempDir outside;
        const QString userFile = outside.filePath("notes.txt");
        const QByteArray userBytes = "the user's own notes\n";
        writeFile(userFile, userBytes);
        const QString userFolder = outside.filePath("folder");
        QVERIFY(QDir().mkpath(userFolder));

        DownloadJob copied = hlsJob(root.filePath("x.velmoradl"), cdn_->url("/s/v1080/index.m3u8").toString());
        DownloadPart half; // part 0 half done, with a validator: the next run asks for the rest
        half.index = 0;
        half.path = copied.folderName + "/segments/000000.ts";
        half.url = cdn_->url("/s/v1080/seg000.ts").toString();
        half.status = DownloadStatus::downloading;
        // The claimed progress is exactly the size of the user's file, 21 bytes. In the partial
        // segment row the link therefore looks like a fitting partial file, and an append would
        // write into the user's notes.
        half.bytesDownloaded = userBytes.size();
        half.etag = "\"author\"";
        copied.parts = {half};
        copied.status = DownloadStatus::failed;
        // Writing the manifest also creates the job folder, which has to exist before the link is
        // put into it.
        SaveDebouncer::writeManifestNow(copied);
        // In the "segments" row the name has to stay free, because the link itself takes the
        // folder's place.
        if (link != "segments")
            QVERIFY(QDir().mkpath(copied.folderName + "/segments"));
        QVERIFY(QFile::link(toFolder ? userFolder : userFile, copied.folderName + "/" + link));
        const auto stored = DownloadJob::readFromDirectorySync(copied.folderName);
        QVERIFY(stored);

        const DownloadJob done = runJob(*stored);
        QVERIFY2(done.status == DownloadStatus::completed, qPrintable(done.error.value_or("")));
        QCOMPARE(readAll(userFile), userBytes);
        // Hidden entries are listed as well, so a temporary file written through the linked folder
        // would also be found.
        QCOMPARE(QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // The iterator lists links as entries and doesn't walk into them. QDir::System is needed
        // to see links whose target is gone, which would otherwise be passed over.
        QDirIterator it(copied.folderName, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            QVERIFY2(!it.fileInfo().isSymLink(), qPrintable(it.filePath()));
        }
        const QStringList sources = segmentNames(variantDir("v1080"), ".ts");
        QCOMPARE(done.parts.size(), sources.size());
        // Part 0 is compared as well: its supposed first 21 bytes didn't come from the source, so
        // the file is right only if it was fetched from the start.
        for (int i = 0; i < sources.size(); ++i)
            QCOMPARE(readAll(done.parts[i].path), readAll(variantDir("v1080") + "/" + sources[i]));
        QVERIFY(QString::fromUtf8(readAll(copied.folderName + "/playlist.m3u8")).startsWith("#EXTM3U"));
    }

    // A job folder that is itself a link is refused whole: nothing is written or removed in the
    // folder it points to (links of the user's there included).
    void aLinkedJobFolderIsRefused()
    {
        testsupport::TempDir root;
        testsupport::TempDir outside;
        writeFile(outside.filePath("notes.txt"), "notes");
        // A link inside the target folder. Removing links within a job folder, as the test above
        // expects, would delete this one if the folder's own link weren't checked first.
        QVERIFY(QFile::link(outside.filePath("notes.txt"), outside.filePath("shortcut.txt")));
        const DownloadJob job = hlsJob(root.filePath("l.velmoradl"), cdn_->url("/s/v1080/index.m3u8").toString());
        QVERIFY(QFile::link(outside.path(), job.folderName));
        const DownloadJob done = runJob(job);
        QCOMPARE(done.status, DownloadStatus::failed);
        QCOMPARE(done.error.value_or(""), "Job folder is a link: " + job.folderName);
        // The exact list shows that not even a manifest was written: the failure is told only by
        // the returned job.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{"notes.txt", "shortcut.txt"}));
        QVERIFY(QFileInfo(outside.filePath("shortcut.txt")).isSymLink());
        QCOMPARE(cdn_->count("/s/v1080/index.m3u8"), 0);
    }

    void variantChoice_data()
    {
        QTest::addColumn<QByteArray>("master");
        QTest::addColumn<EpisodeQuality>("quality");
        QTest::addColumn<QString>("chosen");
        const QByteArray three = "#EXT-X-STREAM-INF:RESOLUTION=1920x1080\n1080.m3u8\n#EXT-X-STREAM-INF:RESOLUTION=1280x720\n720.m3u8\n"
                                 "#EXT-X-STREAM-INF:RESOLUTION=854x480\n480.m3u8\n";
        QTest::newRow("hd") << three << EpisodeQuality::hd << "720.m3u8";
        QTest::newRow("microSd takes the lowest") << three << EpisodeQuality::microSd << "480.m3u8";
        // Both variants are 720 high and the second has the larger bandwidth, yet the first is
        // expected: bandwidth doesn't break a tie between heights.
        QTest::newRow("equal heights: the first")
            << QByteArray("#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x720\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=9,RESOLUTION=1x720\nb.m3u8\n")
            << EpisodeQuality::hd << "a.m3u8";
        // With no heights, bandwidth decides: a missing one counts as 0 and loses to 5. The text
        // also mixes CRLF and lone CR line ends, which have to be split like LF.
        QTest::newRow("no heights: the widest, missing counts 0")
            << QByteArray("#EXT-X-STREAM-INF:CODECS=\"x\"\r\nn.m3u8\r\n#EXT-X-STREAM-INF:BANDWIDTH=5\rw.m3u8\r") << EpisodeQuality::hd << "w.m3u8";
        // "../up" is resolved from the folder of the master, so /a/master.m3u8 leads to
        // /up/v.m3u8, and the query is kept.
        QTest::newRow("relative to the playlist") << QByteArray("#EXT-X-STREAM-INF:BANDWIDTH=5\n../up/v.m3u8?t=1\n")
                                                  << EpisodeQuality::hd << "https://h.example/up/v.m3u8?t=1";
    }

    void variantChoice()
    {
        QFETCH(QByteArray, master);
        QFETCH(EpisodeQuality, quality);
        QFETCH(QString, chosen);
        const QUrl base("https://h.example/a/master.m3u8");
        const HlsVariant v = HlsDownloadText::selectVariant(base, QString::fromUtf8(master), quality);
        // The expected name is resolved like the chosen one: 720.m3u8 becomes /a/720.m3u8, while a
        // full address stays as it is.
        QCOMPARE(v.uri, base.resolved(QUrl(chosen)));
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("ext");
        QTest::newRow("query plays no part") << "https://h/x/seg-12.ts?token=x" << ".ts";
        QTest::newRow("no dot") << "https://h/x/chunk" << ".bin";
        QTest::newRow("too long") << "https://h/x/a.longextension" << ".bin";
        QTest::newRow("trailing dot") << "https://h/x/a." << ".bin";
        QTest::newRow("m4s") << "https://h/x/a.m4s" << ".m4s";
        // Decoding %2F would turn the name into a path that climbs out of its folder. The
        // extension becomes part of a local file name, so such an ending gives the fallback.
        QTest::newRow("encoded slash stays in the name") << "https://h/x/a.ts%2F..%2F..%2Fevil" << ".bin";
        QTest::newRow("punctuation") << "https://h/x/a.t$s" << ".bin";
        // Only the last piece of the path counts; the dot in the folder name x.ts is no extension
        // of "key".
        QTest::newRow("dot in a folder only") << "https://h/x.ts/key" << ".bin";
    }

    void extensions()
    {
        QFETCH(QString, url);
        QFETCH(QString, ext);
        // ".bin" is the fallback the caller passes in, used whenever the address yields no usable
        // extension.
        QCOMPARE(HlsDownloadText::extensionFor(QUrl(url), ".bin"), ext);
    }

    void nestedMastersStopAfterThreeChoices()
    {
        // Builds a chain in which each master offers only the next: n0 to n1, n1 to n2, n2 to n3.
        // These are the three choices allowed, so n3 is fetched but no longer treated as a master,
        // and a chain without end can't keep the run going forever.
        for (int level = 0; level < 4; ++level)
            cdn_->serveText(QString("/n%1.m3u8").arg(level),
                            QString("#EXT-X-STREAM-INF:BANDWIDTH=1\nn%1.m3u8\n").arg(level + 1).toUtf8());
        testsupport::TempDir root;
        const DownloadJob done = runJob(hlsJob(root.filePath("n.velmoradl"), cdn_->url("/n0.m3u8").toString()));
        for (int level = 0; level < 4; ++level)
            QCOMPARE(cdn_->count(QString("/n%1.m3u8").arg(level)), 1);
        QCOMPARE(done.status, DownloadStatus::failed); // n4.m3u8 is fetched as a segment (404)
        // The fourth text is read as a media playlist: its "n4.m3u8" line is a segment.
        QCOMPARE(done.parts.size(), 1);
        QCOMPARE(done.parts[0].url, cdn_->url("/n4.m3u8").toString());
    }
};

// The engine needs an event loop for its network requests and timers but no window, so the tests
// run without a display.
QTEST_GUILESS_MAIN(TestDownloadEngine)
#include "tst_download_engine.moc"
