#pragma once
// Kodik stream links and skip segments that playback fetches for an episode and keeps on the
// episode record (`AnimeEpisode::kodikLinks`, `AnimeEpisode::kodikSegments`).
#include <QList>
#include <QString>

#include "anime_description_page/models/episode_quality.h"

struct KodikVideoLink {
    QString qualityKey; // the key of the answer's "links" object ("360", "480", "720", …)
    QString src;        // the stream URL
    EpisodeQuality quality = EpisodeQuality::unsupported;

    KodikVideoLink() = default;
    // `quality` follows from the key: "360" sd, "480" hd, "720" fhd, anything else unsupported.
    KodikVideoLink(QString qualityKey, QString src);
    static EpisodeQuality qualityOfKey(const QString& key);
};

struct SegmentRange {
    double start = 0.0; // seconds
    double end = 0.0;
};

struct KodikSegments {
    QList<SegmentRange> skip;
};
