/*
 * Sends the season catalogue's two backend requests and turns their answers into lists. getYears
 * parses its answer with readYears and flattens a missing value into an empty list. getAnimeList
 * builds its query first and hands it to the getTitles coroutine, which passes a missing value on,
 * so its callers can tell a failed request from a season without titles.
 */
#include "season_list_page/services/season_list_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QStringList>
#include <climits>

#include "anime_list_page/services/anime_list_service.h"
#include "season_list_page/models/season_list_filter.h"
#include "utils/json_read.h"
#include "utils/shared_prefs.h"

namespace season_list_service_detail {

// Every element parsed from its text form as a decimal integer (the number 2025 and the text
// "2025" both count); nothing when one does not parse.
std::optional<QList<int>> readYears(const QJsonValue& json)
{
    if (!json.isArray())
        return std::nullopt;
    QList<int> years;
    for (const QJsonValue& v : json.toArray()) {
        std::optional<qint64> year;
        if (v.isString()) {
            bool ok = false;
            const qint64 parsed = v.toString().toLongLong(&ok, 10);
            if (ok)
                year = parsed;
        } else {
            year = Json::optInt(v);
        }
        // One bad element rejects the whole answer, so a year never moves to another position. The
        // range is tested on the 64-bit value before the cast: 2147483648 is refused rather than
        // wrapped.
        if (!year || *year < INT_MIN || *year > INT_MAX)
            return std::nullopt;
        years.append(int(*year));
    }
    return years;
}

} // namespace season_list_service_detail

SeasonListService::SeasonListService() : SeasonListService(SharedPrefs::instance()) {}

SeasonListService::SeasonListService(SharedPrefs& prefs) : prefs_(prefs) {}

QCoro::Task<QList<int>> SeasonListService::getYears()
{
    auto r = co_await api_.httpGet(QString::fromLatin1("Years"), QueryItems(), &season_list_service_detail::readYears);
    co_return r.value.value_or(QList<int>());
}

QueryItems SeasonListService::seasonQuery(const SeasonListFilter& filter) const
{
    QueryItems query = filter.toQueryParams();
    // Runs before the items below are appended, so it sees only what the filter produced.
    anime_list_service_detail::searchToName(query);
    query.append({QStringLiteral("userId"), prefs_.userId()});
    query.append({QStringLiteral("take"), QString::number(kSeasonTake)});
    query.append({QStringLiteral("skip"), QStringLiteral("0")});
    return query;
}

// Not a coroutine: the filter is read in full before the task is returned, so the reference need
// not outlive the call.
QCoro::Task<std::optional<QList<AnimePtr>>> SeasonListService::getAnimeList(const SeasonListFilter& filter)
{
    QueryItems query = seasonQuery(filter);
    // Debug output (off in release runs) names the keys only: values carry user ids and search texts.
    QStringList keys;
    for (const QueryItem& item : query)
        keys.append(item.first);
    qDebug().noquote() << "SeasonAnime query keys:" << keys.join(QLatin1Char(','));
    return getTitles(QStringLiteral("SeasonAnime"), std::move(query));
}

// Takes its arguments by value so that the coroutine frame owns them while the request runs.
QCoro::Task<std::optional<QList<AnimePtr>>> SeasonListService::getTitles(QString method, QueryItems query)
{
    auto r = co_await api_.httpGet(std::move(method), std::move(query), &anime_list_service_detail::readTitles);
    co_return std::move(r.value);
}
