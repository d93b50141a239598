#include "authorization_page/providers/login_provider.h"

#include "authorization_page/oauth/desktop_oauth_service.h"
#include "authorization_page/oauth/oauth_screen.h"
#include "authorization_page/vk_id/vk_id_controller.h"
#include "components/dialogs/dialogs.h"
#include "authorization_page/providers/email_rule.h"
#include "components/snack_bars.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/services/authorization_service.h"
#include "navigation/global_navigator.h"
#include "utils/analytics_service.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/crash_reporter.h"
#include "utils/url_encoder.h"

namespace login_provider_detail {
const QString kGoogle = QStringLiteral("google");
const QString kVk = QStringLiteral("vk");
const QString kApple = QStringLiteral("apple");

void showGenericError()
{
    GlobalNavigator::instance().showSnackBar(SnackBars::error());
}

void showLoginError()
{
    GlobalNavigator::instance().showSnackBar(SnackBars::error(QStringLiteral("Ошибка при авторизации")));
}

void popToRoot()
{
    GlobalNavigator::instance().popUntil(QStringLiteral("/"));
}

// An error no step handles: it goes where every uncaught error goes.
void reportUncaught(const QString& error)
{
    CrashReporter::recordError(ReportedError(AuthorizationService::errorType(error), error));
}
} // namespace login_provider_detail

using namespace login_provider_detail;

// The steps of one VK attempt after the page caught the redirect.
struct LoginProvider::VkAttempt {
    std::shared_ptr<VkIDController> controller;
    QString codeVerifier;
    QString state;
    Completer<std::optional<User>> done;
};

LoginProvider::LoginProvider(AuthProvider& auth, std::unique_ptr<DesktopOAuthService> oauth, QObject* parent)
    : ChangeNotifier(parent),
      oauth_(oauth ? std::move(oauth) : std::make_unique<DesktopOAuthService>()),
      service_(std::make_shared<AuthorizationService>()),
      auth_(&auth),
      vkPageOpener_(&LoginProvider::openVkPage)
{
    connect(&emailController, &TextEditingController::textChanged, this, [this](const QString& email) {
        if (EmailRule::holdsDotAndAt(email))
            emailError.reset();
        notifyListeners();
    });
    connect(&passwordController, &TextEditingController::textChanged, this, [this] { notifyListeners(); });
}

LoginProvider::~LoginProvider() = default;

bool LoginProvider::canLogin() const
{
    return !emailController.text().isEmpty() && !passwordController.text().isEmpty();
}

QString LoginProvider::vkRedirectUri()
{
    return QStringLiteral("https://") + BuildSettings::instance().webHost + QStringLiteral("/auth/vk/callback");
}

void LoginProvider::logAuth(const QString& provider, const QString& event, bool isCheck)
{
    const QString platform = QString::fromLatin1(kPlatform);
    CrashReporter::setCustomKey(QStringLiteral("auth_provider"), provider);
    CrashReporter::setCustomKey(QStringLiteral("auth_event"), event);
    CrashReporter::setCustomKey(QStringLiteral("auth_platform"), platform);
    CrashReporter::log(QStringLiteral("auth.") + provider + QLatin1Char('.') + event + QStringLiteral(" platform=")
                       + platform + QStringLiteral(" isCheck=") + (isCheck ? QStringLiteral("true") : QStringLiteral("false")));
}

void LoginProvider::recordAuthError(const QString& provider, const QString& event, const QString& error, bool isCheck)
{
    logAuth(provider, event, isCheck);
    CrashReporter::recordError(ReportedError(QStringLiteral("AuthError"), error), StackTrace::current(),
                               QStringLiteral("auth.") + provider + QLatin1Char('.') + event);
}

QCoro::Task<void> LoginProvider::login()
{
    // One attempt at a time: two logins racing would both set the session.
    if (isLoading)
        co_return;
    AnalyticsService().setLogin(QStringLiteral("login"));
    const QString email = emailController.text();
    const QString password = passwordController.text();
    if (!EmailRule::holdsDotAndAt(email)) {
        emailError = EmailRule::message();
        notifyListeners();
        co_return;
    }
    QPointer<LoginProvider> self(this);
    QPointer<AuthProvider> auth = auth_;
    const std::shared_ptr<AuthorizationService> service = service_;
    isLoading = true;
    notifyListeners();

    AuthOutcome<LoginResponse> reply = co_await service->login(email, password);
    if (reply.failed()) {
        // A reply of the wrong shape: no message, the error goes where uncaught errors go.
        reportUncaught(reply.error);
    } else if (reply.value && reply.value->statusCode == 200 && reply.value->user && auth) {
        co_await auth->setUser(*reply.value->user);
        popToRoot();
    } else {
        showLoginError();
    }
    if (!self)
        co_return;
    isLoading = false;
    notifyListeners();
}

void LoginProvider::googleButton()
{
    spawn(googleDoSignIn());
}

void LoginProvider::vkButton()
{
    spawn(vkSignIn());
}

void LoginProvider::appleButton()
{
    spawn(applePreSignIn());
}

QCoro::Task<AuthOutcome<User>> LoginProvider::googleDesktopSignIn()
{
    // Nothing of the holder is used after the first wait.
    const std::shared_ptr<AuthorizationService> service = service_;
    logAuth(kGoogle, QStringLiteral("desktop_provider_start"));
    AuthOutcome<GoogleDesktopOAuthData> credential = co_await oauth_->signInWithGoogle();
    if (credential.failed())
        co_return AuthOutcome<User>::fail(credential.error);
    if (!credential.value) {
        logAuth(kGoogle, QStringLiteral("desktop_credential_null"));
        co_return AuthOutcome<User>::ok(std::nullopt);
    }
    logAuth(kGoogle, QStringLiteral("desktop_credential_received"));
    const GoogleDesktopOAuthData data = *credential.value;
    co_return co_await service->googleLogin(data.email, data.sub, data.name, data.picture, data.idToken);
}

QCoro::Task<void> LoginProvider::googleDoSignIn()
{
    if (isGoogleLoading) {
        logAuth(kGoogle, QStringLiteral("ignored_already_loading"));
        co_return;
    }
    QPointer<LoginProvider> self(this);
    QPointer<AuthProvider> auth = auth_;
    AnalyticsService().setLogin(QStringLiteral("googleSignIn"));
    logAuth(kGoogle, QStringLiteral("start"));
    isGoogleLoading = true;
    notifyListeners();

    logAuth(kGoogle, QStringLiteral("desktop_oauth_start"));
    AuthOutcome<User> result = co_await googleDesktopSignIn();
    if (result.failed()) {
        recordAuthError(kGoogle, QStringLiteral("failed"), result.error);
        showGenericError();
    } else if (!result.value) {
        logAuth(kGoogle, QStringLiteral("backend_null"));
        showGenericError();
    } else {
        logAuth(kGoogle, QStringLiteral("backend_success"));
        if (auth)
            co_await auth->setUser(*result.value);
        popToRoot();
    }
    if (!self)
        co_return;
    isGoogleLoading = false;
    notifyListeners();
}

void LoginProvider::openVkPage(QUrl link, std::function<void(QUrl)> onRedirect, std::function<void()> onClosed)
{
    spawn([](QUrl url, OAuthScreen::UrlCallback redirect, std::function<void()> closed) -> QCoro::Task<void> {
        const OAuthScreen::CodeCallback noCode;
        const bool delivered = co_await OAuthScreen::push(url, noCode, redirect);
        if (!delivered)
            closed();
    }(std::move(link), std::move(onRedirect), std::move(onClosed)));
}

QCoro::Task<std::optional<User>> LoginProvider::vkSignIn(bool isCheck)
{
    if (isVkLoading) {
        logAuth(kVk, QStringLiteral("ignored_already_loading"), isCheck);
        co_return std::nullopt;
    }
    QPointer<LoginProvider> self(this);
    AnalyticsService().setLogin(QStringLiteral("vkSignIn"));
    logAuth(kVk, QStringLiteral("start"), isCheck);
    isVkLoading = true;
    notifyListeners();

    const BuildSettings& settings = BuildSettings::instance();
    bool validAppId = false;
    const qint64 appId = settings.vkIdClientId.toLongLong(&validAppId);
    auto attempt = std::make_shared<VkAttempt>();
    attempt->controller = std::make_shared<VkIDController>(appId);
    const QString redirect = vkRedirectUri();
    // A build without VK ID settings has no link to open.
    const bool configured = validAppId && !settings.vkIdHost.isEmpty() && !settings.webHost.isEmpty();
    const VkAuthorizeLink link = configured ? attempt->controller->generateAuthorizeLinkWithCodeVerifier(
                                                  redirect, {VkScope::email, VkScope::personalInfo})
                                            : VkAuthorizeLink{};
    if (!link.link) {
        const QString why = configured ? QStringLiteral("VK authorize link could not be built")
                                       : QStringLiteral("VK ID is not configured in this build");
        recordAuthError(kVk, QStringLiteral("failed"), why, isCheck);
        showGenericError();
        isVkLoading = false;
        notifyListeners();
        co_return std::nullopt;
    }
    attempt->codeVerifier = link.codeVerifier;
    attempt->state = UrlEncoder::value(UrlEncoder::parseQuery(link.link->query(QUrl::FullyEncoded)), u"state")
                         .value_or(QString());
    logAuth(kVk, QStringLiteral("authorize_link_created"), isCheck);

    QPointer<AuthProvider> auth = auth_;
    std::shared_ptr<AuthorizationService> service = service_;
    auto onRedirect = [service, auth, attempt, redirect, isCheck](QUrl caught) {
        spawn(finishVkAttempt(service, auth, attempt, redirect, isCheck, std::move(caught)));
    };
    // A page closed before the redirect ends the attempt at once, as cancelled.
    auto onClosed = [attempt] { attempt->done.complete(std::nullopt); };

    vkPageOpener_(*link.link, std::move(onRedirect), std::move(onClosed));
    logAuth(kVk, QStringLiteral("oauth_screen_opened"), isCheck);

    std::optional<User> result = co_await attempt->done.future();
    if (!self)
        co_return result;
    isVkLoading = false;
    notifyListeners();
    co_return result;
}

QCoro::Task<void> LoginProvider::finishVkAttempt(std::shared_ptr<AuthorizationService> service,
                                                 QPointer<AuthProvider> auth, std::shared_ptr<VkAttempt> attempt,
                                                 QString redirectUri, bool isCheck, QUrl redirect)
{
    logAuth(kVk, QStringLiteral("callback_received"), isCheck);
    const QueryItems query = UrlEncoder::parseQuery(redirect.query(QUrl::FullyEncoded));
    const QString authCode = UrlEncoder::value(query, u"code").value_or(QString());
    const QString device = UrlEncoder::value(query, u"device_id").value_or(QString());
    // Only the redirect of the attempt this page was opened for: its state is the one sent.
    const bool ours = UrlEncoder::value(query, u"state") == std::optional<QString>(attempt->state);
    VkResponseResult<VkOAuth> tokens;
    if (ours)
        tokens = co_await attempt->controller->retrieveOAuthToken(authCode, device, attempt->codeVerifier,
                                                                  redirectUri, attempt->state);
    if (!ours || !tokens.succeeded()) {
        logAuth(kVk, QStringLiteral("token_exchange_failed"), isCheck);
        showGenericError();
        attempt->done.complete(std::nullopt);
        co_return;
    }
    logAuth(kVk, QStringLiteral("token_exchange_success"), isCheck);
    VkResponseResult<VkProfile> profile = co_await attempt->controller->getProfileInfo();
    if (!profile.succeeded()) {
        logAuth(kVk, QStringLiteral("profile_failed"), isCheck);
        showGenericError();
        attempt->done.complete(std::nullopt);
        co_return;
    }
    logAuth(kVk, QStringLiteral("profile_success"), isCheck);
    const VkProfile vk = *profile.value;
    std::optional<User> user = co_await service->vkLogin(QString::number(vk.userId), vk.email,
                                                         vk.firstName + QLatin1Char(' ') + vk.lastName, vk.avatar);
    if (!isCheck) {
        if (!user) {
            logAuth(kVk, QStringLiteral("backend_null"), isCheck);
            showGenericError();
        } else {
            logAuth(kVk, QStringLiteral("backend_success"), isCheck);
            if (auth)
                co_await auth->setUser(*user);
            popToRoot();
        }
    }
    // The VK tokens are not kept: sign out of VK ID again.
    co_await attempt->controller->logout();
    logAuth(kVk, QStringLiteral("logout_success"), isCheck);
    attempt->done.complete(user);
}

QCoro::Task<void> LoginProvider::applePreSignIn()
{
    if (isAppleLoading) {
        logAuth(kApple, QStringLiteral("ignored_already_loading"));
        co_return;
    }
    QPointer<LoginProvider> self(this);
    QPointer<AuthProvider> auth = auth_;
    const std::shared_ptr<AuthorizationService> service = service_;
    AnalyticsService().setLogin(QStringLiteral("appleSignIn"));
    logAuth(kApple, QStringLiteral("start"));
    isAppleLoading = true;
    notifyListeners();
    // Clears the flag while the holder lives; the flow itself runs to its end either way.
    const auto finish = [self] {
        if (!self)
            return;
        self->isAppleLoading = false;
        self->notifyListeners();
    };

    logAuth(kApple, QStringLiteral("desktop_oauth_start"));
    AuthOutcome<AppleDesktopOAuthData> credential = co_await oauth_->signInWithApple();
    if (credential.failed()) {
        recordAuthError(kApple, QStringLiteral("failed"), credential.error);
        finish();
        co_return;
    }
    const bool hasToken = credential.value && !credential.value->idToken.isEmpty();
    const bool hasIdentifier = credential.value && credential.value->sub && !credential.value->sub->isEmpty();
    if (!hasToken && !hasIdentifier) {
        logAuth(kApple, QStringLiteral("desktop_credential_null"));
        finish();
        co_return;
    }
    const AppleDesktopOAuthData data = *credential.value;
    logAuth(kApple, QStringLiteral("desktop_credential_received"));

    std::optional<User> user;
    QString error;
    if (hasToken) {
        logAuth(kApple, QStringLiteral("backend_token_start"));
        AuthOutcome<User> reply = co_await service->appleLoginToken(data.idToken, data.name);
        user = reply.value;
        error = reply.error;
    }
    if (error.isEmpty() && !user && hasIdentifier) {
        logAuth(kApple, QStringLiteral("backend_user_identifier_start"));
        AuthOutcome<User> reply = co_await service->appleLogin(*data.sub, data.name);
        user = reply.value;
        error = reply.error;
    }
    if (!error.isEmpty()) {
        // A reply that is JSON but no user record skips the breadcrumb and goes on to the global
        // error hooks once the flag is cleared; anything else is the flow's own failure.
        if (AuthorizationService::isWrongShape(error)) {
            finish();
            reportUncaught(error);
        } else {
            recordAuthError(kApple, QStringLiteral("failed"), error);
            finish();
        }
        co_return;
    }
    if (!user) {
        logAuth(kApple, QStringLiteral("nickname_required"));
        const QString identifier = hasIdentifier ? *data.sub : data.idToken;
        AppleNicknameDialog::Submit submit = [service, auth](QString id, QString nickname) -> QCoro::Task<void> {
            return submitAppleNickname(service, auth, std::move(id), std::move(nickname));
        };
        QWidget* dialog = Dialogs::appleNicknameDialog(identifier, std::move(submit));
        co_await GlobalNavigator::instance().openDialog(dialog);
    } else {
        logAuth(kApple, QStringLiteral("backend_success"));
        if (auth)
            co_await auth->setUser(*user);
    }
    finish();
}

QCoro::Task<void> LoginProvider::appleSignIn(QString identifier, QString nickname)
{
    return submitAppleNickname(service_, auth_, std::move(identifier), std::move(nickname));
}

QCoro::Task<void> LoginProvider::submitAppleNickname(std::shared_ptr<AuthorizationService> service,
                                                     QPointer<AuthProvider> auth, QString identifier,
                                                     QString nickname)
{
    logAuth(kApple, QStringLiteral("nickname_submit_start"));
    AuthOutcome<User> reply = co_await service->appleLogin(identifier, nickname);
    if (reply.failed()) {
        recordAuthError(kApple, QStringLiteral("nickname_submit_failed"), reply.error);
        // Not handled here: it goes on to the global error hooks as well.
        reportUncaught(reply.error);
        co_return;
    }
    if (!reply.value) {
        logAuth(kApple, QStringLiteral("nickname_submit_null"));
        showGenericError();
        co_return;
    }
    logAuth(kApple, QStringLiteral("nickname_submit_success"));
    if (auth)
        co_await auth->setUser(*reply.value);
}
