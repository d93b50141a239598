/*
 * Builds the registration form as one column and keeps it in step with a RegistrationProvider.
 * Typed text reaches the provider's controllers through the field bindings, and refresh carries
 * errors, the rules flag, the busy state and the button's handler back to the widgets. The
 * provider is replaced on session changes, so the widgets outlive it and are bound anew each time.
 * The rules line has its own small widget, which wraps when the window is narrow.
 */
#include "authorization_page/registration_page.h"

#include <QCheckBox>
#include <QEvent>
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
#include "provider_container.h"

namespace registration_page_detail {

// Reads the current theme on every call, so changeEvent can call it again after a theme change and
// get the new style.
ThemeTextStyle captionStyle()
{
    return MyTheme::current().titleTextStyle.withSize(32);
}

ThemeTextStyle acceptStyle()
{
    return MyTheme::current().bodyTextStyle.withSize(20);
}

// "Принимаю " followed by the link, on one line when both fit and with the link on a line of its
// own under the text otherwise (a narrow window), its text under "Принимаю". The text keeps the
// link's padding from the left edge, so that the link's press area fits on the second line.
class RulesText : public QWidget {
public:
    static constexpr int kInset = AuthTextLink::kPadding;

    RulesText(QWidget* text, QWidget* link) : text_(text), link_(link)
    {
        // Reparenting hands both widgets to this one, which deletes them with itself; their
        // geometry is set by hand in resizeEvent, as there is no layout.
        text_->setParent(this);
        link_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override
    {
        // Asks for the one-line width, so the row wraps only when the layout cannot give that
        // much.
        return QSize(kInset + text_->sizeHint().width() + link_->sizeHint().width(), lineHeight());
    }
    QSize minimumSizeHint() const override
    {
        // The wider of the two wrapped lines, which lets the layout shrink the widget below its
        // one-line width. The inset counts only for the text, because the wrapped link starts at
        // the left edge.
        return QSize(std::max(kInset + text_->sizeHint().width(), link_->sizeHint().width()), lineHeight());
    }
    bool hasHeightForWidth() const override { return true; }
    // Must use the same test as resizeEvent, or the reserved height would not match the lines
    // drawn. For example, with an inset of 4, a text of 100 and a link of 180, a width of 284
    // gives one line and 283 gives two.
    int heightForWidth(int width) const override { return fitsOneLine(width) ? lineHeight() : 2 * lineHeight(); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int line = lineHeight();
        const QSize text = text_->sizeHint();
        const QSize link = link_->sizeHint();
        // Centred within the first line's height, as the text and the link can differ in height.
        // The width is capped so that the text ends at the widget's edge.
        text_->setGeometry(kInset, (line - text.height()) / 2, std::min(text.width(), width() - kInset), text.height());
        if (fitsOneLine(width()))
            link_->setGeometry(kInset + text.width(), (line - link.height()) / 2, link.width(), link.height());
        else
            link_->setGeometry(0, line + (line - link.height()) / 2, link.width(), link.height());
    }

private:
    // Both lines share the taller widget's height, so the second one starts exactly at this
    // offset.
    int lineHeight() const { return std::max(text_->sizeHint().height(), link_->sizeHint().height()); }
    bool fitsOneLine(int width) const
    {
        return kInset + text_->sizeHint().width() + link_->sizeHint().width() <= width;
    }

    QWidget* text_;
    QWidget* link_;
};

} // namespace registration_page_detail

RegistrationPage::RegistrationPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RegistrationPage"));
    auto* body = new AuthScrollBody;
    QVBoxLayout* column = body->column();
    using namespace registration_page_detail;

    caption_ = new KitText(QStringLiteral("Регистрация"), captionStyle(), Qt::AlignHCenter, 1);
    logo_ = new AliveLogo(caption_);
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

    // Submitting a field moves the focus down the form: name, e-mail, password, and from there the
    // registration itself.
    nameField_->setOnSubmitted([this](const QString&) { emailField_->setFocus(Qt::TabFocusReason); });
    emailField_->setOnSubmitted([this](const QString&) { passwordField_->setFocus(Qt::TabFocusReason); });
    passwordField_->setOnSubmitted([this](const QString&) {
        // Submitting from the keyboard bypasses the button, so the condition that refresh applies
        // to the button is repeated here.
        if (provider_ && provider_->canRegister())
            runRegister();
    });
    for (AppTextField* f : {nameField_, emailField_, passwordField_})
        f->setOnTapOutside([] {}); // a press outside the fields leaves the focus where it is

    // Rules row: the check box, "Принимаю " and the link to the help page.
    auto* rulesRow = new QHBoxLayout;
    rulesRow->setContentsMargins(0, 8, 0, 0);
    rulesRow->setSpacing(0);
    rules_ = new QCheckBox;
    rules_->setObjectName(QStringLiteral("rulesBox"));
    rules_->setCursor(Qt::PointingHandCursor);
    // clicked comes only from the user, unlike toggled, which setChecked in refresh would also
    // fire and so flip the provider's flag back.
    connect(rules_, &QCheckBox::clicked, this, [this] {
        if (provider_)
            provider_->toggleRules();
        else
            refresh();
    });
    accept_ = new KitText(QStringLiteral("Принимаю "), acceptStyle(), Qt::AlignLeft, 1);
    // The style is passed as a function, not a value, so it can be read again for the current
    // theme; changeEvent restyles only the caption and the accept text.
    rulesLink_ = new AuthTextLink(
        QStringLiteral("правила приложения"),
        [] { return MyTheme::current().bodyTextStyle.withSize(20).withColor(MyTheme::current().accentColor); },
        [] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/help"))); });
    rulesLink_->setObjectName(QStringLiteral("rulesLink"));
    auto* rulesText = new RulesText(accept_, rulesLink_);
    // The box stands by the first line of the text.
    rules_->setFixedHeight(rulesText->minimumSizeHint().height());
    rulesRow->addWidget(rules_, 0, Qt::AlignTop);
    rulesRow->addWidget(rulesText, 1, Qt::AlignTop);
    column->addLayout(rulesRow);
    column->addSpacing(48);

    auto* submit = new AuthSubmitButton(QStringLiteral("Регистрация"));
    submit->setObjectName(QStringLiteral("registerButton"));
    spinner_ = submit->spinner();
    button_ = submit;
    column->addWidget(button_);
    column->addSpacing(12);

    scaffold_ = mountAuthForm(this, body);

    // Comes last, because replaceProvider uses the bindings and refresh writes to the fields, box,
    // spinner and button made above.
    followAuthSession(this, &RegistrationPage::replaceProvider);
}

RegistrationPage::~RegistrationPage() = default;

void RegistrationPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && caption_) {
        caption_->setStyle(registration_page_detail::captionStyle());
        accept_->setStyle(registration_page_detail::acceptStyle());
    }
    QWidget::changeEvent(event);
}

void RegistrationPage::replaceProvider()
{
    // The page is the parent, so a holder still in place is deleted with the page. A registration
    // already running goes on, since registerUser keeps what it needs in its own frame.
    const auto make = [this](AuthProvider& auth) { return new RegistrationProvider(auth, this); };
    if (!replaceAuthHolder(this, provider_, make, &RegistrationPage::refresh))
        return;
    // The controllers are members of the holder, so each new holder needs all three bindings moved
    // to it; otherwise typing would not reach the provider that registers.
    nameBinding_->bind(&provider_->nameController);
    emailBinding_->bind(&provider_->emailController);
    passwordBinding_->bind(&provider_->passwordController);
    // Shows the new holder's starting state: no errors, no spinner and an unticked rules box, so
    // the rules have to be accepted again after a replacement.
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
    // An empty optional is passed on as well, which is how a cleared error leaves the field.
    nameField_->setErrorText(provider_->nameError);
    emailField_->setErrorText(provider_->emailError);
    rules_->setChecked(provider_->rulesAccepted);
    spinner_->setVisible(provider_->isLoading);
    // An empty handler stands for a button that cannot be pressed yet. canRegister does not look
    // at isLoading, so the handler stays during a request and registerUser itself ignores the
    // extra tap.
    if (provider_->canRegister())
        button_->setOnPressed([this] { runRegister(); });
    else
        button_->setOnPressed({});
}
