/*
 * Reads and writes one watch-history entry and hands out its title holder. fromJsonList gives
 * either an entry with both title and episode or a null pointer. Writing starts from
 * toJsonListText, which assembles text to keep the key order; toJsonList parses that same text, so
 * the two forms cannot drift apart.
 */
#include "anime_description_page/models/last_watched_anime.h"

#include <QJsonDocument>

#include "anime_description_page/providers/anime_provider.h"
#include "utils/json_read.h"

AnimeProviderPtr LastWatchedAnime::anime()
{
    // The holder is made from `animeModel` as it stands at the first call. Replacing `animeModel`
    // later does not change a holder already handed out.
    if (!holder_)
        holder_ = std::make_shared<AnimeProvider>(animeModel);
    return holder_;
}

std::shared_ptr<LastWatchedAnime> LastWatchedAnime::fromJsonList(const QJsonObject& json, QString* error)
{
    const auto fail = [error](const QString& why) -> std::shared_ptr<LastWatchedAnime> {
        if (error)
            *error = QStringLiteral("LastWatchedAnime: ") + why;
        return nullptr;
    };
    const QJsonValue animeValue = json.value(QStringLiteral("anime"));
    const QJsonValue episodeValue = json.value(QStringLiteral("episode"));
    if (!animeValue.isObject())
        return fail(QStringLiteral("\"anime\" is not an object"));
    if (!episodeValue.isObject())
        return fail(QStringLiteral("\"episode\" is not an object"));
    // Nested readers write to this local text, so that fail() can put the class name in front
    // before it reaches the caller.
    QString err;
    auto out = std::make_shared<LastWatchedAnime>();
    out->animeModel = Anime::fromJsonList(animeValue.toObject(), &err);
    if (!out->animeModel)
        return fail(err);
    out->lastWatchedEpisode = AnimeEpisode::fromLastWatchedJson(episodeValue.toObject(), &err);
    if (!out->lastWatchedEpisode)
        return fail(err);
    // The id comes from the episode and is not compared with the title's own.
    out->animeId = out->lastWatchedEpisode->animeId;
    return out;
}

namespace last_watched_anime_detail {
QJsonValue optText(const std::optional<QString>& v)
{
    // A default QJsonValue is null, so a link that is not there is written as null and its key
    // stays in the output.
    return v ? QJsonValue(*v) : QJsonValue();
}

OrderedJsonWriter episodeWriter(const AnimeEpisode& e)
{
    OrderedJsonWriter studio;
    // An episode without a studio id is written with id 0, so the "studio" object is there for
    // every episode.
    studio.add(QStringLiteral("id"), e.getStudioId().value_or(0))
        .add(QStringLiteral("name"), e.studioName)
        .add(QStringLiteral("kodikId"), e.studioKodikId);
    OrderedJsonWriter w;
    w.add(QStringLiteral("id"), e.id)
        .add(QStringLiteral("animeId"), e.animeId)
        .add(QStringLiteral("sd"), optText(e.sd))
        .add(QStringLiteral("hd"), optText(e.hd))
        .add(QStringLiteral("fhd"), optText(e.fhd))
        .add(QStringLiteral("studio"), studio)
        .add(QStringLiteral("name"), e.name)
        .add(QStringLiteral("number"), e.number)
        .add(QStringLiteral("isMovie"), e.isMovie)
        .add(QStringLiteral("isSpecial"), e.isSpecial)
        .add(QStringLiteral("preview"), optText(e.preview));
    if (e.status) {
        OrderedJsonWriter status;
        const QJsonObject s = e.status->toJson();
        // QJsonObject keeps its keys sorted by name, which would put "lastTimeVisited" second.
        // Copying them one by one from this list fixes the written order.
        for (const char* key : {"hasFinished", "stopped", "length", "lastTimeVisited"})
            status.add(QLatin1String(key), s.value(QLatin1String(key)));
        w.add(QStringLiteral("status"), status);
    } else {
        w.add(QStringLiteral("status"), QJsonValue());
    }
    return w;
}
} // namespace last_watched_anime_detail

QByteArray LastWatchedAnime::toJsonListText() const
{
    // A null title or episode is written as null, which keeps the text valid JSON. fromJsonList
    // will not read such an entry back, since it requires two objects.
    QByteArray out = "{\"anime\":";
    out += animeModel ? animeModel->toJsonListText() : QByteArray("null");
    out += ",\"episode\":";
    out += lastWatchedEpisode ? last_watched_anime_detail::episodeWriter(*lastWatchedEpisode).toJson()
                              : QByteArray("null");
    out += '}';
    return out;
}

QJsonObject LastWatchedAnime::toJsonList() const
{
    // The resulting object sorts its keys again, so callers that depend on the written order need
    // toJsonListText.
    return QJsonDocument::fromJson(toJsonListText()).object();
}
