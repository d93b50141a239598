#pragma once
// The account service: the backend's sign-in, registration, password-reset and token-refresh
// methods. Each holder that needs it builds its own instance; all instances share the HTTP client,
// the API host resolver and the single token refresh.
//
// Refusals and transport failures come back as absent results (no user, false, no reply), never
// as errors. Only a 200 answer that cannot be read is an error: the outcome then carries its text
// (AuthOutcome::error) and the sign-in flow reports it. Nothing here throws.
//
// Nothing here logs a password, a token, a request body or a reply, except the VK failure record,
// which masks the secrets first.
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

#include "home_page/models/auth_outcome.h"
#include "home_page/models/login_response.h"
#include "utils/account/refresh_token_response.h"
#include "utils/account/user.h"
#include "utils/url_encoder.h"

class ApiService;
class SharedPrefs;
class MyClient;
class ApiHostResolver;

class AuthorizationService {
public:
    // Over the process's preference store, HTTP client and API host resolver.
    AuthorizationService();
    AuthorizationService(SharedPrefs& prefs, MyClient& client, ApiHostResolver& resolver);
    ~AuthorizationService();
    AuthorizationService(const AuthorizationService&) = delete;
    AuthorizationService& operator=(const AuthorizationService&) = delete;

    // POST "Login" (query Email, Password, isCheck=false[, DeviceId]; body JSON null).
    QCoro::Task<AuthOutcome<LoginResponse>> login(QString email, QString password);
    // POST "Register" (form Name, Email, Password, Google=false, GenderId=1, AvatarId=1[, DeviceId]).
    QCoro::Task<AuthOutcome<LoginResponse>> registrationWithPassword(QString name, QString email, QString password);
    // POST "GoogleLogin" (query Name, Password=sub, Email, ImageUrl, isCheck=false, JWT[, DeviceId]).
    QCoro::Task<AuthOutcome<User>> googleLogin(QString email, QString sub, QString name,
                                               std::optional<QString> picture, QString idToken);
    // POST "VKLogin" (form Password=VK user id, Email, Name, ImageUrl, isCheck=false[, DeviceId]).
    // Never fails: every failure is written to the VK failure record and gives no user.
    QCoro::Task<std::optional<User>> vkLogin(QString vkUserId, QString email, QString name, QString avatar);
    // POST "AppleLoginToken" / "AppleLogin" (JSON body token, name, isCheck, deviceId).
    QCoro::Task<AuthOutcome<User>> appleLoginToken(QString idToken, std::optional<QString> name);
    QCoro::Task<AuthOutcome<User>> appleLogin(QString identifier, std::optional<QString> name);
    // POST "ResetPassword" (query email): true exactly on status 200.
    QCoro::Task<bool> resetPassword(QString email);
    // Renews the stored session through the REST client's one token refresh (POST "RefreshToken"
    // with the stored refresh token as a JSON string), joining it when a 401 has already started
    // it. True when a new session was stored; false when refused or unanswered; an error when a
    // 200 answer was not a complete token set.
    QCoro::Task<AuthOutcome<bool>> refreshToken();

    // The reply body as a JSON object, or nothing (empty, not JSON, not an object).
    static std::optional<QJsonObject> decodeBody(const QByteArray& body);
    // Whether an error of this service is a reply of the wrong shape (JSON that is not a user
    // record) rather than a reply that is not JSON at all; the flows treat the two differently.
    static bool isWrongShape(const QString& error);
    // The error's type name for the crash reporter: "TypeError" or "FormatException".
    static QString errorType(const QString& error);
    // Texts longer than 2000 characters are cut to 2000 followed by "...<trimmed>".
    static QString trimLogValue(const QString& text);
    // The reply text with the values of members named "token" and "refreshToken" masked, also when
    // the text is not valid JSON.
    static QString maskReplyText(const QString& text);
    // What replaces passwords and tokens in the VK failure record.
    static constexpr const char* kMask = "***";
    // The VK failure record as compact JSON, keys in this order: "reason", "request" (the form
    // fields in order, without "Email", "Password" masked), then "statusCode", "response" (the
    // masked and trimmed reply) and "error" when given.
    static QByteArray vkFailureRecord(const QString& reason, const QueryItems& fields,
                                      std::optional<int> statusCode, const std::optional<QString>& reply,
                                      const std::optional<QString>& error);

private:
    QCoro::Task<AuthOutcome<User>> appleRequest(QString method, QString token, std::optional<QString> name);
    QCoro::Task<std::optional<QString>> deviceId();
    static void logVkLoginFailure(const QString& reason, const QueryItems& fields,
                                  std::optional<int> statusCode = std::nullopt,
                                  std::optional<QString> reply = std::nullopt,
                                  std::optional<QString> error = std::nullopt);

    std::unique_ptr<ApiService> api_;
};
