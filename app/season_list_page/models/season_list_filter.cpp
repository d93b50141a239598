/*
 * Carries the season pages' filter between its three forms: the edited object, the request's query
 * items and the route parameters. The constructor sets the current season, and defaultFilter
 * relies on that. copy gives the caller a separate object to change, and equals compares the
 * chosen fields of two filters.
 */
#include "season_list_page/models/season_list_filter.h"

#include "season_list_page/models/season_model.h"

SeasonListFilter::SeasonListFilter() : year(Seasons::currentYear()), quarter(Seasons::currentQuarter())
{
    // Set in the body because the field belongs to the base class, out of reach of this
    // initializer list.
    hasVideo = false;
}

QueryItems SeasonListFilter::toQueryParams() const
{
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
    // Copies everything and then resets what must not carry over, so a field added to the base is
    // carried over unless it is reset here.
    auto f = std::make_shared<SeasonListFilter>(*this);
    f->sort = QStringLiteral("popularity");
    f->skip = 0;
    f->studio.reset();
    f->isUserList = false;
    f->otherUserId.reset();
    return f;
}

void SeasonListFilter::fromUrlParameters(const RouteParameters& params, const QList<Genre>& offeredGenres)
{
    // An absent year or quarter keeps its present value, while an unreadable one becomes the
    // current one.
    if (params.contains(QStringLiteral("year")))
        year = int(intParam(params, QStringLiteral("year")).value_or(Seasons::currentYear()));
    if (params.contains(QStringLiteral("quarter"))) {
        // A quarter outside 1..4 (a hand-made link) counts as unreadable: the current quarter.
        const auto q = intParam(params, QStringLiteral("quarter"));
        quarter = (q && *q >= 1 && *q <= 4) ? int(*q) : Seasons::currentQuarter();
    }
    if (!readKindParam(params))
        ova = movie = tv = true;
    // Absent here means reset: hasVideo is true only for the exact text "true", and search becomes
    // empty.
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
