/*
 * Derives display and playback values from library records without storing anything back. An
 * episode with a job is judged by that job's files and playback path, while one without a job
 * plays from its own path. Folder values are gathered from the episodes unless a cached value
 * takes precedence, and the label and date loops skip null episodes.
 */
#include "downloads/models/offline_library_values.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

QString episodeWord(qint64 count)
{
    const qint64 n = count < 0 ? -count : count;
    const qint64 mod100 = n % 100;
    const qint64 mod10 = n % 10;
    // The teens are tested before the last digit because 11 to 14 take the form for many: 12 stops
    // here, while 22 has mod100 22 and goes on to mod10 2, giving "эпизода".
    if (mod100 >= 11 && mod100 <= 14)
        return QStringLiteral("эпизодов");
    if (mod10 == 1)
        return QStringLiteral("эпизод");
    if (mod10 >= 2 && mod10 <= 4)
        return QStringLiteral("эпизода");
    return QStringLiteral("эпизодов");
}

QString episodeCountLabel(qint64 count)
{
    return QString::number(count) + QLatin1Char(' ') + episodeWord(count);
}

namespace OfflineLibrary {

QString entryPath(const DownloadedEpisode& episode)
{
    // filePath keeps the path as it was given (no resolution, no link following).
    return episode.file.filePath();
}

QString storageName(const DownloadedEpisode& episode)
{
    if (episode.metadata)
        return episode.metadata->fileName;
    return DownloadJob::fileNameOf(entryPath(episode));
}

QString playbackPath(const DownloadedEpisode& episode)
{
    if (episode.job)
        return episode.job->playbackPath();
    return entryPath(episode);
}

bool isPlayable(const DownloadedEpisode& episode)
{
    return !episode.job || episode.job->isPlayableOnDisk();
}

bool canResume(const DownloadedEpisode& episode)
{
    return episode.job && !episode.job->isPlayableOnDisk();
}

QString qualityLabel(EpisodeQuality quality)
{
    switch (quality) {
    case EpisodeQuality::fhd: return QStringLiteral("1080p");
    case EpisodeQuality::hd: return QStringLiteral("720p");
    case EpisodeQuality::sd: return QStringLiteral("480p");
    case EpisodeQuality::microSd: return QStringLiteral("360p");
    case EpisodeQuality::unsupported: break;
    }
    return {};
}

QString qualityLabel(const DownloadedEpisode& episode)
{
    return episode.metadata ? qualityLabel(episode.metadata->quality) : QString();
}

double watchProgress(const DownloadedEpisode& episode)
{
    if (!episode.metadata)
        return 0.0;
    const DownloadedEpisodeMetadata& m = *episode.metadata;
    if (m.localHasFinished)
        return 1.0;
    // Both values must be present and positive, which also keeps the division below away from
    // zero.
    if (!m.localStopped || !m.localLength || *m.localStopped <= 0 || *m.localLength <= 0)
        return 0.0;
    // Stored in whole seconds, so the length is never under one millisecond here.
    const double stoppedMs = double(*m.localStopped) * 1000.0;
    const double lengthMs = double(*m.localLength) * 1000.0;
    // A stored position past the end is cut to the full length: 1500 of 1440 seconds gives about
    // 1.04 and returns 1.
    return std::clamp(stoppedMs / lengthMs, 0.0, 1.0);
}

int episodeCount(const AnimeFolder& folder)
{
    // A cached count wins even when the episode list is filled, unlike the cached label below,
    // which serves only an empty list.
    return folder.cachedEpisodeCount ? *folder.cachedEpisodeCount : int(folder.episodes.size());
}

QString qualityLabel(const AnimeFolder& folder)
{
    if (folder.episodes.isEmpty() && folder.cachedQualityLabel && !folder.cachedQualityLabel->isEmpty())
        return *folder.cachedQualityLabel;
    QStringList labels;
    QSet<QString> seen;
    for (const DownloadedEpisodePtr& e : folder.episodes) {
        if (!e)
            continue;
        const QString label = qualityLabel(*e);
        if (!label.isEmpty() && !seen.contains(label)) {
            seen.insert(label);
            labels.append(label);
        }
    }
    // The sort compares characters, not resolutions, so 720p, 1080p and 480p come out as "1080p,
    // 480p, 720p".
    std::sort(labels.begin(), labels.end());
    return labels.join(QStringLiteral(", "));
}

std::optional<QDateTime> lastWatchedDate(const AnimeFolder& folder)
{
    std::optional<QDateTime> latest;
    for (const DownloadedEpisodePtr& e : folder.episodes) {
        if (!e || !e->metadata || !e->metadata->lastWatchedAt)
            continue;
        if (!latest || *e->metadata->lastWatchedAt > *latest)
            latest = *e->metadata->lastWatchedAt;
    }
    return latest;
}

} // namespace OfflineLibrary
