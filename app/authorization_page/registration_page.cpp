#include "authorization_page/registration_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/registration_provider.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/providers.h"

RegistrationPage::RegistrationPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RegistrationPage"));
    auto* body = new AuthScrollBody;
    QVBoxLayout* column = body->column();
    const MyTheme& theme = MyTheme::current();

    auto* caption = new KitText(QStringLiteral("Регистрация"), theme.titleTextStyle.withSize(32), Qt::AlignHCenter, 1);
    logo_ = new AliveLogo(caption);
    column->addWidget(logo_, 1, Qt::AlignCenter);

    nameField_ = new AppTextField;
    nameField_->setObjectName(QStringLiteral("nameField"));
    nameField_->setLabel(QStringLiteral("Имя"));
    nameField_->setPrefixIcon(AppIcons::person());
    nameBinding_ = new AuthFieldBinding(nameField_, 40);
    column->addWidget(nameField_);
    column->addSpacing(8);

    const AuthFormField email = authEmailField();
    emailField_ = email.field;
    emailBinding_ = email.binding;
    column->addWidget(emailField_);
    column->addSpacing(8);

    const AuthFormField password = authPasswordField();
    passwordField_ = password.field;
    passwordBinding_ = password.binding;
    column->addWidget(passwordField_);

    nameField_->setOnSubmitted([this](const QString&) { emailField_->setFocus(Qt::TabFocusReason); });
    emailField_->setOnSubmitted([this](const QString&) { passwordField_->setFocus(Qt::TabFocusReason); });
    passwordField_->setOnSubmitted([this](const QString&) {
        if (provider_ && provider_->canRegister())
            runRegister();
    });
    for (AppTextField* f : {nameField_, emailField_, passwordField_})
        f->setOnTapOutside([] {}); // a press outside the fields leaves the focus where it is

    // Rules row: the check box, "Принимаю " and the link to the help page.
    auto* rulesRow = new QHBoxLayout;
    rulesRow->setContentsMargins(0, 8, 0, 0);
    rulesRow->setSpacing(4);
    rules_ = new QCheckBox;
    rules_->setObjectName(QStringLiteral("rulesBox"));
    connect(rules_, &QCheckBox::clicked, this, [this] {
        if (provider_)
            provider_->toggleRules();
        else
            refresh();
    });
    rulesRow->addWidget(rules_);
    auto* accept = new KitText(QStringLiteral("Принимаю "), theme.bodyTextStyle.withSize(20), Qt::AlignLeft, 1);
    rulesRow->addWidget(accept);
    rulesLink_ = new AuthTextLink(
        QStringLiteral("правила приложения"),
        [] { return MyTheme::current().bodyTextStyle.withSize(20).withColor(MyTheme::current().accentColor); },
        [] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/help"))); });
    rulesRow->addWidget(rulesLink_);
    rulesRow->addStretch(1);
    column->addLayout(rulesRow);
    column->addSpacing(48);

    auto* submit = new AuthSubmitButton(QStringLiteral("Регистрация"));
    submit->setObjectName(QStringLiteral("registerButton"));
    spinner_ = submit->spinner();
    button_ = submit;
    column->addWidget(button_);
    column->addSpacing(12);

    scaffold_ = mountAuthForm(this, body);

    followAuthSession(this, &RegistrationPage::replaceProvider);
}

RegistrationPage::~RegistrationPage() = default;

void RegistrationPage::replaceProvider()
{
    const auto make = [this](AuthProvider& auth) { return new RegistrationProvider(auth, this); };
    if (!replaceAuthHolder(this, provider_, make, &RegistrationPage::refresh))
        return;
    nameBinding_->bind(&provider_->nameController);
    emailBinding_->bind(&provider_->emailController);
    passwordBinding_->bind(&provider_->passwordController);
    refresh();
}

void RegistrationPage::runRegister()
{
    if (provider_)
        spawn(provider_->registerUser());
}

void RegistrationPage::refresh()
{
    if (!provider_)
        return;
    nameField_->setErrorText(provider_->nameError);
    emailField_->setErrorText(provider_->emailError);
    rules_->setChecked(provider_->rulesAccepted);
    spinner_->setVisible(provider_->isLoading);
    if (provider_->canRegister())
        button_->setOnPressed([this] { runRegister(); });
    else
        button_->setOnPressed({});
}
