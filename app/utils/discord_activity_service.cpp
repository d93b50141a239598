#include "utils/discord_activity_service.h"

#include "utils/clock.h"

DiscordActivityService& DiscordActivityService::instance()
{
    static DiscordActivityService service;
    return service;
}

QCoro::Task<void> DiscordActivityService::initialize()
{
    if (!startedAt_)
        startedAt_ = Clock::instance().now();
    // No presence transport in this build: the service stays unconnected.
    co_return;
}

std::optional<DiscordActivity> DiscordActivityService::activityForRoute(const QString& key)
{
    const QString inApp = QStringLiteral("В приложении");
    static const QList<std::pair<QStringList, QString>> table = {
        {{"/", "/home"}, QStringLiteral("Главная")},
        {{"/animes"}, QStringLiteral("Каталог аниме")},
        {{"/seasons"}, QStringLiteral("Сезонные аниме")},
        {{"/myAnimeList"}, QStringLiteral("Свой список аниме")},
        {{"/anime"}, QStringLiteral("Страница аниме")},
        {{"/friendsFinder", "/friendsList", "/friendSuggests"}, QStringLiteral("Друзья")},
        {{"/suggester"}, QStringLiteral("Подбор аниме")},
        {{"/profile"}, QStringLiteral("Профиль")},
    };
    for (const auto& [keys, details] : table)
        if (keys.contains(key))
            return DiscordActivity{details, inApp};
    return std::nullopt;
}

QCoro::Task<void> DiscordActivityService::showRoute(QString routeKey)
{
    const auto activity = activityForRoute(routeKey);
    if (!activity || activity == last_)
        co_return;
    last_ = activity;
    co_return;
}
