/*
 * Sends the account requests and turns each HTTP reply into a user, a refusal or an error text.
 * The sign-in and registration methods first await the device id, then build their fields and post
 * them through api_, the only member. Login and registration read the reply with decodeBody and
 * errorFlagSet and keep the status code for the caller; the Google, VK and Apple paths accept only
 * status 200 and leave the rest to readUser. Errors travel as text whose prefix carries their
 * kind, so the prefixes written here must match what isWrongShape tests.
 */
#include "home_page/services/authorization_service.h"

#include "utils/api_service.h"
#include "utils/crash_reporter.h"
#include "utils/get_it.h"
#include "utils/json_read.h"
#include "utils/notification_service.h"

namespace authorization_service_detail {

// The message of a refused registration when the reply has no "error_msg" string.
const QString kRegistrationFailed = QStringLiteral("Ошибка регистрации");

// The error text of a 200 reply that is JSON but not a user record (no reply content in it). It is
// a wrong-shape error: the flows hand it on to the global error hooks (see isWrongShape).
QString unreadableUser(const QString& method)
{
    // isWrongShape compares the start of the text, including the space after the colon. With
    // another prefix this error would be classed as a FormatException.
    return QStringLiteral("TypeError: %1 reply is not a user record").arg(method);
}

// A reply counts as a sign-in when its "error" member is not the JSON value true.
bool errorFlagSet(const QJsonObject& body)
{
    // A missing member is not a bool, so a reply without "error" passes as a sign-in, and so does
    // one holding the string "true" or the number 1.
    const QJsonValue v = body.value(QStringLiteral("error"));
    return v.isBool() && v.toBool();
}

// The user record of a 200 reply: an empty body or one that is not JSON is a format error; JSON
// that is not an object, or an object that is not a user record, is a wrong-shape error.
AuthOutcome<User> readUser(const QByteArray& body, const QString& method)
{
    // A body of only whitespace counts as empty and ends as a FormatException. The body [] is
    // valid JSON but not an object, so it ends as a TypeError.
    const auto value = body.trimmed().isEmpty() ? std::nullopt : Json::parseValue(body);
    if (!value)
        return AuthOutcome<User>::fail(QStringLiteral("FormatException: %1 reply is not JSON").arg(method));
    if (!value->isObject())
        return AuthOutcome<User>::fail(unreadableUser(method));
    auto user = User::fromJson(value->toObject());
    if (!user)
        return AuthOutcome<User>::fail(unreadableUser(method));
    return AuthOutcome<User>::ok(std::move(user));
}

// Without an id the field is left out altogether, not sent empty.
void addDeviceId(QueryItems& items, const std::optional<QString>& deviceId)
{
    if (deviceId)
        items.append({QStringLiteral("DeviceId"), *deviceId});
}

} // namespace authorization_service_detail

using namespace authorization_service_detail;

AuthorizationService::AuthorizationService() : api_(std::make_unique<ApiService>()) {}

AuthorizationService::AuthorizationService(SharedPrefs& prefs, MyClient& client, ApiHostResolver& resolver)
    : api_(std::make_unique<ApiService>(prefs, client, resolver))
{
}

// Defined here because the header only declares ApiService, and unique_ptr needs the complete type
// to delete it.
AuthorizationService::~AuthorizationService() = default;

QCoro::Task<std::optional<QString>> AuthorizationService::deviceId()
{
    // The push service has no device id on this platform; it answers anyway, so the fields stay
    // right if one ever appears.
    auto service = getIt().getIfReady<NotificationService>();
    // A service that is not ready is no failure: the request goes out without a device id.
    if (!service)
        co_return std::nullopt;
    co_return co_await service->getDeviceId();
}

// The parameters are taken by value so that they live in the coroutine's frame and stay valid
// after the caller's own strings are gone.
QCoro::Task<AuthOutcome<LoginResponse>> AuthorizationService::login(QString email, QString password)
{
    const auto device = co_await deviceId();
    QueryItems query{{QStringLiteral("Email"), email},
                     {QStringLiteral("Password"), password},
                     {QStringLiteral("isCheck"), QStringLiteral("false")}};
    addDeviceId(query, device);
    const QString method = QStringLiteral("Login");
    const ApiJsonBody nullBody;
    const HttpResponse reply = co_await api_->httpPost(method, query, nullBody);

    const auto body = decodeBody(reply.body);
    // Only an object that passes all three tests is read as a user. If that reading fails the
    // outcome is an error, because the server reported success with a record that cannot be used.
    if (reply.statusCode == 200 && body && !errorFlagSet(*body)) {
        auto user = User::fromJson(*body);
        if (!user)
            co_return AuthOutcome<LoginResponse>::fail(unreadableUser(method));
        co_return AuthOutcome<LoginResponse>::ok(LoginResponse(std::move(user), reply.statusCode));
    }
    // Every other reply is a successful outcome without a user, and the status code tells the
    // cases apart: a 401 gives no user and 401, while {"error": true} with status 200 gives no
    // user and 200. A 200 reply that is empty or not an object also ends here, where readUser
    // would report an error.
    co_return AuthOutcome<LoginResponse>::ok(LoginResponse(std::nullopt, reply.statusCode));
}

QCoro::Task<AuthOutcome<LoginResponse>> AuthorizationService::registrationWithPassword(QString name, QString email,
                                                                                       QString password)
{
    const auto device = co_await deviceId();
    QueryItems fields{{QStringLiteral("Name"), name},
                      {QStringLiteral("Email"), email},
                      {QStringLiteral("Password"), password},
                      {QStringLiteral("Google"), QStringLiteral("false")},
                      {QStringLiteral("GenderId"), QStringLiteral("1")},
                      {QStringLiteral("AvatarId"), QStringLiteral("1")}};
    addDeviceId(fields, device);
    const QString method = QStringLiteral("Register");
    // The fields travel as the form and the query stays empty, the reverse of login.
    const HttpResponse reply = co_await api_->httpPostNoJsonHeader(method, QueryItems{}, fields);

    const auto body = decodeBody(reply.body);
    if (reply.statusCode == 200 && body && !errorFlagSet(*body)) {
        auto user = User::fromJson(*body);
        if (!user)
            co_return AuthOutcome<LoginResponse>::fail(unreadableUser(method));
        co_return AuthOutcome<LoginResponse>::ok(LoginResponse(std::move(user), reply.statusCode));
    }
    // The body was decoded before the status was looked at, so a refusal with another status can
    // supply its own text too. {"error": true, "error_msg": "X"} gives "X"; a numeric "error_msg"
    // or an unreadable body leaves the default.
    QString message = kRegistrationFailed;
    if (body) {
        const QJsonValue text = body->value(QStringLiteral("error_msg"));
        if (text.isString())
            message = text.toString();
    }
    co_return AuthOutcome<LoginResponse>::ok(LoginResponse(std::nullopt, reply.statusCode, message));
}

QCoro::Task<AuthOutcome<User>> AuthorizationService::googleLogin(QString email, QString sub, QString name,
                                                                 std::optional<QString> picture, QString idToken)
{
    const auto device = co_await deviceId();
    // The sub value is sent as the password, next to the token itself in JWT. A missing picture
    // still sends ImageUrl, with an empty value, unlike a missing device id.
    QueryItems query{{QStringLiteral("Name"), name},
                     {QStringLiteral("Password"), sub},
                     {QStringLiteral("Email"), email},
                     {QStringLiteral("ImageUrl"), picture.value_or(QString())},
                     {QStringLiteral("isCheck"), QStringLiteral("false")},
                     {QStringLiteral("JWT"), idToken}};
    addDeviceId(query, device);
    const QString method = QStringLiteral("GoogleLogin");
    const ApiJsonBody nullBody;
    const HttpResponse reply = co_await api_->httpPost(method, query, nullBody);
    // Another status is a refusal, given as a successful outcome with no user; the status itself
    // is not passed on.
    if (reply.statusCode != 200)
        co_return AuthOutcome<User>::ok(std::nullopt);
    co_return readUser(reply.body, method);
}

void AuthorizationService::logVkLoginFailure(const QString& reason, const QueryItems& fields,
                                             std::optional<int> statusCode, std::optional<QString> reply,
                                             std::optional<QString> error)
{
    // Only this record, with its secrets masked, goes into the log line; the raw fields and reply
    // are not logged here.
    const QByteArray record = vkFailureRecord(reason, fields, statusCode, reply, error);
    CrashReporter::setCustomKey(QStringLiteral("auth_provider"), QStringLiteral("vk"));
    // The reason appears both in this key and inside the record: "non_200" becomes
    // "backend_non_200".
    CrashReporter::setCustomKey(QStringLiteral("auth_event"), QStringLiteral("backend_") + reason);
    CrashReporter::log(QStringLiteral("auth.vk.backend_failure ") + QString::fromUtf8(record));
}

QCoro::Task<std::optional<User>> AuthorizationService::vkLogin(QString vkUserId, QString email, QString name,
                                                               QString avatar)
{
    const auto device = co_await deviceId();
    QueryItems fields{{QStringLiteral("Password"), vkUserId},
                      {QStringLiteral("Email"), email},
                      {QStringLiteral("Name"), name},
                      {QStringLiteral("ImageUrl"), avatar},
                      {QStringLiteral("isCheck"), QStringLiteral("false")}};
    addDeviceId(fields, device);
    const QString method = QStringLiteral("VKLogin");
    const HttpResponse reply = co_await api_->httpPostNoJsonHeader(method, QueryItems{}, fields);
    // The text form is for the failure records alone; readUser parses the raw bytes.
    const QString replyText = reply.bodyText();
    if (reply.statusCode != 200) {
        logVkLoginFailure(QStringLiteral("non_200"), fields, reply.statusCode, replyText);
        co_return std::nullopt;
    }
    // A 200 reply of [] fails with a TypeError text, and one that is not JSON with a
    // FormatException text; errorType reads the kind back from that prefix.
    AuthOutcome<User> user = readUser(reply.body, method);
    if (user.failed()) {
        logVkLoginFailure(QStringLiteral("parse_failed"), fields, reply.statusCode, replyText, user.error);
        // Only an unreadable 200 reply is also recorded as an error; a refusal leaves just the log
        // line. The log call comes first, so the details precede the error they belong to.
        CrashReporter::recordError(ReportedError(errorType(user.error), user.error), std::nullopt,
                                   QStringLiteral("auth.vk.backend_parse_failed"));
        co_return std::nullopt;
    }
    co_return user.value;
}

// Both Apple sign-ins share this request and differ only in the method name and in what is passed
// as the token.
QCoro::Task<AuthOutcome<User>> AuthorizationService::appleRequest(QString method, QString token,
                                                                  std::optional<QString> name)
{
    const auto device = co_await deviceId();
    OrderedJsonWriter body;
    body.add(QStringLiteral("token"), token);
    // A missing name or device id is sent as an explicit null, so the body has the same four keys
    // in the same order each time. The other sign-ins leave a missing device id out.
    body.add(QStringLiteral("name"), name ? QJsonValue(*name) : QJsonValue(QJsonValue::Null));
    body.add(QStringLiteral("isCheck"), false);
    body.add(QStringLiteral("deviceId"), device ? QJsonValue(*device) : QJsonValue(QJsonValue::Null));
    const ApiJsonBody json(body);
    const HttpResponse reply = co_await api_->httpPost(method, QueryItems{}, json);
    if (reply.statusCode != 200)
        co_return AuthOutcome<User>::ok(std::nullopt);
    co_return readUser(reply.body, method);
}

QCoro::Task<AuthOutcome<User>> AuthorizationService::appleLoginToken(QString idToken, std::optional<QString> name)
{
    const QString method = QStringLiteral("AppleLoginToken");
    co_return co_await appleRequest(method, idToken, name);
}

QCoro::Task<AuthOutcome<User>> AuthorizationService::appleLogin(QString identifier, std::optional<QString> name)
{
    const QString method = QStringLiteral("AppleLogin");
    co_return co_await appleRequest(method, identifier, name);
}

QCoro::Task<bool> AuthorizationService::resetPassword(QString email)
{
    // The key is lower case here, unlike "Email" in the sign-in requests.
    const QueryItems query{{QStringLiteral("email"), email}};
    const QString method = QStringLiteral("ResetPassword");
    // The body is a JSON string holding the text of an empty object.
    const ApiJsonBody body(QStringLiteral("{}"));
    const HttpResponse reply = co_await api_->httpPost(method, query, body);
    co_return reply.statusCode == 200;
}

QCoro::Task<AuthOutcome<bool>> AuthorizationService::refreshToken()
{
    const TokenRefreshOutcome outcome = co_await api_->refreshToken();
    // The error is tested before the renewed flag, so a refresh with an error text never counts as
    // a plain refusal. The added prefix makes isWrongShape return false for it, whatever the text
    // says.
    if (!outcome.error.isEmpty())
        co_return AuthOutcome<bool>::fail(QStringLiteral("FormatException: ") + outcome.error);
    co_return AuthOutcome<bool>::ok(outcome.renewed);
}
