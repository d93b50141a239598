/*
 * Turns the application's usage reports into events of the analytics client. AnalyticsService
 * methods convert ids to text and pass them to one shared logger, whose PostHog implementation
 * builds an ordered property object and calls capture or identify. The one piece of state besides
 * the logger is the last screen name, which setScreen uses to drop repeats.
 */
#include "utils/analytics_service.h"

#include "utils/account/user.h"

#include <optional>

namespace analytics_service_detail {

// Shared by all instances of the service. No value means that no screen has been reported yet,
// which differs from an empty name.
std::optional<QString>& lastScreenName()
{
    static std::optional<QString> name;
    return name;
}

} // namespace analytics_service_detail

std::unique_ptr<AnalyticsLogger> AnalyticsLogger::create()
{
    return std::make_unique<PostHogAnalyticsLogger>();
}

void PostHogAnalyticsLogger::logSelectContent(const QString& contentType, const QString& itemId)
{
    PostHogClient::Properties props = PostHogClient::Properties::object();
    props["content_type"] = contentType.toStdString();
    props["item_id"] = itemId.toStdString();
    PostHogClient::capture(QStringLiteral("select_content"), props);
}

void PostHogAnalyticsLogger::logShare(const QString& contentType, const QString& itemId, const QString& method,
                                      const PostHogClient::Properties& parameters)
{
    PostHogClient::Properties props = PostHogClient::Properties::object();
    props["content_type"] = contentType.toStdString();
    props["item_id"] = itemId.toStdString();
    props["method"] = method.toStdString();
    // The extra members are added last, so one named "method", for example, would replace the
    // value set above. Anything but an object is ignored.
    if (parameters.is_object()) {
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            props[it.key()] = it.value();
    }
    PostHogClient::capture(QStringLiteral("share"), props);
}

void PostHogAnalyticsLogger::logLogin(const QString& method)
{
    PostHogClient::Properties props = PostHogClient::Properties::object();
    props["method"] = method.toStdString();
    PostHogClient::capture(QStringLiteral("login"), props);
}

void PostHogAnalyticsLogger::logScreenView(const QString& screenName)
{
    PostHogClient::Properties props = PostHogClient::Properties::object();
    props["$screen_name"] = screenName.toStdString();
    PostHogClient::capture(QStringLiteral("$screen"), props);
}

void PostHogAnalyticsLogger::setUserId(const QString& id)
{
    PostHogClient::identify(id);
}

void PostHogAnalyticsLogger::setUserProperty(const QString& name, const QString& value)
{
    Q_UNUSED(name); // only the "name" person property exists
    PostHogClient::setPersonProperty(value);
}

AnalyticsLogger& AnalyticsService::logger()
{
    // Created on the first call and kept until the process ends, so resetForTests does not replace
    // it.
    static std::unique_ptr<AnalyticsLogger> instance = AnalyticsLogger::create();
    return *instance;
}

void AnalyticsService::setAnime(qint64 animeId)
{
    logger().logSelectContent(QStringLiteral("anime"), QString::number(animeId));
}

void AnalyticsService::share(const QString& contentKind, qint64 id, const QString& name)
{
    // The title or profile name travels as an extra parameter, while the method is "share" for
    // both kinds.
    PostHogClient::Properties params = PostHogClient::Properties::object();
    params["name"] = name.toStdString();
    logger().logShare(contentKind, QString::number(id), QStringLiteral("share"), params);
}

void AnalyticsService::setLogin(const QString& method)
{
    logger().logLogin(method);
}

void AnalyticsService::setUser(const User& user)
{
    // The order matters: identifying first makes the "$set" event that follows carry this user's
    // id, so the name lands on the right person.
    logger().setUserId(QString::number(user.userId));
    logger().setUserProperty(QStringLiteral("name"), user.name);
}

void AnalyticsService::setScreen(const QString& screenName)
{
    std::optional<QString>& last = analytics_service_detail::lastScreenName();
    // Only a direct repeat is dropped: the names "a", "a", "b", "a" give three events.
    if (last && *last == screenName)
        return;
    last = screenName;
    logger().logScreenView(screenName);
}

void AnalyticsService::resetForTests()
{
    // The next setScreen call reports its screen even if the name is the same as before.
    analytics_service_detail::lastScreenName().reset();
}
