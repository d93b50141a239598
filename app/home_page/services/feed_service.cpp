/*
 * Requests a user's favourites log through api_ and hands the JSON answer to
 * UserFeed::listFromJson by way of readFeed; what comes out, or an empty optional, is passed on to
 * the awaiting caller.
 */
#include "home_page/services/feed_service.h"

#include <QDebug>

namespace feed_service_detail {
std::optional<QList<UserFeed>> readFeed(const QJsonValue& json)
{
    return UserFeed::listFromJson(json);
}
} // namespace feed_service_detail

QCoro::Task<std::optional<QList<UserFeed>>> FeedService::getUserFeed(qint64 userId)
{
    QueryItems query{
        {QStringLiteral("userId"), QString::number(userId)},
        {QStringLiteral("count"), QString::number(kFeedCount)},
        {QStringLiteral("skip"), QStringLiteral("0")},
        {QStringLiteral("isEnglish"), QStringLiteral("false")},
    };
    QString method = QStringLiteral("GetFavoriteLog");
    auto r = co_await api_.httpGet(std::move(method), std::move(query), &feed_service_detail::readFeed);
    // Failure is logged here, while the caller learns of it from the empty optional.
    if (!r)
        qDebug().noquote() << "GetFavoriteLog failed, status" << r.statusCode;
    co_return std::move(r.value);
}
