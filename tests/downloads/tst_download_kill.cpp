// velmora-test: timeout=300
// A download killed with SIGKILL at seeded random moments and restarted: after every kill the
// manifest is absent or readable; in the end every segment is byte-exact, none twice, no partial
// file is left, and ffmpeg's HLS reader reads the local playlist to its end.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>

#include "download_fixtures.h"
#include "downloads/models/download_job.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/test_env.h"

#ifndef DOWNLOAD_KILL_RUNNER_PATH
#error "DOWNLOAD_KILL_RUNNER_PATH must name the runner"
#endif

// Starts the runner program again and again on one job folder, with a local HTTP server as the
// source, and kills the early runs once the server has counted enough requests. The test carries
// nothing else over between runs, so each start has to go on from the files the killed one left.
// Once a run exits cleanly the loop ends, and the folder is compared with the source stream.
class TestDownloadKill : public QObject {
    Q_OBJECT

private slots:
    void killedAtRandomMomentsTheDownloadStillEndsWhole()
    {
        testsupport::FakeCdn cdn(testsupport::FakeBackend::Mode::Http);
        const QString source = testsupport::generatedStreams().hls320;
        cdn.serveFolder("/h", source);
        cdn.setLatencyMs(20);
        testsupport::TempDir root;
        const QString folder = root.filePath("anime_1_studio_2_episode_3_hd_kill.velmoradl");
        const QString url = cdn.url("/h/index.m3u8").toString();
        // The fixed seed repeats the same series of kill targets on each test run; the exact
        // instant of a kill still depends on timing.
        QRandomGenerator rng(20261215);
        int kills = 0;
        bool finished = false;
        for (int round = 0; round < 40 && !finished; ++round) {
            QProcess runner;
            runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            runner.start(QStringLiteral(DOWNLOAD_KILL_RUNNER_PATH), {folder, url});
            // The server's count runs on across rounds, so the target is set from its present
            // value. The draw is 1 to 8: with 30 requests served and a draw of 5, the kill comes
            // at 35.
            QVERIFY(runner.waitForStarted());
            // Kill after a seeded number of requests (the last rounds run to the end).
            const int target = cdn.server().totalCount() + int(rng.bounded(1, 9));
            // Rounds 0 to 11 may be killed; from round 12 on the target is ignored, which leaves
            // 28 rounds for the job to end by itself.
            const bool killNow = round < 12;
            testsupport::waitUntil([&] { return runner.state() == QProcess::NotRunning ||
                                                (killNow && cdn.server().totalCount() >= target); }, 60000);
            // A runner that outlasts the 60 second wait is killed here too, whatever the round.
            if (runner.state() != QProcess::NotRunning) {
                ::kill(pid_t(runner.processId()), SIGKILL);
                // The dead process must be gone before the next round, or two runners could write
                // the same folder.
                QVERIFY(runner.waitForFinished(10000));
                ++kills;
            } else {
                finished = runner.exitStatus() == QProcess::NormalExit && runner.exitCode() == 0;
            }
            if (QFile::exists(folder + "/manifest.json"))
                QVERIFY2(DownloadJob::readFromDirectorySync(folder).has_value(), "a kill left an unreadable manifest");
        }
        QVERIFY(finished);
        // Without this floor the test could pass on runs that finished before their kill was due.
        QVERIFY(kills >= 5);
        const auto job = DownloadJob::readFromDirectorySync(folder);
        QVERIFY(job);
        QCOMPARE(job->status, DownloadStatus::completed);
        const QStringList sources = QDir(source).entryList({"seg*.ts"}, QDir::Files, QDir::Name);
        QCOMPARE(job->parts.size(), sources.size());
        QSet<QString> paths;
        for (int i = 0; i < sources.size(); ++i) {
            QCOMPARE(job->parts[i].index, i);
            paths.insert(job->parts[i].path);
            QVERIFY2(dltest::readAll(job->parts[i].path) == dltest::readAll(source + "/" + sources[i]), qPrintable(sources[i]));
        }
        // The set drops duplicates, so equal sizes mean that no two parts share a path.
        QCOMPARE(paths.size(), sources.size());
        QCOMPARE(QDir(folder + "/segments").entryList(QDir::Files).size(), sources.size());
        QDirIterator it(folder, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            QVERIFY2(!f.endsWith(".part") && !f.contains(".manifest.json."), qPrintable(f));
        }
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        // At this log level ffmpeg prints errors only, and it can report a broken segment yet
        // still exit with 0. That is why the output must be empty as well.
        ffmpeg.start("ffmpeg", {"-v", "error", "-allowed_extensions", "ALL", "-i", folder + "/playlist.m3u8", "-f", "null", "-"});
        QVERIFY(ffmpeg.waitForFinished(120000));
        const QByteArray out = ffmpeg.readAll();
        QVERIFY2(ffmpeg.exitCode() == 0 && out.trimmed().isEmpty(), out.constData());
    }
};

QTEST_GUILESS_MAIN(TestDownloadKill)
#include "tst_download_kill.moc"
