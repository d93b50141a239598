/*
 * Reads the entries of a title log from JSON. The small helpers check one field each, store it and
 * return whether that worked, so `fromJson` can chain them and stop at the first bad field. Every
 * entry read well also gets a provider around a placeholder title, which holds the id and the
 * user's list state. `listFromJson` applies this to an array and gives up on the first bad entry.
 */
#include "anime_description_page/models/anime_log.h"

#include "anime_description_page/providers/anime_provider.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace anime_log_detail {

// Returns false in every case so that a helper can report and leave in one statement; a null
// `error` just drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool readInt(const QJsonObject& json, const QString& key, qint64& out, QString* error)
{
    const auto v = Json::optInt(json.value(key));
    if (!v)
        return fail(error, QStringLiteral("AnimeLog: \"%1\" is not an integer").arg(key));
    out = *v;
    return true;
}

bool readText(const QJsonObject& json, const QString& key, QString& out, QString* error)
{
    const QJsonValue v = json.value(key);
    // A missing key yields an undefined value, which is no string either, so absence fails here;
    // `readOptText` lets it through.
    if (!v.isString())
        return fail(error, QStringLiteral("AnimeLog: \"%1\" is not a text").arg(key));
    out = v.toString();
    return true;
}

bool readOptText(const QJsonObject& json, const QString& key, std::optional<QString>& out, QString* error)
{
    const QJsonValue v = json.value(key);
    // Absent and null both count as "no text" and clear `out`; a value of another type, such as a
    // number, is still an error.
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString())
        return fail(error, QStringLiteral("AnimeLog: \"%1\" is not a text").arg(key));
    out = v.toString();
    return true;
}

} // namespace anime_log_detail

std::optional<AnimeLog> AnimeLog::fromJson(const QJsonObject& json, QString* error)
{
    using namespace anime_log_detail;
    AnimeLog log;
    QString dateText;
    QString ignoredText;
    qint64 ignoredInt = 0;
    std::optional<QString> userStateText;
    // The `||` chain stops at the first failure, so `error` names the earliest bad field in this
    // order. "animeImage", "infoEng" and "userRating" are checked and then discarded, yet a wrong
    // type in one of them still rejects the entry.
    if (!readInt(json, QStringLiteral("id"), log.id, error)
        || !readInt(json, QStringLiteral("animeId"), log.animeId, error)
        || !readText(json, QStringLiteral("infoRuss"), log.infoRuss, error)
        || !readText(json, QStringLiteral("date"), dateText, error)
        || !readOptText(json, QStringLiteral("userState"), userStateText, error)
        || !readInt(json, QStringLiteral("kind"), log.kind, error)
        || !readOptText(json, QStringLiteral("fullImageLink"), log.fullImageLink, error)
        || !readOptText(json, QStringLiteral("malImage"), log.malImage, error)
        || !readText(json, QStringLiteral("animeImage"), ignoredText, error)
        || !readText(json, QStringLiteral("infoEng"), ignoredText, error)
        || !readInt(json, QStringLiteral("userRating"), ignoredInt, error))
        return std::nullopt;
    // Parsed only after the chain, since `dateText` is filled there; a text that is no date-time
    // rejects the entry too.
    const auto date = Iso8601::parse(dateText);
    if (!date) {
        fail(error, QStringLiteral("AnimeLog: \"date\" is not a date-time"));
        return std::nullopt;
    }
    log.date = *date;
    if (userStateText)
        log.userState = getUserState(*userStateText);

    AnimePtr anime = Anime::forDescription(log.animeId);
    // The state is put on the placeholder before the provider receives it, so the provider starts
    // with the state logged in this entry.
    anime->userState = log.userState;
    log.animeProvider = std::make_shared<AnimeProvider>(anime);
    return log;
}

std::optional<QList<AnimeLog>> AnimeLog::listFromJson(const QJsonValue& json, QString* error)
{
    if (!json.isArray()) {
        anime_log_detail::fail(error, QStringLiteral("AnimeLog: the answer is not a list"));
        return std::nullopt;
    }
    QList<AnimeLog> logs;
    const QJsonArray array = json.toArray();
    logs.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isObject()) {
            anime_log_detail::fail(error, QStringLiteral("AnimeLog: an entry is not an object"));
            return std::nullopt;
        }
        auto log = fromJson(v.toObject(), error);
        // One unreadable entry discards those already collected, and `error` keeps the text set by
        // `fromJson`. An empty array is no failure: it gives an empty list.
        if (!log)
            return std::nullopt;
        logs.append(std::move(*log));
    }
    return logs;
}
