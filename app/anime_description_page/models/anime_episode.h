#pragma once
// The episodes of one dub of a title and the user's progress in them.
//
// `AnimeEpisode` is mutable and shared by reference (AnimeEpisodePtr): playback marks broken
// links, stores the fetched Kodik links and skip segments and the advert flag; the dub state clears
// `status` when the user resets an episode. Readers never throw: a badly shaped object gives
// nothing and, when asked, an error text.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/models/kodik_video_link.h"

class AnimeEpisode;
using AnimeEpisodePtr = std::shared_ptr<AnimeEpisode>;

// The user's progress in one episode.
struct AnimeEpisodeStatus {
    bool hasFinished = false;
    std::chrono::milliseconds stopped{0}; // position; whole seconds on the wire
    std::chrono::milliseconds length{0};  // episode length; whole seconds on the wire
    QDateTime lastTimeVisited;

    // "hasFinished", "stopped", "length" (integers, seconds) and "lastTimeVisited" (ISO-8601) are
    // required.
    static std::optional<AnimeEpisodeStatus> fromJson(const QJsonObject& json, QString* error = nullptr);
    // Seconds truncated; the date with milliseconds.
    QJsonObject toJson() const;
};

class AnimeEpisode {
public:
    qint64 id = 0;
    qint64 animeId = 0;
    std::optional<QString> sd;
    std::optional<QString> hd;
    std::optional<QString> fhd;
    bool sdBroken = false;
    bool hdBroken = false;
    bool fhdBroken = false;
    QString studioId;      // the dub's id as text
    QString studioKodikId; // the dub's Kodik id as text
    QString studioName;
    QString name;
    qint64 number = 0;
    bool isMovie = false;
    bool isSpecial = false;
    std::optional<QString> preview;
    std::optional<AnimeEpisodeStatus> status;
    bool adPlayed = false; // the Kodik pre-roll advert was shown
    bool firstCastMark = false; // the episode was cast once; set only by the cast state
    QList<KodikVideoLink> kodikLinks;
    std::optional<KodikSegments> kodikSegments;

    AnimeEpisode() = default;
    // Every stored field; the playback fields start at their defaults.
    AnimeEpisode(qint64 id, qint64 animeId, std::optional<QString> sd, std::optional<QString> hd,
                 std::optional<QString> fhd, QString studioId, QString studioKodikId, QString studioName,
                 QString name, qint64 number, bool isMovie, bool isSpecial, std::optional<QString> preview,
                 std::optional<AnimeEpisodeStatus> status);

    // One element of the "Episode" answer's "episodes" list.
    static AnimeEpisodePtr fromJson(const QJsonObject& json, QString* error = nullptr);
    // A watch-history episode (with its required "studio" object).
    static AnimeEpisodePtr fromLastWatchedJson(const QJsonObject& json, QString* error = nullptr);

    // `studioId` as a decimal integer; nothing for a text that is not one (such as "null").
    std::optional<qint64> getStudioId() const;

    std::optional<KodikVideoLink> kodikSd() const;
    std::optional<KodikVideoLink> kodikHd() const;
    std::optional<KodikVideoLink> kodikFhd() const;
    bool hasKodikSD() const { return kodikSd().has_value(); }
    bool hasKodikHD() const { return kodikHd().has_value(); }
    bool hasKodikFHD() const { return kodikFhd().has_value(); }

    // No link of the episode is usable.
    bool isEpisodeBroken() const;
    // At least one of `sd`, `hd`, `fhd` is present.
    bool hasOwnLinks() const { return sd || hd || fhd; }

    // The first Latin lower-case "c" becomes "C"; everything else stays.
    static QString cleanName(const QString& name);
};

// The answer of "Episode".
struct AnimeEpisodesResponse {
    std::optional<QString> ip; // the client's public address as the backend saw it
    QList<AnimeEpisodePtr> episodes;

    static std::optional<AnimeEpisodesResponse> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// An entry of the next-episode answers of the watch history.
struct NextEpisode {
    qint64 animeId = 0;
    std::optional<QString> nextEpisodeAt;
    AnimeEpisodePtr episode; // null when absent

    static std::optional<NextEpisode> fromJson(const QJsonObject& json, QString* error = nullptr);
};
