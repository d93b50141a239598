#include "user_profile_page/profile_service.h"

#include <QJsonArray>

#include "utils/crash_reporter.h"

std::optional<QList<UserRank>> ProfileService::ranksFromJson(const QJsonValue& body)
{
    if (!body.isArray())
        return std::nullopt;
    const QJsonArray array = body.toArray();
    QList<UserRank> ranks;
    ranks.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            return std::nullopt;
        auto rank = UserRank::fromJson(item.toObject());
        if (!rank)
            return std::nullopt;
        ranks.append(std::move(*rank));
    }
    return ranks;
}

QCoro::Task<std::optional<QList<UserRank>>> ProfileService::getRanks()
{
    auto result = co_await api_.httpGet(QStringLiteral("Ranks"), {},
                                        [](const QJsonValue& v) { return ranksFromJson(v); });
    if (result.failedToRead())
        CrashReporter::log(QStringLiteral("ProfileService.getRanks: unreadable reply, status=%1")
                               .arg(result.statusCode));
    if (!result)
        co_return std::nullopt;
    co_return std::move(*result);
}
