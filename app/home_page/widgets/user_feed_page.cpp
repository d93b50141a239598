/*
 * Shows the news drawer: a signed-in feed page or a guest notice, chosen through Authorized.
 * UserFeedPage listens to a FeedProvider and, on each change, switches a stack between a sliding
 * skeleton, an empty banner and a list of cards rebuilt from the items. The skeleton is driven by
 * frame ticks that run only while it is shown and its entrance is unfinished; its cards share the
 * real cards' height and gap. Opening the drawer for the first time also resets the provider's
 * counter, after the show event has returned.
 */
#include "home_page/widgets/user_feed_page.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "anime_description_page/widgets/anime_poster.h"
#include "components/animated_gradient_container.h"
#include "components/animation/kit_animation.h"
#include "components/animation/shown_watcher.h"
#include "components/authorized.h"
#include "components/banners/banners.h"
#include "components/buttons/soft_button.h"
#include "components/default_reload_indicator.h"
#include "components/fitted_text.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "home_page/providers/feed_provider.h"
#include "navigation/global_navigator.h"
#include "navigation/responsive_scaffold.h"
#include "provider_container.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace user_feed_page_detail {
QLabel* label(const QString& text, qreal size, int weight, int maxWidth = 0)
{
    auto* l = new QLabel(text);
    // Feed text is shown literally; QLabel's automatic format detection could otherwise render
    // tags in it as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    l->setFont(s.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, s.color);
    l->setPalette(pal);
    // A maximum width of 0 means no limit here, so it must not be passed on to the label, which
    // would then shrink to nothing.
    if (maxWidth)
        l->setMaximumWidth(maxWidth);
    return l;
}

// A free coroutine that takes the pointer by value: its copy lives in the coroutine's own frame,
// so it does not depend on the lifetime of the lambda that started it. A provider that is already
// gone ends the task at once.
QCoro::Task<void> reload(QPointer<FeedProvider> feed)
{
    if (feed)
        co_await feed->loadFeed();
}

// The footer chip: an icon and the item's relative day.
QWidget* chip(const AppIconData& icon, const QString& text, double opacity = 1.0)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(8);
    QColor c = MyTheme::current().foregroundColor;
    // The icon and the text are dimmed separately, as the opacity belongs to their colours and not
    // to the widget.
    c.setAlphaF(opacity);
    row->addWidget(new AppIcon(icon, 18, c));
    auto* l = label(text, 16, 400);
    l->setWordWrap(false);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, KitColors::withOpacity(pal.color(QPalette::WindowText), opacity));
    l->setPalette(pal);
    row->addWidget(l);
    w->setObjectName(QStringLiteral("FeedChip"));
    return w;
}
} // namespace user_feed_page_detail

namespace ufp_d = user_feed_page_detail;

// ---- FeedCard ----------------------------------------------------------------------------------

FeedCard::FeedCard(const UserFeed& item, QWidget* parent) : QWidget(parent), item_(item)
{
    setObjectName(QStringLiteral("FeedCard"));
    const MyTheme& theme = MyTheme::current();
    auto* outer = new QVBoxLayout(this);
    // The gap to the next card is part of this card's own height, which is why the list's layout
    // uses no spacing and paintEvent leaves the lowest kGap pixels unpainted.
    outer->setContentsMargins(0, 0, 0, kGap);
    if (item_.type == FeedType::notice) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 8, 8, 8);
        row->addWidget(new AppIcon(AppIcons::verifiedRounded(), 50, QColor(0xFF, 0xCD, 0x00)), 0, Qt::AlignTop);
        row->addWidget(ufp_d::label(item_.infoRuss.value_or(QString()), 18, 500), 1);
        outer->addLayout(row);
        // A notice has only a minimum height, so a long wrapped text can make it grow; the other
        // cards are fixed. The early return also leaves out the poster, the date chip and the hand
        // cursor.
        setMinimumHeight(65 + kGap);
        return;
    }
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(12);
    auto* poster = new AnimePoster(nullptr, item_.posterUrl().value_or(QString()));
    poster->setFixedSize(kPosterWidth, kPosterHeight);
    row->addWidget(poster);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 6, 0, 6);
    if (item_.type == FeedType::comment) {
        column->addWidget(ufp_d::label(QStringLiteral("Ответ на комментарий"), 18, 600));
        auto* text = ufp_d::label(item_.text.value_or(QString()), 16, 400);
        // Cuts the wrapped reply to two lines, so that it fits the card's fixed height.
        text->setMaximumHeight(2 * text->fontMetrics().lineSpacing());
        column->addWidget(text);
    } else {
        ThemeTextStyle s = theme.bodyTextStyle;
        s.size = 18;
        s.weight = 600;
        // Falls back from the Russian info to the item's text, and to an empty string when both
        // are missing.
        column->addWidget(new FittedText(item_.infoRuss.value_or(item_.text.value_or(QString())), s));
    }
    column->addStretch(1);
    column->addWidget(ufp_d::chip(item_.type == FeedType::comment ? AppIcons::document() : AppIcons::material(QStringLiteral("newspaper")),
                                  PassedTimeToString::passedTimeToStringRu(item_.date)),
                      0, Qt::AlignLeft);
    row->addLayout(column, 1);
    outer->addLayout(row);
    setFixedHeight(kHeight + kGap);
}

void FeedCard::openDescription()
{
    // Items without a route ignore the click.
    if (const auto route = item_.route())
        spawn(GlobalNavigator::instance().pushNamed(*route));
}

void FeedCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be inside the card, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openDescription();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FeedCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pixel pen, so the outline of a notice is not cut off at the widget's
    // edges.
    const QRectF card(0.75, 0.75, width() - 1.5, height() - kGap - 1.5);
    if (item_.type == FeedType::notice) {
        p.setPen(QPen(theme.outlineColor, 1.5));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(theme.cardColor);
    }
    p.drawRoundedRect(card, theme.borderRadius, theme.borderRadius);
}

// ---- FeedCardPlaceHolder ----------------------------------------------------------------------

FeedCardPlaceHolder::FeedCardPlaceHolder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FeedCardPlaceHolder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, FeedCard::kGap);
    auto* row = new QHBoxLayout;
    // Leaves room for the poster box, which paintEvent draws instead of a child widget; the extra
    // 12 matches the spacing between poster and text in FeedCard.
    row->setContentsMargins(FeedCard::kPosterWidth + 12, 0, 8, 0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 12, 0, 6);
    bar_ = new AnimatedGradientContainer(MyTheme::current(), kBarHeight, kBarWidth);
    column->addWidget(bar_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The current time stands in for an item's date, giving the chip a plausible text and width.
    column->addWidget(ufp_d::chip(AppIcons::material(QStringLiteral("newspaper")),
                                  PassedTimeToString::passedTimeToStringRu(Clock::instance().now()), kFooterOpacity),
                      0, Qt::AlignLeft);
    row->addLayout(column, 1);
    outer->addLayout(row);
    // The same height as a loaded card of the fixed kind, so the rows stay in place when the
    // skeleton gives way to the list.
    setFixedHeight(FeedCard::kHeight + FeedCard::kGap);
}

void FeedCardPlaceHolder::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.cardColor);
    p.drawRoundedRect(QRectF(0, 0, width(), FeedCard::kHeight), theme.borderRadius, theme.borderRadius);
    // The raised poster box: a soft shadow below, then the placeholder fill.
    const QRectF poster(0, 0, FeedCard::kPosterWidth, kPosterHeight);
    for (int i = 1; i <= int(kElevation); ++i) {
        p.setBrush(KitColors::withOpacity(theme.shadowColor, 0.08));
        // Each layer lies lower and spreads wider than the one before: layer 2 sticks out 1 pixel
        // at each side and 2 at the bottom. The faint fills add up where they overlap, so the
        // shadow is darkest next to the box. The poster has to be drawn after them to cover their
        // middle.
        p.drawRoundedRect(poster.translated(0, i * 0.5).adjusted(-i * 0.5, 0, i * 0.5, i * 0.5), 6 + i * 0.5, 6 + i * 0.5);
    }
    p.setBrush(theme.shimmerBaseColor);
    p.drawRoundedRect(poster, 6, 6);
}

// ---- UserFeedPagePlaceHolder ------------------------------------------------------------------

UserFeedPagePlaceHolder::UserFeedPagePlaceHolder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UserFeedPagePlaceHolder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new SmoothScrollArea(nullptr, Qt::Vertical);
    column_ = new QWidget;
    // The column has no layout, since placeCards moves the cards by hand; its height is therefore
    // fixed here to give the scroll area something to measure.
    column_->setFixedHeight(kTop + kCards * (FeedCard::kHeight + FeedCard::kGap));
    for (int i = 0; i < kCards; ++i)
        cards_.append(new FeedCardPlaceHolder(column_));
    area->setContent(column_);
    // The column's width is set from outside, so its resize events are the cue to place the cards
    // again.
    column_->installEventFilter(this);
    layout->addWidget(area);
    // The shimmer and the slide run only while the skeleton can be seen.
    watcher_ = new ShownWatcher(this, [this](bool shown) { onShown(shown); });
    // Applies the present state directly, so the animation does not depend on a later change of
    // visibility.
    onShown(watcher_->isShown());
}

UserFeedPagePlaceHolder::~UserFeedPagePlaceHolder()
{
    // Takes the callback out of the shared ticker, which outlives this widget.
    if (tickerId_)
        FrameTicker::instance().remove(tickerId_);
}

// The share of a card's width by which card `index` is still off to the right at progress t: 1
// before its turn, 0 once it has arrived. Card 2 waits until t = 2 × kStagger, then needs kSpan to
// arrive. The clamp holds both ends, so cards neither overshoot nor start early.
double UserFeedPagePlaceHolder::slideAt(int index, double t)
{
    const double begin = kStagger * index;
    const double local = std::clamp((t - begin) / kSpan, 0.0, 1.0);
    return 1.0 - KitCurves::ease(local);
}

void UserFeedPagePlaceHolder::onShown(bool shown)
{
    for (FeedCardPlaceHolder* card : std::as_const(cards_)) {
        if (shown)
            card->bar()->controller()->repeat(true);
        else
            card->bar()->controller()->stop();
    }
    // Once the entrance has finished, showing the skeleton again restarts only the shimmer.
    // Checking tickerId_ in both branches makes repeated calls with the same state harmless: there
    // is at most one ticker registration.
    const bool wantTicks = shown && progress_ < 1.0;
    if (wantTicks && !tickerId_) {
        // Time while the skeleton was hidden does not count.
        lastTickMs_ = -1;
        QPointer<UserFeedPagePlaceHolder> self(this);
        tickerId_ = FrameTicker::instance().add([self](qint64 now) {
            if (self)
                self->tick(now);
        });
    } else if (!wantTicks && tickerId_) {
        FrameTicker::instance().remove(tickerId_);
        tickerId_ = 0;
    }
}

void UserFeedPagePlaceHolder::tick(qint64 nowMs)
{
    // The first tick after a start has no earlier time and only sets the reference. Later ones add
    // their share of the duration: from 1000 to 1016 ms progress grows by 16 / kDurationMs, up to
    // 1.
    if (lastTickMs_ >= 0)
        progress_ = std::min(1.0, progress_ + double(nowMs - lastTickMs_) / double(kDurationMs));
    lastTickMs_ = nowMs;
    // Placed before the ticker is dropped, so the last frame puts the cards exactly at their final
    // positions.
    placeCards();
    if (progress_ >= 1.0 && tickerId_) {
        FrameTicker::instance().remove(tickerId_);
        // Zero marks the ticker as gone, which keeps onShown and the destructor from removing it a
        // second time.
        tickerId_ = 0;
    }
}

void UserFeedPagePlaceHolder::placeCards()
{
    // A column narrower than both side margins gives a width of 0 instead of a negative one.
    const int w = std::max(0, column_->width() - 2 * kSide);
    for (int i = 0; i < cards_.size(); ++i) {
        // At offset 1 a card lies one full card width to the right of its place; with w = 300 and
        // an offset of 0.5 it is 150 pixels away.
        const int x = kSide + int(std::lround(slideAt(i, progress_) * w));
        cards_[i]->setGeometry(x, kTop + i * (FeedCard::kHeight + FeedCard::kGap), w, FeedCard::kHeight + FeedCard::kGap);
    }
}

bool UserFeedPagePlaceHolder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == column_ && event->type() == QEvent::Resize)
        placeCards();
    // The event is only observed; the column still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// ---- EmptyFeedBanner ---------------------------------------------------------------------------

EmptyFeedBanner::EmptyFeedBanner(QWidget* parent) : QWidget(parent)
{
    const MyTheme& theme = MyTheme::current();
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    QColor icon = theme.foregroundColor;
    // Mixes an opaque colour, 22 % foreground and 78 % background, instead of using alpha. White
    // on black gives 0.22 per channel, about 56 of 255.
    icon = QColor::fromRgbF(icon.redF() * 0.22 + theme.backgroundColor.redF() * 0.78,
                            icon.greenF() * 0.22 + theme.backgroundColor.greenF() * 0.78,
                            icon.blueF() * 0.22 + theme.backgroundColor.blueF() * 0.78);
    column->addWidget(new AppIcon(AppIcons::material(QStringLiteral("newspaper")), 160, icon), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* text = ufp_d::label(
        QStringLiteral("Здесь появятся новости об обновлениях избранных аниме и ответы на ваши комментарии"), 18, 500, 200);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    // Extra space below the text, between two equal stretches, lifts the icon and text 20 pixels
    // above the middle.
    column->addSpacing(40);
    column->addStretch(1);
}

// ---- UserFeedPage ------------------------------------------------------------------------------

UserFeedPage::UserFeedPage(FeedProvider* feed, QWidget* parent)
    : QWidget(parent), feed_(feed ? feed : providers().feedProvider())
{
    setObjectName(QStringLiteral("UserFeedPage"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* title = new AppAppBar(new QWidget, ufp_d::label(QStringLiteral("Новости"), 22, 600));
    root->addWidget(title);
    body_ = new QStackedWidget;
    placeholder_ = new UserFeedPagePlaceHolder;
    empty_ = new EmptyFeedBanner;
    list_ = new SmoothScrollArea(nullptr, Qt::Vertical);
    column_ = new QWidget;
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(16, 16, 16, 16);
    columnLayout_->setSpacing(0);
    list_->setContent(column_);
    // The reload callback checks this guarded copy, as the provider belongs to someone else and
    // may go first.
    QPointer<FeedProvider> guarded = feed_;
    auto* reloader = new DefaultReloadIndicator(list_, [guarded] { return ufp_d::reload(guarded); }, 120);
    // The order matters: refresh selects the list by index 2. The first page added is current at
    // the start, so the skeleton shows until refresh chooses otherwise.
    body_->addWidget(placeholder_);
    body_->addWidget(empty_);
    body_->addWidget(reloader);
    root->addWidget(body_, 1);
    if (feed_)
        connect(feed_, &ChangeNotifier::changed, this, &UserFeedPage::refresh);
    // The provider may already hold a loaded feed, in which case no change signal would come to
    // show it.
    refresh();
}

QList<FeedCard*> UserFeedPage::cards() const
{
    // Reads the live children, so after a rebuild only the new cards are found. While the skeleton
    // or the empty banner shows, the cards of the last filled list are still returned.
    return column_->findChildren<FeedCard*>();
}

QWidget* UserFeedPage::currentBody() const
{
    // For a filled feed this is the reload indicator around the list, not the list itself.
    return body_->currentWidget();
}

void UserFeedPage::refresh()
{
    if (!feed_)
        return;
    // Loading takes precedence over items already held, so a reload shows the skeleton again and
    // leaves the old cards untouched beneath it.
    if (feed_->isLoading()) {
        body_->setCurrentWidget(placeholder_);
        return;
    }
    const auto& items = feed_->feed();
    // A feed that holds no list and one that holds an empty list look the same.
    if (!items || items->isEmpty()) {
        body_->setCurrentWidget(empty_);
        return;
    }
    // The list is replaced as a whole after a load; cards are plain views of immutable items.
    while (QLayoutItem* item = columnLayout_->takeAt(0)) {
        // takeAt only detaches the entry: the card and its layout item each have to be deleted, or
        // the old cards would stay as children of the column.
        delete item->widget();
        delete item;
    }
    for (const UserFeed& f : *items)
        columnLayout_->addWidget(new FeedCard(f));
    body_->setCurrentIndex(2);
    // The list was hidden while its cards changed: it measures them again now that it shows.
    if (QWidget* viewport = column_->parentWidget())
        QCoreApplication::postEvent(viewport, new QEvent(QEvent::LayoutRequest));
}

// ---- GuestFeed ---------------------------------------------------------------------------------

GuestFeed::GuestFeed(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GuestFeed"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 24, 16, 24);
    auto* title = ufp_d::label(QStringLiteral("Новости"), 22, 600);
    title->setWordWrap(false);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(new UnauthorizedBanner(QStringLiteral("Новости доступны после регистрации")));
    column->addStretch(1);
    auto* enter = new SoftButton(ufp_d::label(QStringLiteral("Войти"), 20, 700),
                                 [] { GlobalNavigator::instance().pushNamedAndRemoveUntil(QStringLiteral("/profile")); });
    enter->setObjectName(QStringLiteral("GuestFeedEnter"));
    column->addWidget(enter, 0, Qt::AlignHCenter);
}

// ---- HomePageEndDrawer -------------------------------------------------------------------------

HomePageEndDrawer::HomePageEndDrawer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePageEndDrawer"));
    // Authorized gets factories rather than finished widgets. The casts give both lambdas the
    // common return type QWidget*.
    auto* authorized = new Authorized([] { return static_cast<QWidget*>(new UserFeedPage); },
                                      [] { return static_cast<QWidget*>(new GuestFeed); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppEndDrawer(authorized));
}

void HomePageEndDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show resets the counter; opening the same drawer again changes nothing.
    if (resetDone_)
        return;
    resetDone_ = true;
    QPointer<HomePageEndDrawer> self(this);
    // A zero timer defers the reset to the event loop, so listeners to the counter do not react in
    // the middle of the show event. With `this` as context the call is dropped if the drawer is
    // destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            providers().feedProvider()->resetFeedCounter();
    });
}
