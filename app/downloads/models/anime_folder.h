#pragma once
// The records of the offline library: one folder per title and dub (`AnimeFolder`) and one file or
// job folder in it (`DownloadedEpisode`). Both are identities, shared by pointer and compared by
// pointer; they carry no value equality. The download queue builds folders without episodes for
// what it is downloading.
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "downloads/models/download_job.h"
#include "downloads/models/downloaded_episode_metadata.h"

class DownloadedEpisode {
public:
    QFileInfo file;   // a file (single-file download) or a directory (job folder)
    QString name;     // the episode label
    QString dub;
    std::optional<qint64> number;
    std::optional<DownloadedEpisodeMetadata> metadata;
    std::optional<DownloadJob> job; // job folders only
};
using DownloadedEpisodePtr = std::shared_ptr<DownloadedEpisode>;

class AnimeFolder {
public:
    QString animeName;
    QString dubName;
    std::optional<qint64> animeId;
    std::optional<qint64> studioId;
    QDateTime lastDownloadDate;
    QDateTime lastUsageDate;
    QList<DownloadedEpisodePtr> episodes;
    std::optional<int> cachedEpisodeCount;
    std::optional<QString> cachedQualityLabel;
};
using AnimeFolderPtr = std::shared_ptr<AnimeFolder>;
