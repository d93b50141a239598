/*
 * Draws the full-screen control and runs the switch that the player's other triggers share. onTap
 * sets busy_ and starts handleTap, which either shows hidden controls or awaits toggleFullscreen,
 * then clears busy_. The icon and accessible name do not follow the tap: they follow the player's
 * own flag, through its change notice and syncFullscreen, so they stay right when something else
 * enters or leaves. toggleFullscreen is static and touches no button, so it can finish after the
 * button is gone.
 */
#include "anime_description_page/widgets/player/fullscreen_button.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "anime_description_page/widgets/player/player_state_icon.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/my_theme.h"

FullscreenButton::FullscreenButton(PlayerPageHolders holders, QWidget* parent)
    : PlayerTapControl(holders.controls(), parent), pageHolders_(std::move(holders)),
      icon_(nullptr)
{
    setObjectName(QStringLiteral("FullscreenButtonFocus"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding); // the bar's full height
    if (VideoPlayerProvider* player = pageHolders_.player) {
        lastFullscreen_ = player->isFullscreen();
        connect(player, &ChangeNotifier::changed, this, [this] { syncFullscreen(); });
    }
    icon_ = new PlayerStateIcon({}, QString(), kIconWide, Qt::white, this);
    syncIcon();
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
        // Set before the push, so a second trigger during the route's fade sees a full-screen
        // player and takes the leaving branch.
        player->setIsFullscreen(true);
        std::unique_ptr<NavRoute> route = FullScreenVideoPlayer::route(titleId, holders);
        spawn(nav.push(std::move(route)));
        co_return;
    }
    if (const auto exitPage = FullScreenVideoPlayer::openPageExit()) {
        co_await exitPage();
        co_return;
    }
    // Reached when the player is marked full screen but no page exists to run its exit sequence.
    if (nav.canPop())
        nav.pop();
    // The application is the context, so the reset still runs if the pop destroys the widget that
    // asked for it.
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
    syncIcon();
}

void FullscreenButton::syncIcon()
{
    // Exit full screen: corners pointing inwards; enter: outwards.
    const bool inwards = lastFullscreen_;
    icon_->setIcon([inwards](QPainter& p, const QRectF& box, const QColor& c) { PlayerGlyphs::paintCorners(p, box, c, inwards); },
                   inwards ? QStringLiteral("exit") : QStringLiteral("enter"));
    icon_->setColor(hasFocus() ? MyTheme::current().accentColor : QColor(Qt::white));
    const double size = PlayerControlSizes::isWide(this) ? kIconWide : kIconSmall;
    icon_->setIconSize(size);
    const int side = int(std::ceil(size));
    // rect().center() truncates, hence the half pixel: a 38 px width gives centre 18, and 18 - 15
    // + 0.5 = 3.5 rounds to 4, leaving 4 px on both sides of a 30 px icon.
    icon_->setGeometry(int(std::lround(rect().center().x() - size / 2 + 0.5)),
                       int(std::lround(rect().center().y() - size / 2 + 0.5)), side, side);
}

void FullscreenButton::resizeEvent(QResizeEvent* event)
{
    PlayerTapControl::resizeEvent(event);
    syncIcon();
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
    // Set before the task starts: a tap that only shows the controls may finish inside spawn, and
    // setting it afterwards would leave the button locked.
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
        // A failure must unlock the button too, or later taps would be ignored; the button itself
        // may have died during the await.
        if (self)
            self->busy_ = false;
        throw;
    }
    if (self)
        self->busy_ = false;
}

void FullscreenButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    syncIcon();
}

void FullscreenButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    syncIcon();
}

void FullscreenButton::keyPressEvent(QKeyEvent* event)
{
    // A held key repeats; only its first press may toggle.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}
