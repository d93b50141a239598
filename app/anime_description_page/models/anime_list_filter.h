#pragma once
// The filter of the catalogue, the teleported lists and the user's lists.
#include "anime_description_page/models/list_filter_base.h"

class AnimeListFilter : public ListFilterBase {
public:
    AnimeListFilter() = default;

    // The filter of a user's lists: sort "latest", the user-list and from-my-list flags set, owned
    // by `otherUserId` (none: the signed-in user).
    static std::shared_ptr<AnimeListFilter> userList(std::optional<qint64> otherUserId = std::nullopt);

    // "hasVideo", "type", "sort", "search", "status", "genre", "genreBan", "onlyNew".
    QueryItems toQueryParams() const override;
    // Keeps sort, search, the kind and status flags, hasVideo, studio, fromMyList, otherUserId and
    // the genres (new lists); skip is 0 and isUserList false in the copy.
    ListFilterPtr copy() const override;
    void fromUrlParameters(const RouteParameters& params, const QList<Genre>& offeredGenres) override;
    // A user-list filter resets to a new user-list filter of the same owner; any other to the
    // base defaults.
    ListFilterPtr defaultFilter() const override;
    // skip, the six kind and status flags, sort, fromMyList, hasVideo, studio and both genre lists;
    // search, isUserList and otherUserId are not compared.
    bool equals(const ListFilterBase& other) const override;
};
