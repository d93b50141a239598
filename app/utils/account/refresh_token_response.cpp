/*
 * Turns the reply of a token refresh into a record and then merges that record with the user held
 * so far. Parsing runs in stages, with the first failure ending it: types of the required texts,
 * their presence, the optional fields, then the date and the rank. Along the way a bit is set for
 * each optional field that was sent, and toUser relies on those bits to choose between the reply's
 * value and the current one.
 */
#include "utils/account/refresh_token_response.h"

#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace refresh_token_response_detail {

const QString kInvalid = QStringLiteral("Invalid refresh token response");

// Reads an optional field: absent (or null) leaves `out` untouched and gives true; a value of
// the wrong type gives false.
template <typename T, typename Read>
bool readOptional(const QJsonObject& json, QStringView key, Read read, T& out, bool& present)
{
    // `present` is reset on every call, so the caller can reuse one variable but must read it
    // before the next call. `read` returns an optional, and an empty one means the wrong type.
    const QJsonValue v = json.value(key);
    present = false;
    if (v.isUndefined() || v.isNull())
        return true;
    const auto value = read(v);
    if (!value)
        return false;
    out = *value;
    present = true;
    return true;
}

std::optional<QString> asText(const QJsonValue& v)
{
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<bool> asBool(const QJsonValue& v)
{
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

} // namespace refresh_token_response_detail

std::optional<RefreshTokenResponse> RefreshTokenResponse::fromJson(const QJsonObject& json,
                                                                   QString* errorMessage)
{
    using namespace refresh_token_response_detail;
    const auto fail = [errorMessage](const QString& message) -> std::optional<RefreshTokenResponse> {
        if (errorMessage)
            *errorMessage = message;
        return std::nullopt;
    };
    const auto typeError = [&fail](const char* field) {
        return fail(QStringLiteral("type error: field '%1' has the wrong type").arg(QLatin1String(field)));
    };

    RefreshTokenResponse r;
    bool present = false;
    // Optionals rather than the record's plain texts, so that a missing or null token can be told
    // from an empty one, which is accepted.
    std::optional<QString> token, refreshToken, tokenCreated;
    if (!readOptional(json, u"token", asText, token, present))
        return typeError("token");
    if (!readOptional(json, u"refreshToken", asText, refreshToken, present))
        return typeError("refreshToken");
    if (!readOptional(json, u"tokenCreated", asText, tokenCreated, present))
        return typeError("tokenCreated");
    const QJsonValue rankValue = json.value(u"rank");
    // Wrong types were already reported above, so a numeric token gives the type error while a
    // null one ends here. A rank that is an object but has bad fields passes this test and fails
    // at the end.
    if (!token || !refreshToken || !tokenCreated || !rankValue.isObject())
        return fail(kInvalid);
    r.token = *token;
    r.refreshToken = *refreshToken;

    if (!readOptional(json, u"userId", [](const QJsonValue& v) { return Json::optInt(v); }, r.userId, present))
        return typeError("userId");
    // Bits add up: a reply with userId and a null email, but no name, has 1 | 4 = 5 in
    // presentFields at the end if nothing else optional was sent.
    r.presentFields |= present ? UserIdField : 0u;
    if (!readOptional(json, u"name", asText, r.name, present))
        return typeError("name");
    r.presentFields |= present ? NameField : 0u;
    {
        // The e-mails: an explicit null is a value ("none"); only a missing key is "not sent".
        const struct { const char16_t* key; std::optional<QString>* target; Field field; const char* name; } mails[] = {
            {u"email", &r.email, EmailField, "email"},
            {u"googleEmail", &r.googleEmail, GoogleEmailField, "googleEmail"},
            {u"vkEmail", &r.vkEmail, VkEmailField, "vkEmail"},
        };
        for (const auto& m : mails) {
            const QJsonValue v = json.value(QStringView(m.key));
            if (v.isUndefined())
                continue;
            // Set before the null test: a null e-mail must count as sent, so that toUser clears
            // the old address instead of keeping it.
            r.presentFields |= m.field;
            if (v.isNull())
                continue;
            if (!v.isString())
                return typeError(m.name);
            *m.target = v.toString();
        }
    }
    if (!readOptional(json, u"error", asBool, r.error, present))
        return typeError("error");
    r.presentFields |= present ? ErrorField : 0u;
    if (!readOptional(json, u"isAdmin", asBool, r.isAdmin, present))
        return typeError("isAdmin");
    r.presentFields |= present ? IsAdminField : 0u;
    if (!readOptional(json, u"image", asText, r.image, present))
        return typeError("image");
    r.presentFields |= present ? ImageField : 0u;

    const auto created = Iso8601::parse(*tokenCreated);
    if (!created)
        return fail(QStringLiteral("format error: tokenCreated is not a date-time"));
    r.tokenCreated = *created;
    auto rank = UserRank::fromJson(rankValue.toObject());
    if (!rank)
        return fail(QStringLiteral("type error: rank is not a rank record"));
    r.rank = std::move(*rank);
    return r;
}

User RefreshTokenResponse::toUser(const std::optional<User>& current) const
{
    // Example: with a current user whose vkEmail is set, a reply with vkEmail null clears it,
    // while a reply without that key keeps it.
    User u;
    // Both candidates are evaluated before the call, even when the reply's value wins, so each use
    // below has to guard `current` itself before reading from it.
    const auto pick = [&](Field field, const auto& mine, const auto& theirs) {
        return (has(field) || !current) ? mine : theirs;
    };
    u.userId = pick(UserIdField, userId, current ? current->userId : 0);
    u.name = pick(NameField, name, current ? current->name : QString());
    u.email = pick(EmailField, email, current ? current->email : std::nullopt);
    u.token = token;
    u.error = pick(ErrorField, error, current ? current->error : false);
    u.isAdmin = pick(IsAdminField, isAdmin, current ? current->isAdmin : false);
    // The reply holds a plain text and User an optional one; the wrap gives both candidates the
    // same type.
    u.image = pick(ImageField, std::optional<QString>(image), current ? current->image : std::nullopt);
    u.tokenCreated = tokenCreated;
    u.googleEmail = pick(GoogleEmailField, googleEmail, current ? current->googleEmail : std::nullopt);
    u.vkEmail = pick(VkEmailField, vkEmail, current ? current->vkEmail : std::nullopt);
    u.refreshToken = refreshToken;
    u.rank = rank;
    return u;
}
