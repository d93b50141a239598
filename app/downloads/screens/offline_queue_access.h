#pragma once
// What the library screens ask of the download holder, in one place: the queue items of a folder,
// cancelling one, retrying a folder's failed items and opening the download dialog. Each is a thin
// call into the download holder and its queue.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "anime_description_page/models/anime_episode.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/logic/episode_source.h"
#include "downloads/models/anime_folder.h"

class DownloadProvider;

namespace OfflineQueueAccess {

QList<EpisodeDownloadPtr> downloadsForFolder(const DownloadProvider& downloads, const AnimeFolder& folder);
QCoro::Task<void> cancelDownload(DownloadProvider* downloads, EpisodeDownloadPtr item);
// Whether the holder can retry a folder's failed items (the tile offers "Докачать" only then).
bool canRetryFailedDownloads();
QCoro::Task<void> retryFailedDownloadsForFolder(DownloadProvider* downloads, AnimeFolderPtr folder);

struct OpenDownloadsRequest {
    QString animeName;
    QList<EpisodeSourcePtr> sources;
    QString dubName;
    std::optional<QString> backgroundUrl;
    QList<qint64> fillers;
    std::optional<QString> posterUrl;
    std::optional<qint64> animeId;
};
// Opens the download dialog on the sources; false when the holder cannot.
QCoro::Task<bool> openDownloads(DownloadProvider* downloads, OpenDownloadsRequest request);

} // namespace OfflineQueueAccess
