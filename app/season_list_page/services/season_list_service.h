#pragma once
// Backend requests of the season catalogue: the catalogue years and the titles of one season.
#include <QCoroTask>
#include <QList>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_list_page/services/list_service_base.h"
#include "utils/api_service.h"

class SeasonListFilter;
class SharedPrefs;

class SeasonListService : public ListServiceBase {
public:
    static constexpr int kSeasonTake = 100;

    SeasonListService();
    explicit SeasonListService(SharedPrefs& prefs);

    // GET "Years": [first year, last year]; an empty list when the request failed or an element
    // is not a decimal integer.
    QCoro::Task<QList<int>> getYears();
    // GET "SeasonAnime": the first 100 titles of the filter's season (there is no paging).
    QCoro::Task<std::optional<QList<AnimePtr>>> getAnimeList(const SeasonListFilter& filter);
    // The query of getAnimeList, in the order sent.
    QueryItems seasonQuery(const SeasonListFilter& filter) const;

private:
    QCoro::Task<std::optional<QList<AnimePtr>>> getTitles(QString method, QueryItems query);

    SharedPrefs& prefs_;
    ApiService api_;
};
