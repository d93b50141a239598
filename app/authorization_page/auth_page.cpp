/*
 * Puts a two-way switch on the page: Authorized gets one builder for the signed-out hub and one
 * for the user's profile. The session drives it: on each notification the page first takes a fresh
 * LoginProvider, then lets Authorized refresh. Button callbacks look up the provider at press
 * time, and refresh() copies its loading flags into the widgets, so a hub that is already built
 * keeps working after the provider is replaced. Hub parts are held in QPointers, which turn null
 * when the hub is deleted, so code that touches them checks first.
 */
#include "authorization_page/auth_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "authorization_page/auth_scaffold.h"
#include "authorization_page/providers/login_provider.h"
#include "authorization_page/widgets/alive_logo.h"
#include "authorization_page/widgets/vk_sign_in_button.h"
#include "components/authorized.h"
#include "components/buttons/app_long_button.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/global_navigator.h"
#include "navigation/screen_registry.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "provider_container.h"

namespace auth_page_detail {

// Used for both the mark and its spinner. The alpha byte comes first, so it is read back with
// fromRgba.
constexpr QRgb kGoogleRed = 0xFFEA4335;

// An icon drawn centred in a fixed square slot; the colour is asked for at paint time.
class IconSlot : public QWidget {
public:
    // `color` must hold a callable: painting calls it without a check.
    IconSlot(AppIconData icon, double iconSize, int slot, std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent), icon_(std::move(icon)), size_(iconSize), color_(std::move(color))
    {
        setFixedSize(slot, slot);
        // Lets presses through to the button this icon sits in.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Floating-point centre: a 30 px slot gives 15, so a 26 px icon starts at 2 and has equal
        // space on both sides. The integer centre would be 14.
        const QPointF c = QRectF(rect()).center();
        AppIcons::paint(p, QRectF(c.x() - size_ / 2, c.y() - size_ / 2, size_, size_), icon_, color_());
    }

private:
    AppIconData icon_;
    double size_;
    std::function<QColor()> color_;
};

// The 1.5 px separator line. It sits in the hub's column, which keeps 24 px from the page's sides,
// and stays 40 px from the page's sides.
class Separator : public QWidget {
public:
    static constexpr int kInset = 40 - 24;
    Separator() { setFixedHeight(2); }

protected:
    // A column 652 px wide gives a line from x = 16, 620 px long. The y offset of 0.25 centres 1.5
    // px in the 2 px height, and below 32 px of width the length stops at 0.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(kInset, 0.25, std::max(0, width() - 2 * kInset), 1.5), MyTheme::current().outlineColor);
    }
};

// Keeps a kit button's drawn body as wide as the button's own width (the row gives the Google and
// VK buttons equal halves).
class FillWidth : public QObject {
public:
    using QObject::QObject;
    // Runs before the button handles its own resize, when width() is already the new one. It works
    // inwards from there: 300 px with 6 px of padding on each side and no margins gives content of
    // 288 x 40. The event is passed on, so the button still sees it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto* button = qobject_cast<KitButton*>(watched)) {
                const QMargins pad = button->padding();
                const int w = std::max(0, button->width() - pad.left() - pad.right());
                const QMargins m = button->margin();
                const QSize content(std::max(0, w - m.left() - m.right()), 40);
                // A resize that leaves the content size as it was stops here, so setting the size
                // cannot keep triggering itself.
                if (content != lastContent_) {
                    lastContent_ = content;
                    button->setContentSize(content);
                }
            }
        return QObject::eventFilter(watched, event);
    }

private:
    // Starts as an invalid size (-1, -1), so the first resize is applied even if the width comes
    // out as 0.
    QSize lastContent_;
};

// The label has no parent yet; the button or layout it is handed to takes it over. Mouse events
// pass through it to the button.
QLabel* buttonLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace auth_page_detail

AuthPage::AuthPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AuthPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<AuthPage> self(this);
    // Both builders run when Authorized asks for a view. The hub may be built before provider_ is
    // set; refresh() then returns early, and replaceProvider() below brings the widgets up to
    // date.
    authorized_ = new Authorized(
        nullptr, [this] { return buildHub(); },
        [self](const User& user) -> QWidget* {
            ScreenSpec spec;
            spec.screen = RouteScreen::ProfilePage;
            spec.id = user.userId;
            // The parent is looked up when the profile is built, since the page may have been
            // moved to another parent after its construction.
            return ScreenRegistry::build(spec, self ? self->parentWidget() : nullptr);
        },
        this);
    layout->addWidget(authorized_);
    if (AuthProvider* auth = providers().authProvider())
        connect(auth, &ChangeNotifier::changed, this, [this] {
            // The provider goes first, so a hub built by the refresh below already reads the flags
            // of the new one.
            replaceProvider();
            authorized_->refresh();
        });
    replaceProvider();
}

AuthPage::~AuthPage() = default;

bool AuthPage::showsProfile() const
{
    return authorized_->showsSignedIn();
}

// Makes a new hub without a parent and points the member pointers at its parts, replacing those of
// an earlier hub.
QWidget* AuthPage::buildHub()
{
    using namespace auth_page_detail;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 16);
    column->setSpacing(6);

    // The only stretched item of the column: spare height goes to the logo and the buttons stay at
    // the bottom.
    column->addWidget(new AliveLogo, 1, Qt::AlignCenter);

    loginButton_ = new AppLongButton(buttonLabel(QStringLiteral("Войти")),
                                     [] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/login"))); });
    loginButton_->setObjectName(QStringLiteral("hubLoginButton"));
    loginButton_->setMinimumWidth(1); // as wide as the window allows, never wider than the column
    column->addWidget(loginButton_);
    registrationButton_ = new AppLongButton(
        buttonLabel(QStringLiteral("Регистрация")),
        [] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/registration"))); });
    registrationButton_->setObjectName(QStringLiteral("hubRegistrationButton"));
    registrationButton_->setMinimumWidth(1); // as wide as the window allows, never wider than the column
    column->addWidget(registrationButton_);

    auto* separator = new Separator;
    separator->setObjectName(QStringLiteral("hubSeparator"));
    column->addSpacing(10);
    column->addWidget(separator);
    column->addSpacing(10);

    // Apple: the button, or a 25 px spinner in its place.
    auto* appleContent = new QWidget;
    appleContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* appleRow = new QHBoxLayout(appleContent);
    appleRow->setContentsMargins(0, 0, 0, 0);
    appleRow->setSpacing(10);
    appleRow->addStretch(1);
    // The colour follows the theme by itself, as it is read at each paint: black on light, white
    // on dark.
    appleRow->addWidget(new IconSlot(AppIcons::appleMark(), 26, 30, [] {
        return MyTheme::current().isLight ? QColor(Qt::black) : QColor(Qt::white);
    }));
    appleRow->addWidget(buttonLabel(QStringLiteral("Apple")));
    appleRow->addStretch(1);
    QPointer<AuthPage> self(this);
    // provider_ is read at the press and not captured, because the object behind it changes with
    // every session notification.
    appleButton_ = new AppLongButton(appleContent, [self] {
        if (self && self->provider_)
            self->provider_->appleButton();
    });
    appleButton_->setObjectName(QStringLiteral("appleButton"));
    appleButton_->setMinimumWidth(1); // as wide as the window allows, never wider than the column
    // This colour is read once, here; changeEvent() renews it when the theme changes.
    appleSpinner_ = new AuthSpinner(MyTheme::current().accentColor, 25, 3);
    appleSpinner_->setFixedSize(25, 25);
    // Both widgets share the box and refresh() shows one of them. A hidden widget takes no room in
    // a layout, so the other gets the place.
    auto* appleBox = new QVBoxLayout;
    appleBox->setContentsMargins(0, 0, 0, 0);
    appleBox->addWidget(appleButton_);
    appleBox->addWidget(appleSpinner_, 0, Qt::AlignCenter);
    column->addLayout(appleBox);

    // Google and VK ID side by side, equal widths, 24 apart.
    auto* googleContent = new QWidget;
    googleContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* googleRow = new QHBoxLayout(googleContent);
    googleRow->setContentsMargins(0, 0, 0, 0);
    googleRow->setSpacing(0);
    // Mark and spinner lie on top of each other in a slot of fixed size without a layout, so
    // swapping them does not move the text. The spinner's offset is (40 - 24) / 2 = 8.
    auto* googleSlot = new QWidget;
    googleSlot->setFixedSize(40, 40);
    googleMark_ = new IconSlot(AppIcons::googleMark(), 28, 40, [] { return QColor::fromRgba(kGoogleRed); }, googleSlot);
    googleSpinner_ = new AuthSpinner(QColor::fromRgba(kGoogleRed), 24, 4, googleSlot);
    googleSpinner_->setGeometry(8, 8, 24, 24);
    // Fixed colours, not the theme's: the button is white in both themes.
    ThemeTextStyle googleText;
    googleText.color = Qt::black;
    googleText.size = 16;
    googleText.weight = 700;
    googleText.family = QStringLiteral("Roboto");
    // Three equal stretches share the free width: 90 px left over puts 30 before the mark, 30
    // between mark and text and 30 after it.
    googleRow->addStretch(1);
    googleRow->addWidget(googleSlot, 0, Qt::AlignVCenter);
    googleRow->addStretch(1);
    googleRow->addWidget(new KitText(QStringLiteral("Google"), googleText, Qt::AlignCenter, 1), 0, Qt::AlignVCenter);
    googleRow->addStretch(1);
    googleButton_ = new KitButton(googleContent, [self] {
        if (self && self->provider_)
            self->provider_->googleButton();
    });
    googleButton_->setObjectName(QStringLiteral("googleButton"));
    googleButton_->setColor(QColor(Qt::white));
    googleButton_->setPadding(QMargins(6, 6, 6, 6));

    vkButton_ = new VkSignInButton([self] {
        if (self && self->provider_)
            self->provider_->vkButton();
    });
    auto* lastRow = new QHBoxLayout;
    lastRow->setContentsMargins(0, 0, 0, 0);
    lastRow->setSpacing(24);
    for (KitButton* b : {static_cast<KitButton*>(googleButton_), static_cast<KitButton*>(vkButton_)}) {
        // An explicit minimum replaces the button's own minimum size hint, which could otherwise
        // make the halves unequal. 0 would count as not set, so 1 is the smallest that works.
        b->setMinimumWidth(1);
        b->setSizePolicy(QSizePolicy::Expanding, b->sizePolicy().verticalPolicy());
        // One filter per button, since each remembers its own last size; it is deleted with the
        // button. In a 652 px column each button gets (652 - 24) / 2 = 314.
        b->installEventFilter(new FillWidth(b));
        lastRow->addWidget(b, 1);
    }
    column->addLayout(lastRow);

    scaffold_ = new AuthScaffold(nullptr, body);
    // A new hub shows the provider's present state at once. Without this the Apple button and its
    // spinner would both be visible until the next notification.
    refresh();
    return scaffold_;
}

void AuthPage::changeEvent(QEvent* event)
{
    // A palette change is taken as the sign of a new theme. The spinner is null while no hub
    // exists.
    if (event->type() == QEvent::PaletteChange && appleSpinner_)
        appleSpinner_->setColor(MyTheme::current().accentColor);
    QWidget::changeEvent(event);
}

// The new provider is a child of the page and reports to refresh(). Without a session holder the
// page keeps what it has.
void AuthPage::replaceProvider()
{
    const auto make = [this](AuthProvider& auth) { return new LoginProvider(auth, nullptr, this); };
    if (!replaceAuthHolder(this, provider_, make, &AuthPage::refresh))
        return;
    // The new provider has not notified yet, so flags shown for the old one, such as a running
    // spinner, are replaced here.
    refresh();
}

// Safe to call in any state: it does nothing without a provider and skips parts that are gone.
// While Apple loads the whole button gives way to the spinner; for Google only the mark does, and
// the VK button shows loading itself.
void AuthPage::refresh()
{
    if (!provider_)
        return;
    if (appleButton_ && appleSpinner_) {
        appleButton_->setVisible(!provider_->isAppleLoading);
        appleSpinner_->setVisible(provider_->isAppleLoading);
    }
    if (googleMark_ && googleSpinner_) {
        googleMark_->setVisible(!provider_->isGoogleLoading);
        googleSpinner_->setVisible(provider_->isGoogleLoading);
    }
    if (vkButton_)
        vkButton_->setLoading(provider_->isVkLoading);
}
