#include "authorization_page/login_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/login_provider.h"
#include "authorization_page/reset_password_dialog.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/buttons/app_long_button.h"
#include "components/dialogs/dialogs.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/providers.h"

LoginPage::LoginPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginPage"));
    auto* body = new AuthScrollBody;
    QVBoxLayout* column = body->column();

    const MyTheme& theme = MyTheme::current();
    auto* caption = new KitText(QStringLiteral("Вход"), theme.titleTextStyle.withSize(36).withWeight(600), Qt::AlignHCenter, 1);
    logo_ = new AliveLogo(caption);
    column->addWidget(logo_, 1, Qt::AlignCenter);

    emailField_ = new AppTextField;
    emailField_->setObjectName(QStringLiteral("emailField"));
    emailField_->setLabel(QStringLiteral("Эл.Почта"));
    emailField_->setPrefixIcon(AppIcons::mail());
    emailField_->controller()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    emailBinding_ = new AuthFieldBinding(emailField_, 40);
    column->addWidget(emailField_);
    column->addSpacing(8);

    passwordField_ = new AppTextField;
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    passwordField_->setLabel(QStringLiteral("Пароль"));
    passwordField_->setPrefixIcon(AppIcons::lock());
    passwordField_->setObscureText(true);
    passwordField_->controller()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    passwordBinding_ = new AuthFieldBinding(passwordField_, 16);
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

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 0, 8, 0);
    auto* slot = new QWidget(content);
    slot->setFixedSize(24, 24);
    spinner_ = new AuthSpinner(theme.titleTextStyle.color, 24, 3, slot);
    spinner_->setGeometry(0, 0, 24, 24);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    auto* label = new QLabel(QStringLiteral("Войти"), content);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    row->addSpacing(24); // keeps the label centred whether or not the spinner shows
    loginButton_ = new AppLongButton(content);
    loginButton_->setObjectName(QStringLiteral("loginButton"));
    loginButton_->setMinimumWidth(1); // as wide as the window allows, never wider than the column
    loginButton_->setTextStyle(22, 700);
    column->addWidget(loginButton_);
    column->addSpacing(12);

    scaffold_ = new AuthScaffold(new AppAppBar(nullptr, nullptr), body, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);

    if (AuthProvider* auth = providers().authProvider())
        connect(auth, &ChangeNotifier::changed, this, &LoginPage::replaceProvider);
    replaceProvider();
}

LoginPage::~LoginPage() = default;

void LoginPage::replaceProvider()
{
    AuthProvider* auth = providers().authProvider();
    if (!auth)
        return;
    if (provider_) {
        provider_->disconnect(this);
        provider_->deleteLater();
    }
    provider_ = new LoginProvider(*auth, nullptr, this);
    emailBinding_->bind(&provider_->emailController);
    passwordBinding_->bind(&provider_->passwordController);
    connect(provider_, &ChangeNotifier::changed, this, &LoginPage::refresh);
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
