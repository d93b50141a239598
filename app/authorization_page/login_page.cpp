#include "authorization_page/login_page.h"

#include <QEvent>
#include <QVBoxLayout>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/login_provider.h"
#include "authorization_page/reset_password_dialog.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "provider_container.h"

namespace login_page_detail {
ThemeTextStyle captionStyle()
{
    return MyTheme::current().titleTextStyle.withSize(36).withWeight(600);
}
} // namespace login_page_detail

LoginPage::LoginPage(QWidget* parent) : QWidget(parent)
{
    using login_page_detail::captionStyle;
    setObjectName(QStringLiteral("LoginPage"));
    auto* body = new AuthScrollBody;
    QVBoxLayout* column = body->column();

    caption_ = new KitText(QStringLiteral("Вход"), captionStyle(), Qt::AlignHCenter, 1);
    logo_ = new AliveLogo(caption_);
    column->addWidget(logo_, 1, Qt::AlignCenter);

    const AuthFormField email = authEmailField();
    emailField_ = email.field;
    emailBinding_ = email.binding;
    column->addWidget(emailField_);
    column->addSpacing(8);

    const AuthFormField password = authPasswordField();
    passwordField_ = password.field;
    passwordBinding_ = password.binding;
    column->addWidget(passwordField_);

    // "next" moves on to the password; "done" signs in when both fields are filled.
    emailField_->setOnSubmitted([this](const QString&) { passwordField_->setFocus(Qt::TabFocusReason); });
    passwordField_->setOnSubmitted([this](const QString&) {
        if (provider_ && provider_->canLogin())
            runLogin();
    });
    // A press outside the two fields leaves the focus where it is.
    emailField_->setOnTapOutside([] {});
    passwordField_->setOnTapOutside([] {});

    forgot_ = new AuthTextLink(
        QStringLiteral("Забыли пароль?"), [] { return MyTheme::current().bodyTextStyle.withWeight(500); },
        [] { spawn(GlobalNavigator::instance().openDialog(Dialogs::resetPasswordDialog())); });
    column->addWidget(forgot_, 0, Qt::AlignRight);
    column->addSpacing(54);

    auto* submit = new AuthSubmitButton(QStringLiteral("Войти"));
    submit->setObjectName(QStringLiteral("loginButton"));
    spinner_ = submit->spinner();
    loginButton_ = submit;
    column->addWidget(loginButton_);
    column->addSpacing(12);

    scaffold_ = mountAuthForm(this, body);

    followAuthSession(this, &LoginPage::replaceProvider);
}

LoginPage::~LoginPage() = default;

void LoginPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && caption_)
        caption_->setStyle(login_page_detail::captionStyle());
    QWidget::changeEvent(event);
}

void LoginPage::replaceProvider()
{
    const auto make = [this](AuthProvider& auth) { return new LoginProvider(auth, nullptr, this); };
    if (!replaceAuthHolder(this, provider_, make, &LoginPage::refresh))
        return;
    emailBinding_->bind(&provider_->emailController);
    passwordBinding_->bind(&provider_->passwordController);
    refresh();
}

void LoginPage::runLogin()
{
    if (provider_)
        spawn(provider_->login());
}

void LoginPage::refresh()
{
    if (!provider_)
        return;
    emailField_->setErrorText(provider_->emailError);
    spinner_->setVisible(provider_->isLoading);
    if (provider_->canLogin())
        loginButton_->setOnPressed([this] { runLogin(); });
    else
        loginButton_->setOnPressed({});
}
