#include "season_list_page/models/season_list_filter.h"

#include "season_list_page/models/season_model.h"

namespace season_list_filter_detail {
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace season_list_filter_detail

SeasonListFilter::SeasonListFilter() : year(Seasons::currentYear()), quarter(Seasons::currentQuarter())
{
    hasVideo = false;
}

QueryItems SeasonListFilter::toQueryParams() const
{
    using season_list_filter_detail::boolText;
    return {
        {QStringLiteral("year"), QString::number(year)},
        {QStringLiteral("quarter"), QString::number(quarter)},
        {QStringLiteral("hasVideo"), boolText(hasVideo)},
        {QStringLiteral("type"), typeString()},
        {QStringLiteral("status"), statusString()},
        {QStringLiteral("search"), search},
        {QStringLiteral("genre"), createGenreString(genres)},
        {QStringLiteral("genreBan"), createGenreString(bannedGenres)},
        {QStringLiteral("onlyNew"), boolText(!fromMyList)},
    };
}

ListFilterPtr SeasonListFilter::copy() const
{
    auto f = std::make_shared<SeasonListFilter>();
    f->year = year;
    f->quarter = quarter;
    f->search = search;
    f->ova = ova;
    f->movie = movie;
    f->tv = tv;
    f->released = released;
    f->anons = anons;
    f->ongoing = ongoing;
    f->hasVideo = hasVideo;
    f->fromMyList = fromMyList;
    f->genres = QList<Genre>(genres.begin(), genres.end());
    f->bannedGenres = QList<Genre>(bannedGenres.begin(), bannedGenres.end());
    return f;
}

void SeasonListFilter::fromUrlParameters(const RouteParameters& params, const QList<Genre>& offeredGenres)
{
    if (params.contains(QStringLiteral("year")))
        year = int(intParam(params, QStringLiteral("year")).value_or(Seasons::currentYear()));
    if (params.contains(QStringLiteral("quarter"))) {
        // A quarter outside 1..4 (a hand-made link) counts as unreadable: the current quarter.
        const auto q = intParam(params, QStringLiteral("quarter"));
        quarter = (q && *q >= 1 && *q <= 4) ? int(*q) : Seasons::currentQuarter();
    }
    if (const auto type = textParam(params, QStringLiteral("type"))) {
        ova = type->contains(QStringLiteral("ova"));
        movie = type->contains(QStringLiteral("movie"));
        tv = type->contains(QStringLiteral("tv"));
    } else {
        ova = movie = tv = true;
    }
    hasVideo = textParam(params, QStringLiteral("hasVideo")) == QStringLiteral("true");
    search = textParam(params, QStringLiteral("search")).value_or(QString());
    readGenreParams(params, offeredGenres);
}

ListFilterPtr SeasonListFilter::defaultFilter() const
{
    return std::make_shared<SeasonListFilter>();
}

bool SeasonListFilter::equals(const ListFilterBase& other) const
{
    const auto* o = dynamic_cast<const SeasonListFilter*>(&other);
    if (!o)
        return false;
    return year == o->year && quarter == o->quarter && ova == o->ova && movie == o->movie && tv == o->tv
        && released == o->released && anons == o->anons && ongoing == o->ongoing && sort == o->sort
        && hasVideo == o->hasVideo && fromMyList == o->fromMyList && listsAreEqual(genres, o->genres)
        && listsAreEqual(bannedGenres, o->bannedGenres);
}
