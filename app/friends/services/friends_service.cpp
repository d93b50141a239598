/*
 * Turns friend operations into single backend requests and reduces each outcome to an optional
 * list or a bool. The public calls mostly choose a method name and parameters; three private
 * coroutines send the request, wait for it and judge the status, so the rule for success is kept
 * in few places. Adding a suggestion sends its own request because it can name several users at
 * once and needs a different body.
 */
#include "friends/services/friends_service.h"

#include <QJsonObject>
#include <QStringList>

#include "utils/api_service.h"
#include "utils/shared_prefs.h"

namespace friends_service_detail {

QString userId()
{
    return SharedPrefs::instance().userId();
}

struct FriendListReader {
    std::optional<QList<FriendPtr>> operator()(const QJsonValue& v) const { return Friend::fromJsonList(v); }
};

} // namespace friends_service_detail

using namespace friends_service_detail;

FriendsService::FriendsService() : api_(std::make_unique<ApiService>()) {}

FriendsService::~FriendsService() = default;

// Ids keep the order of the list and duplicates are not removed: users 7 and 12 give "7,12". Each
// entry is dereferenced, so none may be null.
QString FriendsService::joinIds(const QList<FriendPtr>& friends)
{
    QStringList ids;
    for (const FriendPtr& f : friends)
        ids << QString::number(f->userId);
    return ids.join(QLatin1Char(','));
}

QCoro::Task<FriendsService::FriendList> FriendsService::readList(QString method, QueryItems query)
{
    // A local of the coroutine lives in its frame, so the reader stays valid while the request is
    // suspended.
    const FriendListReader read;
    auto result = co_await api_->httpGet(std::move(method), std::move(query), read);
    // Both tests are needed: an answer with status 200 can still hold no readable list. A list
    // that was read but is empty comes back as a value, so callers can tell no friends from a
    // failure.
    if (result.statusCode != 200 || !result)
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<bool> FriendsService::postChange(QString method, qint64 friendId)
{
    QueryItems query{{QStringLiteral("userId"), userId()}, {QStringLiteral("friendId"), QString::number(friendId)}};
    const ApiJsonBody body; // the JSON text null
    const auto r = co_await api_->httpPost(std::move(method), std::move(query), body);
    co_return r.statusCode == 200;
}

QCoro::Task<bool> FriendsService::deleteChange(QString method, qint64 friendId)
{
    QueryItems query{{QStringLiteral("userId"), userId()}, {QStringLiteral("friendId"), QString::number(friendId)}};
    const auto r = co_await api_->httpDelete(std::move(method), std::move(query));
    co_return r.statusCode == 200;
}

QCoro::Task<FriendsService::FriendList> FriendsService::getFriends(qint64 id)
{
    // Not a coroutine itself: it builds the arguments at once and hands on the task of readList,
    // which owns them by value.
    return readList(QStringLiteral("Friend"), {{QStringLiteral("id"), QString::number(id)}});
}

QCoro::Task<FriendsService::FriendList> FriendsService::getRequests(qint64 id)
{
    return readList(QStringLiteral("SentPendings"), {{QStringLiteral("id"), QString::number(id)}});
}

QCoro::Task<FriendsService::FriendList> FriendsService::getPendings(qint64 id)
{
    return readList(QStringLiteral("GetPendings"), {{QStringLiteral("id"), QString::number(id)}});
}

QCoro::Task<FriendsService::FriendList> FriendsService::findFriends(int count, int skip, QString name)
{
    // The count and skip values go out as given, with no range check here.
    return readList(QStringLiteral("UserByName"), {{QStringLiteral("name"), name},
                                                   {QStringLiteral("userId"), userId()},
                                                   {QStringLiteral("count"), QString::number(count)},
                                                   {QStringLiteral("skip"), QString::number(skip)}});
}

QCoro::Task<FriendsService::FriendList> FriendsService::friendsToSuggested(qint64 animeId)
{
    return readList(QStringLiteral("GetFriendsToSuggest"),
                    {{QStringLiteral("userId"), userId()}, {QStringLiteral("animeId"), QString::number(animeId)}});
}

QCoro::Task<bool> FriendsService::sendRequest(qint64 friendId)
{
    return postChange(QStringLiteral("AddPendingFriend"), friendId);
}

QCoro::Task<bool> FriendsService::acceptPending(qint64 friendId)
{
    return postChange(QStringLiteral("AcceptPending"), friendId);
}

QCoro::Task<bool> FriendsService::declinePending(qint64 friendId)
{
    return postChange(QStringLiteral("DeclinePending"), friendId);
}

QCoro::Task<bool> FriendsService::pin(qint64 friendId)
{
    return postChange(QStringLiteral("AddBestFriend"), friendId);
}

QCoro::Task<bool> FriendsService::removeFriend(qint64 friendId)
{
    // Same method name as in getFriends; only the HTTP verb makes it a removal.
    return deleteChange(QStringLiteral("Friend"), friendId);
}

QCoro::Task<bool> FriendsService::unpin(qint64 friendId)
{
    return deleteChange(QStringLiteral("RemoveBestFriend"), friendId);
}

QCoro::Task<bool> FriendsService::addSuggestion(QList<FriendPtr> friends, QString animeId)
{
    QueryItems query{{QStringLiteral("userId"), userId()},
                     {QStringLiteral("friendId"), joinIds(friends)},
                     {QStringLiteral("animeId"), animeId}};
    // An explicit empty object, since a default-constructed body would be sent as null, as in
    // postChange.
    const ApiJsonBody body(QJsonObject{});
    const QString method = QStringLiteral("AddSuggestion");
    const auto r = co_await api_->httpPost(method, std::move(query), body);
    co_return r.statusCode == 200;
}
