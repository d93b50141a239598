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

QString FriendsService::joinIds(const QList<FriendPtr>& friends)
{
    QStringList ids;
    for (const FriendPtr& f : friends)
        ids << QString::number(f->userId);
    return ids.join(QLatin1Char(','));
}

QCoro::Task<std::optional<QList<FriendPtr>>> FriendsService::friendsToSuggested(qint64 animeId)
{
    const QString method = QStringLiteral("GetFriendsToSuggest");
    QueryItems query{{QStringLiteral("userId"), userId()}, {QStringLiteral("animeId"), QString::number(animeId)}};
    const FriendListReader read;
    auto result = co_await api_->httpGet(method, std::move(query), read);
    if (result.statusCode != 200 || !result)
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<bool> FriendsService::addSuggestion(QList<FriendPtr> friends, QString animeId)
{
    QueryItems query{{QStringLiteral("userId"), userId()},
                     {QStringLiteral("friendId"), joinIds(friends)},
                     {QStringLiteral("animeId"), animeId}};
    const ApiJsonBody body(QJsonObject{});
    const QString method = QStringLiteral("AddSuggestion");
    const auto r = co_await api_->httpPost(method, std::move(query), body);
    co_return r.statusCode == 200;
}
