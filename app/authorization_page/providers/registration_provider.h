#pragma once
// RegistrationProvider: the registration form (name, e-mail, password, rules accepted). Validation
// sets every failing field's message in one pass; a successful registration signs the user in and
// returns to "/". Taps on the button are ignored while a registration runs.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

class AuthProvider;
class AuthorizationService;

class RegistrationProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit RegistrationProvider(AuthProvider& auth, QObject* parent = nullptr);
    ~RegistrationProvider() override;

    TextEditingController emailController;
    TextEditingController passwordController;
    TextEditingController nameController;

    std::optional<QString> nameError;
    std::optional<QString> emailError;
    bool isLoading = false;
    bool rulesAccepted = false;

    bool canRegister() const;
    void toggleRules();
    QCoro::Task<void> registerUser();

private:
    bool isValid();

    std::shared_ptr<AuthorizationService> service_;
    QPointer<AuthProvider> auth_;
};
