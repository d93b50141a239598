/*
 * Turns the backend's episode JSON into shared episode records and answers questions about their
 * links. Each reader wraps its object in a ModelJsonReader, pulls the fields through it and asks
 * `finish` at the end whether anything failed, so a half-filled record is not handed out. The
 * episode list and the watch history differ in how the dub is given, a plain `studioId` against a
 * `studio` object, and share `readCommon` for the rest. The quality getters search `kodikLinks`,
 * which no reader here fills.
 */
#include "anime_description_page/models/anime_episode.h"

#include "utils/model_json_reader.h"
#include "utils/iso8601.h"

#include <limits>

namespace anime_episode_detail {

// A whole-second position or length whose milliseconds fit; any other number fails the record.
std::chrono::milliseconds readSeconds(ModelJsonReader& r, const QString& key)
{
    const qint64 seconds = r.reqInt(key);
    // Bounds the seconds so that the conversion to milliseconds cannot overflow: the limit is
    // 9223372036854775, and 1000 times that still fits a qint64. The range is symmetric, so a
    // negative number inside it passes.
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1000;
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds) {
        r.fail(key, QStringLiteral("is out of range"));
        // The zero is only a filler: the failure noted in the reader makes the caller's `finish`
        // reject the whole record.
        return std::chrono::milliseconds(0);
    }
    return std::chrono::seconds(seconds);
}

} // namespace anime_episode_detail

// ---- AnimeEpisodeStatus ---------------------------------------------------------------------------

std::optional<AnimeEpisodeStatus> AnimeEpisodeStatus::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "AnimeEpisodeStatus");
    AnimeEpisodeStatus s;
    s.hasFinished = r.reqBool(QStringLiteral("hasFinished"));
    s.stopped = anime_episode_detail::readSeconds(r, QStringLiteral("stopped"));
    s.length = anime_episode_detail::readSeconds(r, QStringLiteral("length"));
    s.lastTimeVisited = r.reqDateTime(QStringLiteral("lastTimeVisited"));
    if (!r.finish(error))
        return std::nullopt;
    return s;
}

QJsonObject AnimeEpisodeStatus::toJson() const
{
    // The cast truncates toward zero, so a position of 12999 ms is written as 12 and reads back as
    // 12000 ms; a round trip loses the part below a second.
    return QJsonObject{
        {QStringLiteral("hasFinished"), hasFinished},
        {QStringLiteral("stopped"), qint64(std::chrono::duration_cast<std::chrono::seconds>(stopped).count())},
        {QStringLiteral("length"), qint64(std::chrono::duration_cast<std::chrono::seconds>(length).count())},
        {QStringLiteral("lastTimeVisited"), Iso8601::toIsoString(lastTimeVisited)},
    };
}

// ---- AnimeEpisode ---------------------------------------------------------------------------------

AnimeEpisode::AnimeEpisode(qint64 id_, qint64 animeId_, std::optional<QString> sd_, std::optional<QString> hd_,
                           std::optional<QString> fhd_, QString studioId_, QString studioKodikId_,
                           QString studioName_, QString name_, qint64 number_, bool isMovie_, bool isSpecial_,
                           std::optional<QString> preview_, std::optional<AnimeEpisodeStatus> status_)
    : id(id_), animeId(animeId_), sd(std::move(sd_)), hd(std::move(hd_)), fhd(std::move(fhd_)),
      studioId(std::move(studioId_)), studioKodikId(std::move(studioKodikId_)), studioName(std::move(studioName_)),
      name(std::move(name_)), number(number_), isMovie(isMovie_), isSpecial(isSpecial_), preview(std::move(preview_)),
      status(std::move(status_))
{
}

// Only the first match changes, so "c c" becomes "C c"; a name without that letter, an empty one
// included, comes back as it is.
QString AnimeEpisode::cleanName(const QString& name)
{
    const qsizetype i = name.indexOf(QLatin1Char('c'));
    if (i < 0)
        return name;
    QString out = name;
    out[i] = QLatin1Char('C');
    return out;
}

namespace anime_episode_detail {

// The text form of a JSON value as the backend's tools print it: numbers without a fraction when
// integral, texts as they are, null as "null".
QString textForm(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The smallest qint64 serves as the "not integral" answer of `toInteger`. Since that
        // number could also be the real value, the second test compares it with the double: 12.5
        // yields the default, differs from it and is printed as a fraction, while 12 prints as
        // "12".
        const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
        if (i != std::numeric_limits<qint64>::min() || double(i) == d)
            return QString::number(i);
        return QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A missing key, a null, an array and an object all end here, so the result is the text "null"
    // and not an empty string.
    return QStringLiteral("null");
}

// The fields both forms share: id, title id, links, name, number, flags, preview and status.
bool readCommon(ModelJsonReader& r, AnimeEpisode& e)
{
    e.id = r.reqInt(QStringLiteral("id"));
    e.animeId = r.reqInt(QStringLiteral("animeId"));
    e.sd = r.optString(QStringLiteral("sd"));
    e.hd = r.optString(QStringLiteral("hd"));
    e.fhd = r.optString(QStringLiteral("fhd"));
    e.name = AnimeEpisode::cleanName(r.reqString(QStringLiteral("name")));
    e.number = r.reqInt(QStringLiteral("number"));
    e.isMovie = r.reqBool(QStringLiteral("isMovie"));
    e.isSpecial = r.reqBool(QStringLiteral("isSpecial"));
    e.preview = r.optString(QStringLiteral("preview"));
    // The status goes through its own reader, AnimeEpisodeStatus::fromJson, which demands all four
    // of its fields.
    e.status = readNested(r, QStringLiteral("status"), &AnimeEpisodeStatus::fromJson);
    return r.ok();
}

} // namespace anime_episode_detail

AnimeEpisodePtr AnimeEpisode::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "AnimeEpisode");
    auto e = std::make_shared<AnimeEpisode>();
    // The returned flag can be ignored because the same reader `r` keeps the failure until
    // `finish` below.
    anime_episode_detail::readCommon(r, *e);
    // Read straight from the object, past the reader, so the id may be a number or a text and its
    // absence does not fail the episode: 610 and "610" both give "610", a missing id gives "null".
    const QJsonValue studioId = json.value(QStringLiteral("studioId"));
    e->studioId = anime_episode_detail::textForm(studioId);
    if (!r.finish(error))
        return nullptr;
    return e;
}

AnimeEpisodePtr AnimeEpisode::fromLastWatchedJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "AnimeEpisode");
    auto e = std::make_shared<AnimeEpisode>();
    anime_episode_detail::readCommon(r, *e);
    const QJsonObject studio = r.reqObject(QStringLiteral("studio"));
    // The dub is looked at only while everything before it has read well, `studio` itself
    // included.
    if (r.ok()) {
        ModelJsonReader sr(studio, "AnimeEpisode.studio");
        e->studioId = QString::number(sr.reqInt(QStringLiteral("id")));
        // The inner reader has its own error state, so its failure must be passed to `r`;
        // otherwise `finish` would accept an episode whose studio has no valid id.
        if (!sr.ok())
            r.failNested(QStringLiteral("studio"), sr.error());
        // Unlike the studio's id, these two are not required: a null or absent value is stored as
        // the text "null".
        e->studioKodikId = anime_episode_detail::textForm(studio.value(QStringLiteral("kodikId")));
        e->studioName = anime_episode_detail::textForm(studio.value(QStringLiteral("name")));
    }
    if (!r.finish(error))
        return nullptr;
    return e;
}

std::optional<qint64> AnimeEpisode::getStudioId() const
{
    // Decimal digits with an optional sign, nothing else.
    const QString& s = studioId;
    if (s.isEmpty())
        return std::nullopt;
    qsizetype i = (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+')) ? 1 : 0;
    if (i == s.size())
        return std::nullopt;
    // Checked by hand because `toLongLong` alone would also accept surrounding white space. The
    // text "null", a lone sign and " 12" give nothing, while "+12" gives 12.
    for (qsizetype k = i; k < s.size(); ++k) {
        if (s.at(k) < QLatin1Char('0') || s.at(k) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    // All-digit text can still be too large: "9223372036854775808" is one past the qint64 maximum,
    // so `ok` is false and nothing is returned.
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

namespace anime_episode_detail {
std::optional<KodikVideoLink> firstOfQuality(const QList<KodikVideoLink>& links, EpisodeQuality q)
{
    // Several links may share a quality; the earliest in the list wins, so the order of
    // `kodikLinks` matters.
    for (const auto& l : links) {
        if (l.quality == q)
            return l;
    }
    return std::nullopt;
}
} // namespace anime_episode_detail

std::optional<KodikVideoLink> AnimeEpisode::kodikSd() const
{
    return anime_episode_detail::firstOfQuality(kodikLinks, EpisodeQuality::sd);
}

std::optional<KodikVideoLink> AnimeEpisode::kodikHd() const
{
    return anime_episode_detail::firstOfQuality(kodikLinks, EpisodeQuality::hd);
}

std::optional<KodikVideoLink> AnimeEpisode::kodikFhd() const
{
    return anime_episode_detail::firstOfQuality(kodikLinks, EpisodeQuality::fhd);
}

// Looks at `sd`, `hd` and `fhd` alone and not at `kodikLinks`. One present, unmarked link is
// enough for false: with `sd` broken, `hd` absent and `fhd` unmarked the episode still counts as
// playable. With none of the three present the result is true.
bool AnimeEpisode::isEpisodeBroken() const
{
    if (sd && !sdBroken)
        return false;
    if (hd && !hdBroken)
        return false;
    if (!fhd)
        return true;
    return fhdBroken;
}

// ---- answers --------------------------------------------------------------------------------------

std::optional<AnimeEpisodesResponse> AnimeEpisodesResponse::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "AnimeEpisodesResponse");
    AnimeEpisodesResponse out;
    out.ip = r.optString(QStringLiteral("ip"));
    const QJsonArray list = r.reqArray(QStringLiteral("episodes"));
    // The list is read element by element with AnimeEpisode::fromJson, the form with a plain
    // `studioId`.
    out.episodes = readObjectList<AnimeEpisodePtr>(r, QStringLiteral("episodes"), list, &AnimeEpisode::fromJson);
    if (!r.finish(error))
        return std::nullopt;
    return out;
}

std::optional<NextEpisode> NextEpisode::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "NextEpisode");
    NextEpisode out;
    out.animeId = r.reqInt(QStringLiteral("animeId"));
    out.nextEpisodeAt = r.optString(QStringLiteral("nextEpisodeAt"));
    // Uses the watch-history form, so an episode given here must carry its `studio` object.
    out.episode = readNested(r, QStringLiteral("episode"), &AnimeEpisode::fromLastWatchedJson);
    if (!r.finish(error))
        return std::nullopt;
    return out;
}
