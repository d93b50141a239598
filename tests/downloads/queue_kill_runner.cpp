// A process that runs one download queue with one HLS episode and exits when the queue is done:
// the end-to-end test kills it with SIGKILL in the middle of the download.
//   queue_kill_runner <preferences folder> <download root> <playlist URL>
// The pending list is written to disk as soon as the job is enqueued, so a kill finds it there.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "downloads/logic/episode_downloader.h"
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

} // namespace queue_kill_runner_detail

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    testsupport::FakeSecureStore secure;
    auto storage = secure.storage();
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*storage, args.at(1)));
    QCoro::waitFor(SharedPrefs::instance().init());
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
