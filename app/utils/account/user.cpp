/*
 * Converts the account record from and to JSON. Reading is all or nothing: required fields are
 * checked first, then the date and rank are parsed, and a single bad field yields no record.
 * Writing exists in two forms, an object and a text with fixed key order, and both write a missing
 * optional text as null, which the reader takes back as missing. A new field has to be added to
 * the reader and to both writers.
 */
#include "utils/account/user.h"

#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace user_detail {

// A text field that may be absent or null. `ok` turns false when it holds another type.
std::optional<QString> optionalText(const QJsonObject& json, QStringView key, bool& ok)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        // Only ever turned false, never back to true, so one flag can collect the outcome of
        // several calls and be tested once after the last.
        ok = false;
        return std::nullopt;
    }
    return v.toString();
}

QJsonValue textOrNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace user_detail

std::optional<User> User::fromJson(const QJsonObject& json)
{
    using user_detail::optionalText;
    const auto userId = Json::optInt(json, u"userId");
    const auto name = Json::optString(json, u"name");
    const auto token = Json::optString(json, u"token");
    const auto error = Json::optBool(json, u"error");
    const auto isAdmin = Json::optBool(json, u"isAdmin");
    const auto tokenCreatedText = Json::optString(json, u"tokenCreated");
    const auto refreshToken = Json::optString(json, u"refreshToken");
    const auto rankObject = Json::optObject(json, u"rank");
    // Tests presence, not content: an empty name or token passes.
    if (!userId || !name || !token || !error || !isAdmin || !tokenCreatedText || !refreshToken
        || !rankObject)
        return std::nullopt;
    const auto tokenCreated = Iso8601::parse(*tokenCreatedText);
    if (!tokenCreated)
        return std::nullopt;
    auto rank = UserRank::fromJson(*rankObject);
    if (!rank)
        return std::nullopt;

    bool ok = true;
    User user;
    user.userId = *userId;
    user.name = *name;
    user.email = optionalText(json, u"email", ok);
    user.token = *token;
    user.error = *error;
    user.isAdmin = *isAdmin;
    user.image = optionalText(json, u"image", ok);
    user.tokenCreated = *tokenCreated;
    user.googleEmail = optionalText(json, u"googleEmail", ok);
    user.vkEmail = optionalText(json, u"vkEmail", ok);
    user.refreshToken = *refreshToken;
    user.rank = std::move(*rank);
    // Tells a missing optional text from one of the wrong type; both came back empty, but a
    // numeric email, for example, must reject the whole record.
    if (!ok)
        return std::nullopt;
    return user;
}

std::optional<User> User::fromJsonText(const QByteArray& text)
{
    const auto object = Json::parseObject(text);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

// QJsonObject sorts its keys by name, so the order of these inserts does not survive; toJsonText
// is the one to use where order matters.
QJsonObject User::toJson() const
{
    using user_detail::textOrNull;
    QJsonObject o;
    o.insert(QStringLiteral("userId"), userId);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("email"), textOrNull(email));
    o.insert(QStringLiteral("token"), token);
    o.insert(QStringLiteral("error"), error);
    o.insert(QStringLiteral("isAdmin"), isAdmin);
    o.insert(QStringLiteral("image"), textOrNull(image));
    o.insert(QStringLiteral("tokenCreated"), Iso8601::toIsoString(tokenCreated));
    o.insert(QStringLiteral("googleEmail"), textOrNull(googleEmail));
    o.insert(QStringLiteral("vkEmail"), textOrNull(vkEmail));
    o.insert(QStringLiteral("refreshToken"), refreshToken);
    o.insert(QStringLiteral("rank"), rank.toJson());
    return o;
}

QByteArray User::toJsonText() const
{
    using user_detail::textOrNull;
    // Repeats the fields of toJson because the writer, unlike QJsonObject, keeps the order in
    // which they are added.
    OrderedJsonWriter w;
    w.add(QStringLiteral("userId"), userId)
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("email"), textOrNull(email))
        .add(QStringLiteral("token"), token)
        .add(QStringLiteral("error"), error)
        .add(QStringLiteral("isAdmin"), isAdmin)
        .add(QStringLiteral("image"), textOrNull(image))
        .add(QStringLiteral("tokenCreated"), Iso8601::toIsoString(tokenCreated))
        .add(QStringLiteral("googleEmail"), textOrNull(googleEmail))
        .add(QStringLiteral("vkEmail"), textOrNull(vkEmail))
        .add(QStringLiteral("refreshToken"), refreshToken)
        .addRaw(QStringLiteral("rank"), rank.toJsonText());
    // The rank went in through addRaw as text it had already written itself, which keeps its own
    // keys in order too; passing it as a QJsonObject would sort them.
    return w.toJson();
}
