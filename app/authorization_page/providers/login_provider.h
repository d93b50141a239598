#pragma once
// LoginProvider: the state behind the sign-in hub (Google, VK, Apple buttons) and the login page
// (e-mail and password). It validates the form, runs each sign-in flow from the first tap to the
// session change, keeps one busy flag per flow for the buttons' spinners, and leaves a breadcrumb
// for every step of the provider flows ("auth.<provider>.<event> platform=windows isCheck=…").
//
// Each flow ignores taps while it runs (the e-mail login too, so two logins never race to set the
// session). A closed sign-in page ends its flow at once as cancelled.
//
// One holder belongs to one screen; the screen replaces it with a fresh one whenever the session
// notifies. A flow outlives its holder: what it started (backend sign-in, session change,
// navigation, messages) still ends as described; only the holder's flags are no longer touched.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "authorization_page/oauth/desktop_oauth_service.h"
#include "home_page/models/auth_outcome.h"
#include "utils/account/user.h"
#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

class AuthProvider;
class AuthorizationService;


class LoginProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr const char* kPlatform = "windows";

    // How the VK flow shows its sign-in page: open `link`, call `onRedirect` with the caught
    // redirect address (the page closes itself), or `onClosed` when the page goes away without
    // one. The flow reads "code", "device_id" and "state" from the address; a state other than the
    // one sent ends the attempt. The default pushes the in-app web page.
    using VkPageOpener = std::function<void(QUrl link, std::function<void(QUrl redirect)> onRedirect,
                                            std::function<void()> onClosed)>;

    // `auth` must outlive the holder. `oauth` defaults to the in-app web sign-in.
    explicit LoginProvider(AuthProvider& auth, std::unique_ptr<DesktopOAuthService> oauth = nullptr,
                           QObject* parent = nullptr);
    ~LoginProvider() override;

    TextEditingController emailController;
    TextEditingController passwordController;

    std::optional<QString> emailError;
    bool isLoading = false;
    bool isGoogleLoading = false;
    bool isVkLoading = false;
    bool isAppleLoading = false;

    bool canLogin() const;

    QCoro::Task<void> login();
    // The hub's buttons: each starts its flow.
    void googleButton();
    void vkButton();
    void appleButton();

    QCoro::Task<void> googleDoSignIn();
    QCoro::Task<std::optional<User>> vkSignIn(bool isCheck = false);
    QCoro::Task<void> applePreSignIn();
    QCoro::Task<void> appleSignIn(QString identifier, QString nickname);

    void setVkPageOpener(VkPageOpener opener) { vkPageOpener_ = std::move(opener); }
    // The default opener: pushes the in-app web page on the root navigator.
    static void openVkPage(QUrl link, std::function<void(QUrl)> onRedirect, std::function<void()> onClosed);
    // The VK redirect address: "https://" + web host + "/auth/vk/callback".
    static QString vkRedirectUri();

private:
    struct VkAttempt;

    static void logAuth(const QString& provider, const QString& event, bool isCheck = false);
    static void recordAuthError(const QString& provider, const QString& event, const QString& error,
                                bool isCheck = false);
    QCoro::Task<AuthOutcome<User>> googleDesktopSignIn();
    // The nickname step of an Apple sign-in; runs to its end even when the holder has gone.
    static QCoro::Task<void> submitAppleNickname(std::shared_ptr<AuthorizationService> service,
                                                 QPointer<AuthProvider> auth, QString identifier, QString nickname);
    // What the VK page's callback does with the caught redirect (token exchange, profile, backend,
    // VK sign-out); independent of the holder, which may be gone by then.
    static QCoro::Task<void> finishVkAttempt(std::shared_ptr<AuthorizationService> service,
                                             QPointer<AuthProvider> auth, std::shared_ptr<VkAttempt> attempt,
                                             QString redirectUri, bool isCheck, QUrl redirect);

    std::unique_ptr<DesktopOAuthService> oauth_;
    // Shared with the running flows: a flow that has passed its web page finishes the sign-in even
    // when the screen (and with it this holder) has gone meanwhile.
    std::shared_ptr<AuthorizationService> service_;
    QPointer<AuthProvider> auth_;
    VkPageOpener vkPageOpener_;
};
