// The job manifest and the episode record: exact bytes and key order, the strict reading rules,
// hostile manifests, rebasing, derived values, the playability cache and the debounced save.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "download_fixtures.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/save_debouncer.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/clock.h"

using namespace dltest;

// Encodes one sample HLS job, edits or damages the text, and reads it back from a temporary
// folder, so a reading rule is tried on an otherwise valid manifest. Other tests work on job
// objects: sums over their parts, the cached look at the disk, and the debouncer, which holds back
// saves and writes them under a lock per folder. The debouncer's pending saves are static state
// shared by the tests, so those that schedule also flush or wait for the write. A manual clock
// drives the delays, while the writes themselves may still need the event loop. The declaration
// here lets a status be a column of test data.
Q_DECLARE_METATYPE(DownloadStatus)

class TestDownloadManifest : public QObject {
    Q_OBJECT

    static DownloadJob sampleJob(const QString& folder)
    {
        DownloadJob j = hlsJob(folder, QStringLiteral("https://cdn.example/a/index.m3u8"));
        j.status = DownloadStatus::downloading;
        // The part leaves error and lastModified unset, so the expected text below covers both
        // filled and null keys.
        DownloadPart p;
        p.index = 0;
        p.path = folder + QStringLiteral("/segments/000000.ts");
        p.url = QStringLiteral("https://cdn.example/a/seg0.ts");
        p.duration = 9.976;
        p.attempts = 1;
        p.status = DownloadStatus::completed;
        p.bytesDownloaded = 376;
        p.bytesTotal = 376;
        // The quotes belong to the value, so the writer has to escape them.
        p.etag = QStringLiteral("\"e1\"");
        p.headers = QMap<QString, QString>{{QStringLiteral("x-a"), QStringLiteral("1")}};
        j.parts = {p};
        return j;
    }

    static QJsonObject manifestObject(const QString& folder)
    {
        // Starting from the real encoder keeps the edited manifests in step with the format.
        // QJsonObject sorts its keys, so the edited texts also show that the reader does not
        // depend on key order.
        return QJsonDocument::fromJson(sampleJob(folder).encode()).object();
    }

    static QByteArray withPart(const QString& folder, const QString& key, const QJsonValue& v)
    {
        QJsonObject o = manifestObject(folder);
        QJsonArray parts = o.value(QStringLiteral("parts")).toArray();
        // Qt's JSON values are copies: the changed part has to go back into the array, and the
        // array back into the object, or the edit would be lost.
        QJsonObject part = parts.at(0).toObject();
        part.insert(key, v);
        parts.replace(0, part);
        o.insert(QStringLiteral("parts"), parts);
        return QJsonDocument(o).toJson();
    }

private slots:
    // Tests below rely on two of these: the burst test expects its write exactly 2000 ms after the
    // first schedule, and the playability test expects the cache to lapse at 5000 ms.
    void productionValuesAreTheDocumentedOnes()
    {
        const DownloadSettings s = DownloadSettings::defaults();
        QCOMPARE(s.connectTimeoutMs, 45000);
        QCOMPARE(s.idleTimeoutMs, 45000);
        QCOMPARE(s.maxRedirects, 5);
        QCOMPARE(s.maxTries, 3);
        QCOMPARE(s.retryDelay1Ms, 600);
        QCOMPARE(s.retryDelay2Ms, 1200);
        QCOMPARE(s.saveDebounceMs, 2000);
        QCOMPARE(s.playableCacheMs, 5000);
        QCOMPARE(s.byteReportIntervalMs, 250);
        QCOMPARE(s.logGatePercent, 5);
        QCOMPARE(s.logGateMs, 5000);
        QCOMPARE(s.logErrorChars, 160);
    }

    void manifestBytesKeepKeyOrderNullsAndTwoSpaceIndent()
    {
        // The text is compared byte for byte. QJsonDocument would sort the keys and indent by four
        // spaces, so its output could not match. Non-Latin letters stand unescaped, and there is
        // no newline after the last brace.
        const QByteArray expected =
            "{\n"
            "  \"version\": 2,\n"
            "  \"id\": \"job.velmoradl\",\n"
            "  \"folderName\": \"/d/job.velmoradl\",\n"
            "  \"sourceLink\": \"https://cdn.example/a/index.m3u8\",\n"
            "  \"sourceType\": \"direct\",\n"
            "  \"kind\": \"hls\",\n"
            "  \"selectedQuality\": \"hd\",\n"
            "  \"status\": \"downloading\",\n"
            "  \"outputPath\": null,\n"
            "  \"serverSideIp\": null,\n"
            "  \"directPlaylistUrl\": null,\n"
            "  \"directPlaylistResolvedAt\": null,\n"
            "  \"error\": null,\n"
            "  \"metadata\": {\n"
            "    \"fileName\": \"job.velmoradl\",\n"
            "    \"animeId\": 1,\n"
            "    \"animeName\": \"Тест\",\n"
            "    \"animePosterUrl\": \"https://img.example/p.jpg\",\n"
            "    \"animeBackgroundUrl\": null,\n"
            "    \"episodeId\": 3,\n"
            "    \"episodeNumber\": 7,\n"
            "    \"episodeName\": \"Эпизод 7\",\n"
            "    \"isMovie\": false,\n"
            "    \"isSpecial\": false,\n"
            "    \"preview\": null,\n"
            "    \"studioId\": 2,\n"
            "    \"studioName\": \"Lib\",\n"
            "    \"studioKodikId\": \"610\",\n"
            "    \"dubName\": \"Lib\",\n"
            "    \"quality\": \"hd\",\n"
            "    \"isFiller\": false,\n"
            "    \"localStopped\": null,\n"
            "    \"localLength\": null,\n"
            "    \"localHasFinished\": false,\n"
            "    \"pendingProgressSync\": false,\n"
            "    \"downloadedAt\": \"2026-03-04T05:06:07.089\",\n"
            "    \"lastWatchedAt\": null\n"
            "  },\n"
            "  \"parts\": [\n"
            "    {\n"
            "      \"index\": 0,\n"
            "      \"path\": \"/d/job.velmoradl/segments/000000.ts\",\n"
            "      \"url\": \"https://cdn.example/a/seg0.ts\",\n"
            "      \"duration\": 9.976,\n"
            "      \"attempts\": 1,\n"
            "      \"status\": \"completed\",\n"
            "      \"error\": null,\n"
            "      \"kind\": \"segment\",\n"
            "      \"bytesDownloaded\": 376,\n"
            "      \"bytesTotal\": 376,\n"
            "      \"etag\": \"\\\"e1\\\"\",\n"
            "      \"lastModified\": null,\n"
            "      \"headers\": {\n"
            "        \"x-a\": \"1\"\n"
            "      }\n"
            "    }\n"
            "  ]\n"
            "}";
        const QByteArray bytes = sampleJob(QStringLiteral("/d/job.velmoradl")).encode();
        QCOMPARE(bytes, expected);
        const auto back = DownloadJob::decode(bytes);
        QVERIFY(back);
        // Encoding the decoded job again shows that reading lost no field and that the key order
        // does not come from the input.
        QCOMPARE(back->encode(), expected);
        // The episode record's own compact text round-trips too.
        const auto m = DownloadedEpisodeMetadata::tryDecode(back->metadata.encode());
        QVERIFY(m);
        QCOMPARE(*m, back->metadata);
    }

    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        // The check column is a tag that the test turns into one comparison; rows that must not be
        // readable leave it empty.
        QTest::addColumn<QString>("check");
        const QString f = QStringLiteral("/d/job.velmoradl");
        // An undefined value removes the key, which is a different case from a key that holds
        // null.
        auto edit = [&](const QString& key, const QJsonValue& v) {
            QJsonObject o = manifestObject(f);
            if (v.isUndefined())
                o.remove(key);
            else
                o.insert(key, v);
            return QJsonDocument(o).toJson();
        };
        QTest::newRow("missing version reads 2") << edit("version", QJsonValue::Undefined) << true << "version=2";
        // A status, kind or quality the reader does not know falls back to a fixed value and the
        // job stays readable. Wrong types in fields such as sourceLink or parts, further down,
        // reject the whole manifest.
        QTest::newRow("unknown status reads failed") << edit("status", "paused") << true << "status=failed";
        QTest::newRow("status of another type reads failed") << edit("status", 3) << true << "status=failed";
        QTest::newRow("unknown kind reads hls") << edit("kind", "dash") << true << "kind=hls";
        QTest::newRow("unknown quality reads hd") << edit("selectedQuality", "4k") << true << "quality=hd";
        // QJsonDocument writes 12.0 as "12": the reader gets the text "12.0" written out.
        QByteArray twelve = withPart(f, "attempts", 12);
        twelve.replace("\"attempts\": 12,", "\"attempts\": 12.0,");
        // A replace that finds nothing changes nothing and reports nothing; the row would then
        // silently test a plain 12.
        if (!twelve.contains("\"attempts\": 12.0,"))
            qFatal("the 12.0 row lost its text");
        QTest::newRow("integral 12.0 is an integer") << twelve << true << "attempts=12";
        QTest::newRow("12.5 is not an integer") << withPart(f, "attempts", 12.5) << false << "";
        // 1e300 has no fraction, so a test for whole numbers alone would let it through, but it
        // does not fit into 64 bits.
        QTest::newRow("huge number is not an integer") << withPart(f, "bytesDownloaded", 1e300) << false << "";
        QTest::newRow("text key holding a number") << edit("sourceLink", 5) << false << "";
        QTest::newRow("list key holding an object") << edit("parts", QJsonObject()) << false << "";
        QTest::newRow("missing id") << edit("id", QJsonValue::Undefined) << false << "";
        QTest::newRow("metadata missing") << edit("metadata", QJsonValue::Undefined) << false << "";
        // The strict number rule also holds inside the nested record: one bad field there makes
        // the whole manifest unreadable.
        QTest::newRow("metadata with 12.5 episode number")
            << [&] {
                   QJsonObject o = manifestObject(f);
                   QJsonObject m = o.value("metadata").toObject();
                   m.insert("episodeNumber", 12.5);
                   o.insert("metadata", m);
                   return QJsonDocument(o).toJson();
               }()
            << false << "";
        QTest::newRow("headers as a list") << withPart(f, "headers", QJsonArray{1}) << false << "";
        QTest::newRow("duration as text") << withPart(f, "duration", "10") << false << "";
        // With parts taken out, the list is found under segments. Of its three items, the 5 and
        // the text are no objects and are skipped, which leaves one part.
        QTest::newRow("older segments key, junk items skipped")
            << [&] {
                   QJsonObject o = manifestObject(f);
                   QJsonArray items = o.take("parts").toArray();
                   items.prepend(5);
                   items.append("x");
                   o.insert("segments", items);
                   return QJsonDocument(o).toJson();
               }()
            << true << "parts=1";
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << "";
        QTest::newRow("junk") << QByteArray("\x00\xff{{") << false << "";
    }

    void readingRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, check);
        testsupport::TempDir dir;
        const QString folder = dir.filePath("job.velmoradl");
        // The text names /d/job.velmoradl as its folder while the file lies in a temporary one, so
        // the readable rows pass through the rebasing of paths as well.
        writeFile(folder + "/manifest.json", json);
        const auto job = DownloadJob::readFromDirectorySync(folder);
        QCOMPARE(job.has_value(), readable);
        // Rows that must be refused end here, since there is no job to look into.
        if (!job)
            return;
        if (check == "version=2") QCOMPARE(job->versionNumber, 2);
        if (check == "status=failed") QCOMPARE(job->status, DownloadStatus::failed);
        if (check == "kind=hls") QCOMPARE(job->kind, DownloadJobKind::hls);
        if (check == "quality=hd") QCOMPARE(job->selectedQuality, EpisodeQuality::hd);
        if (check == "attempts=12") QCOMPARE(job->parts.at(0).attempts, 12);
        if (check == "parts=1") QCOMPARE(job->parts.size(), 1);
    }

    void hostileManifestsReadAsNothing_data()
    {
        QTest::addColumn<QString>("partPath");
        QTest::addColumn<bool>("readable");
        // The stored folder is a foreign one. Only the known folder name and the file name are
        // kept, and they are put under the folder being read.
        QTest::newRow("plain segment") << "/elsewhere/x.velmoradl/segments/000001.ts" << true;
        QTest::newRow("no known folder goes under segments") << "C:/tmp/a.ts" << true;
        // The text after the first segments folder climbs out of it, so the manifest is refused
        // rather than the path tidied up.
        QTest::newRow("climbs out") << "/x/segments/../../../etc/passwd" << false;
        QTest::newRow("dot-dot name") << "/x/media/.." << false;
        QTest::newRow("dot name") << "/x/resources/." << false;
        // A part must lie directly in its folder; one more level is refused even though it does
        // not climb.
        QTest::newRow("nested below segments") << "/x/segments/a/b.ts" << false;
        // Backslashes count as separators on every platform, so this is judged like its forward
        // slash form.
        QTest::newRow("backslash climbs") << "C:\\x\\segments\\..\\..\\boot.ini" << false;
        // The name is joined from pieces because a plain C string would end at the NUL.
        QTest::newRow("NUL in name") << QStringLiteral("/x/segments/a") + QChar(0) + QStringLiteral(".ts") << false;
        QTest::newRow("empty name") << "/x/segments/" << false;
    }

    void hostileManifestsReadAsNothing()
    {
        QFETCH(QString, partPath);
        QFETCH(bool, readable);
        testsupport::TempDir dir;
        const QString folder = dir.filePath("job.velmoradl");
        QByteArray bytes = withPart(folder, "path", partPath);
        writeFile(folder + "/manifest.json", bytes);
        const auto job = DownloadJob::readFromDirectorySync(folder);
        QCOMPARE(job.has_value(), readable);
        if (job)
            QVERIFY(job->parts.at(0).path.startsWith(folder + "/segments/"));
    }

    void linkedOrOversizedManifestsAreNotRead_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("readable");
        QTest::newRow("plain manifest") << "plain" << true;
        QTest::newRow("largest manifest read") << "at-cap" << true;
        QTest::newRow("one byte over the cap") << "over-cap" << false;
        QTest::newRow("manifest links to a manifest") << "link-file" << false;
        QTest::newRow("manifest links to /dev/zero") << "link-zero" << false;
        QTest::newRow("folder links to a job folder") << "link-folder" << false;
        QTest::newRow("manifest is a folder") << "folder" << false;
    }

    void linkedOrOversizedManifestsAreNotRead()
    {
        QFETCH(QString, shape);
        QFETCH(bool, readable);
        testsupport::TempDir dir;
        const QString elsewhere = dir.filePath("elsewhere.velmoradl");
        const QString folder = dir.filePath("job.velmoradl");
        const QByteArray bytes = sampleJob(folder).encode();
        // Pads a valid manifest with spaces, which JSON allows after the value. The text stays
        // readable as JSON at both sizes, so only the length decides between the two rows.
        const auto padded = [&](qint64 size) {
            writeFile(folder + "/manifest.json", bytes);
            QFile f(folder + "/manifest.json");
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.write(QByteArray(size - bytes.size(), ' ')) == size - bytes.size());
        };
        if (shape == "plain") {
            writeFile(folder + "/manifest.json", bytes);
        } else if (shape == "at-cap") {
            padded(DownloadJob::kMaxManifestBytes);
        } else if (shape == "over-cap") {
            padded(DownloadJob::kMaxManifestBytes + 1);
        } else if (shape == "link-file") {
            writeFile(elsewhere + "/manifest.json", bytes);
            QDir().mkpath(folder);
            // The target is a good manifest in a real folder, so the refusal can only come from
            // the link.
            QVERIFY(QFile::link(elsewhere + "/manifest.json", folder + "/manifest.json"));
        } else if (shape == "link-zero") {
            QDir().mkpath(folder);
            // The device reports no useful size and never comes to an end, so a size limit checked
            // before reading would not stop a reader that followed this link.
            QVERIFY(QFile::link("/dev/zero", folder + "/manifest.json"));
        } else if (shape == "link-folder") {
            writeFile(elsewhere + "/manifest.json", bytes);
            // The job folder is not created first, because the link itself takes its name. The
            // manifest inside is a regular file, so the folder has to be checked too.
            QVERIFY(QFile::link(elsewhere, folder));
        } else {
            // Here a directory stands where the manifest file should be.
            QDir().mkpath(folder + "/manifest.json");
        }
        QCOMPARE(DownloadJob::readFromDirectorySync(folder).has_value(), readable);
    }

    void aSaveRecreatesAMissingFolderUnlessItsSingleFileIsFinished_data()
    {
        QTest::addColumn<bool>("singleFile");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<bool>("written");
        // Only the pair of single file and completed keeps a save from creating the folder. Each
        // of the other rows changes one or both of these, so neither value alone may block the
        // write.
        QTest::newRow("finished HLS job") << false << DownloadStatus::completed << true;
        QTest::newRow("single file under way") << true << DownloadStatus::downloading << true;
        QTest::newRow("single file failed") << true << DownloadStatus::failed << true;
        QTest::newRow("finished single file: its work folder is gone for good") << true << DownloadStatus::completed << false;
    }

    void aSaveRecreatesAMissingFolderUnlessItsSingleFileIsFinished()
    {
        QFETCH(bool, singleFile);
        QFETCH(DownloadStatus, status);
        QFETCH(bool, written);
        testsupport::TempDir dir;
        DownloadJob job = singleFile ? singleFileJob(dir.path(), "ep.mp4", "https://cdn.example/ep.mp4")
                                     : sampleJob(dir.filePath("h.velmoradl"));
        job.status = status;
        // No row creates the job folder beforehand. The save must end well even where it writes
        // nothing, so its caller sees no failure, and only the disk tells the two outcomes apart.
        QVERIFY(testsupport::run(job.save()));
        QCOMPARE(QFileInfo::exists(job.folderName + "/manifest.json"), written);
        // The skipped save must not leave an empty folder behind either.
        QCOMPARE(QFileInfo::exists(job.folderName), written);
    }

    void anHlsJobsStoredOutputPathIsIgnored()
    {
        testsupport::TempDir dir;
        const QString folder = dir.filePath("job.velmoradl");
        QJsonObject o = manifestObject(folder);
        // The stored path is dropped while the job stays readable. For a single file job the path
        // is kept, as the test of a copied folder shows.
        o.insert("outputPath", "/etc/passwd");
        writeFile(folder + "/manifest.json", QJsonDocument(o).toJson());
        const auto job = DownloadJob::readFromDirectorySync(folder);
        QVERIFY(job);
        QVERIFY(!job->outputPath);
    }

    void aManifestCutAtEveryOffsetReadsAsNothing()
    {
        testsupport::TempDir dir;
        const QString folder = dir.filePath("job.velmoradl");
        const QByteArray full = sampleJob(folder).encode();
        // The cuts run from an empty file to one that lacks just the closing brace. The encoder
        // ends on that brace, so each shorter text is incomplete JSON; a newline at its end would
        // make the last cut readable.
        for (qsizetype cut = 0; cut < full.size(); ++cut) {
            writeFile(folder + "/manifest.json", full.left(cut));
            QVERIFY2(!DownloadJob::readFromDirectorySync(folder), qPrintable(QString::number(cut)));
        }
        writeFile(folder + "/manifest.json", full);
        // The whole text must still be readable, or the loop would also pass with a reader that
        // refuses everything.
        QVERIFY(DownloadJob::readFromDirectorySync(folder));
    }

    void aCopiedFolderIsReadAtItsNewPlace()
    {
        // The drive and the old folder are dropped, backslashes are understood, and the result
        // uses forward slashes.
        QCOMPARE(DownloadJob::rebasePartPath("C:\\old\\x\\segments\\000004.ts", "D:/new/y"), QString("D:/new/y/segments/000004.ts"));
        // A path with no known folder in it keeps its file name and goes under segments.
        QCOMPARE(DownloadJob::rebasePartPath("C:/tmp/a.ts", "D:/new/y"), QString("D:/new/y/segments/a.ts"));
        QCOMPARE(DownloadJob::rebasePartPath("/o/x/media/f.mp4", "/n"), QString("/n/media/f.mp4"));
        testsupport::TempDir dir;
        const QString folder = dir.filePath("moved.velmoradl");
        DownloadJob j = sampleJob(QStringLiteral("/old/place.velmoradl"));
        // The kind is changed because an HLS job would lose its output path on reading.
        j.kind = DownloadJobKind::singleFile;
        j.outputPath = QStringLiteral("/old/file.mp4");
        writeFile(folder + "/manifest.json", j.encode());
        const auto read = DownloadJob::readFromDirectorySync(folder);
        QVERIFY(read);
        // The folder is the one that was read, not the one written in the manifest.
        QCOMPARE(read->folderName, folder);
        QCOMPARE(read->parts.at(0).path, folder + "/segments/000000.ts");
        // The output path is taken as stored: unlike the parts, it does not move with the folder.
        QCOMPARE(read->outputPath, std::optional<QString>("/old/file.mp4"));
    }

    void derivedValues()
    {
        DownloadJob j = hlsJob("/d/j.velmoradl", "https://x/y");
        // A job without parts has progress 0, while its byte counts are absent rather than zero.
        QCOMPARE(j.progress(), 0);
        QVERIFY(!j.bytesDownloaded());
        QVERIFY(!j.bytesTotal());
        for (int i = 0; i < 8; ++i) {
            DownloadPart p;
            p.index = i;
            p.status = i < 3 ? DownloadStatus::completed : DownloadStatus::queued;
            // Part 5 starts without a size, which makes the total unknown and forces progress to
            // count parts instead of bytes.
            p.bytesTotal = i == 5 ? std::nullopt : std::optional<qint64>(100);
            p.bytesDownloaded = i < 3 ? 100 : 10;
            j.parts.append(p);
        }
        // 3 / 8 is 37.5 percent, rounded up to 38. The 50 bytes of the unfinished parts do not
        // count here.
        QCOMPARE(j.progress(), 38); // one part without a size: 3 of 8 completed
        QCOMPARE(*j.bytesDownloaded(), 3 * 100 + 5 * 10);
        j.parts[5].bytesTotal = 100;
        QCOMPARE(*j.bytesTotal(), 800);
        QCOMPARE(j.progress(), 44); // (300 + 50) / 800 = 43.75
        // The sum is now 300 + 40 + 5000 = 5340 of 800 bytes, far over 100 percent.
        j.parts[7].bytesDownloaded = 5000;
        QCOMPARE(j.progress(), 100); // clamped
        // The last piece of the name is put in lower case.
        QCOMPARE(DownloadJob::buildFolderName(123, 6789, EpisodeQuality::hd, "Lib", 45),
                 QString("anime_123_studio_45_episode_6789_hd_lib.velmoradl"));
        // The space and the exclamation mark are dropped from the name, but the quality keeps its
        // capital letter.
        QCOMPARE(DownloadJob::buildFolderName(1, 2, EpisodeQuality::microSd, "Kodik Pro!", 3),
                 QString("anime_1_studio_3_episode_2_microSd_kodikpro.velmoradl"));
    }

    void playabilityIsCachedPerJobObjectForFiveSeconds()
    {
        ScopedManualClock clock;
        testsupport::TempDir dir;
        const QString folder = dir.filePath("p.velmoradl");
        DownloadJob j = sampleJob(folder);
        j.status = DownloadStatus::completed;
        writeFile(j.playlistPath(), "#EXTM3U\n");
        // One byte is enough although the part records 376, so playability does not compare the
        // file with the recorded size.
        writeFile(j.parts[0].path, "x");
        QVERIFY(j.isPlayableOnDisk());
        QFile::remove(j.parts[0].path);
        QVERIFY(j.isPlayableOnDisk());               // cached
        QVERIFY(!j.copyWith({}).isPlayableOnDisk()); // a copy asks the disk
        // The cached answer no longer holds at exactly 5000 ms, not just after it.
        clock->advance(5000);
        QVERIFY(!j.isPlayableOnDisk());
    }

    void theRecordReadsStrictlyAndBuildsThePlayersEpisode()
    {
        DownloadedEpisodeMetadata m = metadata();
        m.localStopped = 30;
        // A position without a length gives the player no status at all.
        QVERIFY(!m.toAnimeEpisode()->status); // length missing
        m.localLength = 1400;
        m.localHasFinished = true;
        const auto e = m.toAnimeEpisode();
        QVERIFY(e->status);
        // The record counts in seconds, the player's episode in milliseconds.
        QCOMPARE(e->status->stopped, std::chrono::milliseconds(30000));
        // The visit time comes from the download time here; this test has set no watch time on the
        // record.
        QCOMPARE(e->status->lastTimeVisited, m.downloadedAt);
        QCOMPARE(e->studioId, QString("2"));
        QVERIFY(!e->sd && !e->hd && !e->fhd);
        // Clearing wins over a position passed in the same call, and it takes the length and the
        // finished flag along with the position.
        const auto cleared = m.copyWith({.localStopped = std::optional<qint64>(5), .clearLocalProgress = true});
        QVERIFY(!cleared.localStopped && !cleared.localLength && !cleared.localHasFinished);
        QVERIFY(!DownloadedEpisodeMetadata::tryDecode(QByteArray("nope")));
        QJsonObject o = QJsonDocument::fromJson(m.encode()).object();
        // A text is not accepted for a yes or no field, and the whole record is refused.
        o.insert("isMovie", "yes");
        QVERIFY(!DownloadedEpisodeMetadata::fromJson(o));
        o = QJsonDocument::fromJson(m.encode()).object();
        // Unlike a wrong type, a date that cannot be parsed does not cost the record: it reads
        // with some valid time in its place.
        o.insert("downloadedAt", "garbage");
        // The UTC mark must survive reading and writing; the encoder adds the milliseconds.
        o.insert("lastWatchedAt", "2026-01-02T03:04:05Z");
        o.insert("studioKodikId", QJsonValue::Null);
        const auto read = DownloadedEpisodeMetadata::fromJson(o);
        QVERIFY(read);
        QVERIFY(read->downloadedAt.isValid());
        QCOMPARE(read->lastWatchedAt->timeSpec(), Qt::UTC);
        QCOMPARE(read->studioKodikId, QString());
        QVERIFY(read->encode().contains("\"lastWatchedAt\":\"2026-01-02T03:04:05.000Z\""));
    }

    void aBurstOfSchedulesWritesOnceWithTheLastJob()
    {
        ScopedManualClock clock;
        testsupport::TempDir dir;
        const QString folder = dir.filePath("b.velmoradl");
        DownloadJob j = sampleJob(folder);
        // The first schedule starts the 2000 ms. Those at 500 and 1999 ms replace the job but do
        // not put the write off, so it falls due at 2000 with the last status. Restarting the
        // delay each time could hold a save back for as long as changes keep coming.
        SaveDebouncer::schedule(j.copyWith({.status = DownloadStatus::queued}));
        clock->advance(500);
        SaveDebouncer::schedule(j.copyWith({.status = DownloadStatus::failed}));
        clock->advance(1499);
        SaveDebouncer::schedule(j.copyWith({.status = DownloadStatus::completed}));
        QVERIFY(!QFile::exists(folder + "/manifest.json"));
        clock->advance(1);
        // The clock only makes the write due; the event loop has to run before the file is there.
        QVERIFY(testsupport::waitUntil([&] { return QFile::exists(folder + "/manifest.json"); }));
        QCOMPARE(DownloadJob::readFromDirectorySync(folder)->status, DownloadStatus::completed);
        QCOMPARE(SaveDebouncer::pendingCount(), 0);
    }

    void aSaveDropsThePendingScheduleAndFlushWritesInOrder()
    {
        ScopedManualClock clock;
        testsupport::TempDir dir;
        const QString a = dir.filePath("a.velmoradl");
        const QString b = dir.filePath("b.velmoradl");
        SaveDebouncer::schedule(sampleJob(a).copyWith({.status = DownloadStatus::queued}));
        // A direct save takes the place of the queued one, so the older status cannot overwrite
        // the newer one later.
        QVERIFY(testsupport::run(sampleJob(a).copyWith({.status = DownloadStatus::failed}).save()));
        // With the file removed, a late write by the timer would show as a new file.
        QFile::remove(a + "/manifest.json");
        clock->advance(3000);
        QVERIFY(!QFile::exists(a + "/manifest.json")); // the timer never wrote
        QVERIFY(testsupport::run(SaveDebouncer::flushAll())); // nothing pending: nothing happens
        SaveDebouncer::schedule(sampleJob(b));
        SaveDebouncer::schedule(sampleJob(a));
        QCOMPARE(SaveDebouncer::pendingCount(), 2);
        // Both folders held: the flush's writes queue behind these, in the order they are made.
        QStringList order;
        Completer<void> holdA;
        Completer<void> holdB;
        for (const auto& entry : {std::pair{a, holdA}, std::pair{b, holdB}}) {
            // Copies of a Completer share one completion, so completing holdA later frees the
            // coroutine that waits on this copy.
            const Completer<void> hold = entry.second;
            std::function<QCoro::Task<void>()> held = [hold]() -> QCoro::Task<void> { co_await hold.future(); };
            spawn(SaveDebouncer::withLock(entry.first, held));
        }
        auto flushed = std::make_shared<bool>(false);
        // The flag is passed as a parameter because parameters are copied into the coroutine. A
        // capture would belong to the temporary lambda, which is gone while the coroutine still
        // waits.
        spawn([](std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await SaveDebouncer::flushAll();
            *d = true;
        }(flushed));
        const auto seen = [&] {
            for (const QString& f : {b, a})
                if (QFile::exists(f + "/manifest.json") && !order.contains(f))
                    order << f;
        };
        holdA.complete(); // a is free first, but b was scheduled first and is written first
        QCoreApplication::processEvents();
        seen();
        // The write of a waits although its lock is free: the flush takes its jobs one after
        // another, and b still holds up the first.
        QVERIFY(order.isEmpty());
        holdB.complete();
        QVERIFY(testsupport::waitUntil([&] {
            seen();
            return *flushed;
        }));
        QCOMPARE(order, (QStringList{b, a}));
        QCOMPARE(SaveDebouncer::pendingCount(), 0);
        // The quit's synchronous flush writes without the event loop.
        SaveDebouncer::schedule(sampleJob(a).copyWith({.status = DownloadStatus::canceled}));
        SaveDebouncer::flushAllSync();
        QCOMPARE(DownloadJob::readFromDirectorySync(a)->status, DownloadStatus::canceled);
    }

    void aLiveScheduleWritesTheStateOfTheWriteAndSurvivesItsOwner()
    {
        ScopedManualClock clock;
        testsupport::TempDir dir;
        const QString folder = dir.filePath("live.velmoradl");
        auto owner = std::make_unique<DownloadJob>(sampleJob(folder).copyWith({.status = DownloadStatus::queued}));
        // A getter is scheduled instead of a copy, so the change to downloading made after this
        // call is what reaches the disk. The pointer names the owner for a later pin.
        SaveDebouncer::scheduleLive(folder, owner.get(), [job = owner.get()] { return *job; });
        *owner = owner->copyWith({.status = DownloadStatus::downloading});
        clock->advance(2000);
        QVERIFY(testsupport::waitUntil([&] { return QFile::exists(folder + "/manifest.json"); }));
        QCOMPARE(DownloadJob::readFromDirectorySync(folder)->status, DownloadStatus::downloading);

        // Pinned before its owner goes: the pending write keeps the owner's last state.
        SaveDebouncer::scheduleLive(folder, owner.get(), [job = owner.get()] { return *job; });
        *owner = owner->copyWith({.status = DownloadStatus::failed});
        // The getter reads through a raw pointer. Pinning has to come before the owner is
        // destroyed, or the flush would read freed memory.
        SaveDebouncer::pin(owner.get());
        owner.reset();
        SaveDebouncer::flushAllSync();
        QCOMPARE(DownloadJob::readFromDirectorySync(folder)->status, DownloadStatus::failed);
    }

    void aFailingActionFailsOnlyItsCaller()
    {
        bool secondRan = false;
        bool firstFailed = false;
        Completer<void> gate;
        // The action stops at the gate before it throws, so the second one is queued while the
        // lock is still held.
        std::function<QCoro::Task<void>()> failing = [gate]() -> QCoro::Task<void> {
            co_await gate.future();
            throw std::runtime_error("disk");
        };
        std::function<QCoro::Task<void>()> second = [&secondRan]() -> QCoro::Task<void> {
            secondRan = true;
            co_return;
        };
        auto first = [&]() -> QCoro::Task<void> {
            try {
                // The exception passes through the lock to the caller that awaits it, and is
                // caught there.
                co_await SaveDebouncer::withLock("/lock/x", failing);
            } catch (const std::exception&) {
                firstFailed = true;
            }
        };
        auto firstDone = std::make_shared<bool>(false);
        spawn([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(first(), firstDone));
        auto secondDone = std::make_shared<bool>(false);
        // The wrapper takes the task as a parameter and so keeps it alive until it ends; the flag
        // is set only then.
        spawn([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(SaveDebouncer::withLock("/lock/x", second), secondDone));
        QCoreApplication::processEvents();
        // By now both tasks have had their chance to start, so only the lock can be holding the
        // second one back.
        QVERIFY(!secondRan); // waits behind the folder's earlier action
        gate.complete();
        QVERIFY(testsupport::waitUntil([&] { return *firstDone && *secondDone; }));
        QVERIFY(firstFailed);
        // The lock must be released when an action throws, or each later save to that folder would
        // wait forever.
        QVERIFY(secondRan);
    }
};

QTEST_GUILESS_MAIN(TestDownloadManifest)
#include "tst_download_manifest.moc"
