#include "home_page/widgets/user_feed_page.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>

#include "anime_description_page/widgets/anime_poster.h"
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
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace user_feed_page_detail {
QLabel* label(const QString& text, qreal size, int weight, int maxWidth = 0)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    l->setFont(s.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, s.color);
    l->setPalette(pal);
    if (maxWidth)
        l->setMaximumWidth(maxWidth);
    return l;
}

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
    c.setAlphaF(opacity);
    row->addWidget(new AppIcon(icon, 18, c));
    auto* l = label(text, 16, 400);
    l->setWordWrap(false);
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
    outer->setContentsMargins(0, 0, 0, kGap);
    if (item_.type == FeedType::notice) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 8, 8, 8);
        row->addWidget(new AppIcon(AppIcons::verifiedRounded(), 50, QColor(0xFF, 0xCD, 0x00)), 0, Qt::AlignTop);
        row->addWidget(ufp_d::label(item_.infoRuss.value_or(QString()), 18, 500), 1);
        outer->addLayout(row);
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
        text->setMaximumHeight(2 * text->fontMetrics().lineSpacing());
        column->addWidget(text);
    } else {
        ThemeTextStyle s = theme.bodyTextStyle;
        s.size = 18;
        s.weight = 600;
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
    if (const auto route = item_.route())
        spawn(GlobalNavigator::instance().pushNamed(*route));
}

void FeedCard::mouseReleaseEvent(QMouseEvent* event)
{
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

// ---- EmptyFeedBanner ---------------------------------------------------------------------------

EmptyFeedBanner::EmptyFeedBanner(QWidget* parent) : QWidget(parent)
{
    const MyTheme& theme = MyTheme::current();
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    QColor icon = theme.foregroundColor;
    icon = QColor::fromRgbF(icon.redF() * 0.22 + theme.backgroundColor.redF() * 0.78,
                            icon.greenF() * 0.22 + theme.backgroundColor.greenF() * 0.78,
                            icon.blueF() * 0.22 + theme.backgroundColor.blueF() * 0.78);
    column->addWidget(new AppIcon(AppIcons::material(QStringLiteral("newspaper")), 160, icon), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* text = ufp_d::label(
        QStringLiteral("Здесь появятся новости об обновлениях избранных аниме и ответы на ваши комментарии"), 18, 500, 200);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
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
    placeholder_ = new QWidget;
    auto* ph = new QVBoxLayout(placeholder_);
    ph->setContentsMargins(16, 16, 16, 0);
    for (int i = 0; i < 4; ++i) {
        auto* card = new QWidget;
        card->setFixedHeight(FeedCard::kHeight);
        card->setAutoFillBackground(true);
        QPalette pal = card->palette();
        pal.setColor(QPalette::Window, MyTheme::current().shimmerBaseColor);
        card->setPalette(pal);
        ph->addWidget(card);
    }
    ph->addStretch(1);
    empty_ = new EmptyFeedBanner;
    list_ = new SmoothScrollArea(nullptr, Qt::Vertical);
    column_ = new QWidget;
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(16, 16, 16, 16);
    columnLayout_->setSpacing(0);
    list_->setContent(column_);
    QPointer<FeedProvider> guarded = feed_;
    auto* reloader = new DefaultReloadIndicator(list_, [guarded] { return ufp_d::reload(guarded); }, 120);
    body_->addWidget(placeholder_);
    body_->addWidget(empty_);
    body_->addWidget(reloader);
    root->addWidget(body_, 1);
    if (feed_)
        connect(feed_, &ChangeNotifier::changed, this, &UserFeedPage::refresh);
    refresh();
}

QList<FeedCard*> UserFeedPage::cards() const
{
    return column_->findChildren<FeedCard*>();
}

QWidget* UserFeedPage::currentBody() const
{
    return body_->currentWidget();
}

void UserFeedPage::refresh()
{
    if (!feed_)
        return;
    if (feed_->isLoading()) {
        body_->setCurrentWidget(placeholder_);
        return;
    }
    const auto& items = feed_->feed();
    if (!items || items->isEmpty()) {
        body_->setCurrentWidget(empty_);
        return;
    }
    // The list is replaced as a whole after a load; cards are plain views of immutable items.
    while (QLayoutItem* item = columnLayout_->takeAt(0)) {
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
    auto* authorized = new Authorized([] { return static_cast<QWidget*>(new UserFeedPage); },
                                      [] { return static_cast<QWidget*>(new GuestFeed); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppEndDrawer(authorized));
}

void HomePageEndDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (resetDone_)
        return;
    resetDone_ = true;
    QPointer<HomePageEndDrawer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            providers().feedProvider()->resetFeedCounter();
    });
}
