/*
 * Runs a VK sign-in from authorisation link to logout as coroutines over ApiAuth and ApiProfile,
 * keeping the token set and the profile in two optionals. Profile and logout requests first go
 * through retrieveActiveOAuth, which hands back usable tokens or refreshes them, and then send the
 * access token it returned. New tokens enter through setOAuth, and certain error codes clear the
 * session through processVkResponseErr. Coroutines that touch members after a wait take a watcher
 * of alive_ before suspending and test it first on resuming.
 */
#include "authorization_page/vk_id/vk_id_controller.h"

#include "authorization_page/vk_id/vk_authorize_util.h"
#include "utils/build_settings.h"

namespace vk_id_controller_detail {

// The outcome of an operation whose controller went away while it waited.
template <typename T>
VkResponseResult<T> controllerGone()
{
    return VkResponseResult<T>::localError(QStringLiteral("-"));
}

template <typename T>
VkResponseResult<T> invalidRequest()
{
    return VkResponseResult<T>::localError(QStringLiteral("invalid_request"));
}

// The empty-token test is needed besides the lifetime, because VkOAuth::from accepts an empty
// string as access token.
bool usable(const std::optional<VkOAuth>& oauth)
{
    return oauth && !oauth->accessToken.isEmpty() && !oauth->expired();
}

void warnRedirectOverride()
{
    VkConsole::printLine(QStringLiteral("Warning: overridden redirect_uri may be used only for VK web apps. "
                                        "For Android and iOS set redirectUri as null"));
}

} // namespace vk_id_controller_detail

VkIDController::VkIDController(qint64 appId) : appId_(appId) {}

QString VkIDController::defaultRedirectUri() const
{
    return QStringLiteral("vk") + QString::number(appId_) + QStringLiteral("://")
        + BuildSettings::instance().vkBlankHost + QStringLiteral("/blank.html");
}

VkAuthorizeLink VkIDController::generateAuthorizeLinkWithCodeVerifier(std::optional<QString> redirectUri,
                                                                       QList<VkScope> scopes)
{
    VkAuthorizeLink out;
    // Only the first half of the pair is kept, since the link builder takes the verifier itself.
    // The caller must hold on to it for retrieveOAuthToken.
    out.codeVerifier = VkAuthorizeUtil::generateCodeVerifierWithCodeChallenge().first;
    out.link = generateAuthorizeLink(out.codeVerifier, redirectUri, scopes);
    return out;
}

std::optional<QUrl> VkIDController::generateAuthorizeLink(const QString& codeVerifier,
                                                          const std::optional<QString>& redirectUri,
                                                          const QList<VkScope>& scopes)
{
    const QStringList scopeNames = vkScopeNames(scopes);
    const QString state = VkAuthorizeUtil::generateState();
    QString redirect = defaultRedirectUri();
    // An empty override counts as none. retrieveOAuthToken applies the same test, so passing the
    // same argument to both gives the same URI in the link and in the exchange.
    if (redirectUri && !redirectUri->isEmpty()) {
        vk_id_controller_detail::warnRedirectOverride();
        redirect = *redirectUri;
    }
    return ApiAuth::generateAuthorizeLink(client_, appId_, redirect, codeVerifier, state, scopeNames);
}

// The parameters are taken by value so that they live in the coroutine frame and survive the
// caller's own strings while the request waits.
QCoro::Task<VkResponseResult<VkOAuth>> VkIDController::retrieveOAuthToken(QString code, QString deviceId,
                                                                          QString codeVerifier,
                                                                          std::optional<QString> redirectUri,
                                                                          QString state)
{
    const QString redirect = redirectUri && !redirectUri->isEmpty() ? *redirectUri : defaultRedirectUri();
    const AliveWatcher watcher = alive_.watch();
    VkResponseResult<VkOAuth> result =
        co_await ApiAuth::retrieveOAuthToken(client_, appId_, code, codeVerifier, deviceId, redirect, state);
    if (!watcher)
        co_return vk_id_controller_detail::controllerGone<VkOAuth>();
    // A failed exchange leaves earlier tokens in place: its error does not go through
    // processVkResponseErr, unlike those of the other requests.
    if (result.value)
        setOAuth(*result.value);
    co_return result;
}

QCoro::Task<VkResponseResult<VkOAuth>> VkIDController::refreshOAuthToken()
{
    if (!oauth_ || oauth_->refreshToken.isEmpty())
        co_return vk_id_controller_detail::invalidRequest<VkOAuth>();
    // A copy, because reset() or another operation may clear or replace oauth_ while this request
    // is waiting.
    const VkOAuth current = *oauth_;
    const QStringList noScopes;
    const AliveWatcher watcher = alive_.watch();
    VkResponseResult<VkOAuth> result = co_await ApiAuth::refreshOAuthToken(
        client_, appId_, current.deviceId, current.idToken, current.refreshToken, noScopes, current.state);
    if (!watcher)
        co_return vk_id_controller_detail::controllerGone<VkOAuth>();
    if (result.value)
        setOAuth(*result.value);
    else if (result.error)
        processVkResponseErr(*result.error);
    co_return result;
}

// Usable tokens are returned without a request. Otherwise a refresh token, if there is one, is
// spent on a new set, and without one the result is "invalid_request".
QCoro::Task<VkResponseResult<VkOAuth>> VkIDController::retrieveActiveOAuth()
{
    if (vk_id_controller_detail::usable(oauth_))
        co_return VkResponseResult<VkOAuth>::withValue(*oauth_);
    if (oauth_ && !oauth_->refreshToken.isEmpty())
        co_return co_await refreshOAuthToken();
    co_return vk_id_controller_detail::invalidRequest<VkOAuth>();
}

QCoro::Task<VkResponseResult<VkProfile>> VkIDController::getProfileInfo()
{
    const AliveWatcher watcher = alive_.watch();
    const VkResponseResult<VkOAuth> active = co_await retrieveActiveOAuth();
    if (!watcher)
        co_return vk_id_controller_detail::controllerGone<VkProfile>();
    // The refresh may have produced an error, or neither value nor error. The first is passed on
    // as it is, and the second gives a result that is likewise empty on both sides.
    if (!vk_id_controller_detail::usable(active.value)) {
        VkResponseResult<VkProfile> failed;
        failed.error = active.error;
        co_return failed;
    }
    VkResponseResult<VkProfile> result = co_await ApiProfile::getProfileInfo(client_, appId_, active.value->accessToken);
    if (!watcher)
        co_return vk_id_controller_detail::controllerGone<VkProfile>();
    if (result.value)
        profile_ = result.value;
    else if (result.error)
        processVkResponseErr(*result.error);
    co_return result;
}

QCoro::Task<VkResponseResult<bool>> VkIDController::logout()
{
    const AliveWatcher watcher = alive_.watch();
    const VkResponseResult<VkOAuth> active = co_await retrieveActiveOAuth();
    if (!watcher)
        co_return vk_id_controller_detail::controllerGone<bool>();
    if (!vk_id_controller_detail::usable(active.value)) {
        VkResponseResult<bool> failed;
        failed.error = active.error;
        co_return failed;
    }
    VkResponseResult<bool> result = co_await ApiAuth::logout(client_, appId_, active.value->accessToken);
    if (!watcher)
        co_return vk_id_controller_detail::controllerGone<bool>();
    // Only an explicit true clears the session here. An answer of false, or one that did not
    // parse, keeps the tokens, so logout can be called again.
    if (result.value && *result.value && !result.error)
        reset();
    else if (result.error)
        processVkResponseErr(*result.error);
    co_return result;
}

void VkIDController::reset()
{
    oauth_.reset();
    profile_.reset();
}

// The old profile is compared with the new user id, so a refresh for the same user keeps the
// profile already loaded.
void VkIDController::setOAuth(const VkOAuth& oauth)
{
    if (profile_ && profile_->userId != oauth.userId)
        profile_.reset();
    oauth_ = oauth;
}

// Decides by the code alone, not by the HTTP status. Local codes such as "-" or "bad_cert" do not
// match, so a request that got no answer does not end the session.
void VkIDController::processVkResponseErr(const VkResponseErr& error)
{
    const QString& code = error.error.error;
    if (code == QLatin1String("access_denied") || code == QLatin1String("invalid_token")
        || code == QLatin1String("invalid_client"))
        reset();
}
