#include "downloads/screens/offline_queue_access.h"

#include "downloads/providers/download_provider.h"

namespace OfflineQueueAccess {

QList<EpisodeDownloadPtr> downloadsForFolder(const DownloadProvider& downloads, const AnimeFolder& folder)
{
    return downloads.downloadsForFolder(folder.animeName, folder.dubName);
}

QCoro::Task<void> cancelDownload(DownloadProvider* downloads, EpisodeDownloadPtr item)
{
    if (!downloads || !item)
        co_return;
    const EpisodeSourcePtr source = downloads->queueService().findLoaderForDownload(item);
    if (!source || !source->downloader())
        co_return;
    const EpisodeDownloaderPtr downloader = source->downloader();
    co_await downloader->cancelDownload(item);
}

bool canRetryFailedDownloads()
{
    // The download holder of this build has no retry of a folder's failed items yet.
    return false;
}

QCoro::Task<void> retryFailedDownloadsForFolder(DownloadProvider* downloads, AnimeFolderPtr folder)
{
    Q_UNUSED(downloads);
    Q_UNUSED(folder);
    co_return;
}

QCoro::Task<bool> openDownloads(DownloadProvider* downloads, OpenDownloadsRequest request)
{
    // The download holder of this build has no download dialog yet.
    Q_UNUSED(downloads);
    Q_UNUSED(request);
    co_return false;
}

} // namespace OfflineQueueAccess
