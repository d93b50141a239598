/*
 * Lays tap controls over a parent widget and keeps their position, opacity and glyph in step with
 * the player. A shared base fades itself when the ui holder's shown state changes and asks its
 * subclass for a rectangle whenever the parent is resized or shown. Subclasses add the tap action
 * and the painting, and place themselves once when built. Change signals go through sync methods
 * that compare with the last seen state, so a repeated notification starts no new animation.
 */
#include "anime_description_page/widgets/player/pip_buttons.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"

// ---- PipControl ---------------------------------------------------------------------------------

PipControl::PipControl(PlayerPageHolders holders, QWidget* parent)
    : PlayerTapControl(holders.controls(), parent), pageHolders_(std::move(holders)),
      effect_(new QGraphicsOpacityEffect(this)), fade_(new QVariantAnimation(this))
{
    // The widget takes ownership of the effect. Opacity affects drawing alone, so at 0 the control
    // still receives mouse events.
    setGraphicsEffect(effect_);
    fade_->setDuration(kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { effect_->setOpacity(v.toDouble()); });
    // The first state is applied directly, so a control built while the controls are hidden starts
    // at 0 without a visible fade.
    shown_ = controlsShown();
    effect_->setOpacity(shown_ ? 1.0 : 0.0);
    if (pageHolders_.ui)
        connect(pageHolders_.ui, &ChangeNotifier::changed, this, [this] { syncShown(); });
    // place() is not called here because placeIn() is pure virtual while this constructor runs;
    // each subclass constructor calls it instead.
    if (parent)
        parent->installEventFilter(this);
}

double PipControl::opacity() const
{
    return effect_->opacity();
}

void PipControl::syncShown()
{
    const bool shown = controlsShown();
    if (shown == shown_)
        return;
    shown_ = shown;
    fade_->stop();
    // Starting from the current opacity avoids a jump when the state flips mid-fade: hidden at
    // 0.4, then shown again, runs from 0.4 to 1 over the full kFadeMs.
    fade_->setStartValue(effect_->opacity());
    fade_->setEndValue(shown ? 1.0 : 0.0);
    fade_->start();
}

bool PipControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return PlayerTapControl::eventFilter(watched, event);
}

void PipControl::place()
{
    if (QWidget* p = parentWidget())
        setGeometry(placeIn(p->size()));
}

// ---- PipPlayPauseButton -------------------------------------------------------------------------

PipPlayPauseButton::PipPlayPauseButton(PlayerPageHolders holders, QWidget* parent)
    : PipControl(std::move(holders), parent), animation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("PipPlayPauseButton"));
    animation_->setDuration(kAnimationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (pageHolders_.player)
        connect(pageHolders_.player, &ChangeNotifier::changed, this, [this] { syncPlaying(); });
    // Starts at the play shape; a player already playing turns it into pause.
    syncPlaying();
    place();
}

double PipPlayPauseButton::glyphProgress() const
{
    // The stored state decides the glyph at rest, so the result is right before the first run too,
    // when the animation has nothing useful to report.
    if (animation_->state() != QAbstractAnimation::Running)
        return lastPlaying_ ? 1.0 : 0.0;
    return animation_->currentValue().toDouble();
}

void PipPlayPauseButton::syncPlaying()
{
    // A missing player counts as not playing.
    const bool playing = pageHolders_.player && pageHolders_.player->isPlaying;
    if (playing == lastPlaying_)
        return;
    lastPlaying_ = playing;
    animation_->stop();
    // start() after stop() rewinds to the end the direction begins from: 0 for Forward, 1 for
    // Backward.
    animation_->setDirection(playing ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    animation_->start();
    update();
}

QRect PipPlayPauseButton::placeIn(QSize size) const
{
    // In a 320 x 180 parent this gives x = (320 - 56) / 2 = 132 and y = (180 - 56) / 2 = 62.
    return {(size.width() - kTapSize) / 2, (size.height() - kTapSize) / 2, kTapSize, kTapSize};
}

void PipPlayPauseButton::onTap()
{
    if (!controlsShown()) {
        showControls();
        return;
    }
    if (VideoPlayerProvider* player = pageHolders_.player)
        spawn(player->togglePlayPause());
}

void PipPlayPauseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, kIconSize, kIconSize);
    box.moveCenter(QRectF(rect()).center());
    PlayerGlyphs::paintPlayPause(p, box, Qt::white, glyphProgress());
}

// ---- PipCloseButton -----------------------------------------------------------------------------

PipCloseButton::PipCloseButton(PlayerPageHolders holders, QWidget* parent) : PipControl(std::move(holders), parent)
{
    setObjectName(QStringLiteral("PipCloseButton"));
    place();
}

QRect PipCloseButton::placeIn(QSize size) const
{
    // The icon sits kMargin from the top and right edges; the tap area is a little larger.
    const int pad = (kTapSize - kIconSize) / 2;
    // pad is (32 - 24) / 2 = 4. In a parent 320 wide, x = 320 - 8 - 24 - 4 = 284 and y = 4, so the
    // centred icon spans 288 to 312, 8 short of the edge.
    return {size.width() - kMargin - kIconSize - pad, kMargin - pad, kTapSize, kTapSize};
}

void PipCloseButton::onTap()
{
    // Closes even while faded out: only the play/pause button waits for the controls.
    if (VideoPlayerProvider* player = pageHolders_.player; player && player->closeFloatingPlayer)
        player->closeFloatingPlayer();
}

void PipCloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, kIconSize, kIconSize);
    box.moveCenter(QRectF(rect()).center());
    AppIcons::paint(p, box, AppIcons::close(), Qt::white);
}
