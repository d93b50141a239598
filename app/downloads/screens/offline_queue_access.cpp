/*
 * Passes requests from the library screens on to the download holder, turning a null holder or
 * item into a quiet no-op, or into false for the dialog.
 */
#include "downloads/screens/offline_queue_access.h"

#include "downloads/providers/download_provider.h"

namespace OfflineQueueAccess {

QList<EpisodeDownloadPtr> downloadsForFolder(const DownloadProvider& downloads, const AnimeFolder& folder)
{
    return downloads.downloadsForFolder(folder);
}

QCoro::Task<void> cancelDownload(DownloadProvider* downloads, EpisodeDownloadPtr item)
{
    if (!downloads || !item)
        co_return;
    // The cancel has to run on the downloader that serves this item, so the queue is searched for
    // its loader first; an item no loader claims is left as it is.
    const EpisodeSourcePtr source = downloads->queueService().findLoaderForDownload(item);
    if (!source || !source->downloader())
        co_return;
    const EpisodeDownloaderPtr downloader = source->downloader();
    co_await downloader->cancelDownload(item);
}

bool canRetryFailedDownloads()
{
    return true;
}

QCoro::Task<void> retryFailedDownloadsForFolder(DownloadProvider* downloads, AnimeFolderPtr folder)
{
    if (!downloads || !folder)
        co_return;
    co_await downloads->retryFailedDownloadsForFolder(std::move(folder));
}

// True means that the holder's call ran to its end, not that anything was queued.
QCoro::Task<bool> openDownloads(DownloadProvider* downloads, OpenDownloadsRequest request)
{
    if (!downloads || request.sources.isEmpty())
        co_return false;
    // The dialog loads the chosen source's episodes itself once it is shown.
    co_await downloads->openDownloads({}, std::move(request.animeName), std::move(request.sources),
                                      std::move(request.dubName), std::move(request.backgroundUrl),
                                      std::move(request.fillers), std::move(request.posterUrl), request.animeId);
    co_return true;
}

} // namespace OfflineQueueAccess
