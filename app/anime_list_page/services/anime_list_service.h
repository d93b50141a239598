#pragma once
// Backend requests of catalogue and discovery: catalogue and user lists, genres, calendar, update
// log, favourites, friend suggestions, the most-commented row, the watch history, next episodes,
// hiding history entries and fast find.
//
// Every operation gives its value, or nothing / an empty list / false when the request failed, the
// status was not 200 or the answer could not be read. Nothing throws.
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/anime_log.h"
#include "anime_description_page/models/calendar_model.h"
#include "anime_list_page/services/list_service_base.h"
#include "utils/api_service.h"
#include "utils/user_anime_state.h"

class ListFilterBase;
class SharedPrefs;

namespace anime_list_service_detail {
// The element type a list-item reader yields: T for readers giving std::optional<T>, the reader's
// own result type otherwise (shared pointers, null for an unreadable item).
template <typename R>
struct ItemOf {
    using type = R;
    static bool ok(const R& r) { return bool(r); }
    static R take(R&& r) { return std::move(r); }
};
template <typename T>
struct ItemOf<std::optional<T>> {
    using type = T;
    static bool ok(const std::optional<T>& r) { return r.has_value(); }
    static T take(std::optional<T>&& r) { return std::move(*r); }
};
template <typename Reader>
using ReaderItem = ItemOf<std::remove_cvref_t<std::invoke_result_t<Reader&, const QJsonObject&>>>;

// Reads every element of `json` (which must be an array of objects) with `read`; nothing when the
// answer or any element cannot be read.
template <typename Reader>
std::optional<QList<typename ReaderItem<Reader>::type>> readObjectList(const QJsonValue& json, Reader& read)
{
    using Item = ReaderItem<Reader>;
    if (!json.isArray())
        return std::nullopt;
    QList<typename Item::type> out;
    for (const QJsonValue& v : json.toArray()) {
        if (!v.isObject())
            return std::nullopt;
        auto item = read(v.toObject());
        if (!Item::ok(item))
            return std::nullopt;
        out.append(Item::take(std::move(item)));
    }
    return out;
}

// Titles in the short form; nothing when the answer is not an array of such titles.
std::optional<QList<AnimePtr>> readTitles(const QJsonValue& json);
// A non-empty "search" becomes "name" (added at the end); "search" itself is never sent.
void searchToName(QueryItems& items);
} // namespace anime_list_service_detail

class AnimeListService : public ListServiceBase {
public:
    // Over the process's SharedPrefs, HTTP client and host resolver.
    AnimeListService();
    explicit AnimeListService(SharedPrefs& prefs);

    // GET "ListAnime": `count` titles from `skip` for `filter`; with `userState` (completed,
    // planToWatch or banned) the titles of that list, ordered by the filter's sort key.
    QCoro::Task<std::optional<QList<AnimePtr>>> getAnimeList(int count, int skip, const ListFilterBase& filter,
                                                             std::optional<UserAnimeState> userState = std::nullopt);
    // The query of getAnimeList, in the order sent.
    QueryItems animeListQuery(int count, int skip, const ListFilterBase& filter,
                              std::optional<UserAnimeState> userState) const;

    // GET "Genre".
    QCoro::Task<std::optional<QList<Genre>>> getGenres();
    // GET "Calendar" (signed in) / "CalendarGuest".
    QCoro::Task<std::optional<CalendarModel>> getCalendar();
    QCoro::Task<std::optional<CalendarModel>> getCalendarGuest();
    // GET "GetLatestLog".
    QCoro::Task<std::optional<QList<AnimeLog>>> getLatestLog(int count, int skip);
    // GET "MostCommentedAnimes".
    QCoro::Task<std::optional<QList<AnimePtr>>> getMostCommentedAnimes();
    // GET "GetUserFavoriteAnimes".
    QCoro::Task<std::optional<QList<AnimePtr>>> getFavorites(int count, int skip);
    // GET "UserSuggested" (up to 1000 titles suggested by friends).
    QCoro::Task<std::optional<QList<AnimePtr>>> getSuggestions();

    // GET "LatestWatch": the watch history, each element read by `readEntry` (the watch-history
    // entry's list-form reader; it gives the entry, or nothing / null for a bad element). Pass a
    // function, not a lambda: a lambda type in a coroutine frame breaks unity builds.
    template <typename Reader>
    QCoro::Task<std::optional<QList<typename anime_list_service_detail::ReaderItem<Reader>::type>>>
    getLastWatchedEpisodes(int take, int skip, Reader readEntry);

    // POST "NextEpisodes" for the given episodes; each answer element read by `readNext` (the
    // next-episode reader). An empty list for every failure, an empty body included.
    template <typename Reader>
    QCoro::Task<QList<typename anime_list_service_detail::ReaderItem<Reader>::type>>
    getLastWatchNextEpisodes(QList<AnimeEpisodePtr> episodes, Reader readNext);
    // The body of "NextEpisodes": [{"studioId", "number", "animeId"}, …], every value a text.
    static QByteArray nextEpisodesBody(const QList<AnimeEpisodePtr>& episodes);

    // PUT "HideLatestWatch" / "UndoHideLatestWatch" for a title id (as text); true on status 200.
    QCoro::Task<bool> hideLastWatched(QString animeId);
    QCoro::Task<bool> undoHideLastWatched(QString animeId);

    // GET "AnimeFastFind": names for the type-ahead list, every element in its text form.
    QCoro::Task<std::optional<QStringList>> animeFastFind(QString name);

private:
    // The signed-in user's id as decimal text; "0" when nobody is signed in.
    QString userIdText() const;
    QueryItems historyEntryQuery(const QString& animeId) const;
    QueryItems latestWatchQuery(int take, int skip) const;
    static QString latestWatchMethod() { return QStringLiteral("LatestWatch"); }
    QCoro::Task<bool> putOk(QString method, QueryItems query);
    QCoro::Task<std::optional<QJsonValue>> getJson(QString method, QueryItems query);
    // GET `method` and read the decoded body with `read`.
    template <typename T>
    QCoro::Task<std::optional<T>> getRead(QString method, QueryItems query, std::optional<T> (*read)(const QJsonValue&))
    {
        auto r = co_await api_.httpGet(std::move(method), std::move(query), read);
        co_return std::move(r.value);
    }
    QCoro::Task<std::optional<QList<AnimePtr>>> getTitles(QString method, QueryItems query);
    QCoro::Task<HttpResponse> postNextEpisodes(QByteArray body);

    SharedPrefs& prefs_;
    ApiService api_;
};

// ---- templates ------------------------------------------------------------------------------------

template <typename Reader>
QCoro::Task<std::optional<QList<typename anime_list_service_detail::ReaderItem<Reader>::type>>>
AnimeListService::getLastWatchedEpisodes(int take, int skip, Reader readEntry)
{
    std::optional<QJsonValue> json = co_await getJson(latestWatchMethod(), latestWatchQuery(take, skip));
    if (!json)
        co_return std::nullopt;
    co_return anime_list_service_detail::readObjectList(*json, readEntry);
}

template <typename Reader>
QCoro::Task<QList<typename anime_list_service_detail::ReaderItem<Reader>::type>>
AnimeListService::getLastWatchNextEpisodes(QList<AnimeEpisodePtr> episodes, Reader readNext)
{
    const HttpResponse response = co_await postNextEpisodes(nextEpisodesBody(episodes));
    if (response.statusCode != 200 || response.body.trimmed().isEmpty())
        co_return {};
    const auto json = Json::parseValue(response.body);
    if (!json)
        co_return {};
    auto list = anime_list_service_detail::readObjectList(*json, readNext);
    co_return list.value_or(QList<typename anime_list_service_detail::ReaderItem<Reader>::type>());
}
