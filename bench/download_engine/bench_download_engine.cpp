// The download engine against ffmpeg on one HLS episode of 300 one-second segments, served over
// loopback HTTP by a child process (this program with --serve) that answers every request 20 ms
// late. One part per request and one part at a time make 300 × 20 ms = 6.0 s the floor.
// Figures per run: wall time, user+sys CPU of the downloader (our process for the engine, the
// ffmpeg child for ffmpeg) and the engine's resident set before, during (peak) and after.
//   bench_download_engine [runs]   (default 3; median and minimum are printed)
// Measured here (8 cores shared with other builds, December 2026; 5 runs): engine 6.91 s wall
// median, 0.58 s CPU, RSS flat at about 50 MiB; ffmpeg 7.10 s wall, 0.73 s CPU (ratio 0.97).
// Later, under heavier load (3 runs each): ratios 0.976 to 0.994, engine 6.88 to 7.14 s.
// Where a part's time goes (timestamps around the transport's steps, medians): about 21.3 ms
// from the request handed to the client to its response head (20 ms of it the server's delay;
// the rest the server, Qt's network thread and the hops to and from it: on plain HTTP that
// thread reads the status line and headers one byte per read call), 0.25 to 0.33 ms inside
// QNetworkAccessManager::get, 0.3 ms from the head to the body's end, and about 0.25 ms of our
// own between parts (file rename and checks, the job update). The manifest writes (each with
// its fdatasync, 10 to 140 ms here) fall into the 20 ms waits: with every manifest write left
// out the ratio stayed at 0.977 to 0.979.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <vector>

#include "downloads/logic/download_engine.h"
#include "downloads/models/download_job.h"
#include "support/fake_cdn.h"
#include "utils/async.h"

namespace bench_download_engine_detail {

constexpr int kSegments = 300;
constexpr int kLatencyMs = 20;

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long rssKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

int serve(const QString& folder)
{
    testsupport::FakeCdn cdn(testsupport::FakeBackend::Mode::Http);
    cdn.serveFolder("/h", folder);
    cdn.setLatencyMs(kLatencyMs);
    std::printf("%d\n", int(cdn.server().port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    long rssBefore = 0, rssPeak = 0, rssAfter = 0;
};

Figures runEngine(const QString& url, const QString& root, int run)
{
    DownloadJob job;
    job.id = QStringLiteral("bench_%1.velmoradl").arg(run);
    job.folderName = root + "/" + job.id;
    job.sourceLink = url;
    job.metadata.fileName = job.id;
    job.metadata.downloadedAt = QDateTime::currentDateTime();
    Figures f;
    f.rssBefore = rssKb();
    f.rssPeak = f.rssBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&f] { f.rssPeak = std::max(f.rssPeak, rssKb()); });
    sampler.start(50);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    DownloadEngine engine;
    // A plain event loop, as in the app (a polling wait would add its own wake-up latency).
    std::optional<DownloadJob> done;
    QEventLoop loop;
    spawn([](DownloadEngine& e, DownloadJob j, std::optional<DownloadJob>& out, QEventLoop& l) -> QCoro::Task<void> {
        out = co_await e.download(j, {});
        l.quit();
    }(engine, job, done, loop));
    if (!done)
        loop.exec();
    f.wall = double(t.elapsed()) / 1000.0;
    f.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    sampler.stop();
    f.rssAfter = rssKb();
    if (!done || done->status != DownloadStatus::completed || done->parts.size() != kSegments)
        qFatal("engine run failed: %s", done ? qPrintable(done->error.value_or("?")) : "no end");
    return f;
}

Figures runFfmpeg(const QString& url, const QString& root, int run)
{
    Figures f;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", url, "-c", "copy", "-f", "mpegts",
                       root + QStringLiteral("/ffmpeg_%1.ts").arg(run)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("ffmpeg failed: %s", p.readAll().constData());
    f.wall = double(t.elapsed()) / 1000.0;
    f.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return f;
}

void makeStream(const QString& folder)
{
    QDir().mkpath(folder);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc=duration=%1:size=160x120:rate=25").arg(kSegments), "-c:v", "libx264",
                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-f", "hls", "-hls_time", "1",
                       "-hls_list_size", "0", "-hls_playlist_type", "vod", "-hls_segment_filename",
                       folder + "/seg%03d.ts", folder + "/index.m3u8"});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("stream generation failed: %s", p.readAll().constData());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench_download_engine_detail

int main(int argc, char** argv)
{
    using namespace bench_download_engine_detail;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--serve")
        return serve(args[2]);
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;

    QTemporaryDir dir;
    const QString media = dir.path() + "/media";
    makeStream(media);
    QProcess server;
    server.start(app.applicationFilePath(), {"--serve", media});
    if (!server.waitForReadyRead(30000))
        qFatal("no server");
    const QString url = QStringLiteral("http://127.0.0.1:%1/h/index.m3u8").arg(QString::fromLatin1(server.readLine().trimmed()));

    std::vector<double> ourWall, ourCpu, ffWall, ffCpu;
    for (int run = 0; run < runs; ++run) {
        const QString root = dir.path() + QStringLiteral("/run%1").arg(run);
        QDir().mkpath(root);
        const Figures ours = runEngine(url, root, run);
        const Figures ff = runFfmpeg(url, root, run);
        std::printf("run %d: engine %.2f s wall, %.2f s cpu, rss %ld/%ld/%ld KiB (before/peak/after); "
                    "ffmpeg %.2f s wall, %.2f s cpu\n",
                    run + 1, ours.wall, ours.cpu, ours.rssBefore, ours.rssPeak, ours.rssAfter, ff.wall, ff.cpu);
        ourWall.push_back(ours.wall);
        ourCpu.push_back(ours.cpu);
        ffWall.push_back(ff.wall);
        ffCpu.push_back(ff.cpu);
        QDir(root).removeRecursively();
    }
    std::printf("segments %d, %d ms per request, floor %.1f s\n", kSegments, kLatencyMs, kSegments * kLatencyMs / 1000.0);
    std::printf("engine: wall median %.2f s (min %.2f), cpu median %.2f s\n", median(ourWall),
                *std::min_element(ourWall.begin(), ourWall.end()), median(ourCpu));
    std::printf("ffmpeg: wall median %.2f s (min %.2f), cpu median %.2f s\n", median(ffWall),
                *std::min_element(ffWall.begin(), ffWall.end()), median(ffCpu));
    std::printf("engine / ffmpeg wall: %.3f\n", median(ourWall) / median(ffWall));
    server.kill();
    server.waitForFinished();
    return 0;
}
