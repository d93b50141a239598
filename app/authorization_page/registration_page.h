#pragma once
// RegistrationPage (route "/registration"): name, e-mail and password, the application rules to
// accept, and the "Регистрация" button (enabled when all three are filled and the rules accepted;
// a spinner while the request runs). Enter in the password field registers under the same rule.
//
// The page has its own RegistrationProvider; whenever the session notifies, it is replaced by a
// fresh one (empty fields, no messages, rules not accepted) and the same widgets show it.
#include <QPointer>
#include <QWidget>

#include "authorization_page/providers/registration_provider.h"

class AliveLogo;
class AppLongButton;
class AppTextField;
class AuthFieldBinding;
class AuthScaffold;
class AuthSpinner;
class AuthTextLink;
class KitText;
class QCheckBox;

class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    explicit RegistrationPage(QWidget* parent = nullptr);
    ~RegistrationPage() override;

    RegistrationProvider* provider() const { return provider_; }
    AuthScaffold* scaffold() const { return scaffold_; }
    AppTextField* nameField() const { return nameField_; }
    AppTextField* emailField() const { return emailField_; }
    AppTextField* passwordField() const { return passwordField_; }
    QCheckBox* rulesBox() const { return rules_; }
    AuthTextLink* rulesLink() const { return rulesLink_; }
    AppLongButton* registerButton() const { return button_; }
    AuthSpinner* spinner() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void replaceProvider();
    void refresh();
    void runRegister();

    QPointer<RegistrationProvider> provider_;
    AuthScaffold* scaffold_ = nullptr;
    AliveLogo* logo_ = nullptr;
    KitText* caption_ = nullptr;
    KitText* accept_ = nullptr;
    AppTextField* nameField_ = nullptr;
    AppTextField* emailField_ = nullptr;
    AppTextField* passwordField_ = nullptr;
    AuthFieldBinding* nameBinding_ = nullptr;
    AuthFieldBinding* emailBinding_ = nullptr;
    AuthFieldBinding* passwordBinding_ = nullptr;
    QCheckBox* rules_ = nullptr;
    AuthTextLink* rulesLink_ = nullptr;
    AppLongButton* button_ = nullptr;
    AuthSpinner* spinner_ = nullptr;
};
