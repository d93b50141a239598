#pragma once
// Kodik stream links and skip segments that playback fetches for an episode and keeps on the
// episode record (`AnimeEpisode::kodikLinks`, `AnimeEpisode::kodikSegments`).
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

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

    // "start" and "end": a number as it is, a text parsed as a number (0 when it does not parse),
    // anything else 0.
    static SegmentRange fromJson(const QJsonObject& json);
};

struct KodikSegments {
    QList<SegmentRange> skip;

    // "skip", when it is a list: one range per element that is an object (others are skipped);
    // otherwise no ranges. The member "ad" is not used.
    static KodikSegments fromJson(const QJsonObject& json);
};

// What the Kodik link client hands to its callers: the links of one episode, one per key of the
// answer's "links" object in the answer's order, and its skip segments. `success` is false only
// for the empty failure result (no links, no segments).
struct KodikEpisodeDataResponse {
    QList<KodikVideoLink> links;
    bool success = false;
    std::optional<KodikSegments> segments;

    static KodikEpisodeDataResponse failure() { return {}; }
};
