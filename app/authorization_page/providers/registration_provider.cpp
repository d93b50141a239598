/*
 * Holds the registration form's rules and runs its one request. Typing in a field can only clear
 * an error; errors are set by isValid, which registerUser calls before sending. State changes end
 * in notifyListeners, so a listening page can re-read the fields. registerUser then signs the new
 * user in through AuthProvider, or shows the reason for the failure in a snack bar.
 */
#include "authorization_page/providers/registration_provider.h"

#include "authorization_page/providers/email_rule.h"
#include "components/snack_bars.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/services/authorization_service.h"
#include "navigation/global_navigator.h"
#include "utils/crash_reporter.h"

namespace registration_provider_detail {
const QString kNameTooShort = QStringLiteral("Минимум 4 символа");
const QString kEmailTooShort = QStringLiteral("Минимум 6 символов");
} // namespace registration_provider_detail

using namespace registration_provider_detail;

RegistrationProvider::RegistrationProvider(AuthProvider& auth, QObject* parent)
    : ChangeNotifier(parent), service_(std::make_shared<AuthorizationService>()), auth_(&auth)
{
    connect(&nameController, &TextEditingController::textChanged, this, [this](const QString& name) {
        if (name.size() >= 4)
            nameError.reset();
        notifyListeners();
    });
    connect(&emailController, &TextEditingController::textChanged, this, [this](const QString& email) {
        if (email.size() >= 6 && EmailRule::holdsDotAndAt(email))
            emailError.reset();
        notifyListeners();
    });
    connect(&passwordController, &TextEditingController::textChanged, this, [this] { notifyListeners(); });
}

RegistrationProvider::~RegistrationProvider() = default;

bool RegistrationProvider::canRegister() const
{
    // Asks only that something was typed. Lengths wait for the submit, so the name "Al" passes
    // here and gets its error in isValid.
    return !nameController.text().isEmpty() && !emailController.text().isEmpty()
        && !passwordController.text().isEmpty() && rulesAccepted;
}

void RegistrationProvider::toggleRules()
{
    rulesAccepted = !rulesAccepted;
    notifyListeners();
}

bool RegistrationProvider::isValid()
{
    bool valid = true;
    if (nameController.text().size() < 4) {
        nameError = kNameTooShort;
        valid = false;
    }
    const QString& email = emailController.text();
    if (email.size() < 6) {
        emailError = kEmailTooShort;
        valid = false;
    }
    if (!EmailRule::holdsDotAndAt(email)) {
        emailError = EmailRule::message();
        valid = false;
    }
    if (passwordController.text().size() < 4)
        valid = false;
    return valid;
}

QCoro::Task<void> RegistrationProvider::registerUser()
{
    // One registration at a time: a second tap while the request runs does nothing.
    if (isLoading)
        co_return;
    if (!isValid()) {
        notifyListeners();
        co_return;
    }
    QPointer<RegistrationProvider> self(this);
    // Kept in the coroutine's frame because the member dies with the holder; a QPointer turns null
    // once its object is destroyed.
    QPointer<AuthProvider> auth = auth_;
    // The request runs to its end even when the page goes meanwhile: an account the backend has
    // made still signs in.
    const std::shared_ptr<AuthorizationService> service = service_;
    // Set before the first co_await, so a second tap already meets the check at the top.
    isLoading = true;
    notifyListeners();

    AuthOutcome<LoginResponse> reply = co_await service->registrationWithPassword(
        nameController.text(), emailController.text(), passwordController.text());
    if (reply.failed())
        CrashReporter::recordError(ReportedError(AuthorizationService::errorType(reply.error), reply.error),
                                   std::nullopt, QStringLiteral("registrationWithPassword failed"));
    if (self) {
        isLoading = false;
        notifyListeners();
    }

    if (reply.value && reply.value->user && auth) {
        co_await auth->setUser(*reply.value->user);
        GlobalNavigator::instance().popUntil(QStringLiteral("/"));
        co_return;
    }
    // Three outcomes: no reply value gives the general text here, a reply with errorMsg shows that
    // text, and a reply without one falls back to the text in value_or.
    const std::optional<QString> message =
        reply.value ? reply.value->errorMsg : std::optional<QString>(QStringLiteral("Ошибка при авторизации"));
    GlobalNavigator::instance().showSnackBar(SnackBars::error(message.value_or(QStringLiteral("Ошибка регистрации"))));
}
