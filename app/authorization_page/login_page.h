#pragma once
// LoginPage (route "/login"): the e-mail and password form. Under the animated logo with the
// caption "Вход": the e-mail field, the password field (Enter signs in when both are filled), the
// "Забыли пароль?" link that opens the password-reset dialog, and the "Войти" button, enabled
// when both fields are filled and showing a spinner while a login runs.
//
// The page has its own LoginProvider; whenever the session notifies, it is replaced by a fresh one
// (empty fields, no message, no spinner) and the same widgets show it.
#include <QPointer>
#include <QWidget>

#include "authorization_page/providers/login_provider.h"

class AliveLogo;
class AppLongButton;
class AppTextField;
class AuthFieldBinding;
class AuthScaffold;
class AuthSpinner;
class AuthTextLink;
class KitText;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);
    ~LoginPage() override;

    LoginProvider* provider() const { return provider_; }
    AuthScaffold* scaffold() const { return scaffold_; }
    AliveLogo* logo() const { return logo_; }
    AppTextField* emailField() const { return emailField_; }
    AppTextField* passwordField() const { return passwordField_; }
    AuthTextLink* forgotPasswordLink() const { return forgot_; }
    AppLongButton* loginButton() const { return loginButton_; }
    AuthSpinner* loginSpinner() const { return spinner_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void replaceProvider();
    void refresh();
    void runLogin();

    QPointer<LoginProvider> provider_;
    AuthScaffold* scaffold_ = nullptr;
    AliveLogo* logo_ = nullptr;
    KitText* caption_ = nullptr;
    AppTextField* emailField_ = nullptr;
    AppTextField* passwordField_ = nullptr;
    AuthFieldBinding* emailBinding_ = nullptr;
    AuthFieldBinding* passwordBinding_ = nullptr;
    AuthTextLink* forgot_ = nullptr;
    AppLongButton* loginButton_ = nullptr;
    AuthSpinner* spinner_ = nullptr;
};
