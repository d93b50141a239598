#pragma once
// The filter of the season pages: the catalogue filter fields plus a year and a quarter.
#include "anime_description_page/models/list_filter_base.h"

class SeasonListFilter : public ListFilterBase {
public:
    // The current local year and quarter, the base defaults, hasVideo false.
    SeasonListFilter();

    int year = 0;
    int quarter = 1; // 1..4

    // "year", "quarter", "hasVideo", "type", "status", "search", "genre", "genreBan", "onlyNew".
    QueryItems toQueryParams() const override;
    // Keeps year, quarter, search, the kind and status flags, hasVideo, fromMyList and the genres
    // (new lists); every other field has its constructor value.
    ListFilterPtr copy() const override;
    // Reads "year", "quarter", "type", "hasVideo", "search", "genre" and "genreBan".
    void fromUrlParameters(const RouteParameters& params, const QList<Genre>& offeredGenres) override;
    // A new filter of the current season.
    ListFilterPtr defaultFilter() const override;
    // year, quarter, the six flags, sort, hasVideo, fromMyList and both genre lists.
    bool equals(const ListFilterBase& other) const override;
};
using SeasonListFilterPtr = std::shared_ptr<SeasonListFilter>;
