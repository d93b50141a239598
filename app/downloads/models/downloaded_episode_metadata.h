#pragma once
// What one downloaded (or downloading) episode is: anime, episode, studio and dub with names and
// pictures, the chosen quality and the offline player's local progress. The same JSON object
// stands in a job's "manifest.json" under "metadata" and, compact, in the preference list of
// finished downloads.
//
// The JSON keys are written in a fixed order, every key always present (absent values as null).
// Reading is strict: a required key missing or of another type (a number with a fraction where an
// integer is required), or an optional key of the wrong type, makes the whole record unreadable.
// "quality" falls back to hd; "downloadedAt" to the current local time; "lastWatchedAt" to none.
// Nothing here throws.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"

class KodikStudio;

class DownloadedEpisodeMetadata {
public:
    QString fileName; // storage name: the stored file's name, or the HLS job folder's name
    qint64 animeId = 0;
    QString animeName;
    std::optional<QString> animePosterUrl;
    std::optional<QString> animeBackgroundUrl;
    qint64 episodeId = 0;
    qint64 episodeNumber = 0;
    QString episodeName;
    bool isMovie = false;
    bool isSpecial = false;
    std::optional<QString> preview;
    qint64 studioId = 0;
    QString studioName;
    QString studioKodikId; // null on the wire reads as the empty text
    QString dubName;
    EpisodeQuality quality = EpisodeQuality::hd;
    bool isFiller = false;
    std::optional<qint64> localStopped; // whole seconds
    std::optional<qint64> localLength;  // whole seconds
    bool localHasFinished = false;
    bool pendingProgressSync = false;
    QDateTime downloadedAt;
    std::optional<QDateTime> lastWatchedAt;

    // The record of a new download. Local progress comes from the episode's server watch status.
    static DownloadedEpisodeMetadata fromEpisode(const AnimeEpisode& episode, const KodikStudio& studio,
                                                 const QString& animeName, std::optional<QString> posterUrl,
                                                 std::optional<QString> backgroundUrl, const QString& dubName,
                                                 const QString& fileName, bool isFiller, EpisodeQuality quality);

    static std::optional<DownloadedEpisodeMetadata> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The object in key order, compact (indent 0) or indented.
    QByteArray toJson(int indent = 0) const;
    QByteArray encode() const { return toJson(0); }
    // Nothing when `text` is not JSON, not an object or not a valid record.
    static std::optional<DownloadedEpisodeMetadata> tryDecode(const QByteArray& text);
    static std::optional<DownloadedEpisodeMetadata> tryDecode(const QString& text) { return tryDecode(text.toUtf8()); }

    struct Changes {
        std::optional<std::optional<QString>> preview;
        std::optional<std::optional<qint64>> localStopped;
        std::optional<std::optional<qint64>> localLength;
        std::optional<bool> localHasFinished;
        std::optional<bool> pendingProgressSync;
        std::optional<std::optional<QDateTime>> lastWatchedAt;
        bool clearLocalProgress = false;
    };
    // A copy with the given fields changed; `clearLocalProgress` wins over the five progress
    // fields (they become none, none, false, false, none).
    DownloadedEpisodeMetadata copyWith(const Changes& changes) const;

    // The entry the player uses for a downloaded episode: no video links; a watch status only
    // when both `localStopped` and `localLength` are set.
    AnimeEpisodePtr toAnimeEpisode() const;

    bool operator==(const DownloadedEpisodeMetadata&) const = default;
};
