/*
 * Converts the catalogue filter between its three uses: request parameters, route parameters and
 * the in-memory object that screens copy, reset and compare. The state lives in ListFilterBase;
 * this class decides which parts are sent, carried over or ignored in each case.
 */
#include "anime_description_page/models/anime_list_filter.h"

std::shared_ptr<AnimeListFilter> AnimeListFilter::userList(std::optional<qint64> otherUserId)
{
    auto f = std::make_shared<AnimeListFilter>();
    f->sort = QStringLiteral("latest");
    f->isUserList = true;
    f->fromMyList = true;
    f->otherUserId = otherUserId;
    return f;
}

QueryItems AnimeListFilter::toQueryParams() const
{
    // "onlyNew" is the inverse of `fromMyList`: a filter made by `userList` sends "false", one
    // with the flag off sends "true". `skip`, `studio` and `otherUserId` are not among these
    // parameters.
    return {
        {QStringLiteral("hasVideo"), boolText(hasVideo)},
        {QStringLiteral("type"), typeString()},
        {QStringLiteral("sort"), sort},
        {QStringLiteral("search"), search},
        {QStringLiteral("status"), statusString()},
        {QStringLiteral("genre"), createGenreString(genres)},
        {QStringLiteral("genreBan"), createGenreString(bannedGenres)},
        {QStringLiteral("onlyNew"), boolText(!fromMyList)},
    };
}

ListFilterPtr AnimeListFilter::copy() const
{
    // Copies every field first and then resets two, so a field added to the base is carried over
    // without a change here.
    auto f = std::make_shared<AnimeListFilter>(*this);
    f->skip = 0;
    f->isUserList = false;
    return f;
}

void AnimeListFilter::fromUrlParameters(const RouteParameters& params, const QList<Genre>& offeredGenres)
{
    if (const auto value = intParam(params, QStringLiteral("skip")))
        skip = int(*value);
    readKindParam(params);
    if (const auto value = textParam(params, QStringLiteral("sort")))
        sort = *value;
    if (const auto status = textParam(params, QStringLiteral("status"))) {
        // A present status replaces all three flags together: "released,ongoing" turns `anons`
        // off. Without the parameter the flags keep their values.
        released = status->contains(QStringLiteral("released"));
        anons = status->contains(QStringLiteral("anons"));
        ongoing = status->contains(QStringLiteral("ongoing"));
    }
    if (const auto value = textParam(params, QStringLiteral("hasVideo")))
        hasVideo = *value == QStringLiteral("true");
    if (const auto value = textParam(params, QStringLiteral("fromMyList")))
        fromMyList = *value == QStringLiteral("true");
    // Unlike the parameters above, `studio` and `search` are cleared when the route lacks them.
    studio = textParam(params, QStringLiteral("studio"));
    search = textParam(params, QStringLiteral("search")).value_or(QString());
    // An owner already set on the filter wins over the one in the route.
    if (!otherUserId)
        otherUserId = intParam(params, QStringLiteral("otherUserId"));
    readGenreParams(params, offeredGenres);
}

ListFilterPtr AnimeListFilter::defaultFilter() const
{
    if (isUserList)
        return userList(otherUserId);
    return std::make_shared<AnimeListFilter>();
}

bool AnimeListFilter::equals(const ListFilterBase& other) const
{
    const auto* o = dynamic_cast<const AnimeListFilter*>(&other);
    if (!o)
        return false;
    // `skip` takes part, so a filter advanced to 20 differs from its own copy, which starts at 0.
    return skip == o->skip && ova == o->ova && movie == o->movie && tv == o->tv && released == o->released
        && anons == o->anons && ongoing == o->ongoing && sort == o->sort && fromMyList == o->fromMyList
        && hasVideo == o->hasVideo && studio == o->studio && listsAreEqual(genres, o->genres)
        && listsAreEqual(bannedGenres, o->bannedGenres);
}
