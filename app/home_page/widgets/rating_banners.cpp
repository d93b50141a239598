#include "home_page/widgets/rating_banners.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>

#include "components/animation/kit_animation.h"
#include "components/buttons/kit_icon_button.h"
#include "components/buttons/soft_button.h"
#include "components/gradient_card.h"
#include "components/icons/app_icon.h"
#include "components/icons/app_icons.h"
#include "components/kit_text.h"
#include "home_page/services/url_launcher.h"
#include "provider_container.h"
#include "utils/app_rating_provider.h"
#include "utils/att_consent_service.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace rating_banners_detail {
constexpr int kSideMargin = 15;
constexpr int kVerticalMargin = 10;
const QColor kTelegramBlue(0x49, 0xA2, 0xE0);
const QColor kStarYellow(0xFF, 0xCD, 0x00);

KitText* text(const QString& t, qreal size, int weight, int maxLines, const QColor& color = QColor())
{
    ThemeTextStyle s = MyTheme::current().bodyTextStyle;
    s.size = size;
    s.weight = weight;
    if (color.isValid())
        s.color = color;
    return new KitText(t, s, Qt::AlignLeft, maxLines);
}

SoftButton* button(const QString& label, std::function<void()> onPressed)
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle s = theme.bodyTextStyle;
    s.size = 16;
    s.weight = 800;
    s.color = theme.backgroundColor;
    auto* b = new SoftButton(new KitText(label, s, Qt::AlignHCenter, 1), std::move(onPressed));
    b->setColor(theme.accentColor);
    b->setPadding(QMargins(16, 8, 16, 8));
    return b;
}

QCoro::Task<void> enableRelevantAds(QPointer<RelevantAdsBanner> banner)
{
    AttConsentService consent;
    const bool allowed = co_await consent.confirmTracking();
    if (!banner || !banner->holder())
        co_return;
    QPointer<AppRatingProvider> holder = banner->holder();
    banner->dismiss([holder, allowed] {
        if (holder)
            holder->removeRelevantAdsBanner(!allowed);
    });
}
} // namespace rating_banners_detail

namespace rb_d = rating_banners_detail;

// ---- HomePromptBanner ----------------------------------------------------------------------------

HomePromptBanner::HomePromptBanner(int height, AppRatingProvider* holder, QWidget* parent)
    : QWidget(parent), holder_(holder ? holder : providers().appRatingProvider()), targetHeight_(height)
{
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(0.0);
    setGraphicsEffect(opacity_);
    grow_ = new KitAnimationController(kGrowMs, this);
    fade_ = new KitAnimationController(kFadeMs, this);
    connect(grow_, &KitAnimationController::valueChanged, this, [this](double v) {
        heightFactor_ = v;
        setFixedHeight(int(targetHeight_ * v) + 2 * rb_d::kVerticalMargin * (v > 0));
    });
    connect(fade_, &KitAnimationController::valueChanged, this, [this](double v) { opacity_->setOpacity(v); });
    setFixedHeight(0);
}

void HomePromptBanner::setContent(QWidget* content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(rb_d::kSideMargin, rb_d::kVerticalMargin, rb_d::kSideMargin, rb_d::kVerticalMargin);
    layout->addWidget(new GradientCard(content));
}

QSize HomePromptBanner::sizeHint() const
{
    return QSize(400, int(targetHeight_ * heightFactor_) + 2 * rb_d::kVerticalMargin);
}

void HomePromptBanner::markDisplayed()
{
    if (holder_)
        holder_->markBannerDisplayed();
}

void HomePromptBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (mounted_)
        return;
    mounted_ = true;
    markDisplayed();
    grow_->forward();
    QPointer<HomePromptBanner> self(this);
    Clock::instance().schedule(kGrowMs, this, [self] {
        if (self && !self->dismissing_)
            self->fade_->forward();
    });
}

void HomePromptBanner::dismiss(std::function<void()> remove)
{
    if (dismissing_)
        return;
    dismissing_ = true;
    fade_->reverse();
    QPointer<HomePromptBanner> self(this);
    Clock::instance().schedule(kRemoveDelayMs, this, [self, remove] {
        if (self && remove)
            remove();
    });
    Clock::instance().schedule(kCollapseDelayMs, this, [self] {
        if (self)
            self->grow_->reverse();
    });
}

// ---- AskRatingBanner -----------------------------------------------------------------------------

AskRatingBanner::AskRatingBanner(AppRatingProvider* holder, QWidget* parent)
    : HomePromptBanner(kHeight, holder, parent)
{
    setObjectName(QStringLiteral("AskRatingBanner"));
    auto* content = new QWidget;
    auto* grid = new QVBoxLayout(content);
    auto* top = new QHBoxLayout;
    top->addWidget(new AppIcon(AppIcons::star(), 50, rb_d::kStarYellow));
    top->addWidget(rb_d::text(QStringLiteral("Нравится приложение? \nОцените нас в Google Play!"), 18, 600, 2), 1);
    QPointer<AskRatingBanner> self(this);
    auto dismissRating = [self] {
        if (!self || !self->holder())
            return;
        QPointer<AppRatingProvider> h = self->holder();
        self->dismiss([h] {
            if (h)
                spawn(h->removeRatingBanner());
        });
    };
    top->addWidget(new KitIconButton(AppIcons::close(), 20, 32, dismissRating), 0, Qt::AlignTop);
    grid->addLayout(top);
    grid->addWidget(rb_d::button(QStringLiteral("Оценить"), [self, dismissRating] {
        if (self && self->holder())
            self->holder()->openReviewDialog();
        dismissRating();
    }), 0, Qt::AlignRight);
    setContent(content);
}

// ---- AskTelegramBanner ---------------------------------------------------------------------------

AskTelegramBanner::AskTelegramBanner(AppRatingProvider* holder, QWidget* parent)
    : HomePromptBanner(kHeight, holder, parent)
{
    setObjectName(QStringLiteral("AskTelegramBanner"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(rb_d::text(QStringLiteral("Оставайтесь на связи!").toUpper(), 18, 800, 1, rb_d::kTelegramBlue));
    texts->addWidget(rb_d::text(QStringLiteral("Присоединяйся к нам в Телеграм"), 20, 400, 4));
    top->addLayout(texts, 1);
    QPointer<AskTelegramBanner> self(this);
    auto* close = new KitIconButton(AppIcons::close(), 20, 32, [self] {
        if (!self || !self->holder())
            return;
        QPointer<AppRatingProvider> h = self->holder();
        self->dismiss([h] {
            if (h)
                h->removeTelegramBanner();
        });
    });
    close_ = close;
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* buttons = new QHBoxLayout;
    const BuildSettings& settings = BuildSettings::instance();
    if (!settings.telegramChatUrl.isEmpty()) {
        const QString link = settings.telegramChatUrl;
        chat_ = rb_d::button(QStringLiteral("Чат"), [self, link] {
            if (self)
                self->openLink(link);
        });
        buttons->addWidget(chat_);
    }
    if (!settings.telegramChannelUrl.isEmpty()) {
        const QString link = settings.telegramChannelUrl;
        channel_ = rb_d::button(QStringLiteral("Канал"), [self, link] {
            if (self)
                self->openLink(link);
        });
        buttons->addWidget(channel_);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    setContent(content);
}

void AskTelegramBanner::openLink(const QString& link)
{
    if (!UrlLauncher::instance().launch(link))
        return; // the banner stays and nothing is stored
    QPointer<AppRatingProvider> h = holder();
    dismiss([h] {
        if (h)
            h->removeTelegramBanner();
    });
}

// ---- RelevantAdsBanner ---------------------------------------------------------------------------

RelevantAdsBanner::RelevantAdsBanner(AppRatingProvider* holder, QWidget* parent)
    : HomePromptBanner(kHeight, holder, parent)
{
    setObjectName(QStringLiteral("RelevantAdsBanner"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* top = new QHBoxLayout;
    top->addWidget(new AppIcon(AppIcons::eye(), 24));
    top->addWidget(rb_d::text(QStringLiteral("Меньше рекламы"), 17, 800, 3), 1);
    QPointer<RelevantAdsBanner> self(this);
    top->addWidget(new KitIconButton(AppIcons::close(), 20, 32, [self] {
        if (!self || !self->holder())
            return;
        QPointer<AppRatingProvider> h = self->holder();
        self->dismiss([h] {
            if (h)
                h->removeRelevantAdsBanner(true);
        });
    }), 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(rb_d::text(
        QStringLiteral("Если включить рекламу по интересам, приложение будет показывать рекламу реже."), 15, 400, 3));
    column->addWidget(rb_d::button(QStringLiteral("Включить"), [self] {
        if (self)
            spawn(rb_d::enableRelevantAds(self));
    }), 0, Qt::AlignRight);
    setContent(content);
}

void RelevantAdsBanner::markDisplayed()
{
    if (holder_)
        holder_->markRelevantAdsBannerDisplayed();
}
