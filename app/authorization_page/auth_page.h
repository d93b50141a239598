#pragma once
// AuthPage (route "/auth"): the sign-in hub. Signed in, it shows the user's own profile; signed
// out, under the animated logo: "Войти" (→ "/login"), "Регистрация" (→ "/registration"), a
// separator, the Apple button (a spinner in its place while the Apple flow runs), and the Google
// and VK ID buttons side by side. The provider buttons stay usable while their flows run: a
// repeated press is ignored by the flow itself.
//
// The hub has its own LoginProvider, replaced by a fresh one whenever the session notifies.
#include <QPointer>
#include <QWidget>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/login_provider.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/buttons/app_long_button.h"

class Authorized;

class AuthPage : public QWidget {
    Q_OBJECT
public:
    explicit AuthPage(QWidget* parent = nullptr);
    ~AuthPage() override;

    LoginProvider* provider() const { return provider_; }
    Authorized* authorized() const { return authorized_; }
    // True while the own profile is shown instead of the sign-in buttons.
    bool showsProfile() const;

    // Parts of the signed-out hub (null while the profile shows).
    AuthScaffold* scaffold() const { return scaffold_; }
    AppLongButton* loginButton() const { return loginButton_; }
    AppLongButton* registrationButton() const { return registrationButton_; }
    AppLongButton* appleButton() const { return appleButton_; }
    AuthSpinner* appleSpinner() const { return appleSpinner_; }
    KitButton* googleButton() const { return googleButton_; }
    VkSignInButton* vkButton() const { return vkButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHub();
    void replaceProvider();
    void refresh();

    QPointer<LoginProvider> provider_;
    Authorized* authorized_ = nullptr;
    QPointer<AuthScaffold> scaffold_;
    QPointer<AppLongButton> loginButton_;
    QPointer<AppLongButton> registrationButton_;
    QPointer<AppLongButton> appleButton_;
    QPointer<AuthSpinner> appleSpinner_;
    QPointer<KitButton> googleButton_;
    QPointer<AuthSpinner> googleSpinner_;
    QPointer<QWidget> googleMark_;
    QPointer<VkSignInButton> vkButton_;
};
