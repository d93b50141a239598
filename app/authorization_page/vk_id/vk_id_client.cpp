/*
 * Turns VK ID operations into form POSTs and their answers into typed results. An operation runs
 * its local checks where it has any, describes the request as a VkApiFunction and awaits
 * Client::sendAsync(), which builds the URL and body, sends them through MyClient and decodes the
 * answer to a JSON object. A handler then passes an error on or builds the model from the object.
 * The error has to be looked at first, because sendAsync() can return a value and an error
 * together.
 */
#include "authorization_page/vk_id/vk_id_client.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkReply>

#include "authorization_page/vk_id/vk_authorize_util.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/my_client.h"

namespace vk_id_client_detail {

// Error code for a failure with nothing more exact to say: no answer arrived, or the answer was
// not a JSON object.
const QString kNoCode = QStringLiteral("-");

// Token operations call this after the answer has arrived, so the issue time they record is the
// time of receipt, in milliseconds since the epoch.
qint64 nowMs()
{
    return Clock::instance().now().toMSecsSinceEpoch();
}

// The request URL: "https" + the base without its scheme and one trailing "/", path with a
// leading "/", no query.
QUrl requestUrl(QString base, QString path)
{
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString scheme = QStringLiteral("https://");
    if (base.startsWith(scheme))
        base = base.mid(scheme.size());
    // QUrl treats a URL with an authority as invalid when its path is not empty and lacks the
    // leading "/".
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // setAuthority() accepts a host with a port, which setHost() would not, so a port in the
    // setting survives.
    url.setAuthority(base);
    url.setPath(path);
    return url;
}

HttpRequest buildRequest(const QUrl& url, const VkApiFunction& function)
{
    HttpRequest request;
    request.url = url;
    request.verb = function.method.toUtf8();
    for (const auto& [name, value] : function.headers)
        request.headers.append(qMakePair(name.toUtf8(), value.toUtf8()));
    // Without fields the body is left as HttpRequest creates it.
    if (!function.fields.isEmpty())
        request.body = UrlEncoder::encodeFormQuery(function.fields).toUtf8();
    return request;
}

VkResponseResult<QJsonObject> decodeOutcome(const HttpOutcome& outcome)
{
    if (!outcome.answered()) {
        // A handshake failure marked as timed out counts as a plain timeout and gets "-", so
        // "bad_cert" stays reserved for handshakes that really failed.
        const bool tls = outcome.failure && outcome.failure->code == QNetworkReply::SslHandshakeFailedError
            && !outcome.failure->timedOut;
        return VkResponseResult<QJsonObject>::localError(tls ? QStringLiteral("bad_cert") : kNoCode);
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(outcome.response->body, &parseError);
    // Valid JSON of another shape, such as an array, is refused too, because the handlers look up
    // keys in an object.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return VkResponseResult<QJsonObject>::localError(kNoCode);
    VkResponseResult<QJsonObject> result;
    // The object stays in the result even when an error is found in it: {"error": "x"} gives both
    // a value and an error. The HTTP status is not judged here, only carried along with such an
    // error.
    result.value = doc.object();
    if (auto err = VkErr::from(*result.value))
        result.error = VkResponseErr{outcome.response->statusCode, std::move(*err)};
    return result;
}

// Form fields of the two token-bearing requests.
QueryItems tokenFields(const QString& accessToken, qint64 appId)
{
    return {{QStringLiteral("access_token"), accessToken}, {QStringLiteral("client_id"), QString::number(appId)}};
}

// The local checks before a token request: the state, and the verifier of a code grant.
std::optional<VkResponseErr> checkCodeGrant(const QString& state, const std::optional<QString>& codeVerifier)
{
    // The state is checked first, so when both are bad the error names "state".
    if (!VkAuthorizeUtil::isValidState(state))
        return VkResponseErr::local(QStringLiteral("state"));
    // No verifier (nullopt) skips this check, but an empty text does not: it is shorter than 43
    // characters and fails.
    if (codeVerifier && !VkAuthorizeUtil::isValidCodeVerifier(*codeVerifier))
        return VkResponseErr::local(QStringLiteral("code_verifier"));
    return std::nullopt;
}

// PKCE makes the server hash this verifier and compare it with the challenge from the
// authorisation link, so it must be the one the link was made from. OAuth likewise expects the
// redirect URI to be the same as in the link.
VkApiFunction codeGrant(qint64 appId, const QString& code, const QString& codeVerifier, const QString& deviceId,
                        const QString& redirectUri, const QString& state)
{
    return VkApiFunction::post(QStringLiteral("/oauth2/auth"),
                               {
                                   {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                   {QStringLiteral("client_id"), QString::number(appId)},
                                   {QStringLiteral("code_verifier"), codeVerifier},
                                   {QStringLiteral("state"), state},
                                   {QStringLiteral("code"), code},
                                   {QStringLiteral("device_id"), deviceId},
                                   {QStringLiteral("redirect_uri"), redirectUri},
                               });
}

VkApiFunction refreshGrant(qint64 appId, const QString& refreshToken, const QString& state, const QString& deviceId,
                           const QStringList& scopes)
{
    QueryItems fields = {
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("client_id"), QString::number(appId)},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("state"), state},
        {QStringLiteral("device_id"), deviceId},
    };
    // Scopes go out as one field separated by spaces, so "a" and "b" become "a b". With an empty
    // list the field is left out, which in OAuth 2.0 asks for the scopes granted before.
    if (!scopes.isEmpty())
        fields.append({QStringLiteral("scope"), scopes.join(QLatin1Char(' '))});
    return VkApiFunction::post(QStringLiteral("/oauth2/auth"), std::move(fields));
}

// As in logoutFunction(), the access token travels in the form body and so stays out of the URL.
VkApiFunction userInfo(qint64 appId, const QString& accessToken)
{
    return VkApiFunction::post(QStringLiteral("/oauth2/user_info"), tokenFields(accessToken, appId));
}

VkApiFunction logoutFunction(qint64 appId, const QString& accessToken)
{
    return VkApiFunction::post(QStringLiteral("/oauth2/logout"), tokenFields(accessToken, appId));
}

} // namespace vk_id_client_detail

// The content type must match the form encoding buildRequest() gives the fields. baseUrl stays
// empty, which makes sendAsync() use the client's own host.
VkApiFunction VkApiFunction::post(const QString& path, QueryItems fields)
{
    VkApiFunction f;
    f.path = path;
    f.method = QStringLiteral("POST");
    f.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")},
                 {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    f.fields = std::move(fields);
    return f;
}

Client::Client()
{
    updateBaseUrl();
}

// The host is a copy, so a changed setting takes effect only after this call. A request already
// under way keeps the base it started with.
void Client::updateBaseUrl()
{
    host_ = BuildSettings::instance().vkIdHost;
}

// The function is taken by value so that the coroutine's frame owns it; a reference to a caller's
// temporary could dangle once the coroutine is suspended.
QCoro::Task<VkResponseResult<QJsonObject>> Client::sendAsync(VkApiFunction function) const
{
    // Everything of `this` is read before the first suspension: the client may be gone later.
    const QString base = function.baseUrl.isEmpty() ? baseUrl() : function.baseUrl;
    const HttpRequest request = vk_id_client_detail::buildRequest(vk_id_client_detail::requestUrl(base, function.path),
                                                                   function);
    const HttpOutcome outcome = co_await MyClient::instance().send(request, kRequestTimeoutMs);
    co_return vk_id_client_detail::decodeOutcome(outcome);
}

std::optional<QUrl> ApiAuth::generateAuthorizeLink(const Client& client, qint64 appId, const QString& redirectUri,
                                                   const QString& codeVerifier, const QString& state,
                                                   const QStringList& scopeNames)
{
    if (!VkAuthorizeUtil::isValidState(state)) {
        VkConsole::printLine(QStringLiteral("Invalid VK state parameter. Parameter must have at least ")
                             + QString::number(VkAuthorizeUtil::kStateLength)
                             + QStringLiteral(" characters and contains only a-z, A-Z, 0-9, '_', '-'"));
        return std::nullopt;
    }
    QString challenge;
    // Here an empty verifier is allowed: it skips the check, and the link carries an empty
    // code_challenge.
    if (!codeVerifier.isEmpty()) {
        if (!VkAuthorizeUtil::isValidCodeVerifier(codeVerifier)) {
            VkConsole::printLine(QStringLiteral("Invalid VK code verifier parameter. Parameter must have")
                                 + QString::number(VkAuthorizeUtil::kCodeVerifierMinLength) + QStringLiteral("..")
                                 + QString::number(VkAuthorizeUtil::kCodeVerifierMaxLength)
                                 + QStringLiteral(" bytes and contains only a-z, A-Z, 0-9, '_', '-'"));
            return std::nullopt;
        }
        // Only the challenge enters the link. The caller has to keep the verifier, and the state
        // as well, for retrieveOAuthToken().
        challenge = VkAuthorizeUtil::retrieveCodeChallenge(codeVerifier);
    }
    QueryItems query = {
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), QString::number(appId)},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
        {QStringLiteral("state"), state},
    };
    if (!scopeNames.isEmpty())
        query.append({QStringLiteral("scope"), scopeNames.join(QLatin1Char(' '))});
    const QString text = client.baseUrl() + QStringLiteral("/authorize?") + UrlEncoder::encodeFormQuery(query);
    // The text is already encoded, so it is parsed as such: a "%26" inside the redirect URI stays
    // part of that value and does not become a separator. Strict mode makes malformed text an
    // invalid URL, which ends as nothing, without a printed line.
    const QUrl link = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

// Texts are taken by value because deviceId is needed again after the suspension. The client may
// be a reference: a QCoro task starts running at the call, and sendAsync() has read what it needs
// from the client before it first suspends.
QCoro::Task<VkResponseResult<VkOAuth>> ApiAuth::retrieveOAuthToken(const Client& client, qint64 appId, QString code,
                                                                   QString codeVerifier, QString deviceId,
                                                                   QString redirectUri, QString state)
{
    // A bad state or verifier returns before anything is sent, so the authorisation code, which
    // OAuth allows to be used once, is not spent.
    if (auto invalid = vk_id_client_detail::checkCodeGrant(state, codeVerifier))
        co_return VkResponseResult<VkOAuth>::withError(*invalid);
    const VkApiFunction function =
        vk_id_client_detail::codeGrant(appId, code, codeVerifier, deviceId, redirectUri, state);
    const VkResponseResult<QJsonObject> answer = co_await client.sendAsync(function);
    co_return handleRetrieveOAuthTkResponse(answer, vk_id_client_detail::nowMs(), deviceId);
}

QCoro::Task<VkResponseResult<VkOAuth>> ApiAuth::refreshOAuthToken(const Client& client, qint64 appId,
                                                                  QString deviceId, QString idToken,
                                                                  QString refreshToken, QStringList scopes,
                                                                  QString state)
{
    // A refresh grant has no code verifier, so only the state is checked.
    if (auto invalid = vk_id_client_detail::checkCodeGrant(state, std::nullopt))
        co_return VkResponseResult<VkOAuth>::withError(*invalid);
    const VkApiFunction function =
        vk_id_client_detail::refreshGrant(appId, refreshToken, state, deviceId, scopes);
    const VkResponseResult<QJsonObject> answer = co_await client.sendAsync(function);
    // deviceId and idToken come from the caller's arguments, since VkOAuth::from() takes them
    // beside the answer's object.
    co_return handleRefreshOAuthTkResponse(answer, vk_id_client_detail::nowMs(), deviceId, idToken);
}

// This request has no state or verifier, so it is sent without a local check.
QCoro::Task<VkResponseResult<bool>> ApiAuth::logout(const Client& client, qint64 appId, QString accessToken)
{
    const VkApiFunction function = vk_id_client_detail::logoutFunction(appId, accessToken);
    const VkResponseResult<QJsonObject> answer = co_await client.sendAsync(function);
    co_return handleBoolResponse(answer);
}

// An error wins even if the answer also holds a value, so an error object is never read as tokens.
// The issue time is an argument, which lets the handler run without a clock or a network.
VkResponseResult<VkOAuth> ApiAuth::handleRetrieveOAuthTkResponse(const VkResponseResult<QJsonObject>& answer,
                                                                 qint64 issueTimeMs, const QString& deviceId)
{
    if (answer.error)
        return VkResponseResult<VkOAuth>::withError(*answer.error);
    VkResponseResult<VkOAuth> result;
    if (answer.value)
        result.value = VkOAuth::from(*answer.value, issueTimeMs, deviceId);
    return result;
}

// Works as handleRetrieveOAuthTkResponse() does, but also hands over the earlier ID token for
// answers that bring none.
VkResponseResult<VkOAuth> ApiAuth::handleRefreshOAuthTkResponse(const VkResponseResult<QJsonObject>& answer,
                                                                qint64 issueTimeMs, const QString& deviceId,
                                                                const QString& idToken)
{
    if (answer.error)
        return VkResponseResult<VkOAuth>::withError(*answer.error);
    VkResponseResult<VkOAuth> result;
    if (answer.value)
        result.value = VkOAuth::from(*answer.value, issueTimeMs, deviceId, idToken);
    return result;
}

VkResponseResult<bool> ApiAuth::handleBoolResponse(const VkResponseResult<QJsonObject>& answer)
{
    if (answer.error)
        return VkResponseResult<bool>::withError(*answer.error);
    VkResponseResult<bool> result;
    // Both {"response": 1} and {"response": "1"} give true, as tryParseIntFrom() reads numbers and
    // text. Another number or an unreadable value gives false, and an object without the key
    // leaves the value empty, so a refusal can be told from an answer that says nothing.
    if (answer.value && answer.value->contains(QLatin1String("response")))
        result.value = tryParseIntFrom(*answer.value, QStringLiteral("response")) == std::optional<qint64>(1);
    return result;
}

// No state is sent here either, so a failure can come only from sendAsync().
QCoro::Task<VkResponseResult<VkProfile>> ApiProfile::getProfileInfo(const Client& client, qint64 appId,
                                                                    QString accessToken)
{
    const VkApiFunction function = vk_id_client_detail::userInfo(appId, accessToken);
    const VkResponseResult<QJsonObject> answer = co_await client.sendAsync(function);
    co_return handleGetProfileInfoResponse(answer);
}

VkResponseResult<VkProfile> ApiProfile::handleGetProfileInfoResponse(const VkResponseResult<QJsonObject>& answer)
{
    if (answer.error)
        return VkResponseResult<VkProfile>::withError(*answer.error);
    VkResponseResult<VkProfile> result;
    if (answer.value) {
        // A missing "user" reads as an undefined value and fails isObject(). The result then has
        // neither value nor error, and callers must be ready for that.
        const QJsonValue user = answer.value->value(QLatin1String("user"));
        if (user.isObject())
            result.value = VkProfile::from(user.toObject());
    }
    return result;
}
