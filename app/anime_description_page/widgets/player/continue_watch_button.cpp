/*
 * Draws and runs the chip that offers to resume the current episode. A change in the player or
 * dubs holder leads to refresh(), which asks isOffered() whether to show the chip and refits its
 * size, while a window resize only retargets the text animation. Mouse input ends either in a
 * swipe, which sets dismissed_, or in a tap, which calls continueWatching(). Nothing here clears
 * dismissed_, so both hide the chip for good.
 */
#include "anime_description_page/widgets/player/continue_watch_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "components/animation/kit_animation.h"
#include "components/window_resize_watcher.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/my_theme.h"

ContinueWatchButton::ContinueWatchButton(PlayerHolders holders, bool inPreloader, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)),
      textTarget_(PlayerControlSizes::isWide(parent) ? kTextWide : kTextSmall),
      textSize_(new KitAnimationController(kTextSizeMs, this, textTarget_)),
      inPreloader_(inPreloader)
{
    setObjectName(QStringLiteral("continueWatchButton"));
    setCursor(Qt::PointingHandCursor);
    connect(textSize_, &KitAnimationController::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    new WindowResizeWatcher(this, [this] { followTextSize(); });
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.dubs.data())}) {
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    refresh();
}

// The holders are tested first because the checks below read through them. In the preloader the
// chip may show before the player is initialised, but a started player still hides it.
bool ContinueWatchButton::isOffered() const
{
    if (dismissed_ || !holders_.dubs || !holders_.player)
        return false;
    const auto episode = holders_.dubs->currentEpisode;
    if (!episode || !episode->status || episode->status->hasFinished)
        return false;
    if (holders_.player->hasStarted())
        return false;
    return inPreloader_ || holders_.player->isInitialized();
}

void ContinueWatchButton::refresh()
{
    setVisible(isOffered());
    followTextSize();
    updateGeometry();
}

// The early return keeps an ordinary resize from restarting a running animation. textTarget_ is
// stored before the animation starts because hideEvent() jumps to it.
void ContinueWatchButton::followTextSize()
{
    const double target = wide() ? kTextWide : kTextSmall;
    if (target == textTarget_)
        return;
    textTarget_ = target;
    KitMotion::animateWhileVisible(textSize_, this, target, kTextSizeMs);
}

double ContinueWatchButton::textSize() const
{
    return textSize_->value();
}

bool ContinueWatchButton::wide() const
{
    return PlayerControlSizes::isWide(this);
}

// Rounds up so that textScale() never enlarges the glyphs: at 16.5 the font is 17 and the scale
// 16.5 / 17, about 0.97.
QFont ContinueWatchButton::textFont() const
{
    return MyTheme::current().bodyTextStyle.withSize(std::ceil(textSize())).font();
}

double ContinueWatchButton::textScale() const
{
    return textSize() / std::ceil(textSize());
}

QSize ContinueWatchButton::sizeHint() const
{
    const QFontMetricsF fm(textFont());
    const double scale = textScale();
    return {int(std::ceil(fm.horizontalAdvance(QString::fromUtf8(kText)) * scale)) + 2 * kPadX + 2,
            int(std::ceil(fm.height() * scale)) + 2 * kPadY};
}

// Dismisses first, so the chip is gone before playback is started. The preloader path passes the
// stored position, or none when the episode or its status is missing.
void ContinueWatchButton::continueWatching()
{
    dismissed_ = true;
    refresh();
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    if (inPreloader_) {
        const auto episode = holders_.dubs ? holders_.dubs->currentEpisode : nullptr;
        const std::optional<VideoPlayerProvider::Duration> position =
            episode && episode->status ? std::optional(episode->status->stopped) : std::nullopt;
        spawn(player->initKodikInternal(std::nullopt, position));
    } else {
        spawn(player->startFromLastPosition());
    }
}

void ContinueWatchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen width in, 0.75 on each side, so the outline is not cut off at the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    // The picture under the chip cannot be blurred (it is the engine's surface): a dark veil instead.
    QColor veil(Qt::black);
    veil.setAlphaF(0.45);
    QColor border = MyTheme::current().bodyTextStyle.color;
    border.setAlphaF(0.2);
    p.setPen(QPen(border, kBorder));
    p.setBrush(veil);
    p.drawRoundedRect(box, kRadius, kRadius);
    p.setFont(textFont());
    p.setPen(Qt::white);
    const double scale = textScale();
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale, scale);
    // The whole widget in scaled coordinates: at scale 0.97 a width of 200 becomes about 206 here
    // and is drawn as 200 again.
    const QRectF text(-centre.x() / scale, -centre.y() / scale, width() / scale, height() / scale);
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(kText));
}

void ContinueWatchButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A chip hidden in mid-change takes its final size at once, so it does not come back half
    // grown.
    if (textSize_->isAnimating())
        textSize_->setValue(textTarget_);
}

void ContinueWatchButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    pressX_ = event->position().x();
    swiped_ = false;
}

void ContinueWatchButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!pressX_ || swiped_)
        return;
    const double dx = event->position().x() - *pressX_;
    // Forward follows the layout direction. Left to right, a press at 20 dismisses the chip once
    // the pointer reaches 80, but not at 79.
    const bool forward = layoutDirection() == Qt::LeftToRight ? dx > 0 : dx < 0;
    if (forward && std::abs(dx) >= kSwipeDismissPx) {
        swiped_ = true;
        dismissed_ = true;
        refresh();
    }
}

void ContinueWatchButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // swiped_ keeps the release that ends a swipe from starting playback. A shorter or backward
    // drag that ends inside still counts as a tap.
    const bool tapped = pressX_ && !swiped_ && rect().contains(event->position().toPoint());
    pressX_.reset();
    if (tapped)
        continueWatching();
}
