#pragma once
// VkIDController: one VK ID session of one sign-in attempt (OAuth 2.1 authorisation code with
// PKCE). It builds the authorisation link, exchanges the returned code for tokens, refreshes them,
// reads the user's VK profile and revokes the tokens again. Tokens and profile live in memory only
// and go away with the controller.
//
// The controller may be destroyed while one of its requests runs: the operation then ends with an
// error result (status -1, code "-") and touches nothing of the controller.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "authorization_page/vk_id/vk_id_client.h"
#include "authorization_page/vk_id/vk_id_models.h"
#include "utils/async.h"

// A new code verifier and the authorisation link made with it (absent when a parameter was
// invalid). The caller reads the state from the link's "state" query value.
struct VkAuthorizeLink {
    QString codeVerifier;
    std::optional<QUrl> link;
};

class VkIDController {
public:
    explicit VkIDController(qint64 appId);
    VkIDController(const VkIDController&) = delete;
    VkIDController& operator=(const VkIDController&) = delete;

    // A new code verifier and the link for it. A non-empty `redirectUri` replaces the default one
    // (VK's blank page for this application) and prints a warning line.
    VkAuthorizeLink generateAuthorizeLinkWithCodeVerifier(std::optional<QString> redirectUri, QList<VkScope> scopes);
    // The link for a given code verifier (an empty one gives an empty challenge) with a new state.
    std::optional<QUrl> generateAuthorizeLink(const QString& codeVerifier, const std::optional<QString>& redirectUri,
                                              const QList<VkScope>& scopes);

    // Exchanges the redirect's code for tokens; on success they become current (a profile of
    // another user is dropped). `redirectUri` must be the one the link was made with.
    QCoro::Task<VkResponseResult<VkOAuth>> retrieveOAuthToken(QString code, QString deviceId, QString codeVerifier,
                                                              std::optional<QString> redirectUri, QString state);
    // New tokens for the current refresh token.
    QCoro::Task<VkResponseResult<VkOAuth>> refreshOAuthToken();
    // The user's VK profile (refreshing expired tokens first); on success it becomes current.
    QCoro::Task<VkResponseResult<VkProfile>> getProfileInfo();
    // Revokes the tokens at VK; true clears the current tokens and profile.
    QCoro::Task<VkResponseResult<bool>> logout();
    // Forgets the current tokens and profile.
    void reset();

    const std::optional<VkOAuth>& currentOAuth() const { return oauth_; }
    const std::optional<VkProfile>& currentProfile() const { return profile_; }
    qint64 appId() const { return appId_; }
    // "vk" + application id + "://" + VK's blank-page host + "/blank.html".
    QString defaultRedirectUri() const;

private:
    QCoro::Task<VkResponseResult<VkOAuth>> retrieveActiveOAuth();
    void setOAuth(const VkOAuth& oauth);
    void processVkResponseErr(const VkResponseErr& error);

    Client client_;
    qint64 appId_;
    std::optional<VkOAuth> oauth_;
    std::optional<VkProfile> profile_;
    AliveFlag alive_;
};
