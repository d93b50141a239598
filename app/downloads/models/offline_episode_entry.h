#pragma once
// The one conversion from the library's records to what the dub state's offline set-up reads
// (`DubsProvider::initFromDownloads`): the stored metadata as an episode, the job's playability and
// its playback path.
#include <QList>

#include "anime_description_page/providers/dubs_provider.h"
#include "downloads/models/anime_folder.h"

OfflineEpisodeEntry offlineEpisodeEntry(const DownloadedEpisode& episode);
// The folder's episodes in folder order.
QList<OfflineEpisodeEntry> offlineEpisodeEntries(const AnimeFolder& folder);
