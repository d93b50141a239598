/*
 * Flattens downloaded episodes into self-contained entries: the folder version skips null
 * episodes, so its list can be shorter than the folder's, and hands the others to the
 * single-episode version.
 */
#include "downloads/models/offline_episode_entry.h"

OfflineEpisodeEntry offlineEpisodeEntry(const DownloadedEpisode& episode)
{
    OfflineEpisodeEntry entry;
    entry.filePath = episode.file.filePath();
    if (episode.metadata) {
        const DownloadedEpisodeMetadata meta = *episode.metadata;
        OfflineEpisodeEntry::Metadata m;
        m.episodeId = meta.episodeId;
        m.studioId = meta.studioId;
        m.studioName = meta.studioName;
        m.studioKodikId = meta.studioKodikId;
        m.isSpecial = meta.isSpecial;
        // The closure holds its own copy of the record, so it still works after the episode is
        // gone.
        m.toAnimeEpisode = [meta] { return meta.toAnimeEpisode(); };
        entry.metadata = std::move(m);
    }
    // Both job values are taken once, here; later changes on disk do not reach the entry.
    if (episode.job)
        entry.job = OfflineEpisodeEntry::Job{episode.job->isPlayableOnDisk(), episode.job->playbackPath()};
    return entry;
}

QList<OfflineEpisodeEntry> offlineEpisodeEntries(const AnimeFolder& folder)
{
    QList<OfflineEpisodeEntry> list;
    list.reserve(folder.episodes.size());
    for (const auto& e : folder.episodes) {
        if (e)
            list.append(offlineEpisodeEntry(*e));
    }
    return list;
}
