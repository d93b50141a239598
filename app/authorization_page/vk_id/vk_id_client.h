#pragma once
// The HTTP side of the VK ID client: one request description (VkApiFunction), the client that sends
// it to the VK ID host over the application's shared HTTP client (Client), and the API operations
// with their answer handlers (ApiAuth, ApiProfile).
//
// Requests go to "https://" + the VK ID host; certificates are checked as for every connection of
// the application. Every request is bounded (kRequestTimeoutMs of the injectable Clock). Neither
// URLs with values, bodies, tokens nor codes are logged.
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "authorization_page/vk_id/vk_id_models.h"
#include "utils/url_encoder.h"

// One request to send.
struct VkApiFunction {
    QString baseUrl;               // empty: the client's own
    QString path;
    QString method = QStringLiteral("POST");
    QList<QPair<QString, QString>> headers;
    QueryItems fields;             // form fields, in order

    // A form POST to `path` with the two headers every VK ID request sends.
    static VkApiFunction post(const QString& path, QueryItems fields);
    // "POST /oauth2/auth".
    QString toString() const { return method + QLatin1Char(' ') + baseUrl + path; }
};

class Client {
public:
    // Upper bound of one request; a request still unanswered then fails with status -1, code "-".
    static constexpr qint64 kRequestTimeoutMs = 15000;

    // Takes the host from the VK ID host setting.
    Client();

    // "https://" + host.
    QString baseUrl() const { return QStringLiteral("https://") + host_; }
    // Takes the host again from the setting (a bare host name, optionally with a port).
    void updateBaseUrl();

    // Sends `function` and decodes the answer as a JSON object. The object is the value; when it
    // holds "error" or "error_description" the result also carries the status and that error.
    // Failures without a usable answer: status -1 with "bad_cert" (TLS handshake) or "-".
    QCoro::Task<VkResponseResult<QJsonObject>> sendAsync(VkApiFunction function) const;

private:
    QString host_;
};

namespace ApiAuth {

// The authorisation link, or nothing (and a printed line) when the state or the code verifier is
// invalid. An empty code verifier gives an empty challenge.
std::optional<QUrl> generateAuthorizeLink(const Client& client, qint64 appId, const QString& redirectUri,
                                          const QString& codeVerifier, const QString& state,
                                          const QStringList& scopeNames);

// Code grant on "/oauth2/auth".
QCoro::Task<VkResponseResult<VkOAuth>> retrieveOAuthToken(const Client& client, qint64 appId, QString code,
                                                          QString codeVerifier, QString deviceId,
                                                          QString redirectUri, QString state);
// Refresh grant on "/oauth2/auth"; the answer keeps `idToken` when it has none of its own.
QCoro::Task<VkResponseResult<VkOAuth>> refreshOAuthToken(const Client& client, qint64 appId, QString deviceId,
                                                         QString idToken, QString refreshToken,
                                                         QStringList scopes, QString state);
// Revokes the tokens: true when VK answered {"response": 1}.
QCoro::Task<VkResponseResult<bool>> logout(const Client& client, qint64 appId, QString accessToken);

VkResponseResult<VkOAuth> handleRetrieveOAuthTkResponse(const VkResponseResult<QJsonObject>& answer,
                                                        qint64 issueTimeMs, const QString& deviceId);
VkResponseResult<VkOAuth> handleRefreshOAuthTkResponse(const VkResponseResult<QJsonObject>& answer,
                                                       qint64 issueTimeMs, const QString& deviceId,
                                                       const QString& idToken);
VkResponseResult<bool> handleBoolResponse(const VkResponseResult<QJsonObject>& answer);

} // namespace ApiAuth

namespace ApiProfile {

// The user's VK profile (the record under "user").
QCoro::Task<VkResponseResult<VkProfile>> getProfileInfo(const Client& client, qint64 appId, QString accessToken);

VkResponseResult<VkProfile> handleGetProfileInfoResponse(const VkResponseResult<QJsonObject>& answer);

} // namespace ApiProfile
