#include "authorization_page/registration_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/registration_provider.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/buttons/app_long_button.h"
#include "components/kit_text.h"
#include "components/text_field.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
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

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 0, 8, 0);
    auto* slot = new QWidget(content);
    slot->setFixedSize(24, 24);
    spinner_ = new AuthSpinner(theme.titleTextStyle.color, 24, 3, slot);
    spinner_->setGeometry(0, 0, 24, 24);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    auto* label = new QLabel(QStringLiteral("Регистрация"), content);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    row->addSpacing(24);
    button_ = new AppLongButton(content);
    button_->setObjectName(QStringLiteral("registerButton"));
    button_->setMinimumWidth(1); // as wide as the window allows, never wider than the column
    button_->setTextStyle(22, 700);
    column->addWidget(button_);
    column->addSpacing(12);

    scaffold_ = new AuthScaffold(new AppAppBar(nullptr, nullptr), body, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold_);

    if (AuthProvider* auth = providers().authProvider())
        connect(auth, &ChangeNotifier::changed, this, &RegistrationPage::replaceProvider);
    replaceProvider();
}

RegistrationPage::~RegistrationPage() = default;

void RegistrationPage::replaceProvider()
{
    AuthProvider* auth = providers().authProvider();
    if (!auth)
        return;
    if (provider_) {
        provider_->disconnect(this);
        provider_->deleteLater();
    }
    provider_ = new RegistrationProvider(*auth, this);
    nameBinding_->bind(&provider_->nameController);
    emailBinding_->bind(&provider_->emailController);
    passwordBinding_->bind(&provider_->passwordController);
    connect(provider_, &ChangeNotifier::changed, this, &RegistrationPage::refresh);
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
