// The download engine against ffmpeg on one HLS episode of 300 one-second segments, served over
// loopback by a child process (this program with --serve) that answers every request 20 ms late.
// One part per request and one part at a time make 300 × 20 ms = 6.0 s the floor.
// Figures per run: wall time, user+sys CPU of the downloader (our process for the engine, the
// ffmpeg child for ffmpeg), the engine's resident set before, during (peak) and after, and the
// server's own count of the downloader's connections and requests and the mean time from one
// request to the next (the 20 ms, the server's answer and the downloader's turn-around).
//   bench_download_engine [runs] [--https] [--only engine|ffmpeg]
// runs: default 3 (medians and the minimum are printed). --https: TLS with a CA made for the run;
// both downloaders check the server against it (ffmpeg through -ca_file and -tls_verify for what
// it opens with those options). The engine's updates are taken as the queue takes them (a copy of
// the job and its progress per update).
//
// Measured here (8 shared cores, December 2026), engine and ffmpeg in the same process run:
//   quiet machine (load 2 to 5), plain HTTP: engine 6.60 to 6.78 s, 21.9 to 22.3 ms per request,
//     0.48 to 0.59 s CPU; ffmpeg 6.50 to 6.63 s, 21.0 to 21.4 ms per request, 0.36 to 0.42 s
//     CPU; wall ratio 1.01 to 1.04.
//   quiet machine, HTTPS: engine 6.66 to 6.75 s, 22.0 to 22.3 ms; ffmpeg 6.77 to 6.83 s, 21.7
//     to 21.9 ms per request plus its TLS set-up; wall ratio 0.98 to 0.99.
//   loaded machine (load 10 to 17): ffmpeg slows more than the engine: plain HTTP ratios 0.98 to
//     1.0, HTTPS 0.92 to 0.96.
//   Resident set: about 23 MiB before the first run, 29 MiB (HTTPS 38 MiB) after it, flat over
//     later runs. Connections: the engine 1 for all 301 requests; ffmpeg 3.
// The server's own floor: curl fetching the 300 segments one after another on one connection
// took 6.29 to 6.36 s, 20.7 to 20.9 ms per request (median), so 0.7 to 0.9 ms of every request is
// the server's (its timer and answer). 0.95 of ffmpeg's plain-HTTP wall is 6.2 s, below even
// curl's: no downloader gets there against this server on a quiet machine.
// Where a part's time goes in the engine (timestamps around its steps, medians, quiet machine):
// 0.12 to 0.16 ms inside QNetworkAccessManager::get; 0.13 to 0.25 ms until the server has the
// request (the hand-over to Qt's network thread); from the answer to the head reaching us, the
// network thread's work and the hand-over back (on plain HTTP that thread reads the status line
// and headers with one read call per byte: about 115 calls, 0.22 to 0.25 ms on this machine);
// then about 0.45 ms of our own (partial file removed and created, body written, file renamed,
// segment checked, job updated) before the next get. Right after the 20 ms wait every file call
// costs 30 to 70 µs here (5 to 10 µs when warm). Tried and measured without a change beyond the
// run-to-run spread (about ±0.3 ms per request), so not kept: creating the partial file while the
// request is on its way, reading the last bytes of a body exactly (one wake-up less of the
// network thread), one open instead of three file calls per segment check, no read-buffer limit
// on the reply, a cheaper path conversion for the rename. The manifest writes fall into the 20 ms
// waits (without any, earlier runs gave the same ratio).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "downloads/logic/download_engine.h"
#include "downloads/models/download_job.h"
#include "support/fake_cdn.h"
#include "support/test_ca.h"
#include "utils/async.h"
#include "utils/my_client.h"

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

// The server's own record of a downloader's run: how many connections it opened and how long
// each request took to follow the one before (the 20 ms delay, the server's answer and the
// downloader's turn-around together; the same server for both downloaders).
struct ServerStats {
    int connections = 0;
    int requests = 0;
    double gapMeanMs = 0;
    double gapMedianMs = 0;
};

int serve(const QString& folder, bool https)
{
    testsupport::FakeCdn cdn(https ? testsupport::FakeBackend::Mode::Https : testsupport::FakeBackend::Mode::Http);
    cdn.serveFolder("/h", folder);
    cdn.setLatencyMs(kLatencyMs);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, qint64>> arrivals; // connection id, ns
    QObject::connect(&cdn.server(), &testsupport::FakeBackend::requestReceived,
                     [&](const testsupport::RecordedRequest& r) { arrivals.emplace_back(r.connectionId, clock.nsecsElapsed()); });
    // "stats" on stdin: one line with the figures since the last "stats".
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        while (pending.contains('\n')) {
            pending.remove(0, pending.indexOf('\n') + 1);
            std::vector<int> ids;
            std::vector<double> gaps;
            for (size_t i = 0; i < arrivals.size(); ++i) {
                ids.push_back(arrivals[i].first);
                if (i > 0)
                    gaps.push_back(double(arrivals[i].second - arrivals[i - 1].second) / 1e6);
            }
            std::sort(ids.begin(), ids.end());
            const auto distinct = std::unique(ids.begin(), ids.end()) - ids.begin();
            double mean = 0;
            for (double g : gaps)
                mean += g / double(gaps.size());
            std::sort(gaps.begin(), gaps.end());
            std::printf("%d %d %.3f %.3f\n", int(distinct), int(arrivals.size()), mean,
                        gaps.empty() ? 0.0 : gaps[gaps.size() / 2]);
            std::fflush(stdout);
            arrivals.clear();
        }
    });
    std::printf("%d %s\n", int(cdn.server().port()),
                https ? qPrintable(testsupport::TestCa::shared().folder()) : "-");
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
    // Updates are taken as the queue takes them: it keeps the latest job and its progress.
    auto latest = std::make_shared<std::pair<DownloadJob, int>>();
    DownloadEngine::UpdateCallback onUpdate = [latest](const DownloadJob& j) { *latest = {j, j.progress()}; };
    spawn([](DownloadEngine& e, DownloadJob j, DownloadEngine::UpdateCallback u, std::optional<DownloadJob>& out,
             QEventLoop& l) -> QCoro::Task<void> {
        out = co_await e.download(j, std::move(u));
        l.quit();
    }(engine, job, std::move(onUpdate), done, loop));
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

Figures runFfmpeg(const QString& url, const QString& root, int run, const QString& caFile)
{
    Figures f;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y"};
    if (!caFile.isEmpty())
        args += {"-ca_file", caFile, "-tls_verify", "1"};
    args += {"-i", url, "-c", "copy", "-f", "mpegts", root + QStringLiteral("/ffmpeg_%1.ts").arg(run)};
    p.start("ffmpeg", args);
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

ServerStats serverStats(QProcess& server)
{
    server.write("stats\n");
    ServerStats s;
    while (!server.canReadLine()) {
        if (!server.waitForReadyRead(30000))
            qFatal("the server gave no figures");
    }
    const QList<QByteArray> f = server.readLine().trimmed().split(' ');
    if (f.size() == 4) {
        s.connections = f[0].toInt();
        s.requests = f[1].toInt();
        s.gapMeanMs = f[2].toDouble();
        s.gapMedianMs = f[3].toDouble();
    }
    return s;
}

struct Series {
    std::vector<double> wall, cpu, gap;
    void add(const Figures& f, const ServerStats& s)
    {
        wall.push_back(f.wall);
        cpu.push_back(f.cpu);
        gap.push_back(s.gapMeanMs);
    }
    void print(const char* name) const
    {
        std::printf("%s: wall median %.2f s (min %.2f), cpu median %.2f s, %.3f ms per request beyond the delay\n",
                    name, median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu),
                    median(gap) - kLatencyMs);
    }
};

} // namespace bench_download_engine_detail

int main(int argc, char** argv)
{
    using namespace bench_download_engine_detail;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "--serve")
        return serve(args[2], args.contains("--https"));
    int runs = 3;
    bool https = false;
    QString only;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--https")
            https = true;
        else if (args[i] == "--only" && i + 1 < args.size())
            only = args[++i];
        else
            runs = std::max(1, args[i].toInt());
    }
    const bool withEngine = only.isEmpty() || only == "engine";
    const bool withFfmpeg = only.isEmpty() || only == "ffmpeg";

    QTemporaryDir dir;
    const QString media = dir.path() + "/media";
    makeStream(media);
    QProcess server;
    server.start(app.applicationFilePath(), https ? QStringList{"--serve", media, "--https"} : QStringList{"--serve", media});
    if (!server.waitForReadyRead(60000))
        qFatal("no server");
    const QList<QByteArray> hello = server.readLine().trimmed().split(' ');
    const QString scheme = https ? QStringLiteral("https") : QStringLiteral("http");
    const QString url = QStringLiteral("%1://127.0.0.1:%2/h/index.m3u8").arg(scheme, QString::fromLatin1(hello.value(0)));
    // Over TLS both downloaders check the server's certificate against the server's own CA.
    const QString caFile = https ? QString::fromLocal8Bit(hello.value(1)) + QStringLiteral("/ca.pem") : QString();
    if (https) {
        QFile ca(caFile);
        if (!ca.open(QIODevice::ReadOnly) || !MyClient::addTrustedRoot(ca.readAll()))
            qFatal("cannot trust the server's CA");
    }

    Series ours, theirs;
    for (int run = 0; run < runs; ++run) {
        const QString root = dir.path() + QStringLiteral("/run%1").arg(run);
        QDir().mkpath(root);
        if (withEngine) {
            const Figures f = runEngine(url, root, run);
            const ServerStats s = serverStats(server);
            std::printf("run %d: engine %.2f s wall, %.2f s cpu, rss %ld/%ld/%ld KiB (before/peak/after), "
                        "%d connection(s), %d requests, %.3f ms per request (median %.3f)\n",
                        run + 1, f.wall, f.cpu, f.rssBefore, f.rssPeak, f.rssAfter, s.connections, s.requests, s.gapMeanMs,
                        s.gapMedianMs);
            ours.add(f, s);
        }
        if (withFfmpeg) {
            const Figures f = runFfmpeg(url, root, run, caFile);
            const ServerStats s = serverStats(server);
            std::printf("run %d: ffmpeg %.2f s wall, %.2f s cpu, %d connection(s), %d requests, %.3f ms per request "
                        "(median %.3f)\n",
                        run + 1, f.wall, f.cpu, s.connections, s.requests, s.gapMeanMs, s.gapMedianMs);
            theirs.add(f, s);
        }
        std::fflush(stdout);
        QDir(root).removeRecursively();
    }
    std::printf("%s, segments %d, %d ms per request, floor %.1f s\n", https ? "https" : "http", kSegments, kLatencyMs,
                kSegments * kLatencyMs / 1000.0);
    if (withEngine)
        ours.print("engine");
    if (withFfmpeg)
        theirs.print("ffmpeg");
    if (withEngine && withFfmpeg)
        std::printf("engine / ffmpeg: wall %.3f, cpu %.3f\n", median(ours.wall) / median(theirs.wall),
                    median(ours.cpu) / median(theirs.cpu));
    server.closeWriteChannel();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
    return 0;
}
