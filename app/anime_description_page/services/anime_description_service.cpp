/*
 * Turns each operation on a title into one HTTP request through `api_` and reduces the answer to a
 * value, nothing or a bool. GET calls pass a reader that checks the JSON shape and converts it;
 * when reading fails, the reason goes from the reader, or else from the request result, to the
 * crash log. Calls that change something look only at the status code. The list-state calls share
 * one query builder, and `changeStatus` picks among them and the skip call.
 */
#include "anime_description_page/services/anime_description_service.h"

#include <QJsonArray>

#include "utils/api_service.h"
#include "utils/crash_reporter.h"
#include "utils/shared_prefs.h"

namespace anime_description_service_detail {

// Query items and body fields take text, so ids are turned into plain decimal digits without
// grouping: 12345 becomes "12345".
QString idText(qint64 id)
{
    return QString::number(id);
}

// Leaves a breadcrumb for an answer that arrived but could not be read (never its content).
void noteUnreadable(const QString& method, const QString& reason)
{
    // The reason is cut to its first 160 characters, which bounds the log line; a shorter one is
    // kept whole.
    CrashReporter::log(method + QStringLiteral(" answer unreadable: ") + reason.left(160));
}

// Compares with exactly 200, so other HTTP success codes such as 201 or 204 also count as failure.
bool ok(const HttpResponse& response)
{
    return response.statusCode == 200;
}

// Readers of the GET answers; the reason of a refusal goes to `reason`.
struct DescriptionReader {
    // Shared with the calling coroutine: a copy of the reader still writes to the same string, so
    // the caller can read the reason after the await. It must not be null, because it is
    // dereferenced unchecked.
    std::shared_ptr<QString> reason;
    std::optional<AnimePtr> operator()(const QJsonValue& v) const
    {
        if (!v.isObject()) {
            *reason = QStringLiteral("not an object");
            return std::nullopt;
        }
        auto anime = Anime::fromJson(v.toObject(), reason.get());
        // A null title becomes an empty optional, so a refused answer is never passed on as a
        // successfully read null pointer.
        return anime ? std::optional<AnimePtr>(std::move(anime)) : std::nullopt;
    }
};

struct ShortListReader {
    std::shared_ptr<QString> reason;
    std::optional<QList<AnimePtr>> operator()(const QJsonValue& v) const
    {
        // An empty array passes this check, while an object such as {} stops here with "not a
        // list".
        if (!v.isArray()) {
            *reason = QStringLiteral("not a list");
            return std::nullopt;
        }
        return Anime::listFromJson(v.toArray(), reason.get());
    }
};

// Checks only the outer shape, so {} is accepted. The fields are examined later by the
// `Tree::fromJson` that `getFranchise` calls, which supplies its own reason.
struct ObjectReader {
    std::optional<QJsonObject> operator()(const QJsonValue& v) const
    {
        if (!v.isObject())
            return std::nullopt;
        return v.toObject();
    }
};

} // namespace anime_description_service_detail

using namespace anime_description_service_detail;

AnimeDescriptionService::AnimeDescriptionService() : api_(std::make_unique<ApiService>()) {}

// Defined here, where `ApiService` is a complete type; the header only forward-declares it, and
// `unique_ptr` needs the full type to delete it. The client dies with the service, so keep the
// service alive until its pending tasks finish.
AnimeDescriptionService::~AnimeDescriptionService() = default;

// Read again for every request instead of being kept in a member, so a changed id is used from the
// next call on.
QString AnimeDescriptionService::userId() const
{
    return SharedPrefs::instance().userId();
}

QCoro::Task<AnimePtr> AnimeDescriptionService::getAnimeDescription(qint64 animeId)
{
    const QString method = QStringLiteral("GetDescription");
    QueryItems query{
        {QStringLiteral("id"), idText(animeId)},
        {QStringLiteral("userId"), userId()},
        {QStringLiteral("newVersion"), QStringLiteral("true")},
        {QStringLiteral("isBlocked"), QStringLiteral("false")},
        {QStringLiteral("showAllVideos"), QStringLiteral("true")},
        {QStringLiteral("isWeb"), QStringLiteral("false")},
    };
    auto reason = std::make_shared<QString>();
    // Named: a braced temporary inside a co_await operand is destroyed twice by g++ 12.
    const DescriptionReader read{reason};
    auto result = co_await api_->httpGet(method, std::move(query), read);
    // The reader's own reason is the more exact one. It stays empty if the reader never ran or
    // gave none, and then the request's error text is logged.
    if (result.failedToRead())
        noteUnreadable(method, reason->isEmpty() ? result.error : *reason);
    // Null stands for both a failed request and an unreadable title; callers cannot tell them
    // apart.
    co_return result ? *result : nullptr;
}

QCoro::Task<std::optional<QJsonObject>> AnimeDescriptionService::getFranchiseJson(qint64 animeId)
{
    const QString method = QStringLiteral("GetFranchise");
    QueryItems query{{QStringLiteral("id"), idText(animeId)}, {QStringLiteral("userId"), userId()}};
    auto result = co_await api_->httpGet(method, std::move(query), ObjectReader{});
    if (result.failedToRead())
        noteUnreadable(method, result.error);
    co_return result.value;
}

// Serves the `getFranchise` template, whose parsing happens after the request has already
// succeeded, so the check in `getFranchiseJson` cannot catch that failure.
void AnimeDescriptionService::noteUnreadableFranchise(const QString& reason)
{
    noteUnreadable(QStringLiteral("GetFranchise"), reason);
}

QCoro::Task<std::optional<QList<AnimePtr>>> AnimeDescriptionService::getSimilarAnime(qint64 animeId)
{
    const QString method = QStringLiteral("Similar");
    QueryItems query{
        {QStringLiteral("id"), idText(animeId)},
        {QStringLiteral("userId"), userId()},
        {QStringLiteral("count"), QStringLiteral("4")},
    };
    auto reason = std::make_shared<QString>();
    // Named: a braced temporary inside a co_await operand is destroyed twice by g++ 12.
    const ShortListReader read{reason};
    auto result = co_await api_->httpGet(method, std::move(query), read);
    // Must come before the final return: there a missing value turns into an empty list, which
    // would make an unreadable answer look like a title without similar ones.
    if (result.failedToRead()) {
        noteUnreadable(method, reason->isEmpty() ? result.error : *reason);
        co_return std::nullopt;
    }
    co_return result ? *result : QList<AnimePtr>{};
}

QCoro::Task<bool> AnimeDescriptionService::addFavorite(qint64 animeId)
{
    QueryItems query{{QStringLiteral("animeId"), idText(animeId)}, {QStringLiteral("userId"), userId()}};
    const auto r = co_await api_->httpPost(QStringLiteral("AddFavorite"), std::move(query), ApiJsonBody());
    co_return ok(r);
}

QCoro::Task<bool> AnimeDescriptionService::removeFavorite(qint64 animeId)
{
    QueryItems query{{QStringLiteral("animeId"), idText(animeId)}, {QStringLiteral("userId"), userId()}};
    const auto r = co_await api_->httpDelete(QStringLiteral("DeleteFavorite"), std::move(query));
    co_return ok(r);
}

// Unlike `addFavorite`, which sends its ids in the query, this call leaves the query empty and
// puts everything in the JSON body.
QCoro::Task<bool> AnimeDescriptionService::addNewFavorite(FavoriteSettings settings, qint64 animeId)
{
    QJsonArray ids;
    // An entry without a studio id is written as JSON null instead of being dropped, so the array
    // keeps the length and order of the settings: 7, none, 9 gives [7, null, 9].
    for (const auto& entry : settings.kodikStudios)
        ids.append(entry.kodikStudioId ? QJsonValue(*entry.kodikStudioId) : QJsonValue());
    OrderedJsonWriter body;
    body.add(QStringLiteral("animeId"), idText(animeId))
        .add(QStringLiteral("userId"), userId())
        .add(QStringLiteral("kodikStudioIds"), ids)
        .add(QStringLiteral("isStandartNotification"),
             settings.isStandartNotification ? QStringLiteral("true") : QStringLiteral("false"));
    const auto r = co_await api_->httpPost(QStringLiteral("AddNewFavorite"), QueryItems{}, ApiJsonBody(body));
    co_return ok(r);
}

QCoro::Task<bool> AnimeDescriptionService::addSkip(qint64 animeId)
{
    QueryItems query{{QStringLiteral("userId"), userId()}, {QStringLiteral("animeId"), idText(animeId)}};
    const auto r = co_await api_->httpPost(QStringLiteral("SkipAnime"), std::move(query), ApiJsonBody());
    co_return ok(r);
}

QCoro::Task<bool> AnimeDescriptionService::removeStatus(qint64 animeId)
{
    QueryItems query{{QStringLiteral("userId"), userId()}, {QStringLiteral("animeId"), idText(animeId)}};
    const auto r = co_await api_->httpDelete(QStringLiteral("UserAnimeList"), std::move(query));
    co_return ok(r);
}

namespace anime_description_service_detail {
// Mark and flag together encode the state: "8" with "false" is completed, "0" with "true" is
// planned, "0" with "false" is banned. Changing either value in one caller can therefore turn its
// state into another.
QueryItems listQuery(const QString& userId, qint64 animeId, const QString& rating, bool willWatch)
{
    return {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("animeId"), idText(animeId)},
        {QStringLiteral("rating"), rating},
        {QStringLiteral("willWatch"), willWatch ? QStringLiteral("true") : QStringLiteral("false")},
    };
}
} // namespace anime_description_service_detail

QCoro::Task<bool> AnimeDescriptionService::changeStatusToCompleted(qint64 animeId, qint64 rating)
{
    // The backend tells the states apart only by mark and flag: a completed title without a mark
    // would be stored as banned.
    if (rating < 1)
        co_return false;
    const auto r = co_await api_->httpPut(QStringLiteral("UserAnimeList"),
                                          listQuery(userId(), animeId, QString::number(rating), false));
    co_return ok(r);
}

QCoro::Task<bool> AnimeDescriptionService::changeStatusToPlan(qint64 animeId)
{
    const auto r = co_await api_->httpPut(QStringLiteral("UserAnimeList"),
                                          listQuery(userId(), animeId, QStringLiteral("0"), true));
    co_return ok(r);
}

QCoro::Task<bool> AnimeDescriptionService::changeStatusToBan(qint64 animeId)
{
    const auto r = co_await api_->httpPut(QStringLiteral("UserAnimeList"),
                                          listQuery(userId(), animeId, QStringLiteral("0"), false));
    co_return ok(r);
}

QCoro::Task<bool> AnimeDescriptionService::changeStatus(qint64 animeId, UserAnimeState state,
                                                        std::optional<qint64> rating)
{
    switch (state) {
    case UserAnimeState::completed:
        // A missing mark becomes 0, which `changeStatusToCompleted` refuses before sending
        // anything, so completing without a mark gives false. The other states ignore `rating`.
        co_return co_await changeStatusToCompleted(animeId, rating.value_or(0));
    case UserAnimeState::planToWatch:
        co_return co_await changeStatusToPlan(animeId);
    case UserAnimeState::banned:
        co_return co_await changeStatusToBan(animeId);
    case UserAnimeState::skip:
        co_return co_await addSkip(animeId);
    // Leaves the switch without a request and reaches the final false, as would a value outside
    // the listed states.
    case UserAnimeState::suggested:
        break;
    }
    co_return false;
}
