// A process that runs one download queue with one HLS episode and exits when the queue is done:
// the end-to-end test kills it with SIGKILL in the middle of the download.
//   queue_kill_runner <preferences folder> <download root> <playlist URL>
// The pending list is written to disk as soon as the job is enqueued, so a kill finds it there.
// Or it resumes the job of one library folder through the library's repair service (the repair a
// tile's "Докачать" starts), to be killed the same way:
//   queue_kill_runner repair <preferences folder> <job folder>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "downloads/logic/episode_downloader.h"
#include "downloads/logic/offline_repair_service.h"
#include "support/fake_secure_store.h"
#include "utils/shared_prefs.h"

namespace queue_kill_runner_detail {

Download request(const QString& url)
{
    Download d;
    d.storageName = DownloadJob::buildFolderName(1, 3, EpisodeQuality::hd, QStringLiteral("Lib"), 2);
    DownloadedEpisodeMetadata m;
    m.fileName = d.storageName;
    m.animeId = 1;
    m.animeName = QStringLiteral("Тест");
    m.episodeId = 3;
    m.episodeNumber = 3;
    m.episodeName = QStringLiteral("Эпизод 3");
    m.studioId = 2;
    m.studioName = QStringLiteral("Lib");
    m.dubName = QStringLiteral("Lib");
    m.downloadedAt = QDateTime::currentDateTime();
    d.metadata = m;
    d.name = QStringLiteral("Тест [3] ");
    d.sourceLink = url;
    return d;
}

// The repair mode: the job folder's episode as the library lists it, repaired.
int repair(QCoreApplication& app, const QString& folder)
{
    const std::optional<DownloadJob> job = DownloadJob::readFromDirectorySync(folder);
    if (!job)
        return 2;
    auto episode = std::make_shared<DownloadedEpisode>();
    episode->file = QFileInfo(folder);
    episode->name = QString::number(job->metadata.episodeNumber);
    episode->dub = job->metadata.dubName;
    episode->number = job->metadata.episodeNumber;
    episode->metadata = job->metadata;
    episode->job = job;
    OfflineRepairService service;
    QTimer::singleShot(0, [&] {
        spawn([](OfflineRepairService* s, DownloadedEpisodePtr e) -> QCoro::Task<void> {
            const OfflineRepairResult result = co_await s->repairFile(e);
            std::fprintf(stderr, "repair runner: %d\n", int(result));
            QCoreApplication::exit(result == OfflineRepairResult::completed ? 0 : 3);
        }(&service, episode));
    });
    return app.exec();
}

} // namespace queue_kill_runner_detail

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const bool repairMode = args.at(1) == QStringLiteral("repair");
    testsupport::FakeSecureStore secure;
    auto storage = secure.storage();
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, args.at(repairMode ? 2 : 1)));
    QCoro::waitFor(SharedPrefs::instance().init());
    if (repairMode) {
        const int rc = queue_kill_runner_detail::repair(app, args.at(3));
        SharedPrefs::setInstance(nullptr);
        return rc;
    }
    EpisodeDownloaderEnv env;
    const QString root = args.at(2);
    env.rootLookup = [root]() -> QCoro::Task<std::optional<QString>> { co_return root; };
    env.showSuccess = [](const QString&) {};
    auto queue = EpisodeDownloader::hls(std::make_shared<KodikStudio>(), env);
    QObject::connect(queue.get(), &Downloader::queueChanged, [] { SharedPrefs::instance().flush(); });
    QObject::connect(queue.get(), &Downloader::itemChanged, [&](const EpisodeDownloadPtr& item) {
        if (item->status == DownloadTaskStatus::complete || item->status == DownloadTaskStatus::failed) {
            std::fprintf(stderr, "queue runner: %s\n", qPrintable(downloadTaskStatusName(item->status)));
            QCoreApplication::exit(item->status == DownloadTaskStatus::complete ? 0 : 3);
        }
    });
    QTimer::singleShot(0, [&] { spawn(queue->downloadSelected({queue_kill_runner_detail::request(args.at(3))})); });
    const int rc = app.exec();
    queue.reset();
    SharedPrefs::setInstance(nullptr);
    return rc;
}
