/*
 * Builds the two home screen bars, the painted title they share and the feed button with its
 * unread badge. Both bars measure the top-level window through smallWindow and listen to its
 * resize events, so crossing the size limit hides one and shows the other. Pressing the feed
 * button clears the unread counter in the feed provider, whose change signal repaints the badge,
 * and then works the end drawer. The title computes its size and its painting from the same font
 * and padding.
 */
#include "home_page/widgets/home_app_bar.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "components/buttons/kit_icon_button.h"
#include "components/icons/app_icons.h"
#include "home_page/providers/feed_provider.h"
#include "navigation/main_screen.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace home_app_bar_detail {
// The top-level window decides, not the bar's own width, so both bars reach the same answer
// wherever they sit in the layout.
bool smallWindow(const QWidget* w)
{
    const QWidget* top = w->window();
    return SizeExtensions::isSm(top ? top->width() : w->width());
}
} // namespace home_app_bar_detail

namespace hab_d = home_app_bar_detail;

// ---- VelmoraWordmark ---------------------------------------------------------------------------

VelmoraWordmark::VelmoraWordmark(bool badge, QWidget* parent) : QWidget(parent), badge_(badge)
{
    setObjectName(QStringLiteral("VelmoraTitle"));
    setAccessibleName(kText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Built from the current theme on each call, and used for measuring as well as painting; setting a
// different font in one of those places would clip or misplace the letters.
QFont VelmoraWordmark::wordmarkFont() const
{
    QFont font = MyTheme::current().titleTextStyle.font();
    font.setPixelSize(int(kSize));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing);
    return font;
}

QMargins VelmoraWordmark::padding() const
{
    // On the badge the spacing after the last letter stands in for most of the right padding.
    return badge_ ? QMargins(12, 4, 2, 4) : QMargins(0, 0, 0, 0);
}

// The advance includes the 10 pixels after every letter, so the seven letters carry 70 pixels of
// spacing, the last 10 of them blank. On the badge that blank plus the right padding of 2 equals
// the left padding of 12.
QSize VelmoraWordmark::sizeHint() const
{
    const QFontMetrics metrics(wordmarkFont());
    const QMargins pad = padding();
    return QSize(metrics.horizontalAdvance(kText) + pad.left() + pad.right(), metrics.height() + pad.top() + pad.bottom());
}

QRect VelmoraWordmark::textRect() const
{
    return rect().marginsRemoved(padding());
}

void VelmoraWordmark::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (badge_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::black));
        p.drawRoundedRect(QRectF(rect()), theme.borderRadius, theme.borderRadius);
    }
    p.setFont(wordmarkFont());
    p.setPen(badge_ ? QColor(Qt::white) : theme.titleTextStyle.color);
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, kText);
}

// The widget has no parent yet, so the caller must put it into a layout or give it an owner.
QWidget* makeVelmoraTitle(bool badge)
{
    return new VelmoraWordmark(badge);
}

// ---- UserFeedIcon ------------------------------------------------------------------------------

UserFeedIcon::UserFeedIcon(FeedProvider* feed, QWidget* parent)
    : QWidget(parent), feed_(feed ? feed : providers().feedProvider())
{
    // The 8 extra pixels leave a margin of 4 on each side of the icon, which is where the badge
    // sticks out.
    setFixedSize(kIconSize + 8, kIconSize + 8);
    // Clicks pass through to the surrounding button, which does the handling.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (feed_)
        connect(feed_, &ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

// feed_ is a QPointer, so a destroyed provider reads as null and the badge simply disappears.
QString UserFeedIcon::badgeText() const
{
    return feed_ ? FeedProvider::badgeText(feed_->unreadCount()) : QString();
}

void UserFeedIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(4, 4, kIconSize, kIconSize);
    AppIcons::paint(p, icon, AppIcons::material(QStringLiteral("newspaper")), MyTheme::current().foregroundColor);
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    // The icon's right edge is at 28, so the circle starts at 28 - 16 + 4 = 16 and ends at 32,
    // flush with the widget's right edge.
    const QRectF circle(icon.right() - kBadgeSize + 4, 0, kBadgeSize, kBadgeSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Qt::red));
    p.drawEllipse(circle);
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, badge);
}

// ---- HomePageUserFeedIcon ----------------------------------------------------------------------

HomePageUserFeedIcon::HomePageUserFeedIcon(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePageUserFeedIcon"));
    setFixedSize(kBoxWidth, 40);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new UserFeedIcon, 0, Qt::AlignCenter);
}

// The counter is reset first and on every press, including one that closes the drawer. A scaffold
// found from this widget gets the toggle; otherwise the request goes to the phone shell's
// navigation, which is asked to open.
void HomePageUserFeedIcon::press()
{
    providers().feedProvider()->resetFeedCounter();
    if (auto* scaffold = ResponsiveScaffold::maybeOf(this)) {
        scaffold->toggleEndDrawer();
        return;
    }
    BottomBarNavigationProvider::instance().openEndDrawer();
}

void HomePageUserFeedIcon::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        press();
        return;
    }
    // Other buttons go to the base class, which ignores the event so that a parent can have it.
    QWidget::mousePressEvent(event);
}

void HomePageUserFeedIcon::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- HomePageAppBar ----------------------------------------------------------------------------

HomePageAppBar::HomePageAppBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePageAppBar"));
    bar_ = new AppAppBar(nullptr, makeVelmoraTitle(false), {new HomePageUserFeedIcon});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    applySizeClass();
}

// Reports nothing on small windows, so a layout reserves no room for the hidden bar.
QSize HomePageAppBar::sizeHint() const
{
    return hab_d::smallWindow(this) ? QSize(0, 0) : bar_->sizeHint();
}

// Called from the constructor and after each resize of the bar or its window. The height depends
// on the window's width alone, so setting it from inside resizeEvent settles instead of looping.
void HomePageAppBar::applySizeClass()
{
    const bool small = hab_d::smallWindow(this);
    bar_->setVisible(!small);
    setFixedHeight(small ? 0 : AppAppBar::kHeight);
    // The window may change once the bar is placed in a parent, hence the repeated call. Qt keeps
    // one entry for a filter installed twice on the same object, so the calls do not add up.
    if (window() && window() != this)
        window()->installEventFilter(this);
}

void HomePageAppBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizeClass();
}

bool HomePageAppBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        applySizeClass();
    return QWidget::eventFilter(watched, event);
}

// ---- SmallHomePageAppBar -----------------------------------------------------------------------

SmallHomePageAppBar::SmallHomePageAppBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SmallHomePageAppBar"));
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* menu = new KitIconButton(AppIcons::material(QStringLiteral("menu")), 24, 48, [] {
        // Without a phone shell the tap does nothing.
        if (BottomBarNavigationProvider::instance().scaffold())
            BottomBarNavigationProvider::instance().openDrawer();
    });
    menu->setObjectName(QStringLiteral("HomeMenuButton"));
    layout->addWidget(menu);
    // The equal stretches on both sides of the badge share the free width between them.
    layout->addStretch(1);
    layout->addWidget(makeVelmoraTitle(true));
    layout->addStretch(1);
    layout->addWidget(new HomePageUserFeedIcon);
}

void SmallHomePageAppBar::applySizeClass()
{
    setVisible(hab_d::smallWindow(this));
}

// The constructor may run before the bar has its final window, so the filter is installed on show.
// It stays in place after applySizeClass hides the bar, and that is how a later resize to a small
// window can bring it back.
void SmallHomePageAppBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() && window() != this)
        window()->installEventFilter(this);
    applySizeClass();
}

bool SmallHomePageAppBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        applySizeClass();
    return QWidget::eventFilter(watched, event);
}
