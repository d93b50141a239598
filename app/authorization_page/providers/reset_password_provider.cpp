/*
 * Runs the password-reset request for one typed address and reports the outcome in a snack bar.
 * The address format is checked on submit, while typing only clears an earlier error. The busy
 * flag spans the request and is dropped before the result is shown.
 */
#include "authorization_page/providers/reset_password_provider.h"

#include <QPointer>

#include "authorization_page/providers/email_rule.h"
#include "components/snack_bars.h"
#include "home_page/services/authorization_service.h"
#include "navigation/global_navigator.h"

ResetPasswordProvider::ResetPasswordProvider(QObject* parent)
    : ChangeNotifier(parent), service_(std::make_unique<AuthorizationService>())
{
    connect(&emailController, &TextEditingController::textChanged, this, [this](const QString& email) {
        if (EmailRule::holdsDotAndAt(email))
            emailError.reset();
        notifyListeners();
    });
}

// Defined here, where AuthorizationService is complete, because the unique_ptr member needs the
// full type to delete it.
ResetPasswordProvider::~ResetPasswordProvider() = default;

bool ResetPasswordProvider::canReset() const
{
    return !emailController.text().isEmpty();
}

QCoro::Task<bool> ResetPasswordProvider::resetPassword()
{
    // One request at a time: a second tap while it runs would mail a second new password.
    if (isLoading)
        co_return false;
    // A copy, since the field can be edited during the request and is cleared before the success
    // message names the address.
    const QString email = emailController.text();
    if (!EmailRule::holdsDotAndAt(email)) {
        emailError = EmailRule::message();
        notifyListeners();
        co_return false;
    }
    QPointer<ResetPasswordProvider> self(this);
    isLoading = true;
    notifyListeners();
    const bool accepted = co_await service_->resetPassword(email);
    if (!self)
        co_return accepted;
    isLoading = false;
    notifyListeners();
    if (accepted) {
        emailController.clear();
        GlobalNavigator::instance().showSnackBar(SnackBars::success(QStringLiteral("Новый пароль отправлен на почту: ") + email));
        co_return true;
    }
    GlobalNavigator::instance().showSnackBar(SnackBars::error(QStringLiteral("Ошибка при сбросе пароля")));
    co_return false;
}
