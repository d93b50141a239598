/*
 * Turns the current tab and the session state into a row of icon buttons with a sliding marker,
 * painted on a shell surface that other bars can share. Change signals from the tab provider, the
 * session and the extra watched notifiers lead to rebuild(), which throws the buttons away,
 * creates new ones from the state at that moment and then moves the marker. A tap runs the handler
 * stored in the button's Spec, which requests a tab replacement; the button itself keeps its look
 * until the next rebuild. The shell paints first and reports its height on resize and show, and
 * the marker is painted over it.
 */
#include "navigation/bottom_nav_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "navigation/global_navigator.h"
#include "navigation/main_screen.h"
#include "navigation/nav_animation.h"
#include "navigation/nav_backdrop.h"
#include "navigation/nav_entry_painter.h"
#include "components/icons/nav_icons.h"
#include "navigation/nav_session.h"
#include "utils/async.h"
#include "utils/my_theme.h"

// ---- BottomBarShell ------------------------------------------------------------------------------

BottomBarShell::BottomBarShell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BottomBarShell"));
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(kHorizontalInset, 0, kHorizontalInset, 0);
    layout_->setSpacing(0);
    // Minimum and maximum height are both set, so layouts cannot stretch the bar; an inset of 33.6
    // gives 56 + 34 = 90.
    setFixedHeight(kHeight + qRound(GlobalNavigator::instance().bottomSystemInset()));
}

// Replaces the content; null just empties the bar. The previous widget is deleted from the event
// loop, not at once, so code still running inside it can finish.
void BottomBarShell::setContent(QWidget* content)
{
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        content->setParent(this);
        layout_->addWidget(content);
        content->show();
    }
}

QSize BottomBarShell::sizeHint() const
{
    return {QWidget::sizeHint().width(), kHeight + qRound(GlobalNavigator::instance().bottomSystemInset())};
}

void BottomBarShell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Blurred translucent surface (opacity 0.75, blur 7), then the background gradient: full at the
    // bottom, 1 % at the top.
    NavBackdrop::paintBarSurface(p, this, backdrop_, Qt::BottomEdge);
}

void BottomBarShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportHeight();
}

// Showing reports too, because a bar that is hidden and shown again at the same size gets no
// resize event.
void BottomBarShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reportHeight();
}

void BottomBarShell::reportHeight()
{
    GlobalNavigator::instance().setBottomBarHeight(height());
}

// ---- BottomNavIconButton -------------------------------------------------------------------------

BottomNavIconButton::BottomNavIconButton(Spec spec, QWidget* parent) : NavEntryWidget(parent), spec_(std::move(spec))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
}

void BottomNavIconButton::tap()
{
    if (spec_.selected || !spec_.onTap)
        return;
    spec_.onTap();
}

void BottomNavIconButton::longPress()
{
    if (spec_.onLongPress)
        spec_.onLongPress();
}

void BottomNavIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    const QRectF area = rect();
    const bool selected = spec_.selected;
    const qreal size = selected ? spec_.size : spec_.idleSize.value_or(spec_.size);
    const QString icon = selected ? spec_.selectedIcon : spec_.idleIcon;
    // An explicit colour wins in both states and also switches off the glow below.
    const QColor color = spec_.color.value_or(selected ? theme.accentColor : theme.foregroundColor);
    if ((hovered() || hasFocus()) && !selected)
        NavEntryPainter::paintWash(p, area, 0.08, size / 2 + 8);
    if (selected && !spec_.color) {
        // Soft glow: the icon in the shadow colour at 50 %, blurred by 2.
        const QPixmap glow = NavIcons::pixmap(icon, size, NavEntryPainter::withAlpha(theme.shadowColor, 0.5),
                                              devicePixelRatioF());
        const QPointF at = NavEntryPainter::iconOrigin(area, size);
        // Four copies, each shifted by one pixel, overlap to imitate the blur; the sharp icon is
        // drawn last so that it stays on top.
        for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            p.drawPixmap(at + d, glow);
    }
    NavEntryPainter::paintIcon(p, area, icon, size, color, devicePixelRatioF());
}

// ---- BottomNavBar --------------------------------------------------------------------------------

BottomNavBar::BottomNavBar(QWidget* parent) : BottomBarShell(parent)
{
    setObjectName(QStringLiteral("BottomNavBar"));
    row_ = new QWidget(this);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(0);
    // The row must exist before the first rebuild(), which parents the buttons to it and fills its
    // layout.
    setContent(row_);
    auto& tabs = BottomBarNavigationProvider::instance();
    connect(&tabs, &ChangeNotifier::changed, this, &BottomNavBar::rebuild);
    connect(&NavSession::instance(), &ChangeNotifier::changed, this, &BottomNavBar::rebuild);
    // Review status and connectivity.
    if (const auto& watches = NavSession::shellSources().bottomBarWatches)
        for (ChangeNotifier* holder : watches())
            connect(holder, &ChangeNotifier::changed, this, &BottomNavBar::rebuild);
    rebuild();
}

int BottomNavBar::indicatorIndex(const QString& tab)
{
    if (tab == QLatin1String("/animes"))
        return 1;
    if (tab == QLatin1String("/profile") || tab == QLatin1String("/auth"))
        return 2;
    if (tab == QLatin1String("/lastWatch") || tab == QLatin1String("/downloads"))
        return 3;
    return 0;
}

// The divisor is twice the number of buttons, so one index step moves the marker by one button's
// share. With w = 410 and four buttons, index 1 gives 45 × 3 − 20 = 115 and index 2 gives 45 × 5 −
// 20 = 205, a step of 90 = 360 / 4.
qreal BottomNavBar::indicatorLeft(qreal w, int index, bool threeButtons)
{
    return (w - 50) / (threeButtons ? 6.0 : 8.0) * (2 * index + 1) - 20;
}

qreal BottomNavBar::indicatorTarget() const
{
    return indicatorLeft(window()->width(), indicatorIndex(BottomBarNavigationProvider::instance().currentTab()),
                         threeButtons_);
}

QStringList BottomNavBar::buttonNames() const
{
    return order_;
}

// Null for a name not in the bar now, such as "auth" while signed in. Each rebuild replaces the
// buttons, so look them up again instead of keeping the pointer.
BottomNavIconButton* BottomNavBar::button(const QString& name) const
{
    return buttons_.value(name);
}

void BottomNavBar::rebuild()
{
    for (auto& b : buttons_)
        if (b) {
            rowLayout_->removeWidget(b);
            // Leaving the layout does not hide a widget, and deleteLater() keeps it alive until
            // the event loop runs; without hide() the old button could show beside the new ones.
            // Deferred deletion also matters if a button's own tap handler leads here.
            b->hide();
            b->deleteLater();
        }
    buttons_.clear();
    order_.clear();

    const QString tab = BottomBarNavigationProvider::instance().currentTab();
    const bool signedIn = NavSession::isSignedIn();
    const bool review = NavSession::isReviewMode();
    const bool connected = NavSession::isConnected();
    // Handlers hold a weak pointer, so one that runs after the bar is gone does nothing.
    QPointer<BottomNavBar> self = this;
    auto go = [self](const QString& key) {
        return [self, key] {
            if (self)
                BottomBarNavigationRiverpod::of(self).pushReplace(key);
        };
    };
    auto add = [&](const QString& name, BottomNavIconButton::Spec spec) {
        auto* b = new BottomNavIconButton(std::move(spec), row_);
        b->setObjectName(name);
        // 6 px of horizontal margin around a compact icon button; equal shares of the width.
        b->setContentsMargins(6, 0, 6, 0);
        rowLayout_->addWidget(b, 1);
        buttons_.insert(name, b);
        // The map sorts by name, so the left-to-right order is kept separately.
        order_ << name;
    };
    using Spec = BottomNavIconButton::Spec;
    add(QStringLiteral("home"), Spec{QStringLiteral("home-bold"), QStringLiteral("home-outline"),
                                     tab == QLatin1String("/home"), 26, 26, go(QStringLiteral("/home")), {}, {}});
    add(QStringLiteral("catalogue"), Spec{QStringLiteral("catalogue"), QStringLiteral("catalogue"),
                                          tab == QLatin1String("/animes"), 22, 22, go(QStringLiteral("/animes")), {}, {}});
    if (signedIn) {
        Spec profile{QStringLiteral("profile-bold"), QStringLiteral("profile-outline"),
                     tab == QLatin1String("/profile"), 28, 26, go(QStringLiteral("/profile")), {}, {}};
        // The admin check runs at the press, not at the rebuild, so it uses the state of that
        // moment.
        profile.onLongPress = [] {
            if (NavSession::isAdmin())
                spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/adminka")));
        };
        add(QStringLiteral("profile"), profile);
    } else {
        add(QStringLiteral("auth"), Spec{QStringLiteral("profile-bold"), QStringLiteral("profile-outline"),
                                         tab == QLatin1String("/auth"), 28, 26, go(QStringLiteral("/auth")), {}, {}});
    }
    if (!review) {
        if (connected)
            add(QStringLiteral("lastWatch"), Spec{QStringLiteral("history-bold"), QStringLiteral("history-outline"),
                                                  tab == QLatin1String("/lastWatch"), 27, 27,
                                                  go(QStringLiteral("/lastWatch")), {}, {}});
        else
            add(QStringLiteral("downloads"), Spec{QStringLiteral("folder-solid"), QStringLiteral("folder-regular"),
                                                  tab == QLatin1String("/downloads"), 27, 27,
                                                  go(QStringLiteral("/downloads")), {}, {}});
    }
    // Must be set before moveIndicator(), because indicatorTarget() picks its divisor from it.
    threeButtons_ = review;
    // The position starts at −1, so the first call places the marker without a slide.
    moveIndicator(indicatorX_ >= 0);
}

void BottomNavBar::moveIndicator(bool animate)
{
    const qreal target = indicatorTarget();
    if (indicatorAnimation_) {
        // Rebuilds often leave the tab unchanged; a slide already heading for this target goes on
        // instead of restarting.
        if (indicatorAnimation_->endValue().toReal() == target)
            return;
        indicatorAnimation_->stop();
    }
    // qFuzzyCompare is relative and unreliable near zero; adding 1000 to both sides gives a nearly
    // constant tolerance of about a billionth of a pixel.
    if (!animate || !isVisible() || qFuzzyCompare(indicatorX_ + 1000, target + 1000)) {
        indicatorX_ = target;
        update();
        return;
    }
    // Starts from the drawn position, so a tab change in mid-slide turns the marker without a
    // jump.
    NavAnimation::run(this, indicatorAnimation_, indicatorX_, target, kIndicatorMs, QEasingCurve::InOutCubic,
                      [this](qreal x) {
                          indicatorX_ = x;
                          update();
                      });
}

// The target depends on the width, so a running slide would end in the wrong place; it is stopped
// and the marker jumps.
void BottomNavBar::resizeEvent(QResizeEvent* event)
{
    BottomBarShell::resizeEvent(event);
    if (indicatorAnimation_)
        indicatorAnimation_->stop();
    indicatorX_ = indicatorTarget();
}

void BottomNavBar::changeEvent(QEvent* event)
{
    // Colours are read from the theme while painting, so a repaint is enough and no button is
    // rebuilt.
    if (event->type() == QEvent::PaletteChange)
        update();
    BottomBarShell::changeEvent(event);
}

void BottomNavBar::paintEvent(QPaintEvent* event)
{
    // The shell's painter is finished when this returns, which matters because only one painter
    // may be active on a widget at a time.
    BottomBarShell::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    // The indicator: 40 × 4 at the top edge, bottom corners rounded 10, soft shadow below.
    const QRectF bar(indicatorX_, 0, 40, 4);
    const QPainterPath path = NavEntryPainter::edgeRoundedBar(bar, Qt::BottomEdge, 2);
    const QColor shadow = NavEntryPainter::withAlpha(theme.shadowColor, 0.10);
    // Three translucent layers, largest first, build a shadow that is darkest near the bar: spread
    // 3 covers y −2 to 8, spread 1 covers 0 to 6. What lies above 0 is clipped by the widget.
    for (int spread = 3; spread >= 1; --spread) {
        QPainterPath s;
        s.addRoundedRect(bar.adjusted(-spread, 1 - spread, spread, 1 + spread), 10, 10);
        p.fillPath(s, shadow);
    }
    p.fillPath(path, theme.accentColor);
}
