/*
 * Supplies the navigation around the friends lists: a side column, a bottom bar with a sliding
 * indicator, and an app bar whose title depends on the window width. These widgets hold no friend
 * data; they read counts from the list provider and the position from the tab provider or
 * controller, and update themselves when those signal a change. Taps go the other way and ask the
 * controller to animate to a tab. The tab numbers are shared throughout: 0 for sent requests, 1
 * for friends, 2 for received ones.
 */
#include "friends/widgets/friend_list_bars.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QTimer>
#include <QVariantAnimation>

#include "components/animation/kit_animation.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/pager/tab_controller.h"
#include "friends/providers/friend_list_tab_provider.h"
#include "friends/providers/friends_list_provider.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace friend_list_bars_detail {

QLabel* plainLabel(const QString& text, const ThemeTextStyle& style)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}

// A counter in a thin rounded frame (the narrow app bar's count).
class FramedCounter : public QLabel {
public:
    FramedCounter()
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        setFont(MyTheme::current().bodyTextStyle.withSize(16).font());
        setMinimumWidth(32);
        setFixedHeight(28);
        setContentsMargins(8, 0, 8, 0);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const MyTheme& t = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = t.bodyTextStyle.color;
        border.setAlphaF(0.3);
        p.setPen(QPen(border, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), t.smallBorderRadius, t.smallBorderRadius);
        // The text colour must be in the palette before QLabel draws, because that is where it
        // takes it from.
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, t.bodyTextStyle.color);
        setPalette(pal);
        QLabel::paintEvent(e);
    }
};

} // namespace friend_list_bars_detail

namespace flbd = friend_list_bars_detail;

bool FriendListFrame::isNarrow(double windowWidth)
{
    // The allowance is subtracted only from windows wider than it, so the subtraction cannot give
    // zero or a negative width.
    const double w = windowWidth > kNarrowAllowance ? windowWidth - kNarrowAllowance : windowWidth;
    return SizeExtensions::isSm(w);
}

QString FriendListFrame::tabLabel(int tab)
{
    // A tab number outside 0 to 2 falls to the friends label, as it does in countOf, so label and
    // count agree.
    switch (tab) {
    case 0: return QStringLiteral("Исходящие");
    case 2: return QStringLiteral("Запросы");
    default: return QStringLiteral("Друзья");
    }
}

// ---- FriendListSideBar ---------------------------------------------------------------------------

FriendListSideBar::FriendListSideBar(FriendsListProvider* lists, FriendListTabProvider* tabs, TabController* controller,
                                     QWidget* parent)
    : QWidget(parent), lists_(lists), tabs_(tabs)
{
    setObjectName(QStringLiteral("FriendListSideBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(12);
    struct Spec {
        QString label;
        QString icon;
        int tab; // -1: the search tile
    };
    // The order here is relied on elsewhere: tiles 0, 1, 2 stand for tabs 1, 2, 0, which litTile
    // translates and the counts in refresh follow. Moving an entry means changing those too.
    const QList<Spec> specs{{QStringLiteral("Друзья"), QStringLiteral("people"), 1},
                            {QStringLiteral("Запросы"), QStringLiteral("person-add"), 2},
                            {QStringLiteral("Исходящие"), QStringLiteral("location-history"), 0},
                            {QStringLiteral("Поиск друзей"), QStringLiteral("nav/person-search"), -1}};
    // Held weakly, so a tap after the controller is gone does nothing.
    QPointer<TabController> tab = controller;
    for (const Spec& s : specs) {
        std::function<void()> onTap;
        // The tab number is copied into the closure, because s refers to an entry of a local list
        // that dies with the constructor.
        if (s.tab >= 0)
            onTap = [tab, t = s.tab] {
                if (tab)
                    tab->animateTo(t);
            };
        else
            onTap = [] { spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/friendsFinder"))); };
        // The three tab tiles carry a counter (empty until the first load ends); the search tile none.
        const std::optional<QString> value = s.tab >= 0 ? std::optional<QString>(QString()) : std::nullopt;
        auto* tile = new ProfileIconButton(s.icon, onTap, s.label, value, false);
        tile->setObjectName(QStringLiteral("friendSideTile%1").arg(tiles_.size()));
        tiles_ << tile;
        column->addWidget(tile);
    }
    column->addStretch(1);
    if (lists_)
        connect(lists_, &ChangeNotifier::changed, this, &FriendListSideBar::refresh);
    if (tabs_)
        connect(tabs_, &ChangeNotifier::changed, this, &FriendListSideBar::refresh);
    refresh();
}

// Translates the active tab to a tile position: tab 0 lights tile 2. The result is -1 without a
// tab provider or for an unknown tab, and then no tile is lit.
int FriendListSideBar::litTile() const
{
    if (!tabs_)
        return -1;
    switch (tabs_->activeTab()) {
    case 1: return 0;
    case 2: return 1;
    case 0: return 2;
    default: return -1;
    }
}

QStringList FriendListSideBar::counters() const
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << tiles_[i]->value().value_or(QString());
    return out;
}

void FriendListSideBar::refresh()
{
    // A missing provider is treated as still loading, which leaves the counters blank and does not
    // show zeros.
    const bool loading = !lists_ || lists_->isLoading;
    // Listed in tile order, not tab order: with 5 friends, 2 received requests and 1 sent, the
    // tiles show 5, 2, 1.
    const QList<qsizetype> counts = lists_ ? QList<qsizetype>{lists_->friends.size(), lists_->pendings.size(), lists_->requests.size()}
                                           : QList<qsizetype>{0, 0, 0};
    const int lit = litTile();
    for (int i = 0; i < tiles_.size(); ++i) {
        if (i < 3)
            tiles_[i]->setValue(loading ? QString() : QString::number(counts[i]));
        tiles_[i]->setSelected(i == lit);
    }
}

// ---- FriendListNavIconButton ---------------------------------------------------------------------

FriendListNavIconButton::FriendListNavIconButton(int tab, const QString& icon, double iconSize, TabController* controller,
                                                 QWidget* parent)
    : QWidget(parent), tab_(tab), icon_(icon), iconSize_(iconSize), controller_(controller)
{
    setObjectName(QStringLiteral("friendTabButton%1").arg(tab));
    setCursor(Qt::PointingHandCursor);
    // Each button listens for itself, so on a tab change both the one left and the one entered
    // repaint. The overload is named because update has several forms.
    if (controller_)
        connect(controller_, &TabController::indexChanged, this, qOverload<>(&QWidget::update));
}

bool FriendListNavIconButton::isCurrent() const
{
    return controller_ && controller_->index() == tab_;
}

void FriendListNavIconButton::setCounter(std::optional<QString> counter)
{
    if (counter == counter_)
        return;
    counter_ = std::move(counter);
    update();
}

void FriendListNavIconButton::paintEvent(QPaintEvent*)
{
    const MyTheme& t = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon((width() - iconSize_) / 2, (height() - iconSize_) / 2, iconSize_, iconSize_);
    AppIcons::paint(p, icon, AppIcons::material(icon_), isCurrent() ? t.accentColor : t.foregroundColor);
    if (counter_) {
        QFont f = t.bodyTextStyle.withSize(11).withWeight(700).font();
        p.setFont(f);
        // The badge grows with its text but is never narrower than it is high: text 5 wide gives
        // 16, text 14 wide gives 22.
        const qreal w = std::max<qreal>(16, QFontMetricsF(f).horizontalAdvance(*counter_) + 8);
        // Centred on the icon's right edge; it starts 6 above the icon and, being 16 high, reaches
        // 10 down into it.
        const QRectF badge(icon.right() - w / 2, icon.top() - 6, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentColor);
        p.drawRoundedRect(badge, 8, 8);
        p.setPen(t.isLight ? QColor(Qt::white) : t.backgroundColor);
        p.drawText(badge, Qt::AlignCenter, *counter_);
    }
}

void FriendListNavIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !controller_ || isCurrent())
        return;
    controller_->animateTo(tab_);
}

// ---- FriendListBottomBar -------------------------------------------------------------------------

FriendListBottomBar::FriendListBottomBar(FriendsListProvider* lists, FriendListTabProvider* tabs, TabController* controller,
                                         QWidget* parent)
    : QWidget(parent), lists_(lists), tabs_(tabs)
{
    setObjectName(QStringLiteral("FriendListBottomBar"));
    setFixedHeight(BottomBarShell::kHeight);
    shell_ = new BottomBarShell(this);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // In tab order, since the loop index becomes the button's tab number; refresh counts on
    // buttons_[2] being the received requests.
    const QStringList icons{QStringLiteral("location-history"), QStringLiteral("people"), QStringLiteral("person-add")};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            layout->addStretch(1);
        auto* b = new FriendListNavIconButton(i, icons[i], 26, controller);
        buttons_ << b;
        layout->addWidget(b);
    }
    shell_->setContent(row);
    // A sibling of the shell and not part of its layout, so it can be moved freely; mouse events
    // pass through it to what lies below.
    indicator_ = new QWidget(this);
    indicator_->setObjectName(QStringLiteral("friendTabIndicator"));
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator_->setAutoFillBackground(true);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(kIndicatorMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        indicatorX_ = v.toDouble();
        indicator_->move(int(indicatorX_) + kIndicatorMargin, 0);
    });
    if (lists_)
        connect(lists_, &ChangeNotifier::changed, this, &FriendListBottomBar::refresh);
    if (tabs_) {
        connect(tabs_, &ChangeNotifier::changed, this, &FriendListBottomBar::moveIndicator);
        connect(tabs_, &FriendListTabProvider::offsetChanged, this, &FriendListBottomBar::moveIndicator);
    }
    refresh();
}

// position runs from 0 to 2 and may lie between tabs. If 300 remain after the indicator and its
// margins, tab 1 gives 150, tab 2 gives 300 and position 1.5 gives 225.
double FriendListBottomBar::indicatorLeft(double available, double position)
{
    return (available - (kIndicatorWidth + 2 * kIndicatorMargin)) / 2.0 * position;
}

void FriendListBottomBar::setBackdropSource(QWidget* source)
{
    shell_->setBackdropSource(source);
}

void FriendListBottomBar::refresh()
{
    // With no received requests the badge is removed altogether and no 0 is shown; a missing
    // provider has the same result.
    const bool any = lists_ && !lists_->pendings.isEmpty();
    buttons_[2]->setCounter(any ? std::optional<QString>(QString::number(lists_->pendings.size())) : std::nullopt);
}

void FriendListBottomBar::moveIndicator()
{
    // The offset is added to the active tab, so 1 with 0.5 gives 1.5; without a provider the
    // middle position is used.
    const double position = tabs_ ? tabs_->activeTab() + tabs_->offset() : 1.0;
    const double available = width() - 2 * BottomBarShell::kHorizontalInset;
    const double target = BottomBarShell::kHorizontalInset + indicatorLeft(available, position);
    // While hidden the indicator jumps straight to its target, so showing the bar does not begin
    // with a slide.
    if (!isVisible()) {
        indicatorX_ = target;
        indicator_->move(int(target) + kIndicatorMargin, 0);
        return;
    }
    slide_->stop();
    // Starts from the last stored position, so a target that changes midway redirects the motion
    // without a jump.
    slide_->setStartValue(indicatorX_);
    slide_->setEndValue(target);
    slide_->start();
}

void FriendListBottomBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shell_->setGeometry(rect());
    QPalette pal = indicator_->palette();
    pal.setColor(QPalette::Window, MyTheme::current().accentColor);
    indicator_->setPalette(pal);
    indicator_->resize(kIndicatorWidth, 3);
    indicator_->raise();
    // A running slide aims at a target computed for the old width and would overwrite the new
    // position, so it is stopped and the indicator is placed directly.
    slide_->stop();
    const double position = tabs_ ? tabs_->activeTab() + tabs_->offset() : 1.0;
    indicatorX_ = BottomBarShell::kHorizontalInset + indicatorLeft(width() - 2 * BottomBarShell::kHorizontalInset, position);
    indicator_->move(int(indicatorX_) + kIndicatorMargin, 0);
}

// The bar draws nothing itself; its children, the shell and the indicator, are all that shows.
void FriendListBottomBar::paintEvent(QPaintEvent*) {}

// ---- FriendListAppbar ----------------------------------------------------------------------------

FriendListAppbar::FriendListAppbar(FriendsListProvider* lists, TabController* controller, QWidget* parent)
    : QWidget(parent), lists_(lists), controller_(controller)
{
    setObjectName(QStringLiteral("FriendListAppbar"));
    // Both titles sit in one row and refresh shows exactly one of them, so the other takes no
    // room.
    auto* title = new QWidget;
    auto* stack = new QHBoxLayout(title);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* wide = flbd::plainLabel(QStringLiteral("Список друзей"), MyTheme::current().titleTextStyle.withSize(22));
    wide->setObjectName(QStringLiteral("friendsWideTitle"));
    wideTitle_ = wide;
    narrowTitle_ = new QWidget;
    auto* row = new QHBoxLayout(narrowTitle_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    tabLabel_ = flbd::plainLabel(FriendListFrame::tabLabel(shownTab_), MyTheme::current().titleTextStyle.withSize(22));
    tabLabel_->setObjectName(QStringLiteral("friendsTabTitle"));
    counter_ = new flbd::FramedCounter;
    counter_->setObjectName(QStringLiteral("friendsTabCounter"));
    row->addWidget(tabLabel_);
    row->addWidget(counter_);
    row->addStretch(1);
    // The effect lies on the narrow title only, so its label and counter share one opacity and the
    // wide title is untouched.
    auto* effect = new QGraphicsOpacityEffect(narrowTitle_);
    effect->setOpacity(1);
    narrowTitle_->setGraphicsEffect(effect);
    stack->addWidget(wideTitle_, 1);
    stack->addWidget(narrowTitle_, 1);
    // The right slot stays as wide as the back control so a centred title sits in the middle.
    bar_ = new AppAppBar(nullptr, title, {}, Qt::Alignment(), nullptr, this);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(200);
    fade_->setEasingCurve(QEasingCurve(QEasingCurve::BezierSpline));
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    fade_->setEasingCurve(easeIn);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant& v) {
        shownOpacity_ = v.toDouble();
        effect->setOpacity(shownOpacity_);
    });
    if (lists_)
        connect(lists_, &ChangeNotifier::changed, this, &FriendListAppbar::refresh);
    // In a later turn: the title follows the tab controller from then on.
    QPointer<FriendListAppbar> self(this);
    // Until this runs, shownTab_ keeps its initial value and no controller signal is heard; the
    // index is read here so the title starts from the tab that is current by then.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->controller_)
            return;
        self->shownTab_ = self->controller_->index();
        self->listening_ = true;
        connect(self->controller_, &TabController::animationTick, self, &FriendListAppbar::onAnimationTick);
        connect(self->controller_, &TabController::indexChanged, self, &FriendListAppbar::onAnimationTick);
        self->refresh();
    });
    refresh();
}

int FriendListAppbar::preferredHeight() const
{
    return bar_->preferredHeight();
}

void FriendListAppbar::setBackdropSource(QWidget* source)
{
    bar_->setBackdropSource(source);
}

int FriendListAppbar::countOf(int tab) const
{
    if (!lists_)
        return 0;
    switch (tab) {
    case 0: return int(lists_->requests.size());
    case 2: return int(lists_->pendings.size());
    default: return int(lists_->friends.size());
    }
}

QString FriendListAppbar::titleText() const
{
    // Before the bar is shown neither title counts as visible, and the wide text is returned.
    return wideTitle_->isVisible() || !narrowTitle_->isVisible() ? static_cast<QLabel*>(wideTitle_)->text() : tabLabel_->text();
}

QString FriendListAppbar::counterText() const
{
    return counter_->text();
}

void FriendListAppbar::onAnimationTick()
{
    if (!controller_)
        return;
    const bool moving = controller_->animationValue() != double(controller_->index());
    // titleOpacity_ is the target, either 0 or 1, and doubles as the memory of the last state:
    // only a change between moving and resting passes, so the many ticks of one slide end at this
    // comparison.
    if (moving && titleOpacity_ == 1) {
        titleOpacity_ = 0;
    } else if (!moving && titleOpacity_ == 0) {
        titleOpacity_ = 1;
        // The tab behind the title changes only at rest, so during a slide from 1 to 2 the label
        // and count still belong to tab 1.
        shownTab_ = controller_->index();
    } else {
        return;
    }
    // A wide window has no tab title to update; the new state is kept and used by the next
    // refresh, for instance after a resize.
    if (!FriendListFrame::isNarrow(window() ? window()->width() : width()))
        return;
    refresh();
}

void FriendListAppbar::refresh()
{
    const bool narrow = FriendListFrame::isNarrow(window() ? window()->width() : width());
    wideTitle_->setVisible(!narrow);
    narrowTitle_->setVisible(narrow);
    tabLabel_->setText(FriendListFrame::tabLabel(shownTab_));
    counter_->setText(QString::number(countOf(shownTab_)));
    if (shownOpacity_ != titleOpacity_ && fade_->endValue().toDouble() != titleOpacity_) {
        fade_->stop();
        // Begins at the opacity now in force: a fade reversed at 0.4 goes on from 0.4.
        fade_->setStartValue(shownOpacity_);
        fade_->setEndValue(titleOpacity_);
        fade_->start();
    }
}

void FriendListAppbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    bar_->setGeometry(rect());
    refresh();
}
