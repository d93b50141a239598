#include "authorization_page/oauth/desktop_oauth_service.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <memory>

#include "authorization_page/oauth/oauth_screen.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/url_encoder.h"

namespace desktop_oauth_detail {

QCoro::Task<void> settleWhenClosed(QCoro::Task<bool> page, Completer<std::optional<QUrl>> caught)
{
    co_await std::move(page);
    caught.completeThenResumeLater(std::nullopt);
}

// A claim as text: present only when it is a JSON string.
std::optional<QString> textClaim(const QVariantMap& claims, const QString& key)
{
    const auto it = claims.constFind(key);
    if (it == claims.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

QString beforeAt(const QString& email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at < 0 ? email : email.left(at);
}

bool nonceMatches(const QVariantMap& claims, const QString& nonce)
{
    const std::optional<QString> sent = textClaim(claims, QStringLiteral("nonce"));
    return sent && *sent == nonce;
}

QUrl googleAuthorizationUrl(const QString& nonce)
{
    const BuildSettings& s = BuildSettings::instance();
    return UrlEncoder::withQuery(QStringLiteral("https://") + s.googleAuthHost + QStringLiteral("/o/oauth2/v2/auth"),
                                 {{QStringLiteral("client_id"), s.googleClientId},
                                  {QStringLiteral("redirect_uri"), s.oauthRedirectUri},
                                  {QStringLiteral("response_type"), QStringLiteral("token id_token")},
                                  {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                                  {QStringLiteral("nonce"), nonce},
                                  {QStringLiteral("prompt"), QStringLiteral("select_account")}});
}

QUrl appleAuthorizationUrl(const QString& nonce)
{
    const BuildSettings& s = BuildSettings::instance();
    return UrlEncoder::withQuery(QStringLiteral("https://") + s.appleAuthHost + QStringLiteral("/auth/authorize"),
                                 {{QStringLiteral("client_id"), s.appleClientId},
                                  {QStringLiteral("redirect_uri"), s.oauthRedirectUri},
                                  {QStringLiteral("response_type"), QStringLiteral("code id_token")},
                                  {QStringLiteral("response_mode"), QStringLiteral("fragment")},
                                  {QStringLiteral("nonce"), nonce}});
}

// Claims of a Google token whose nonce matched, turned into the result (absent when e-mail,
// subject or name is missing).
std::optional<GoogleDesktopOAuthData> googleData(const QString& idToken, const QVariantMap& claims)
{
    const std::optional<QString> email = textClaim(claims, QStringLiteral("email"));
    const std::optional<QString> sub = textClaim(claims, QStringLiteral("sub"));
    std::optional<QString> name = textClaim(claims, QStringLiteral("name"));
    if (!claims.contains(QStringLiteral("name")) && email)
        name = beforeAt(*email);
    if (!email || !sub || !name)
        return std::nullopt;
    return GoogleDesktopOAuthData{idToken, *email, *sub, *name, textClaim(claims, QStringLiteral("picture"))};
}

AppleDesktopOAuthData appleData(const QString& idToken, const QVariantMap& claims)
{
    AppleDesktopOAuthData data;
    data.idToken = idToken;
    data.sub = textClaim(claims, QStringLiteral("sub"));
    if (const std::optional<QString> email = textClaim(claims, QStringLiteral("email")))
        data.name = beforeAt(*email);
    return data;
}

} // namespace desktop_oauth_detail

DesktopOAuthService::DesktopOAuthService(Opener opener) : opener_(std::move(opener)) {}

QString DesktopOAuthService::nonce()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> DesktopOAuthService::oauthParam(const QUrl& url)
{
    const QString key = QStringLiteral("id_token");
    const QueryItems query = UrlEncoder::parseQuery(url.query(QUrl::FullyEncoded));
    if (const std::optional<QString> token = UrlEncoder::value(query, key))
        return token;
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (fragment.isEmpty())
        return std::nullopt;
    return UrlEncoder::value(UrlEncoder::parseQuery(fragment), key);
}

AuthOutcome<QVariantMap> DesktopOAuthService::decodeJwtPayload(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return AuthOutcome<QVariantMap>::ok(QVariantMap());
    QByteArray payload = parts.at(1).toLatin1(); // other characters become '?', which fails below
    // base64url without its padding: complete it before decoding.
    while (payload.size() % 4 != 0)
        payload.append('=');
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return AuthOutcome<QVariantMap>::fail(QStringLiteral("Invalid id token payload encoding"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error == QJsonParseError::NoError)
        return AuthOutcome<QVariantMap>::ok(doc.isObject() ? doc.object().toVariantMap() : QVariantMap());
    // A document holds only objects and arrays: a lone string, number, boolean or null is valid
    // JSON too, and gives no claims.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + *decoded + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return AuthOutcome<QVariantMap>::ok(QVariantMap());
    return AuthOutcome<QVariantMap>::fail(QStringLiteral("Invalid id token payload JSON"));
}

QCoro::Task<std::optional<QUrl>> DesktopOAuthService::openOAuth(QUrl authorizationUrl)
{
    using namespace desktop_oauth_detail;
    // Settled once: by the caught address (the waiter goes on from the event loop, never inside
    // the web view's navigation hook) or with nothing as soon as the page is gone.
    Completer<std::optional<QUrl>> caught;
    OAuthScreen::UrlCallback onUrl = [caught](QUrl url) mutable { caught.completeThenResumeLater(std::move(url)); };
    OAuthScreen::CodeCallback onCode = [](QString, QString) {};
    spawn(settleWhenClosed(OAuthScreen::push(std::move(authorizationUrl), std::move(onCode), std::move(onUrl)),
                           caught));
    std::optional<std::optional<QUrl>> result = co_await withTimeout(caught.future(), kLimitMs);
    if (!result)
        co_return std::nullopt; // time limit; the page stays until the user closes it
    co_return *result;
}

namespace desktop_oauth_detail {

bool googleConfigured()
{
    const BuildSettings& b = BuildSettings::instance();
    return !b.googleAuthHost.isEmpty() && !b.googleClientId.isEmpty() && !b.oauthRedirectUri.isEmpty();
}

bool appleConfigured()
{
    const BuildSettings& b = BuildSettings::instance();
    return !b.appleAuthHost.isEmpty() && !b.appleClientId.isEmpty() && !b.oauthRedirectUri.isEmpty();
}

// A verified id token: its nonce matched the one sent.
struct IdToken {
    QString token;
    QVariantMap claims;
};

// The part both providers share: opens the page for the authorisation URL made with a fresh
// nonce, takes the id token out of the redirect, decodes its claims and checks the nonce.
// `configured`: the build has the provider's host, client id and redirect address; without them
// the page would open a broken address, so the attempt ends with an error instead.
QCoro::Task<AuthOutcome<IdToken>> signInForIdToken(DesktopOAuthService::Opener opener,
                                                   QUrl (*authorizationUrl)(const QString& nonce), bool configured)
{
    using Outcome = AuthOutcome<IdToken>;
    if (!opener && !configured)
        co_return Outcome::fail(QStringLiteral("The sign-in provider is not configured in this build"));
    const QString sentNonce = DesktopOAuthService::nonce();
    const QUrl url = authorizationUrl(sentNonce);
    std::optional<QUrl> redirect;
    if (opener)
        redirect = co_await opener(url);
    else
        redirect = co_await DesktopOAuthService::openOAuth(url);
    if (!redirect)
        co_return Outcome::ok(std::nullopt);
    const std::optional<QString> idToken = DesktopOAuthService::oauthParam(*redirect);
    if (!idToken || idToken->isEmpty())
        co_return Outcome::ok(std::nullopt);
    const AuthOutcome<QVariantMap> claims = DesktopOAuthService::decodeJwtPayload(*idToken);
    if (claims.failed())
        co_return Outcome::fail(claims.error);
    if (!nonceMatches(*claims.value, sentNonce))
        co_return Outcome::ok(std::nullopt);
    IdToken verified{*idToken, *claims.value};
    co_return Outcome::ok(std::move(verified));
}

} // namespace desktop_oauth_detail

QCoro::Task<AuthOutcome<GoogleDesktopOAuthData>> DesktopOAuthService::signInWithGoogle()
{
    using Outcome = AuthOutcome<GoogleDesktopOAuthData>;
    using namespace desktop_oauth_detail;
    const AuthOutcome<IdToken> idToken = co_await signInForIdToken(opener_, &googleAuthorizationUrl, googleConfigured());
    if (idToken.failed())
        co_return Outcome::fail(idToken.error);
    if (!idToken.value)
        co_return Outcome::ok(std::nullopt);
    co_return Outcome::ok(googleData(idToken.value->token, idToken.value->claims));
}

QCoro::Task<AuthOutcome<AppleDesktopOAuthData>> DesktopOAuthService::signInWithApple()
{
    using Outcome = AuthOutcome<AppleDesktopOAuthData>;
    using namespace desktop_oauth_detail;
    const AuthOutcome<IdToken> idToken = co_await signInForIdToken(opener_, &appleAuthorizationUrl, appleConfigured());
    if (idToken.failed())
        co_return Outcome::fail(idToken.error);
    if (!idToken.value)
        co_return Outcome::ok(std::nullopt);
    co_return Outcome::ok(appleData(idToken.value->token, idToken.value->claims));
}
