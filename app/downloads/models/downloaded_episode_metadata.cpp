/*
 * Creates the record of a download, turns it into JSON text and restores it. A new record comes
 * from fromEpisode and is written by toJson; tryDecode parses the text and leaves the field checks
 * to fromJson, which gives a record only if no read failed. Watch progress makes its own round
 * trip: durations become whole seconds on the way in, and toAnimeEpisode turns them back into a
 * watch status. Changes go through copyWith, which leaves the source record untouched.
 */
#include "downloads/models/downloaded_episode_metadata.h"

#include <QJsonValue>
#include <chrono>

#include "anime_description_page/models/kodik_studio.h"
#include "downloads/models/download_json.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace downloaded_episode_metadata_detail {

// An explicit null keeps the key in the output, and fromJson reads it back as absent.
QJsonValue textOrNull(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue intOrNull(const std::optional<qint64>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A date-time key: wrong type fails the reader; unreadable text gives nothing.
std::optional<QDateTime> readDate(ModelJsonReader& r, const QString& key)
{
    const auto text = r.optString(key);
    if (!text)
        return std::nullopt;
    return Iso8601::parse(*text);
}

} // namespace downloaded_episode_metadata_detail

DownloadedEpisodeMetadata DownloadedEpisodeMetadata::fromEpisode(const AnimeEpisode& episode, const KodikStudio& studio,
                                                                 const QString& animeName, std::optional<QString> posterUrl,
                                                                 std::optional<QString> backgroundUrl, const QString& dubName,
                                                                 const QString& fileName, bool isFiller, EpisodeQuality quality)
{
    DownloadedEpisodeMetadata m;
    m.fileName = fileName;
    m.animeId = episode.animeId;
    m.animeName = animeName;
    m.animePosterUrl = std::move(posterUrl);
    m.animeBackgroundUrl = std::move(backgroundUrl);
    m.episodeId = episode.id;
    m.episodeNumber = episode.number;
    m.episodeName = episode.name;
    m.isMovie = episode.isMovie;
    m.isSpecial = episode.isSpecial;
    m.preview = episode.preview;
    m.studioId = studio.id;
    m.studioName = studio.studioName;
    m.studioKodikId = studio.kodikId;
    m.dubName = dubName;
    m.quality = quality;
    m.isFiller = isFiller;
    // Without a status the two progress numbers stay empty, and toAnimeEpisode then gives no
    // status either.
    if (episode.status) {
        using std::chrono::duration_cast;
        using std::chrono::seconds;
        // duration_cast drops fractions of a second: 61,900 ms would be stored as 61.
        m.localStopped = duration_cast<seconds>(episode.status->stopped).count();
        m.localLength = duration_cast<seconds>(episode.status->length).count();
        m.localHasFinished = episode.status->hasFinished;
        // An invalid time is left out, so toAnimeEpisode falls back to downloadedAt.
        if (episode.status->lastTimeVisited.isValid())
            m.lastWatchedAt = episode.status->lastTimeVisited;
    }
    // Progress copied from the episode's status starts out unmarked; copyWith can set the flag
    // later.
    m.pendingProgressSync = false;
    m.downloadedAt = Clock::instance().now();
    return m;
}

std::optional<DownloadedEpisodeMetadata> DownloadedEpisodeMetadata::fromJson(const QJsonObject& json, QString* error)
{
    using namespace downloaded_episode_metadata_detail;
    // Reading goes on after a bad field: the reader remembers the failure and ok() is asked once
    // at the end. Until then m may be partly filled, and it is dropped on failure.
    ModelJsonReader r(json, "DownloadedEpisodeMetadata");
    DownloadedEpisodeMetadata m;
    m.fileName = r.reqString(QStringLiteral("fileName"));
    m.animeId = r.reqInt(QStringLiteral("animeId"));
    m.animeName = r.reqString(QStringLiteral("animeName"));
    m.animePosterUrl = r.optString(QStringLiteral("animePosterUrl"));
    m.animeBackgroundUrl = r.optString(QStringLiteral("animeBackgroundUrl"));
    m.episodeId = r.reqInt(QStringLiteral("episodeId"));
    m.episodeNumber = r.reqInt(QStringLiteral("episodeNumber"));
    m.episodeName = r.reqString(QStringLiteral("episodeName"));
    m.isMovie = r.optBool(QStringLiteral("isMovie")).value_or(false);
    m.isSpecial = r.optBool(QStringLiteral("isSpecial")).value_or(false);
    m.preview = r.optString(QStringLiteral("preview"));
    m.studioId = r.reqInt(QStringLiteral("studioId"));
    m.studioName = r.reqString(QStringLiteral("studioName"));
    m.studioKodikId = r.optString(QStringLiteral("studioKodikId")).value_or(QString());
    m.dubName = r.reqString(QStringLiteral("dubName"));
    // Two fallbacks meet here: a missing or non-text value leaves the member's default hd, and an
    // unknown name becomes hd through value_or.
    if (const auto q = enumText(r, QStringLiteral("quality")))
        m.quality = episodeQualityFromName(*q).value_or(EpisodeQuality::hd);
    m.isFiller = r.optBool(QStringLiteral("isFiller")).value_or(false);
    // Absent progress stays absent instead of becoming 0, because toAnimeEpisode treats a set pair
    // as a real watch status.
    m.localStopped = r.optInt(QStringLiteral("localStopped"));
    m.localLength = r.optInt(QStringLiteral("localLength"));
    m.localHasFinished = r.optBool(QStringLiteral("localHasFinished")).value_or(false);
    m.pendingProgressSync = r.optBool(QStringLiteral("pendingProgressSync")).value_or(false);
    // Both dates are read before the ok() check, so that a mistyped one still rejects the record.
    const auto downloadedAt = readDate(r, QStringLiteral("downloadedAt"));
    m.lastWatchedAt = readDate(r, QStringLiteral("lastWatchedAt"));
    // `error` is written only on failure; a success leaves the caller's text as it was.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    // A record without a readable date takes the time of this decode, so decoding the same text
    // twice can give records that compare unequal.
    m.downloadedAt = downloadedAt.value_or(Clock::instance().now());
    return m;
}

QByteArray DownloadedEpisodeMetadata::toJson(int indent) const
{
    using namespace downloaded_episode_metadata_detail;
    // The writer keeps the order of the add calls, whereas a QJsonObject would sort its keys. The
    // key texts must match those in fromJson, where a missing required key rejects the record.
    OrderedJsonWriter w;
    w.add(QStringLiteral("fileName"), fileName)
        .add(QStringLiteral("animeId"), animeId)
        .add(QStringLiteral("animeName"), animeName)
        .add(QStringLiteral("animePosterUrl"), textOrNull(animePosterUrl))
        .add(QStringLiteral("animeBackgroundUrl"), textOrNull(animeBackgroundUrl))
        .add(QStringLiteral("episodeId"), episodeId)
        .add(QStringLiteral("episodeNumber"), episodeNumber)
        .add(QStringLiteral("episodeName"), episodeName)
        .add(QStringLiteral("isMovie"), isMovie)
        .add(QStringLiteral("isSpecial"), isSpecial)
        .add(QStringLiteral("preview"), textOrNull(preview))
        .add(QStringLiteral("studioId"), studioId)
        .add(QStringLiteral("studioName"), studioName)
        .add(QStringLiteral("studioKodikId"), studioKodikId)
        .add(QStringLiteral("dubName"), dubName)
        .add(QStringLiteral("quality"), episodeQualityName(quality))
        .add(QStringLiteral("isFiller"), isFiller)
        .add(QStringLiteral("localStopped"), intOrNull(localStopped))
        .add(QStringLiteral("localLength"), intOrNull(localLength))
        .add(QStringLiteral("localHasFinished"), localHasFinished)
        .add(QStringLiteral("pendingProgressSync"), pendingProgressSync)
        .add(QStringLiteral("downloadedAt"), Iso8601::toIsoString(downloadedAt))
        .add(QStringLiteral("lastWatchedAt"),
             lastWatchedAt ? QJsonValue(Iso8601::toIsoString(*lastWatchedAt)) : QJsonValue(QJsonValue::Null));
    return w.toJson(indent);
}

// Broken JSON and a refused record end alike, in nothing. A caller that needs the reason has to
// call fromJson with `error`.
std::optional<DownloadedEpisodeMetadata> DownloadedEpisodeMetadata::tryDecode(const QByteArray& text)
{
    const auto object = Json::parseObject(text);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

// In the nested optionals the outer level says whether to change the field and the inner one holds
// the new value: an outer value holding an empty inner one clears the field, while an empty outer
// one leaves it alone.
DownloadedEpisodeMetadata DownloadedEpisodeMetadata::copyWith(const Changes& c) const
{
    DownloadedEpisodeMetadata m = *this;
    // Applied ahead of the clearing branch, so a new preview takes effect together with
    // clearLocalProgress.
    if (c.preview)
        m.preview = *c.preview;
    if (c.clearLocalProgress) {
        m.localStopped.reset();
        m.localLength.reset();
        m.localHasFinished = false;
        m.pendingProgressSync = false;
        m.lastWatchedAt.reset();
        // Returning here keeps progress values given in the same Changes from being applied after
        // the reset.
        return m;
    }
    if (c.localStopped)
        m.localStopped = *c.localStopped;
    if (c.localLength)
        m.localLength = *c.localLength;
    if (c.localHasFinished)
        m.localHasFinished = *c.localHasFinished;
    if (c.pendingProgressSync)
        m.pendingProgressSync = *c.pendingProgressSync;
    if (c.lastWatchedAt)
        m.lastWatchedAt = *c.lastWatchedAt;
    return m;
}

AnimeEpisodePtr DownloadedEpisodeMetadata::toAnimeEpisode() const
{
    std::optional<AnimeEpisodeStatus> status;
    // One number alone is not enough: with localStopped at 300 and no localLength the entry gets
    // no status, and localHasFinished is not passed on either.
    if (localStopped && localLength) {
        AnimeEpisodeStatus s;
        s.hasFinished = localHasFinished;
        s.stopped = std::chrono::seconds(*localStopped);
        s.length = std::chrono::seconds(*localLength);
        // Never left unset: an episode with progress but no watch time counts as visited when it
        // was downloaded.
        s.lastTimeVisited = lastWatchedAt.value_or(downloadedAt);
        status = s;
    }
    // Arguments go by position, and episodeId stands before animeId; both are qint64, so swapping
    // them would still compile. The studio id is passed as text.
    return std::make_shared<AnimeEpisode>(episodeId, animeId, std::nullopt, std::nullopt, std::nullopt,
                                          QString::number(studioId), studioKodikId, studioName, episodeName,
                                          episodeNumber, isMovie, isSpecial, preview, status);
}
