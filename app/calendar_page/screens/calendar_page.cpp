/*
 * Shows a week of releases as seven swipeable day lists, with a strip of day names on top in wide
 * windows and a bar of short names at the bottom in small ones. The provider's change signal leads
 * to refresh, which picks the skeleton, the empty banner or the pager. One TabController links the
 * pager and both bars: a tap calls selectCalendarDay, and the bars update their own selection when
 * the controller reports a new index. Day indexes run from 0 for Monday to 6 for Sunday
 * throughout.
 */
#include "calendar_page/screens/calendar_page.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "anime_description_page/models/calendar_model.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "anime_list_page/widgets/title_list_body.h"
#include "calendar_page/providers/calendar_provider.h"
#include "components/animation/kit_animation.h"
#include "components/banners/banners.h"
#include "components/pager/page_controller.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/list_layout_provider.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace calendar_page_detail {

const QString kWindowTitle = QStringLiteral("V E L M O R A - CALENDAR");
// The three arrays share one index, Monday first, which todayIndex also follows. The keys are
// looked up in the calendar's map, so a changed spelling would leave that day without titles.
const char* const kKeys[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
const char* const kFullNames[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
const char* const kShortNames[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
constexpr double kIdleAlpha = 0.5;

// Pulling a day down reloads nothing: the indicator shows briefly.
QCoro::Task<void> noRefresh()
{
    co_return;
}

QColor idle(QColor color)
{
    // Scales the colour's own alpha instead of replacing it, so a colour at 0.8 becomes 0.4.
    color.setAlphaF(color.alphaF() * kIdleAlpha);
    return color;
}

ThemeTextStyle dayStyle(qreal size)
{
    ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(size).withWeight(600);
    return style;
}

} // namespace calendar_page_detail

using namespace calendar_page_detail;

void selectCalendarDay(TabController* tabs, int index)
{
    if (!tabs)
        return;
    // A tap on the current day is skipped only when the pager rests there. In the middle of a
    // swipe, say index 2 with value 2.3, the tap still animates back to day 2.
    if (index == tabs->index() && tabs->animationValue() == double(index))
        return;
    tabs->animateTo(index);
}

CalendarPage::CalendarPage(CalendarProvider* holder, QWidget* parent)
    : QWidget(parent)
    , holder_(holder ? holder : providers().calendarProvider())
{
    setWindowTitle(kWindowTitle);
    setObjectName(QStringLiteral("CalendarPage"));
    tabs_ = new TabController(kDays, todayIndex(), this);
    for (int i = 0; i < kDays; ++i)
        scrolls_.append(new SmoothScrollController(0.0, this));

    strip_ = new CalendarAppBar(tabs_);
    auto* title = new QLabel(QStringLiteral("Календарь"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(MyTheme::current().titleTextStyle.withSize(22).font());
    appBar_ = new AppAppBar(nullptr, title, {}, Qt::AlignCenter, strip_);
    auto* holderWidget = new QWidget;
    auto* column = new QVBoxLayout(holderWidget);
    column->setContentsMargins(0, 0, 0, kBottomPadding);
    body_ = new QStackedWidget;
    column->addWidget(body_);
    placeholder_ = new ResponsiveAnimeListPlaceHolder(providers().listLayoutProvider()->isGrid());
    nothingFound_ = new NothingFoundBanner;
    // The pager shares the tab controller's page controller, which ties swipes and day taps to the
    // same position. Pages come from buildDay.
    pager_ = new PagerView(tabs_->pageController(), kDays, [this](int index) { return buildDay(index); });
    body_->addWidget(placeholder_);
    body_->addWidget(nothingFound_);
    body_->addWidget(pager_);
    auto* shell = new BottomBarShell;
    dayBar_ = new CalendarBottomBar(tabs_);
    shell->setContent(dayBar_);
    shell->setBackdropSource(holderWidget);
    dayBarShell_ = shell;
    auto* scaffold = new ResponsiveScaffold(appBar_, holderWidget, nullptr, shell, this);
    appBar_->setBackdropSource(holderWidget);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scaffold);

    connect(holder_, &ChangeNotifier::changed, this, &CalendarPage::refresh);
    // The provider outlives the page, so a week from an earlier visit may already be there; this
    // picks the matching body before the reload below begins.
    refresh();
    layoutBars();
    // Every visit reloads the week, after the first frame.
    QPointer<CalendarProvider> guarded = holder_;
    // With the page as context the timer is dropped if the page dies first, and the guarded
    // pointer covers the provider.
    QTimer::singleShot(0, this, [guarded] {
        if (guarded)
            spawn(guarded->fetchCalendar());
    });
}

CalendarPage::~CalendarPage() = default;

QString CalendarPage::dayKey(int index)
{
    // An index outside 0…6 gives an empty string instead of reading past the array.
    return index >= 0 && index < kDays ? QString::fromLatin1(kKeys[index]) : QString();
}

QString CalendarPage::fullName(int index)
{
    return index >= 0 && index < kDays ? QString::fromUtf8(kFullNames[index]) : QString();
}

QString CalendarPage::shortName(int index)
{
    return index >= 0 && index < kDays ? QString::fromUtf8(kShortNames[index]) : QString();
}

int CalendarPage::todayIndex()
{
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday; Wednesday is 3 and becomes index 2.
    return Clock::instance().now().date().dayOfWeek() - 1;
}

QWidget* CalendarPage::currentBody() const
{
    return body_->currentWidget();
}

QWidget* CalendarPage::placeholder() const
{
    return placeholder_;
}

TitleListBody* CalendarPage::dayPage(int index) const
{
    // The result can be null, so callers have to check it, as layoutBars does.
    return qobject_cast<TitleListBody*>(pager_->pageWidget(index));
}

void CalendarPage::refresh()
{
    if (!holder_)
        return;
    if (holder_->isLoading) {
        // Several notifications can arrive during one loading phase. A new skeleton is made on
        // entering the phase, or if another body is on show; otherwise the running one is left
        // alone.
        if (!wasLoading_ || body_->currentWidget() != placeholder_) {
            // A fresh skeleton replays its slide-in; the previous week is not shown meanwhile.
            auto* fresh = new ResponsiveAnimeListPlaceHolder(providers().listLayoutProvider()->isGrid());
            fresh->setSafeTop(appBar_->preferredHeight());
            body_->insertWidget(0, fresh);
            body_->removeWidget(placeholder_);
            // removeWidget takes the old skeleton out of the stack without deleting it, so it has
            // to be deleted separately; placeholder_ then moves to the new one, which layoutBars
            // uses.
            placeholder_->deleteLater();
            placeholder_ = fresh;
            body_->setCurrentWidget(placeholder_);
        }
        wasLoading_ = true;
        return;
    }
    const bool reloaded = wasLoading_;
    wasLoading_ = false;
    if (!holder_->calendar) {
        body_->setCurrentWidget(nothingFound_);
        return;
    }
    // Pages are rebuilt once, at the change from loading to loaded. Other notifications keep the
    // existing day widgets. A failed reload also comes through here, with the previous calendar.
    if (reloaded)
        pager_->rebuildPages(); // the days' holders are new
    body_->setCurrentWidget(pager_);
}

QWidget* CalendarPage::buildDay(int index)
{
    QPointer<CalendarProvider> holder = holder_;
    const QString key = dayKey(index);
    TitleListBody::Source source;
    // The list is looked up at each call, not captured, because a reload replaces the whole
    // calendar. The returned pointer leads into the provider's map and must not be kept across a
    // reload. Null means no provider, no calendar or no entry for the day.
    source.titles = [holder, key]() -> const QList<AnimeProviderPtr>* {
        if (!holder || !holder->calendar)
            return nullptr;
        const auto it = holder->calendar->animes.constFind(key);
        return it == holder->calendar->animes.cend() ? nullptr : &it.value();
    };
    source.isLoading = [] { return false; };
    // The scroll controllers belong to the page, not to the day widget, so a rebuilt day gets the
    // same controller as before.
    source.scroll = scrolls_.value(index);
    source.refresh = [] { return noRefresh(); };
    TitleListBody::Cards cards;
    cards.swipe = false;
    cards.safeTop = appBar_->preferredHeight();
    return new TitleListBody(std::move(source), std::move(cards));
}

void CalendarPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBars();
}

void CalendarPage::layoutBars()
{
    const QWidget* win = window();
    // The breakpoint is judged by the window's width, not the page's; the page's own width is the
    // fallback while the window has none.
    const int windowWidth = win && win->width() > 0 ? win->width() : std::max(1, width());
    const bool small = SizeExtensions::isSm(windowWidth);
    // isHidden reports the strip's own flag, even before the page is on screen, where isVisible
    // would be false in either case. Equal values mean the strip already fits the window size.
    // After a switch the app bar must be laid out again, since the strip's height hint changes
    // between 0 and kHeight.
    if (strip_->isHidden() != small) {
        strip_->setVisible(!small);
        appBar_->updateGeometry();
    }
    dayBarShell_->setVisible(small);
    // Content scrolls beneath the app bar, so the skeleton and the existing days need the new top
    // inset whenever the strip comes or goes.
    const double top = small ? AppAppBar::kHeight : AppAppBar::kHeight + CalendarAppBar::kHeight;
    placeholder_->setSafeTop(top);
    for (int i = 0; i < kDays; ++i)
        if (TitleListBody* day = dayPage(i))
            day->setSafeTop(top);
}

// ---- CalendarAppBar -------------------------------------------------------------------------------

CalendarAppBar::CalendarAppBar(TabController* tabs, QWidget* parent)
    : QWidget(parent)
    , tabs_(tabs)
    , selected_(tabs ? tabs->index() : 0)
{
    setObjectName(QStringLiteral("calendarAppBar"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    measure();
    if (tabs) {
        connect(tabs, &TabController::indexChanged, this, [this] {
            if (!tabs_)
                return;
            selected_ = tabs_->index();
            followSelection();
            update();
        });
    }
}

QSize CalendarAppBar::sizeHint() const
{
    // Takes no height while hidden (small windows), so the app bar is one row then.
    return {int(std::ceil(total_)) + 2 * kRowPadding, isHidden() ? 0 : kHeight};
}

// widths_ holds the bare text widths, while total_ also includes the padding on both sides of each
// name. The row's outer padding is in neither and is added where needed.
void CalendarAppBar::measure()
{
    // Measured when the fonts or the theme change, never per frame.
    const QFontMetricsF metrics(dayStyle(16).font());
    widths_.clear();
    total_ = 0;
    for (int i = 0; i < CalendarPage::kDays; ++i) {
        const double w = metrics.horizontalAdvance(CalendarPage::fullName(i));
        widths_.append(w);
        total_ += w + 2 * kTabPadding;
    }
}

double CalendarAppBar::maxScrollExtent() const
{
    // Zero when the row fits. A 900 px row in a 700 px strip can scroll by 200.
    return std::max(0.0, total_ + 2 * kRowPadding - width());
}

double CalendarAppBar::indicatorLeft() const
{
    if (widths_.isEmpty())
        return kRowPadding;
    // Measured from the row's left edge; paintEvent adds rowLeft to get widget coordinates.
    double left = kIndicatorStart;
    for (int i = 0; i < selected_ && i < widths_.size(); ++i)
        left += widths_[i] + 2 * kTabPadding;
    return left;
}

double CalendarAppBar::scrollTargetFor(int index, double screenWidth) const
{
    double before = 0;
    for (int i = 0; i < index && i < widths_.size(); ++i)
        before += widths_[i] + 2 * kTabPadding;
    // Puts the middle of the day's name at half the screen width. With 400 px before it, a 100 px
    // name and a 600 px screen, the target is 400 + 50 − 300 = 150. The first day would give −250,
    // which the clamp turns into 0.
    const double target = before + widths_.value(index) / 2 - screenWidth / 2;
    return std::clamp(target, 0.0, maxScrollExtent());
}

double CalendarAppBar::rowLeft() const
{
    // A scrolling row is shifted left by the offset; one that fits is centred, so 800 px in a 1000
    // px strip starts at 100.
    return scrolls() ? -offset_ : (width() - (total_ + 2 * kRowPadding)) / 2;
}

QRectF CalendarAppBar::tabRect(int index) const
{
    double left = rowLeft() + kRowPadding;
    for (int i = 0; i < index && i < widths_.size(); ++i)
        left += widths_[i] + 2 * kTabPadding;
    // Painting and tap detection both use this rectangle, so the tap areas move with the scrolled
    // row.
    return {left, 10, widths_.value(index) + 2 * kTabPadding, double(kHeight - 10)};
}

void CalendarAppBar::followSelection(bool animated)
{
    // A pending frame is cancelled first, so two glides never write offset_ in turn.
    if (scrollFrame_) {
        scrollFrame_->cancel();
        scrollFrame_.reset();
    }
    if (widths_.isEmpty() || !scrolls()) {
        offset_ = 0;
        return;
    }
    const QWidget* win = window();
    const double target = scrollTargetFor(selected_, win ? win->width() : width());
    // Jumps straight to the target when there is nothing to animate or nobody to see it; a resize
    // also asks for this, so the row doesn't trail behind the window edge.
    if (!animated || !isVisible() || target == offset_) {
        offset_ = target;
        return;
    }
    // The selected day glides to the middle (ease-out).
    scrollFrom_ = offset_;
    scrollTo_ = target;
    scrollStartMs_ = Clock::instance().monotonicMs();
    QPointer<CalendarAppBar> self(this);
    scrollFrame_ = Clock::instance().schedule(PageController::kFrameMs, this, [self] {
        if (self)
            self->scrollFrame();
    });
}

void CalendarAppBar::scrollFrame()
{
    // Progress comes from elapsed time, not from counted frames, so late frames skip ahead and the
    // glide still ends on time. Halfway through, the curve is at 0.875: a glide from 0 to 200 has
    // reached 175. At 1 the offset equals the target and no further frame is scheduled.
    const double t = std::min(1.0, double(Clock::instance().monotonicMs() - scrollStartMs_) / kScrollMs);
    offset_ = scrollFrom_ + (scrollTo_ - scrollFrom_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    update();
    if (t >= 1.0) {
        scrollFrame_.reset();
        return;
    }
    QPointer<CalendarAppBar> self(this);
    scrollFrame_ = Clock::instance().schedule(PageController::kFrameMs, this, [self] {
        if (self)
            self->scrollFrame();
    });
}

void CalendarAppBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followSelection(false);
}

void CalendarAppBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // New fonts change the text widths, so the offset has to be worked out again after measuring,
    // in this order.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        measure();
        followSelection(false);
        update();
    }
}

void CalendarAppBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    const ThemeTextStyle style = dayStyle(16);
    p.setFont(style.font());
    for (int i = 0; i < CalendarPage::kDays; ++i) {
        const QRectF tab = tabRect(i);
        p.setPen(i == selected_ ? theme.foregroundColor : idle(style.color));
        p.drawText(tab.adjusted(kTabPadding, 8, -kTabPadding, -8), Qt::AlignCenter, CalendarPage::fullName(i));
    }
    const double left = rowLeft() + indicatorLeft();
    const QRectF indicator(left, height() - kIndicatorHeight, widths_.value(selected_, 40), kIndicatorHeight);
    QColor shadow = theme.shadowColor;
    shadow.setAlphaF(0.1);
    p.fillRect(indicator.adjusted(-2, -3, 2, 0), shadow);
    const QWidget* win = window();
    const bool large = SizeExtensions::isLg(win ? win->width() : width());
    QPainterPath bar;
    // The rounded shape is stretched 10 px past one edge and then cut to the indicator, which
    // leaves two rounded corners: the top ones in large windows, the bottom ones otherwise.
    bar.addRoundedRect(large ? indicator.adjusted(0, 0, 0, 10) : indicator.adjusted(0, -10, 0, 0), 10, 10);
    QPainterPath clip;
    clip.addRect(indicator);
    p.fillPath(bar.intersected(clip), theme.accentColor);
}

void CalendarAppBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < CalendarPage::kDays; ++i)
        if (tabRect(i).contains(event->position()))
            selectCalendarDay(tabs_, i);
}

// ---- CalendarBottomBar ----------------------------------------------------------------------------

CalendarBottomBar::CalendarBottomBar(TabController* tabs, QWidget* parent)
    : QWidget(parent)
    , tabs_(tabs)
    , selected_(tabs ? tabs->index() : 0)
{
    setObjectName(QStringLiteral("calendarBottomBar"));
    // The controller is created at this same position, so the indicator starts on the current day
    // without sliding in.
    positionTarget_ = target();
    position_ = new KitAnimationController(kIndicatorMoveMs, this, positionTarget_);
    connect(position_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    if (tabs) {
        connect(tabs, &TabController::indexChanged, this, [this] {
            if (!tabs_)
                return;
            selected_ = tabs_->index();
            follow();
        });
        // Followed on every tick: the indicator follows a swipe.
        connect(tabs, &TabController::animationTick, this, &CalendarBottomBar::follow);
    }
}

double CalendarBottomBar::target() const
{
    // The selected day plus the pager's distance from its index: day 2 with the pager at 2.3 gives
    // 2.3, so the place can lie between two days.
    return tabs_ ? selected_ + (tabs_->animationValue() - tabs_->index()) : 0.0;
}

void CalendarBottomBar::follow()
{
    const double to = target();
    // The animation is restarted only for a new target. The repaint happens regardless, because
    // the highlighted name depends on selected_ and may change while the target stays the same.
    if (to != positionTarget_) {
        positionTarget_ = to;
        KitMotion::animateWhileVisible(position_, this, to, kIndicatorMoveMs, KitCurves::ease);
    }
    update();
}

double CalendarBottomBar::indicatorLeft(double screenWidth, int index, double animationValue, int controllerIndex)
{
    // Seven tabs leave six gaps. With 40 px tabs and 400 px between the insets, each gap is (400 −
    // 280) / 6 = 20, so position 2.5 lies at 2.5 × 60 = 150.
    const double gap = (screenWidth - 2 * BottomBarShell::kHorizontalInset - CalendarPage::kDays * kTabWidth) / 6;
    const double d = index + (animationValue - controllerIndex);
    return d * (kTabWidth + gap);
}

double CalendarBottomBar::screenWidth() const
{
    // Without a parent the insets are added to the bar's own width, because indicatorLeft
    // subtracts them again.
    return parentWidget() ? parentWidget()->width() : width() + 2 * BottomBarShell::kHorizontalInset;
}

double CalendarBottomBar::indicatorLeftNow() const
{
    // The eased place stands in for index + (value − index): the same rule, followed with a lag.
    return indicatorLeft(screenWidth(), 0, position_->value(), 0);
}

QRect CalendarBottomBar::tabRect(int index) const
{
    // The same spacing as in indicatorLeft, taken from the bar's own width: at 400 px the last tab
    // starts at 360 and ends at the right edge. The two must agree, or the indicator would drift
    // away from the names.
    const double gap = (width() - CalendarPage::kDays * kTabWidth) / 6.0;
    return {int(std::lround(index * (kTabWidth + gap))), 0, kTabWidth, height()};
}

QSize CalendarBottomBar::sizeHint() const
{
    return {CalendarPage::kDays * kTabWidth, BottomBarShell::kHeight};
}

void CalendarBottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    for (int i = 0; i < CalendarPage::kDays; ++i) {
        const bool selected = i == selected_;
        const ThemeTextStyle style = dayStyle(selected ? 18 : 16);
        p.setFont(style.font());
        p.setPen(selected ? theme.foregroundColor : idle(style.color));
        p.drawText(QRectF(tabRect(i)).adjusted(0, 8, 0, -8), Qt::AlignHCenter | Qt::AlignTop, CalendarPage::shortName(i));
    }
    const QRectF indicator(indicatorLeftNow(), 0, kTabWidth, kIndicatorHeight);
    QPainterPath bar;
    // Extended 10 px upwards and clipped, so the indicator hangs from the bar's top edge with just
    // its lower corners rounded.
    bar.addRoundedRect(indicator.adjusted(0, -10, 0, 0), 10, 10);
    QPainterPath clip;
    clip.addRect(indicator);
    p.fillPath(bar.intersected(clip), theme.accentColor);
}

void CalendarBottomBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The whole 40-wide box is the tap area, transparent parts included.
    for (int i = 0; i < CalendarPage::kDays; ++i)
        if (tabRect(i).contains(event->position().toPoint()))
            selectCalendarDay(tabs_, i);
}

void registerCalendarScreens()
{
    // The builder ignores the spec and the parent it is given: the page takes the app's calendar
    // provider and is returned without a parent.
    ScreenRegistry::setBuilder(RouteScreen::CalendarPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new CalendarPage; });
}
