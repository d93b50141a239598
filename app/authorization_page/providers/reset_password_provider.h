#pragma once
// ResetPasswordProvider: the one state of the password-reset dialog (it lives as long as the
// dialog, which is made once per run, so the typed address survives closing and re-opening).
// Taps are ignored while a request runs, so one tap sends one e-mail.
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

class AuthorizationService;

class ResetPasswordProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ResetPasswordProvider(QObject* parent = nullptr);
    ~ResetPasswordProvider() override;

    TextEditingController emailController;
    std::optional<QString> emailError;
    bool isLoading = false;

    bool canReset() const;
    // True when the backend accepted the request.
    QCoro::Task<bool> resetPassword();

private:
    std::unique_ptr<AuthorizationService> service_;
};
