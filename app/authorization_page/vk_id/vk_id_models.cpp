/*
 * Turns VK's JSON answers into records, maps scopes to their names and decides when a token set
 * has expired. The token reader rejects the whole answer for one bad field, while the profile
 * reader insists on the user id alone. A rejected answer comes back as an empty optional, without
 * telling which field was at fault.
 */
#include "authorization_page/vk_id/vk_id_models.h"

#include <QJsonValue>

#include "authorization_page/vk_id/vk_authorize_util.h"
#include "utils/clock.h"

namespace vk_id_models_detail {

// A required text: present and a string.
std::optional<QString> requiredText(const QJsonObject& json, const QString& key)
{
    // A missing key reads as an undefined value, so one test covers both absence and a wrong kind.
    // An empty string passes.
    const QJsonValue v = json.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// An optional text: absent/null gives `fallback`, a string gives itself, any other kind is invalid.
bool optionalText(const QJsonObject& json, const QString& key, QString& out)
{
    const QJsonValue v = json.value(key);
    // Returns without writing to `out`, so whatever the caller put there beforehand is the
    // fallback.
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace vk_id_models_detail

QString apiKey(VkScope scope)
{
    switch (scope) {
    case VkScope::email: return QStringLiteral("email");
    case VkScope::personalInfo: return QStringLiteral("vkid.personal_info");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new scope is not handled above.
    return {};
}

QStringList vkScopeNames(const QList<VkScope>& scopes)
{
    QStringList names;
    for (const VkScope s : scopes) {
        const QString name = apiKey(s);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

std::optional<VkErr> VkErr::from(const QJsonObject& json)
{
    if (!json.contains(QLatin1String("error")) && !json.contains(QLatin1String("error_description")))
        return std::nullopt;
    const QJsonValue code = json.value(QLatin1String("error"));
    // An "error" that is not a string still counts as an error, with an empty code.
    return VkErr{code.isString() ? code.toString() : QString()};
}

bool VkOAuth::expired() const
{
    // Whole elapsed seconds against the lifetime: the answer's lifetime in milliseconds may not fit
    // 64 bits (expiresIn > 0, so an issue time in the future is never expired).
    const qint64 elapsedMs = Clock::instance().now().toMSecsSinceEpoch() - issueTimeMs;
    // With a lifetime of 3600, 3599999 ms give 3599 and the set is still valid, while 3600000 ms
    // give 3600 and it has expired.
    return elapsedMs / 1000 >= expiresIn;
}

std::optional<VkOAuth> VkOAuth::from(const QJsonObject& json, qint64 issueTimeMs, const QString& deviceId,
                                     const std::optional<QString>& fallbackIdToken)
{
    using namespace vk_id_models_detail;
    static const QString kUserId = QStringLiteral("user_id");
    static const QString kExpiresIn = QStringLiteral("expires_in");
    for (const QString& key : {kUserId, QStringLiteral("access_token"), QStringLiteral("refresh_token"),
                               QStringLiteral("token_type"), kExpiresIn}) {
        if (!json.contains(key))
            return std::nullopt;
    }
    const auto userId = tryParseIntFrom(json, kUserId);
    const auto accessToken = requiredText(json, QStringLiteral("access_token"));
    const auto refreshToken = requiredText(json, QStringLiteral("refresh_token"));
    // Must be a text, but is neither stored nor compared with a particular type.
    const auto tokenType = requiredText(json, QStringLiteral("token_type"));
    if (!userId || !accessToken || !refreshToken || !tokenType)
        return std::nullopt;
    const auto expiresIn = tryParseIntFrom(json, kExpiresIn);
    // Keeps the positive lifetime that expired() relies on.
    if (!expiresIn || *expiresIn <= 0)
        return std::nullopt;

    VkOAuth oauth;
    // Set before optionalText runs, so the fallback survives only an absent or null "id_token". An
    // empty string in the answer replaces it.
    oauth.idToken = fallbackIdToken.value_or(QString());
    if (!optionalText(json, QStringLiteral("id_token"), oauth.idToken)
        || !optionalText(json, QStringLiteral("state"), oauth.state))
        return std::nullopt;
    oauth.userId = *userId;
    oauth.accessToken = *accessToken;
    oauth.refreshToken = *refreshToken;
    oauth.issueTimeMs = issueTimeMs;
    oauth.expiresIn = *expiresIn;
    oauth.deviceId = deviceId;
    return oauth;
}

std::optional<VkProfile> VkProfile::from(const QJsonObject& json)
{
    const auto userId = tryParseIntFrom(json, QStringLiteral("user_id"));
    if (!userId)
        return std::nullopt;
    // A text of the wrong kind becomes empty here instead of making the profile fail.
    const auto text = [&json](const char* key) {
        const QJsonValue v = json.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    VkProfile profile;
    profile.userId = *userId;
    profile.firstName = text("first_name");
    profile.lastName = text("last_name");
    profile.avatar = text("avatar");
    profile.email = text("email");
    return profile;
}
