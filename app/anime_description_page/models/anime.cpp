/*
 * Reads anime titles and their companion records from JSON, writes the short list form back, and
 * derives the texts shown for a title. There are two input shapes: Anime::fromJson() takes the
 * full record, while fromJsonList() takes the flatter short form, used for lists and for the
 * related titles inside a full record. toJsonList() and toJsonListText() write that short form, so
 * their keys and null rules must stay in step with fromJsonList(). Readers collect problems in a
 * ModelJsonReader and decide once, at finish(), whether the record is returned or dropped. The
 * next-episode texts all build on nextEpisodeDays(), which depends on the current Clock.
 */
#include "anime_description_page/models/anime.h"

#include <QJsonDocument>
#include <nlohmann/json.hpp>

#include "utils/model_json_reader.h"
#include "anime_description_page/providers/anime_provider.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"

// ---- companion records ----------------------------------------------------------------------------

std::optional<Studio> Studio::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "Studio");
    Studio s;
    s.studioId = r.optInt(QStringLiteral("studioId"));
    s.name = r.optString(QStringLiteral("name"));
    // The pattern of all the readers here: fields are filled first, and a failed finish() discards
    // the partly filled record.
    if (!r.finish(error))
        return std::nullopt;
    return s;
}

std::optional<Kind> Kind::fromJson(const QJsonValue& json, QString* error)
{
    Kind k;
    // A kind comes in two shapes: a bare id such as 4, which leaves the name unset, or an object
    // with "kindId" and "name". Null, text and a missing value are refused below.
    if (json.isDouble()) {
        k.kindId = Json::optInt(json);
        if (!k.kindId) {
            // `error` may be null, so it is tested before each direct write.
            if (error)
                *error = QStringLiteral("Kind: the id is not an integer");
            return std::nullopt;
        }
        return k;
    }
    if (!json.isObject()) {
        if (error)
            *error = QStringLiteral("Kind: neither an integer nor an object");
        return std::nullopt;
    }
    ModelJsonReader r(json.toObject(), "Kind");
    k.kindId = r.optInt(QStringLiteral("kindId"));
    k.name = r.optString(QStringLiteral("name"));
    if (!r.finish(error))
        return std::nullopt;
    return k;
}

QJsonObject Kind::toJson() const
{
    // Both keys are written even when unset, as null. The object shape is one that
    // Kind::fromJson() accepts, so a cached kind can be read back.
    return QJsonObject{
        {QStringLiteral("kindId"), kindId ? QJsonValue(*kindId) : QJsonValue()},
        {QStringLiteral("name"), name ? QJsonValue(*name) : QJsonValue()},
    };
}

std::optional<Genre> Genre::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "Genre");
    Genre g;
    // All three fields are required, unlike those of Studio and Kind.
    g.genreId = r.reqInt(QStringLiteral("genreId"));
    g.name = r.reqString(QStringLiteral("name"));
    g.russName = r.reqString(QStringLiteral("russName"));
    if (!r.finish(error))
        return std::nullopt;
    return g;
}

std::optional<Screenshot> Screenshot::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "Screenshot");
    // These four values are read only to check the record; the results are dropped and only the
    // two full links are kept.
    r.reqInt(QStringLiteral("id"));
    r.reqString(QStringLiteral("original"));
    r.reqString(QStringLiteral("preview"));
    r.reqInt(QStringLiteral("animeId"));
    Screenshot s;
    s.fullOriginal = r.reqString(QStringLiteral("fullOriginal"));
    s.fUllPreview = r.reqString(QStringLiteral("fUllPreview"));
    if (!r.finish(error))
        return std::nullopt;
    return s;
}

std::optional<SovetRomanticaEpisodes> SovetRomanticaEpisodes::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "SovetRomanticaEpisodes");
    // The fields are checked but none is stored, so the returned record carries no data; what
    // remains for the caller is how many entries the list has.
    r.optInt(QStringLiteral("id"));
    r.optInt(QStringLiteral("animeId"));
    r.optInt(QStringLiteral("episodeNumber"));
    r.optString(QStringLiteral("videoLink"));
    r.optString(QStringLiteral("animeProvider"));
    if (!r.finish(error))
        return std::nullopt;
    return SovetRomanticaEpisodes{};
}

std::optional<AnimeTrailer> AnimeTrailer::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "AnimeTrailer");
    AnimeTrailer t;
    t.name = r.optString(QStringLiteral("name"));
    // The address is the one required field; a trailer may come without a name or preview.
    t.url = r.reqString(QStringLiteral("url"));
    t.preview = r.optString(QStringLiteral("preview"));
    if (!r.finish(error))
        return std::nullopt;
    return t;
}

std::optional<OpeningSkip> OpeningSkip::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "OpeningSkip");
    OpeningSkip s;
    // Each value may be absent, and the order of begin and end is not checked, so users of a skip
    // must handle both.
    s.episodeNumber = r.optInt(QStringLiteral("episodeNumber"));
    s.begin = r.optInt(QStringLiteral("begin"));
    s.end = r.optInt(QStringLiteral("end"));
    if (!r.finish(error))
        return std::nullopt;
    return s;
}

std::optional<FavoriteKodikStudio> FavoriteKodikStudio::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "FavoriteKodikStudio");
    FavoriteKodikStudio s;
    s.kodikStudioId = r.optInt(QStringLiteral("kodikStudioId"));
    // Read for its type check only; the name is not kept.
    r.optString(QStringLiteral("studioName"));
    if (!r.finish(error))
        return std::nullopt;
    return s;
}

std::optional<FavoriteSettings> FavoriteSettings::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "FavoriteSettings");
    FavoriteSettings f;
    f.isStandartNotification = r.reqBool(QStringLiteral("isStandartNotification"));
    // These three flags must be present although only isStandartNotification and the studio list
    // are stored.
    r.reqBool(QStringLiteral("isAnilibria"));
    r.reqBool(QStringLiteral("isAnimeVost"));
    r.reqBool(QStringLiteral("isSovetRomantica"));
    const QJsonArray studios = r.optArray(QStringLiteral("kodikStudios"));
    f.kodikStudios = readObjectList<FavoriteKodikStudio>(r, QStringLiteral("kodikStudios"), studios,
                                                         &FavoriteKodikStudio::fromJson);
    if (!r.finish(error))
        return std::nullopt;
    return f;
}

std::optional<ContinueEpisode> ContinueEpisode::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "ContinueEpisode");
    ContinueEpisode c;
    // The ids and the number go through reqTruncatedInt() instead of the reqInt() used for other
    // required numbers in this file. A missing name becomes an empty string and missing flags
    // become false, so the fields need no optional type.
    c.studioId = r.reqTruncatedInt(QStringLiteral("studioId"));
    c.episodeId = r.reqTruncatedInt(QStringLiteral("episodeId"));
    c.name = r.optString(QStringLiteral("name")).value_or(QString());
    c.number = r.reqTruncatedInt(QStringLiteral("number"));
    c.isMovie = r.optBool(QStringLiteral("isMovie")).value_or(false);
    c.isSpecial = r.optBool(QStringLiteral("isSpecial")).value_or(false);
    if (!r.finish(error))
        return std::nullopt;
    return c;
}

QJsonObject ContinueEpisode::toJson() const
{
    // Uses the same six keys as ContinueEpisode::fromJson(); renaming one means changing both.
    return QJsonObject{
        {QStringLiteral("studioId"), studioId},   {QStringLiteral("episodeId"), episodeId},
        {QStringLiteral("name"), name},           {QStringLiteral("number"), number},
        {QStringLiteral("isMovie"), isMovie},     {QStringLiteral("isSpecial"), isSpecial},
    };
}

// ---- Anime: reading -------------------------------------------------------------------------------

namespace anime_detail {

QList<KodikStudioPtr> readStudios(ModelJsonReader& r)
{
    // The list entries are shared pointers, which is why the factory passed on is sharedFromJson()
    // and not a by-value reader.
    const QJsonArray arr = r.optArray(QStringLiteral("kodikStudios"));
    return readObjectList<KodikStudioPtr>(r, QStringLiteral("kodikStudios"), arr, &KodikStudio::sharedFromJson);
}

// Used by fromJsonList() alone; the full form passes its text straight to getUserState(). An
// absent state stays unset.
std::optional<UserAnimeState> cacheUserState(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // The backend never sends "skip"; the list caches do, and the state must survive them.
    if (*text == QLatin1String("skip"))
        return UserAnimeState::skip;
    return getUserState(*text);
}

} // namespace anime_detail

// Reads the full record. Fields are taken in turn into one shared object, with nested records and
// lists reporting their errors through the same reader, and the result is null if any of them
// failed.
AnimePtr Anime::fromJson(const QJsonObject& json, QString* error)
{
    using namespace anime_detail;
    ModelJsonReader r(json, "Anime");
    auto a = std::make_shared<Anime>();
    a->animeId = r.reqInt(QStringLiteral("animeId"));
    a->name = r.reqString(QStringLiteral("name"));
    a->russianName = r.reqString(QStringLiteral("russianName"));
    a->image = r.optString(QStringLiteral("image"));
    a->status = r.optString(QStringLiteral("status"));
    a->date = r.nullableDateTime(QStringLiteral("date"));
    a->description = r.optString(QStringLiteral("description"));
    a->studio = readNested(r, QStringLiteral("studio"), &Studio::fromJson);
    {
        // In the full form the kind must be an object; the bare id that Kind::fromJson() also
        // understands is not accepted here. The ok() test avoids parsing a kind, and adding a
        // second error, once something has already failed.
        const QJsonObject kind = r.reqObject(QStringLiteral("kind"));
        if (r.ok()) {
            QString err;
            if (auto k = Kind::fromJson(kind, &err))
                a->kind = *k;
            else
                r.failNested(QStringLiteral("kind"), err);
        }
    }
    a->genres = readObjectList<Genre>(r, QStringLiteral("genres"), r.optArray(QStringLiteral("genres")), &Genre::fromJson);
    {
        // A rating of exactly 0 means that "score" is used instead: rating 0 with score 7.4 gives
        // 7.4, while rating 8.1 is kept and "score" is not even read. Without a "rating" number
        // the record fails, whatever "score" holds.
        const auto rating = r.optDouble(QStringLiteral("rating"));
        if (rating && *rating != 0.0)
            a->rating = *rating;
        else if (rating)
            a->rating = r.reqDouble(QStringLiteral("score"));
        else
            r.fail(QStringLiteral("rating"), QStringLiteral("is missing (number)"));
    }
    a->episodes = r.reqInt(QStringLiteral("episodes"));
    a->currentEpisodes = r.reqInt(QStringLiteral("currentEpisodes"));
    a->engDescription = r.optString(QStringLiteral("engDescription"));
    a->memberCount = r.reqInt(QStringLiteral("memberCount"));
    a->screenshot = r.optString(QStringLiteral("screenshot"));
    a->userRating = r.optInt(QStringLiteral("userRating"));
    // An absent state leaves userState unset.
    if (const auto state = r.optString(QStringLiteral("userState")))
        a->userState = getUserState(*state);
    a->animeVostId = r.reqInt(QStringLiteral("animeVostId"));
    a->videoLink = r.optString(QStringLiteral("videoLink"));
    a->kodikId = r.optString(QStringLiteral("kodikId"));
    a->commentsCount = r.reqInt(QStringLiteral("commentsCount"));
    // The key is spelled "anilibriId" in the JSON, unlike the field; toString() prints the same
    // spelling.
    a->anilibriaId = r.reqInt(QStringLiteral("anilibriId"));
    a->screenshots = readObjectList<Screenshot>(r, QStringLiteral("screenshots"),
                                                r.optArray(QStringLiteral("screenshots")), &Screenshot::fromJson);
    {
        // Related titles are read in the short form, which has no "related" list of its own, so
        // the reading does not recurse. Each title is then wrapped in its own AnimeProvider, but
        // only if nothing has failed so far, since the record would be dropped anyway.
        const QJsonArray related = r.optArray(QStringLiteral("related"));
        const auto titles = readObjectList<AnimePtr>(r, QStringLiteral("related"), related, &Anime::fromJsonList);
        if (r.ok()) {
            a->related.reserve(titles.size());
            for (const auto& t : titles)
                a->related.append(std::make_shared<AnimeProvider>(t));
        }
    }
    a->sovetRomanticaEpisodes = readObjectList<SovetRomanticaEpisodes>(
        r, QStringLiteral("sovetRomanticaEpisodes"), r.optArray(QStringLiteral("sovetRomanticaEpisodes")),
        &SovetRomanticaEpisodes::fromJson);
    a->isFavorite = r.optBool(QStringLiteral("isFavorite")).value_or(false);
    a->fullImageLink = r.optString(QStringLiteral("fullImageLink"));
    a->fullScreenshotLink = r.optString(QStringLiteral("fullScreenshotLink"));
    a->imageWorldArt = r.optString(QStringLiteral("imageWorldArt"));
    // The text "none" stands for no picture and becomes an unset value, so later code needs only
    // one test.
    if (a->imageWorldArt == QStringLiteral("none"))
        a->imageWorldArt.reset();
    a->malImage = r.optString(QStringLiteral("malImage"));
    a->nextEpisodeAt = r.optString(QStringLiteral("nextEpisodeAt"));
    a->kodikStudios = readStudios(r);
    // The nested record arrives by value and is moved into a shared object; without settings the
    // pointer is not assigned.
    if (auto fs = readNested(r, QStringLiteral("favoriteSettings"), &FavoriteSettings::fromJson))
        a->favoriteSettings = std::make_shared<FavoriteSettings>(std::move(*fs));
    a->isLibriaFullHd = r.reqBool(QStringLiteral("isLibriaFullHd"));
    a->skips = readObjectList<OpeningSkip>(r, QStringLiteral("skips"), r.optArray(QStringLiteral("skips")),
                                           &OpeningSkip::fromJson);
    a->category = r.optString(QStringLiteral("category"));
    a->friendRating = r.optInt(QStringLiteral("friendRating"));
    a->suggestorName = r.optString(QStringLiteral("suggestorName"));
    a->trailers = readObjectList<AnimeTrailer>(r, QStringLiteral("trailers"), r.optArray(QStringLiteral("trailers")),
                                               &AnimeTrailer::fromJson);
    a->continueEpisode = readNested(r, QStringLiteral("continueEpisode"), &ContinueEpisode::fromJson);
    a->sourceManga = readNested(r, QStringLiteral("sourceManga"), &SourceManga::fromJson);
    a->isLicensed = r.reqBool(QStringLiteral("isLicensed"));
    {
        // Each filler is an object holding one number, and the list is flattened to the numbers:
        // [{"episodeNumber": 3}, {"episodeNumber": 7}] gives 3 and 7. The lambda has its own
        // reader so that an error inside an element is reported as that of a "Filler".
        const QJsonArray fillers = r.optArray(QStringLiteral("fillers"));
        const auto numbers = readObjectList<qint64>(
            r, QStringLiteral("fillers"), fillers, [](const QJsonObject& o, QString* err) -> std::optional<qint64> {
                ModelJsonReader fr(o, "Filler");
                const qint64 n = fr.reqInt(QStringLiteral("episodeNumber"));
                if (!fr.finish(err))
                    return std::nullopt;
                return n;
            });
        a->fillers = numbers;
    }
    if (!r.finish(error))
        return nullptr;
    return a;
}

// Reads the short form. It is stricter than the full form about image, fullImageLink,
// imageWorldArt and userRating, which are required here. Fields the short form does not carry,
// such as description, genres and trailers, keep their defaults, so a title read this way is not a
// complete one.
AnimePtr Anime::fromJsonList(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "Anime");
    auto a = std::make_shared<Anime>();
    a->animeId = r.reqInt(QStringLiteral("animeId"));
    a->name = r.reqString(QStringLiteral("name"));
    a->russianName = r.reqString(QStringLiteral("russianName"));
    a->image = r.reqString(QStringLiteral("image"));
    a->status = r.optString(QStringLiteral("status"));
    // The key must be there; null stands for "no date" (the list caches write it so).
    if (!json.contains(QStringLiteral("date")))
        r.fail(QStringLiteral("date"), QStringLiteral("is missing (date-time)"));
    a->date = r.nullableDateTime(QStringLiteral("date"));
    {
        // The short form has a flat "studioId" in place of a studio object. A Studio is set even
        // when the id is absent, so a set studio does not prove that its id is known; its name
        // stays unset.
        Studio studio;
        studio.studioId = r.optInt(QStringLiteral("studioId"));
        a->studio = studio;
    }
    if (r.ok()) {
        // Taken from the raw JSON because the kind may be a bare id or an object here. A missing
        // key yields an undefined value, which Kind::fromJson() refuses, so the kind is required.
        const QJsonValue kind = json.value(QStringLiteral("kind"));
        QString err;
        if (auto k = Kind::fromJson(kind, &err))
            a->kind = *k;
        else
            r.failNested(QStringLiteral("kind"), err);
    }
    a->rating = r.reqDouble(QStringLiteral("rating"));
    a->episodes = r.reqInt(QStringLiteral("episodes"));
    a->currentEpisodes = r.reqInt(QStringLiteral("currentEpisodes"));
    a->memberCount = r.reqInt(QStringLiteral("memberCount"));
    a->userRating = r.reqInt(QStringLiteral("userRating"));
    a->userState = anime_detail::cacheUserState(r.optString(QStringLiteral("userState")));
    a->fullImageLink = r.reqString(QStringLiteral("fullImageLink"));
    a->imageWorldArt = r.reqString(QStringLiteral("imageWorldArt"));
    a->malImage = r.optString(QStringLiteral("malImage"));
    a->category = r.optString(QStringLiteral("category"));
    a->friendRating = r.optInt(QStringLiteral("friendRating"));
    a->suggestorName = r.optString(QStringLiteral("suggestorName"));
    if (!r.finish(error))
        return nullptr;
    return a;
}

std::optional<QList<AnimePtr>> Anime::listFromJson(const QJsonArray& array, QString* error)
{
    // All or nothing: the first bad element ends the reading and no partial list is returned. An
    // empty array gives an empty list, which differs from the nullopt of a failure.
    QList<AnimePtr> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue v = array.at(i);
        if (!v.isObject()) {
            if (error)
                *error = QStringLiteral("Anime list: element ") + QString::number(i) + QStringLiteral(" is not an object");
            return std::nullopt;
        }
        // The element's own message is passed on as it is, without the index that the check above
        // adds.
        auto a = fromJsonList(v.toObject(), error);
        if (!a)
            return std::nullopt;
        out.append(std::move(a));
    }
    return out;
}

// ---- Anime: writing -------------------------------------------------------------------------------

QJsonValue Anime::_userStateToJson(std::optional<UserAnimeState> state)
{
    // An unset state is written as null, which cacheUserState() reads back as unset.
    if (!state)
        return QJsonValue();
    return userAnimeStateWireName(*state);
}

namespace anime_detail {
// Null for an unset value, so that unset and empty text stay distinguishable in the output.
QJsonValue optText(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}
QJsonValue optInteger(const std::optional<qint64>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// The short form's members in the documented order.
QList<std::pair<QString, QJsonValue>> shortFormMembers(const Anime& a)
{
    // A title without a studio and one whose studio has no id are both written as null.
    const std::optional<qint64> studioId = a.studio ? a.studio->studioId : std::nullopt;
    return {
        {QStringLiteral("animeId"), a.animeId},
        {QStringLiteral("name"), a.name},
        {QStringLiteral("russianName"), a.russianName},
        {QStringLiteral("image"), a.image.value_or(QString())},
        {QStringLiteral("status"), optText(a.status)},
        {QStringLiteral("date"), a.date ? QJsonValue(Iso8601::toIsoString(*a.date)) : QJsonValue()},
        {QStringLiteral("rating"), a.rating},
        {QStringLiteral("episodes"), a.episodes},
        {QStringLiteral("currentEpisodes"), a.currentEpisodes},
        {QStringLiteral("memberCount"), a.memberCount},
        {QStringLiteral("kind"), a.kind.toJson()},
        {QStringLiteral("imageWorldArt"), a.imageWorldArt.value_or(QString())},
        {QStringLiteral("userState"), Anime::_userStateToJson(a.userState)},
        {QStringLiteral("userRating"), a.userRating.value_or(0)},
        {QStringLiteral("studioId"), optInteger(studioId)},
        {QStringLiteral("fullImageLink"), a.fullImageLink.value_or(QString())},
        {QStringLiteral("malImage"), optText(a.malImage)},
        {QStringLiteral("category"), optText(a.category)},
        {QStringLiteral("friendRating"), optInteger(a.friendRating)},
        {QStringLiteral("suggestorName"), optText(a.suggestorName)},
    };
}
} // namespace anime_detail

QJsonObject Anime::toJsonList() const
{
    QJsonObject o;
    // QJsonObject does not keep insertion order, so the order of the members is lost here;
    // toJsonListText() is the one that preserves it.
    for (const auto& [key, value] : anime_detail::shortFormMembers(*this))
        o.insert(key, value);
    return o;
}

// Writes the same members as shortFormMembers(), but spelled out a second time for the other JSON
// library. A key or null rule changed in one place must be changed in the other, or the two
// outputs will differ.
QByteArray Anime::toJsonListText() const
{
    // The list caches are written often: one ordered document, dumped once.
    const auto text = [](const QString& v) { return v.toStdString(); };
    const auto optText = [&](const std::optional<QString>& v) {
        return v ? nlohmann::ordered_json(text(*v)) : nlohmann::ordered_json();
    };
    const auto optInt = [](const std::optional<qint64>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
    };
    nlohmann::ordered_json kindJson = nlohmann::ordered_json::object();
    kindJson["kindId"] = optInt(kind.kindId);
    kindJson["name"] = optText(kind.name);
    // A default-constructed JSON value is null, so this stays null unless both the studio and its
    // id are set.
    nlohmann::ordered_json studioJson;
    if (studio && studio->studioId)
        studioJson = *studio->studioId;

    // An ordered_json object keeps its keys in the order of assignment, so the order of the lines
    // below is the order in the text.
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["animeId"] = animeId;
    o["name"] = text(name);
    o["russianName"] = text(russianName);
    o["image"] = text(image.value_or(QString()));
    o["status"] = optText(status);
    o["date"] = date ? nlohmann::ordered_json(text(Iso8601::toIsoString(*date))) : nlohmann::ordered_json();
    o["rating"] = rating;
    o["episodes"] = episodes;
    o["currentEpisodes"] = currentEpisodes;
    o["memberCount"] = memberCount;
    o["kind"] = std::move(kindJson);
    o["imageWorldArt"] = text(imageWorldArt.value_or(QString()));
    o["userState"] = userState ? nlohmann::ordered_json(text(userAnimeStateWireName(*userState))) : nlohmann::ordered_json();
    o["userRating"] = userRating.value_or(0);
    o["studioId"] = std::move(studioJson);
    o["fullImageLink"] = text(fullImageLink.value_or(QString()));
    o["malImage"] = optText(malImage);
    o["category"] = optText(category);
    o["friendRating"] = optInt(friendRating);
    o["suggestorName"] = optText(suggestorName);
    // dump() without an indent gives compact text on a single line.
    return QByteArray::fromStdString(o.dump());
}

// Makes a title that knows nothing but its id, for use before the full record has been read.
// isEmpty() does not look at the id, so setting it does not make the title count as filled.
AnimePtr Anime::forDescription(qint64 animeId)
{
    auto a = std::make_shared<Anime>();
    a->animeId = animeId;
    return a;
}

// ---- Anime: derived values ------------------------------------------------------------------------

QString Anime::getName() const
{
    // The Russian name is preferred. Only this exact word, meaning that none is known, switches to
    // the original name.
    return russianName == QStringLiteral("Неизвестно") ? name : russianName;
}

QString Anime::episodesString() const
{
    const QString total = episodes == 0 ? QStringLiteral("??") : QString::number(episodes);
    // A negative count of released episodes is shown as 0.
    if (status == QStringLiteral("ongoing"))
        return QString::number(std::max<qint64>(currentEpisodes, 0)) + QStringLiteral(" / ") + total;
    if (status == QStringLiteral("anons"))
        return QStringLiteral("0 / ") + total;
    return QString::number(episodes);
}

bool Anime::isEmpty() const
{
    // All seven conditions must hold, so a single known name, genre or number makes the title
    // count as filled. Other fields, such as image or description, are not considered.
    return name.isEmpty() && russianName.isEmpty() && genres.isEmpty() && memberCount == 0 && rating == 0.0
        && episodes == 0 && currentEpisodes == 0;
}

std::optional<qint64> Anime::nextEpisodeDays() const
{
    if (!nextEpisodeAt)
        return std::nullopt;
    const auto at = Iso8601::parse(*nextEpisodeAt);
    if (!at)
        return std::nullopt;
    // Whole periods of 24 hours from now, not calendar days: 23 hours ahead gives 0 and 47 hours
    // gives 1. Because of the truncation 5 hours ago is also 0, and the result becomes -1 only
    // after a full 24 hours have passed.
    const qint64 ms = Clock::instance().now().msecsTo(*at);
    return ms / (24LL * 60 * 60 * 1000); // truncates toward zero
}

std::optional<QString> Anime::getNextEpisodeTime() const
{
    const auto days = nextEpisodeDays();
    if (!days)
        return std::nullopt;
    // The words follow the 24-hour count, so "завтра" stands for 24 up to just under 48 hours
    // ahead. Counts from 2 to 4 take the word form "дня", the rest the abbreviation "д.". Negative
    // counts also reach the default, giving "-2 д.", so check showsNextEpisodeCountdown() before
    // showing the text.
    switch (*days) {
    case 0: return QStringLiteral("сегодня");
    case 1: return QStringLiteral("завтра");
    case 2:
    case 3:
    case 4: return QString::number(*days) + QStringLiteral(" дня");
    default: return QString::number(*days) + QStringLiteral(" д.");
    }
}

bool Anime::showsNextEpisodeCountdown() const
{
    // True for 0 as well, so the countdown stays visible for up to a day after the stated time. A
    // missing or unreadable time gives false.
    const auto days = nextEpisodeDays();
    return days && *days >= 0;
}

QString monthPrepositionalUpper(int month)
{
    // The forms are in the prepositional case because releaseDateText() puts them after "В"; they
    // do not fit as plain month names.
    static const char16_t* const names[] = {u"ЯНВАРЕ", u"ФЕВРАЛЕ", u"МАРТЕ",    u"АПРЕЛЕ",  u"МАЕ",    u"ИЮНЕ",
                                            u"ИЮЛЕ",   u"АВГУСТЕ", u"СЕНТЯБРЕ", u"ОКТЯБРЕ", u"НОЯБРЕ", u"ДЕКАБРЕ"};
    // Guards the table index, since month - 1 must lie between 0 and 11; any other month gives an
    // empty string.
    if (month < 1 || month > 12)
        return QString();
    return QString::fromUtf16(names[month - 1]);
}

std::optional<QString> Anime::releaseDateText() const
{
    // A date in the year 1999 is treated like a missing one and gives no text. Otherwise only the
    // month is shown: a date in March 2024 gives "НАЧАЛО В МАРТЕ".
    if (!date || date->date().year() == 1999)
        return std::nullopt;
    return QStringLiteral("НАЧАЛО В ") + monthPrepositionalUpper(date->date().month());
}

QString Anime::toString() const
{
    // One `"key": value` line per field, without braces, commas or escaping, so the result is for
    // reading and cannot be parsed as JSON. Lists and nested records, such as genres, kind and
    // studio, are left out.
    QStringList lines;
    const auto text = [&](const char* key, const std::optional<QString>& v) {
        lines << QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\": ")
                     + (v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("null"));
    };
    // Writes the value without quotes, which is why flags and optional numbers are turned into
    // text first by the two helpers below. An unset value is written as null, as in the quoted
    // variant above.
    const auto num = [&](const char* key, const std::optional<QString>& v) {
        lines << QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\": ") + v.value_or(QStringLiteral("null"));
    };
    const auto i = [](const std::optional<qint64>& v) -> std::optional<QString> {
        return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
    };
    const auto b = [](bool v) -> std::optional<QString> { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    num("animeId", QString::number(animeId));
    text("name", name);
    text("russianName", russianName);
    text("image", image);
    text("status", status);
    text("date", date ? std::optional<QString>(Iso8601::toIsoString(*date)) : std::nullopt);
    text("description", description);
    // QString::number() keeps six significant digits by default, so a longer rating is rounded
    // here, unlike in the JSON output.
    num("rating", QString::number(rating));
    num("episodes", QString::number(episodes));
    num("currentEpisodes", QString::number(currentEpisodes));
    text("engDescription", engDescription);
    num("memberCount", QString::number(memberCount));
    text("screenshot", screenshot);
    num("userRating", i(userRating));
    text("userState", userState ? std::optional<QString>(userAnimeStateWireName(*userState)) : std::nullopt);
    num("animeVostId", QString::number(animeVostId));
    text("videoLink", videoLink);
    text("kodikId", kodikId);
    num("commentsCount", QString::number(commentsCount));
    num("anilibriId", QString::number(anilibriaId));
    num("isFavorite", b(isFavorite));
    text("fullImageLink", fullImageLink);
    text("fullScreenshotLink", fullScreenshotLink);
    text("imageWorldArt", imageWorldArt);
    text("malImage", malImage);
    text("nextEpisodeAt", nextEpisodeAt);
    num("isLibriaFullHd", b(isLibriaFullHd));
    text("category", category);
    num("friendRating", i(friendRating));
    text("suggestorName", suggestorName);
    num("isLicensed", b(isLicensed));
    return lines.join(QLatin1Char('\n'));
}
