#pragma once
// DesktopOAuthService: sign-in with Google and Apple inside the application. It opens the
// provider's authorisation page in the in-app web page (OAuthScreen), catches the redirect to the
// backend's "/callback" address before it loads, takes the id token out of it, checks the nonce
// and reads the token's claims. The backend verifies the token itself.
//
// A page closed by the user, a redirect without a usable token or a nonce that does not match
// gives nothing; a token whose payload cannot be decoded gives an error. No limit but the
// 180-second one applies while the page is open.
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "home_page/models/auth_outcome.h"

struct GoogleDesktopOAuthData {
    QString idToken;
    QString email;
    QString sub;
    QString name;
    std::optional<QString> picture;
};

struct AppleDesktopOAuthData {
    QString idToken;
    std::optional<QString> sub;
    std::optional<QString> name; // the e-mail's part before the first "@"
};

class DesktopOAuthService {
public:
    // Opens the authorisation URL and gives the caught redirect URL, or nothing (page closed,
    // time limit).
    using Opener = std::function<QCoro::Task<std::optional<QUrl>>(QUrl authorizationUrl)>;

    // The default opener pushes an OAuthScreen on the root navigator.
    explicit DesktopOAuthService(Opener opener = {});

    QCoro::Task<AuthOutcome<GoogleDesktopOAuthData>> signInWithGoogle();
    QCoro::Task<AuthOutcome<AppleDesktopOAuthData>> signInWithApple();

    // The page-pushing opener: waits at most `limitMs` for the redirect; closing the page ends the
    // wait at once with nothing.
    static QCoro::Task<std::optional<QUrl>> openOAuth(QUrl authorizationUrl);
    static constexpr int kLimitMs = 180000;

    // The "id_token" of the query, else of the fragment read as a query; nothing when absent.
    static std::optional<QString> oauthParam(const QUrl& url);
    // The token's claims; empty for fewer than two parts or a payload that is not an object; an
    // error for a payload that is not base64url or not JSON.
    static AuthOutcome<QVariantMap> decodeJwtPayload(const QString& token);
    // 16 secure random bytes, base64url without padding (22 characters).
    static QString nonce();

private:
    Opener opener_;
};
