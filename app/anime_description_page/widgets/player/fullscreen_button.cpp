#include "anime_description_page/widgets/player/fullscreen_button.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"

FullscreenButton::FullscreenButton(PlayerPageHolders holders, QWidget* parent)
    : PlayerTapControl(holders.controls(), parent), pageHolders_(std::move(holders)),
      iconChange_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("FullscreenButtonFocus"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding); // the bar's full height
    iconChange_->setDuration(kIconChangeMs);
    iconChange_->setStartValue(0.0);
    iconChange_->setEndValue(1.0);
    connect(iconChange_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (VideoPlayerProvider* player = pageHolders_.player) {
        lastFullscreen_ = player->isFullscreen();
        connect(player, &ChangeNotifier::changed, this, [this] { syncFullscreen(); });
    }
    setAccessibleName(lastFullscreen_ ? QStringLiteral("Exit fullscreen") : QStringLiteral("Enter fullscreen"));
}

QCoro::Task<void> FullscreenButton::toggleFullscreen(qint64 titleId, PlayerPageHolders holders)
{
    QPointer<VideoPlayerProvider> player = holders.player;
    if (!player)
        co_return;
    GlobalNavigator& nav = GlobalNavigator::instance();
    if (!player->isFullscreen()) {
        nav.setShowSideNavBar(false);
        player->setIsFullscreen(true);
        std::unique_ptr<NavRoute> route = FullScreenVideoPlayer::route(titleId, holders);
        spawn(nav.push(std::move(route)));
        co_return;
    }
    if (const auto exitPage = FullScreenVideoPlayer::openPageExit()) {
        co_await exitPage();
        co_return;
    }
    if (nav.canPop())
        nav.pop();
    QTimer::singleShot(0, QCoreApplication::instance(), [player] {
        if (player)
            player->setIsFullscreen(false);
        GlobalNavigator::instance().setShowSideNavBar(true);
    });
}

void FullscreenButton::syncFullscreen()
{
    const bool fullscreen = pageHolders_.player && pageHolders_.player->isFullscreen();
    if (fullscreen == lastFullscreen_)
        return;
    lastFullscreen_ = fullscreen;
    setAccessibleName(fullscreen ? QStringLiteral("Exit fullscreen") : QStringLiteral("Enter fullscreen"));
    iconChange_->stop();
    iconChange_->start();
    update();
}

QSize FullscreenButton::sizeHint() const
{
    const int icon = PlayerControlSizes::isWide(this) ? kIconWide : kIconSmall;
    return {icon + 8, icon + 8};
}

void FullscreenButton::onTap()
{
    if (busy_)
        return;
    busy_ = true;
    spawn(handleTap());
}

QCoro::Task<void> FullscreenButton::handleTap()
{
    QPointer<FullscreenButton> self = this;
    try {
        if (controlsShown()) {
            const qint64 titleId = pageHolders_.dubs ? pageHolders_.dubs->animeId : 0;
            co_await toggleFullscreen(titleId, pageHolders_);
        } else {
            showControls();
        }
    } catch (...) {
        if (self)
            self->busy_ = false;
        throw;
    }
    if (self)
        self->busy_ = false;
}

void FullscreenButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double icon = PlayerControlSizes::isWide(this) ? kIconWide : kIconSmall;
    const QRectF box(rect().center().x() - icon / 2 + 0.5, rect().center().y() - icon / 2 + 0.5, icon, icon);
    const QColor color = hasFocus() ? MyTheme::current().accentColor : QColor(Qt::white);
    // The new icon fades and grows in over the old one.
    const double t =
        iconChange_->state() == QAbstractAnimation::Running ? iconChange_->currentValue().toDouble() : 1.0;
    if (t < 1.0) {
        p.setOpacity(1.0 - t);
        PlayerGlyphs::paintCorners(p, box, color, !lastFullscreen_);
    }
    p.setOpacity(t);
    const double scale = 0.6 + 0.4 * t;
    QRectF grown(0, 0, box.width() * scale, box.height() * scale);
    grown.moveCenter(box.center());
    // Exit full screen: corners pointing inwards; enter: outwards.
    PlayerGlyphs::paintCorners(p, grown, color, lastFullscreen_);
}

void FullscreenButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void FullscreenButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void FullscreenButton::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}
