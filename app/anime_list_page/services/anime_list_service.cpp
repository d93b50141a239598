/*
 * Builds the query or body for each catalogue and discovery request, hands it to the shared API
 * client and turns the decoded answer into models. Public methods assemble their parameters
 * synchronously, then go through getRead, getTitles or putOk, which do the awaiting. The free
 * functions of the detail namespace are the readers passed to getRead as plain function pointers,
 * plus small editors for query lists. The user id is taken from the preferences again for each
 * request that sends it, so nothing about the session is kept here.
 */
#include "anime_list_page/services/anime_list_service.h"

#include <QLocale>

#include "anime_description_page/models/list_filter_base.h"
#include "utils/json_read.h"
#include "utils/shared_prefs.h"

namespace anime_list_service_detail {

std::optional<QList<AnimePtr>> readTitles(const QJsonValue& json)
{
    // QJsonValue::toArray() gives an empty array for any other type, so without this check an
    // answer of the wrong shape would pass for a successful empty list.
    if (!json.isArray())
        return std::nullopt;
    return Anime::listFromJson(json.toArray());
}

std::optional<CalendarModel> readCalendar(const QJsonValue& json)
{
    return CalendarModel::fromJsonValue(json);
}

std::optional<QList<AnimeLog>> readLogs(const QJsonValue& json)
{
    return AnimeLog::listFromJson(json);
}

std::optional<QList<Genre>> readGenres(const QJsonValue& json)
{
    // The reader needs a name because readObjectList takes it by non-const reference, which a
    // temporary lambda could not bind to. One unreadable genre makes the whole result nothing, not
    // a shorter list.
    auto read = [](const QJsonObject& o) { return Genre::fromJson(o); };
    return readObjectList(json, read);
}

// The text form of one JSON value: texts as they are, numbers in their shortest decimal form
// (integers without a fraction), true/false/null as words, lists and objects as compact JSON.
QString textForm(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        // The integer reading is tried first, so 12 becomes "12"; a number it declines, such as
        // 0.5, goes through the shortest double form and becomes "0.5".
        if (const auto i = Json::optInt(v))
            return QString::number(*i);
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    default:
        return QString::fromUtf8(Json::encode(v));
    }
}

// Unlike the object lists, no element can make this fail: ["a", 3, null] gives "a", "3", "null".
// Only an answer that is not an array gives nothing; an empty array gives an empty list.
std::optional<QStringList> readTexts(const QJsonValue& json)
{
    if (!json.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : json.toArray())
        out.append(textForm(v));
    return out;
}

void removeKey(QueryItems& items, const QString& key)
{
    // Walks from the end so that removing an item does not shift the ones still to be visited;
    // duplicates of the key all go.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].first == key)
            items.removeAt(i);
    }
}

// Replaces the first item with this key in place, keeping its position in the query, and leaves
// later duplicates alone. The pair is appended when the key is absent.
void setValue(QueryItems& items, const QString& key, const QString& value)
{
    for (QueryItem& item : items) {
        if (item.first == key) {
            item.second = value;
            return;
        }
    }
    items.append({key, value});
}

void searchToName(QueryItems& items)
{
    if (const auto search = UrlEncoder::value(items, QStringLiteral("search"))) {
        if (!search->isEmpty())
            items.append({QStringLiteral("name"), *search});
        removeKey(items, QStringLiteral("search"));
    }
}

} // namespace anime_list_service_detail

AnimeListService::AnimeListService() : AnimeListService(SharedPrefs::instance()) {}

// The preferences are held by reference, so they must outlive the service.
AnimeListService::AnimeListService(SharedPrefs& prefs) : prefs_(prefs) {}

QString AnimeListService::userIdText() const
{
    return prefs_.userId();
}

QueryItems AnimeListService::animeListQuery(int count, int skip, const ListFilterBase& filter,
                                            std::optional<UserAnimeState> userState) const
{
    using namespace anime_list_service_detail;
    // toQueryParams() gives a list of our own, so the edits below never touch the caller's filter.
    QueryItems query = filter.toQueryParams();
    searchToName(query);
    if (userState) {
        // For a user's list the sort key moves to "userOrder" and "sort" stays in the query with
        // an empty value. With filter.sort "x" the query carries userOrder=x and sort= (empty).
        query.append({QStringLiteral("userState"), userAnimeStateWireName(*userState)});
        query.append({QStringLiteral("userOrder"), filter.sort});
        setValue(query, QStringLiteral("sort"), QString());
    }
    const QString viewer = userIdText();
    // "userId" names the owner of the list and "otherUserId" the viewer, the reverse of the
    // filter's field. Viewer 7 looking at user 12 sends userId=12 and otherUserId=7; with no other
    // user, or with 7 itself, only userId=7 is added here.
    if (!filter.otherUserId || QString::number(*filter.otherUserId) == viewer) {
        query.append({QStringLiteral("userId"), viewer});
    } else {
        query.append({QStringLiteral("userId"), QString::number(*filter.otherUserId)});
        query.append({QStringLiteral("otherUserId"), viewer});
    }
    query.append({QStringLiteral("count"), QString::number(count)});
    query.append({QStringLiteral("skip"), QString::number(skip)});
    return query;
}

QCoro::Task<std::optional<QList<AnimePtr>>> AnimeListService::getAnimeList(int count, int skip,
                                                                           const ListFilterBase& filter,
                                                                           std::optional<UserAnimeState> userState)
{
    // The query is built before the first suspension: `filter` may change while the request runs.
    return getTitles(QStringLiteral("ListAnime"), animeListQuery(count, skip, filter, userState));
}

QCoro::Task<std::optional<QList<Genre>>> AnimeListService::getGenres()
{
    return getRead<QList<Genre>>(QStringLiteral("Genre"), {}, &anime_list_service_detail::readGenres);
}

QCoro::Task<std::optional<CalendarModel>> AnimeListService::getCalendar()
{
    return getRead<CalendarModel>(QStringLiteral("Calendar"), {{QStringLiteral("userId"), userIdText()}},
                                  &anime_list_service_detail::readCalendar);
}

QCoro::Task<std::optional<CalendarModel>> AnimeListService::getCalendarGuest()
{
    return getRead<CalendarModel>(QStringLiteral("CalendarGuest"), {},
                                  &anime_list_service_detail::readCalendar);
}

QCoro::Task<std::optional<QList<AnimeLog>>> AnimeListService::getLatestLog(int count, int skip)
{
    return getRead<QList<AnimeLog>>(QStringLiteral("GetLatestLog"),
                                    {
                                        {QStringLiteral("userId"), userIdText()},
                                        {QStringLiteral("count"), QString::number(count)},
                                        {QStringLiteral("skip"), QString::number(skip)},
                                    },
                                    &anime_list_service_detail::readLogs);
}

QCoro::Task<std::optional<QList<AnimePtr>>> AnimeListService::getMostCommentedAnimes()
{
    return getTitles(QStringLiteral("MostCommentedAnimes"), {{QStringLiteral("userId"), userIdText()}});
}

QCoro::Task<std::optional<QList<AnimePtr>>> AnimeListService::getFavorites(int count, int skip)
{
    return getTitles(QStringLiteral("GetUserFavoriteAnimes"), {
        {QStringLiteral("userId"), userIdText()},
        {QStringLiteral("count"), QString::number(count)},
        {QStringLiteral("skip"), QString::number(skip)},
    });
}

QCoro::Task<std::optional<QList<AnimePtr>>> AnimeListService::getSuggestions()
{
    // Asks for everything in one request: there is no "skip", so titles past the count are not
    // reachable through this method.
    return getTitles(QStringLiteral("UserSuggested"), {
        {QStringLiteral("userId"), userIdText()},
        {QStringLiteral("count"), QStringLiteral("1000")},
    });
}

QByteArray AnimeListService::nextEpisodesBody(const QList<AnimeEpisodePtr>& episodes)
{
    QByteArray body = "[";
    bool first = true;
    for (const AnimeEpisodePtr& e : episodes) {
        if (!e)
            continue;
        if (!first)
            body += ',';
        // Cleared only once a non-null episode is reached, so skipped nulls leave no stray comma:
        // null, A, null, B gives [A,B]. An empty or all-null list gives "[]".
        first = false;
        OrderedJsonWriter w;
        w.add(QStringLiteral("studioId"), e->studioId);
        w.add(QStringLiteral("number"), QString::number(e->number));
        w.add(QStringLiteral("animeId"), QString::number(e->animeId));
        body += w.toJson();
    }
    body += ']';
    return body;
}

// Returns the raw response because the calling template checks the status and an empty body itself
// before parsing. The bytes are already JSON, hence the encoded() wrapper.
QCoro::Task<HttpResponse> AnimeListService::postNextEpisodes(QByteArray body)
{
    return api_.httpPost(QStringLiteral("NextEpisodes"), {}, ApiJsonBody::encoded(std::move(body)));
}

QueryItems AnimeListService::historyEntryQuery(const QString& animeId) const
{
    return {{QStringLiteral("animeId"), animeId}, {QStringLiteral("userId"), userIdText()}};
}

QCoro::Task<bool> AnimeListService::hideLastWatched(QString animeId)
{
    return putOk(QStringLiteral("HideLatestWatch"), historyEntryQuery(animeId));
}

QCoro::Task<bool> AnimeListService::undoHideLastWatched(QString animeId)
{
    return putOk(QStringLiteral("UndoHideLatestWatch"), historyEntryQuery(animeId));
}

// Takes its arguments by value so that the coroutine frame owns them across the suspension. Only
// 200 counts as success; another 2xx status such as 204 gives false.
QCoro::Task<bool> AnimeListService::putOk(QString method, QueryItems query)
{
    const HttpResponse r = co_await api_.httpPut(std::move(method), std::move(query));
    co_return r.statusCode == 200;
}

// Paging here uses "take" where the other lists send "count". Both arguments are ints, so swapping
// them at a call would compile unnoticed.
QueryItems AnimeListService::latestWatchQuery(int take, int skip) const
{
    return {
        {QStringLiteral("userId"), userIdText()},
        {QStringLiteral("skip"), QString::number(skip)},
        {QStringLiteral("take"), QString::number(take)},
    };
}

QCoro::Task<std::optional<QStringList>> AnimeListService::animeFastFind(QString name)
{
    return getRead<QStringList>(QStringLiteral("AnimeFastFind"), {{QStringLiteral("name"), name}},
                                &anime_list_service_detail::readTexts);
}

// Leaves the decoded value unread, so that getLastWatchedEpisodes can apply the entry reader its
// caller supplies.
QCoro::Task<std::optional<QJsonValue>> AnimeListService::getJson(QString method, QueryItems query)
{
    auto r = co_await api_.httpGetJson(std::move(method), std::move(query));
    co_return std::move(r.value);
}

// Common path of the title lists: a failed request and an answer readTitles rejects both end as
// nothing, so callers cannot tell them apart.
QCoro::Task<std::optional<QList<AnimePtr>>> AnimeListService::getTitles(QString method, QueryItems query)
{
    return getRead<QList<AnimePtr>>(std::move(method), std::move(query), &anime_list_service_detail::readTitles);
}
