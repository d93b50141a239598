// The progressive library scan over a large download root: 1,000 HLS job folders of 240 parts
// each (one-packet segment files, a playlist, a manifest), half of them with a stored metadata
// record, plus 200 MP4 files with stored names. Timed from the request to the result message on
// the UI thread (the scan runs on the library's worker pool), first run and then warm runs;
// peak resident memory of the process is read from /proc.
//   bench_library_scan [runs] [folder]   (default 5 runs; the root is built in a temp folder
//                                          unless a folder is given, where it is kept and reused)
// Measured here (8 cores shared with other builds at load average 12 to 16, December 2026): warm
// scans 1.24 s median (0.97 s min) at load 12 and 2.0 s median at load 15, 2.8 to 3.4 s of CPU per
// scan spread over the reader threads; the first scan of a process 1.7 to 4.1 s; peak resident
// memory 182 MiB (20 MiB before the scans). Most of the CPU goes to reading the manifests
// (DownloadJob::readManifest) and checking 240,000 part files (DownloadJob::isPlayableOnDisk).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "downloads/logic/offline_library_scanner.h"
#include "downloads/models/download_job.h"
#include "downloads/models/save_debouncer.h"

namespace bench_library_scan_detail {

constexpr int kJobs = 1000;
constexpr int kParts = 240;
constexpr int kMp4Files = 200;
constexpr int kEpisodesPerTitle = 24;

long statusKb(const char* field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

DownloadedEpisodeMetadata metadataFor(int i, const QString& fileName)
{
    DownloadedEpisodeMetadata m;
    m.fileName = fileName;
    m.animeId = 100 + i / kEpisodesPerTitle;
    m.animeName = QStringLiteral("Тайтл %1").arg(m.animeId);
    m.episodeId = 10000 + i;
    m.episodeNumber = i % kEpisodesPerTitle + 1;
    m.episodeName = QStringLiteral("Эпизод %1").arg(m.episodeNumber);
    m.studioId = 7;
    m.studioName = QStringLiteral("Студия");
    m.dubName = QStringLiteral("Студия");
    m.quality = EpisodeQuality::hd;
    m.downloadedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return m;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Builds the root once (a marker file says it is complete) and gives the request.
OfflineLibraryScanRequest buildRoot(const QString& root)
{
    OfflineLibraryScanRequest request;
    request.roots = {root};
    const bool built = QFile::exists(root + "/.bench-complete");
    QByteArray segment(188, '\0');
    segment[0] = char(0x47);
    for (int i = 0; i < kJobs; ++i) {
        const QString name = QStringLiteral("anime_%1_studio_7_episode_%2_hd_%3.velmoradl").arg(100 + i / kEpisodesPerTitle).arg(10000 + i).arg(i);
        const DownloadedEpisodeMetadata m = metadataFor(i, name);
        if (i % 2 == 0)
            request.metadataJson.append(QString::fromUtf8(m.encode()));
        if (built)
            continue;
        const QString folder = root + "/" + name;
        QDir().mkpath(folder + "/segments");
        DownloadJob job;
        job.id = name;
        job.folderName = folder;
        job.sourceLink = QStringLiteral("https://cdn.example/%1/index.m3u8").arg(i);
        job.status = DownloadStatus::completed;
        job.metadata = m;
        for (int p = 0; p < kParts; ++p) {
            DownloadPart part;
            part.index = p;
            part.path = folder + QStringLiteral("/segments/%1.ts").arg(p, 6, 10, QLatin1Char('0'));
            part.url = QStringLiteral("https://cdn.example/%1/seg%2.ts").arg(i).arg(p);
            part.duration = 4.0;
            part.status = DownloadStatus::completed;
            part.bytesDownloaded = segment.size();
            part.bytesTotal = segment.size();
            job.parts.append(part);
            write(part.path, segment);
        }
        write(job.playlistPath(), "#EXTM3U\n#EXT-X-ENDLIST\n");
        SaveDebouncer::writeManifestNow(job);
    }
    for (int i = 0; i < kMp4Files; ++i) {
        const QString name = QStringLiteral("Фильм %1 [%2] Студия.mp4").arg(i / 10).arg(i % 10 + 1);
        request.downloadedNames.append(name);
        if (!built)
            write(root + "/" + name, QByteArray(1024, 'x'));
    }
    if (!built)
        write(root + "/.bench-complete", "1");
    return request;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0.0;
}

struct Figures {
    double seconds = 0;
    double cpu = 0;
    int messages = 0;
    int folders = 0;
    int episodes = 0;
    int issues = 0;
};

Figures scanOnce(const OfflineLibraryScanRequest& request)
{
    Figures f;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    std::optional<OfflineLibraryScanResult> result;
    auto port = OfflineLibraryScanner::startProgressive(request);
    QObject::connect(port.get(), &OfflineLibraryScanReplyPort::progress, [&f](const OfflineLibraryScanProgress&) { ++f.messages; });
    QObject::connect(port.get(), &OfflineLibraryScanReplyPort::finished,
                     [&result](const OfflineLibraryScanResult& r) { result = r; });
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    f.seconds = double(timer.nsecsElapsed()) / 1e9;
    f.cpu = cpuSeconds() - cpuBefore;
    f.folders = int(result->folders.size());
    for (const auto& folder : result->folders)
        f.episodes += int(folder.episodes.size());
    f.issues = int(result->issues.size());
    return f;
}

} // namespace bench_library_scan_detail

using namespace bench_library_scan_detail;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::optional<QTemporaryDir> temp;
    QString root;
    if (argc > 2) {
        root = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(root);
    } else {
        temp.emplace();
        root = temp->path() + "/root";
        QDir().mkpath(root);
    }
    QElapsedTimer build;
    build.start();
    const OfflineLibraryScanRequest request = buildRoot(root);
    std::printf("root: %d job folders x %d parts, %d MP4 files, %d metadata records (%.1f s to build or load)\n",
                kJobs, kParts, kMp4Files, int(request.metadataJson.size()), double(build.elapsed()) / 1000.0);
    const long rssBefore = statusKb("VmRSS:");

    const Figures first = scanOnce(request);
    std::printf("first scan: %.3f s wall, %.3f s CPU, %d messages, %d folders, %d episodes, %d issues\n", first.seconds,
                first.cpu, first.messages, first.folders, first.episodes, first.issues);
    std::vector<double> warm;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const Figures f = scanOnce(request);
        warm.push_back(f.seconds);
        cpu.push_back(f.cpu);
    }
    std::sort(warm.begin(), warm.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("warm scans (%d): median %.3f s, min %.3f s, max %.3f s wall (target <= 1 s); median %.3f s CPU\n",
                runs, warm[warm.size() / 2], warm.front(), warm.back(), cpu[cpu.size() / 2]);
    std::printf("machine: %u cores, load average %.1f\n", std::thread::hardware_concurrency(), loadAverage());
    std::printf("memory: resident %ld MiB before the scans, peak %ld MiB\n", rssBefore / 1024,
                statusKb("VmHWM:") / 1024);
    return 0;
}
