/*
 * Draws and drives a cluster of player controls whose state lives in the ui and player holders
 * rather than in the widgets. A press passes through a segment's gesture recognizer to tapped()
 * and on to a callback that changes a holder. The holder's change signal then leads back to
 * refresh(), which swaps the slider panel, starts the fade, lays out the row and updates the
 * icons. Volume also arrives straight from the engine's notifier. Sliders report only user input,
 * because setValue() is silent, so values coming back from the player do not loop.
 */
#include "anime_description_page/widgets/player/mute_button.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <exception>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"
#include "utils/my_theme.h"

namespace mute_button_detail {

constexpr int kPanelRadius = 10;

QColor panelColor()
{
    return QColor(16, 16, 20, 150);
}

} // namespace mute_button_detail

using namespace mute_button_detail;

// ---- PlayerClusterSegment -----------------------------------------------------------------------

PlayerClusterSegment::PlayerClusterSegment(Paint paint, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), recognizer_(std::make_unique<CombinedTapAndLongPressGestureRecognizer>())
{
    setCursor(Qt::PointingHandCursor);
    // The recognizer is owned by the segment, so these lambdas cannot outlive the `this` they
    // capture.
    recognizer_->onTap = [this] { tapped(); };
    recognizer_->onLongPress = [this] {
        // The callback is copied before the call, so it stays alive even if running it replaces or
        // clears onLongPress. The tap callbacks are copied for the same reason.
        const auto action = onLongPress;
        if (action)
            action();
    };
}

// A single tap may still be waiting for its double-tap timeout, and its lambda captures this
// segment.
PlayerClusterSegment::~PlayerClusterSegment()
{
    if (singleTap_)
        singleTap_->cancel();
}

// Runs once for each recognised tap. The press has already decided whether this is the second of a
// pair, so only the flag is read here. Otherwise the tap either acts now or waits, depending on
// whether a double-tap action exists at this moment.
void PlayerClusterSegment::tapped()
{
    if (secondPress_) {
        secondPress_ = false;
        const auto action = doubleTapAction ? doubleTapAction() : std::function<void()>();
        if (action)
            action();
        return;
    }
    const auto doubleAction = doubleTapAction ? doubleTapAction() : std::function<void()>();
    const auto single = onTap;
    if (!doubleAction) {
        if (single)
            single();
        return;
    }
    // The wait is 300 ms, and a new press within it cancels the timer. The handle is reset before
    // the action runs, so a press handled during the action does not take this finished tap for a
    // pending one. onTap is read again when the timer fires.
    singleTap_ = Clock::instance().schedule(kDoubleTapMs, this, [this] {
        singleTap_.reset();
        const auto action = onTap;
        if (action)
            action();
    });
}

void PlayerClusterSegment::paintEvent(QPaintEvent*)
{
    // Segments built with an empty paint, such as volume and speed, show a state icon child
    // instead and draw nothing here.
    if (!paint_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // QRect::center() gives a whole pixel, and 0.5 moves to the middle of that pixel. In a segment
    // 49 wide with a 24 icon the centre pixel is 24, so the box runs from 12.5 to 36.5.
    const QRectF box(rect().center().x() - iconSize / 2 + 0.5, rect().center().y() - iconSize / 2 + 0.5, iconSize,
                     iconSize);
    paint_(p, box);
}

void PlayerClusterSegment::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // It is the second press, not its release, that has to fall within the timeout. Cancelling
    // here keeps the first tap's single action from running as well as the double one.
    if (singleTap_ && singleTap_->isActive()) {
        singleTap_->cancel();
        singleTap_.reset();
        secondPress_ = true;
    }
    recognizer_->pointerDown();
}

void PlayerClusterSegment::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Qt keeps sending mouse events to the pressed widget after the pointer leaves it, so a
    // release can land outside. That cancels the gesture instead of completing a tap.
    if (rect().contains(event->position().toPoint()))
        recognizer_->pointerUp();
    else
        recognizer_->cancel();
}

void PlayerClusterSegment::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's double click is our second press.
    mousePressEvent(event);
}

// A segment can vanish under a held button, for instance when refresh() swaps stretch for
// picture-in-picture. The press is cancelled so that it does not carry on in a hidden widget.
void PlayerClusterSegment::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    recognizer_->cancel();
}

void PlayerClusterSegment::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeStateIcon();
}

void PlayerClusterSegment::setStateIcon(PlayerStateIcon::Glyph glyph, const QString& key)
{
    // The icon is created on first use and kept after that, so later calls can animate from the
    // old glyph to the new one. show() is needed because a child added to an already visible
    // parent starts hidden.
    if (!stateIcon_) {
        stateIcon_ = new PlayerStateIcon(std::move(glyph), key, iconSize, Qt::white, this);
        placeStateIcon();
        stateIcon_->show();
        return;
    }
    stateIcon_->setIcon(std::move(glyph), key);
}

void PlayerClusterSegment::placeStateIcon()
{
    if (!stateIcon_)
        return;
    stateIcon_->setIconSize(iconSize);
    const int side = int(std::ceil(iconSize));
    // Rounding puts the icon on whole pixels. For a height of 48 and an icon of 24, 23 - 12 + 0.5
    // = 11.5 rounds to 12, leaving 12 pixels above and below.
    stateIcon_->setGeometry(int(std::lround(rect().center().x() - iconSize / 2 + 0.5)),
                            int(std::lround(rect().center().y() - iconSize / 2 + 0.5)), side, side);
}

// ---- PlayerPanelSlider --------------------------------------------------------------------------

PlayerPanelSlider::PlayerPanelSlider(int divisions, int highlightIndex, QWidget* parent)
    : QWidget(parent), divisions_(std::max(1, divisions)), highlightIndex_(highlightIndex)
{
    setCursor(Qt::PointingHandCursor);
}

// Rounds to the nearest tick and clamps positions beyond the track to its ends. At 0.37 along 20
// divisions, 7.4 gives tick 7; along 5 divisions, 1.85 gives tick 2.
int PlayerPanelSlider::tickIndex(double fraction, int divisions)
{
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * divisions));
}

// Does not call onChanged. refresh() and the engine's volume notifier use it to follow the player,
// and a callback here would write the rounded tick back as a new value.
void PlayerPanelSlider::setValue(int value)
{
    value = std::clamp(value, 0, divisions_);
    if (value == value_)
        return;
    value_ = value;
    update();
}

QRectF PlayerPanelSlider::track() const
{
    // The thumb has a radius of 7, so the inset of 10 keeps it whole at both ends. A widget 120
    // wide gets a track from 10 to 110, and one narrower than 20 gets a track of zero width.
    const double inset = 10;
    return QRectF(inset, (height() - kTrackHeight) / 2.0, std::max(0.0, width() - 2 * inset), kTrackHeight);
}

QSize PlayerPanelSlider::sizeHint() const
{
    return {120, 24};
}

void PlayerPanelSlider::moveTo(double x)
{
    const QRectF t = track();
    // A zero-width track yields 0 instead of dividing by zero. On a track from 10 to 110, x = 60
    // gives 0.5, which is tick 10 of 20.
    const double f = t.width() > 0 ? (x - t.left()) / t.width() : 0.0;
    const int v = tickIndex(f, divisions_);
    // Moves within the same tick stop here, so a drag reports each tick change once rather than
    // every mouse event.
    if (v == value_)
        return;
    value_ = v;
    update();
    const auto changed = onChanged;
    if (changed)
        changed(v);
}

void PlayerPanelSlider::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Set before moveTo(), because the volume change it causes can come back through the engine's
    // notifier, which leaves the slider alone while dragging() is true. onChangeStart also comes
    // first, so the hide timer is cancelled before any value changes.
    dragging_ = true;
    if (onChangeStart)
        onChangeStart();
    moveTo(event->position().x());
    update();
}

void PlayerPanelSlider::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (dragging_)
        moveTo(event->position().x());
}

void PlayerPanelSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!dragging_)
        return;
    // Cleared before onChangeEnd, so a refresh started by that callback may already set the
    // slider's value again. The repaint removes the value label.
    dragging_ = false;
    update();
    if (onChangeEnd)
        onChangeEnd();
}

void PlayerPanelSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF t = track();
    // The constructor keeps divisions_ at 1 or more, so this cannot divide by zero.
    const double f = double(value_) / divisions_;
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(t.left(), t.top(), t.width() * f, t.height()), kTrackHeight / 2, kTrackHeight / 2);
    const QColor accent = MyTheme::current().accentColor;
    for (int i = 0; i <= divisions_; ++i) {
        const double x = t.left() + t.width() * i / divisions_;
        // Turning i into a fraction and back gives i again, so one tick at most gets the accent
        // bar. The volume slider highlights its last tick, 100%, and the speed slider its second,
        // 1x.
        if (tickIndex(double(i) / divisions_, divisions_) == highlightIndex_) {
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(x - kMarkWidth / 2, t.center().y() - kMarkHeight / 2, kMarkWidth, kMarkHeight),
                              1.5, 1.5);
        } else {
            p.setBrush(QColor(0, 0, 0, 90));
            p.drawEllipse(QPointF(x, t.center().y()), 1.5, 1.5);
        }
    }
    const QPointF thumb(t.left() + t.width() * f, t.center().y());
    p.setBrush(Qt::white);
    p.drawEllipse(thumb, 7, 7);
    if (dragging_ && label) {
        const QString text = label(value_);
        QFont font = this->font();
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Qt::white);
        // The label is centred on the thumb and ends 6 pixels above the track, so it needs a
        // widget tall enough to leave room there.
        p.drawText(QRectF(thumb.x() - 30, 0, 60, t.top() - 6), Qt::AlignHCenter | Qt::AlignBottom, text);
    }
}

// ---- MuteButton ---------------------------------------------------------------------------------

QString MuteButton::fmt(double speed)
{
    // With two fixed decimals the point always stops the removal of zeros, so whole numbers keep
    // theirs: 10.00 becomes "10." and then "10x". Likewise 1.50 becomes "1.5x" and 1.00 becomes
    // "1x".
    QString s = QString::number(speed, 'f', 2);
    // "\.?0+$": trailing zeros, and the point before them.
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s + u'x';
}

int MuteButton::nearestSpeedIndex(double speed)
{
    // Speeds outside the stops settle on an end: 3.0 gives index 5. The strict comparison below
    // keeps the earlier stop on a tie, so 1.125, equally far from 1.0 and 1.25, gives index 1.
    int best = 0;
    double bestDiff = std::abs(speed - kSpeedStops[0]);
    for (int i = 1; i < int(kSpeedStops.size()); ++i) {
        const double diff = std::abs(speed - kSpeedStops[size_t(i)]);
        if (diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    return best;
}

MuteButton::VolumeIcon MuteButton::volumeIconFor(double volume, bool isPlaceholder)
{
    if (isPlaceholder)
        return VolumeIcon::loud;
    if (volume == 0)
        return VolumeIcon::muted;
    // Exactly 0.5 still counts as quiet.
    return volume > 0.5 ? VolumeIcon::loud : VolumeIcon::quiet;
}

int MuteButton::clusterWidth(bool wide, bool threeSegments)
{
    // The widths include one pixel for each divider, so a segment is equally wide in both layouts:
    // (170 - 2) / 3 and (113 - 1) / 2 are both 56, while the small sizes give 50.
    if (threeSegments)
        return wide ? 170 : 152;
    return wide ? 113 : 101;
}

MuteButton::MuteButton(PlayerHolders holders, bool isPlaceholder, bool pipDisabled, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPlaceholder_(isPlaceholder), pipDisabled_(pipDisabled)
{
    volume_ = new PlayerClusterSegment({}, this);
    volume_->onTap = [this] {
        if (isPlaceholder_)
            return;
        if (!controlsShown()) {
            showControls();
            return;
        }
        // A small window has no volume panel to open from here; the tap toggles the volume itself.
        if (!wide()) {
            if (holders_.player)
                holders_.player->toggleVolume();
            return;
        }
        if (holders_.ui)
            holders_.ui->toggleVolumeSlider();
    };
    // Evaluated at each tap, so a resize takes effect at once. On a small window the empty result
    // also spares the tap the 300 ms wait, which only the wide layout needs to tell opening the
    // panel from toggling the volume.
    volume_->doubleTapAction = [this]() -> std::function<void()> {
        if (isPlaceholder_ || !wide())
            return {};
        return [this] {
            if (holders_.player)
                holders_.player->toggleVolume();
        };
    };
    volume_->onLongPress = [this] {
        if (!isPlaceholder_ && wide() && holders_.player)
            holders_.player->toggleVolume();
    };

    speed_ = new PlayerClusterSegment({}, this);
    speed_->onTap = [this] {
        if (isPlaceholder_)
            return;
        if (!controlsShown()) {
            showControls();
            return;
        }
        if (holders_.ui)
            holders_.ui->toggleSpeedSlider();
    };
    // Always offers an action, so a single tap on the speed segment always waits out the
    // double-tap timeout before it opens or closes the panel.
    speed_->doubleTapAction = [this]() -> std::function<void()> {
        return [this] {
            if (holders_.player)
                holders_.player->resetPlaybackSpeed();
        };
    };
    speed_->onLongPress = [this] {
        if (holders_.player)
            holders_.player->resetPlaybackSpeed();
    };

    stretch_ = new PlayerClusterSegment(
        [this](QPainter& p, const QRectF& box) {
            // Without a player the mode falls back to 1, which draws the plain corners of the last
            // branch.
            const int mode = holders_.player ? holders_.player->stretchMode : 1;
            // Drawn turned by a quarter turn.
            p.save();
            // Moving to the box's centre and back makes the turn happen around the icon. A bare
            // rotate() would swing it around the segment's top-left corner.
            p.translate(box.center());
            p.rotate(90);
            p.translate(-box.center());
            if (mode == 3)
                PlayerGlyphs::paintCorners(p, box, Qt::white, true);
            else if (mode == 2)
                PlayerGlyphs::paintCrop(p, box, Qt::white);
            else
                PlayerGlyphs::paintCorners(p, box, Qt::white, false);
            p.restore();
        },
        this);
    stretch_->onTap = [this] {
        if (!controlsShown()) {
            showControls();
            return;
        }
        if (holders_.player)
            holders_.player->toggleStretch();
    };

    pip_ = new PlayerClusterSegment(
        [](QPainter& p, const QRectF& box) { PlayerGlyphs::paintPictureInPicture(p, box, Qt::white); }, this);
    pip_->onTap = [this] {
        if (!controlsShown()) {
            showControls();
            return;
        }
        // With picture-in-picture disabled the segment still brings up hidden controls, but a
        // further tap does nothing.
        if (!pipDisabled_ && holders_.player)
            holders_.player->requestPip();
    };

    for (int i = 0; i < 2; ++i) {
        auto* divider = new PlayerButtonsDivider(kSegmentWide, this);
        dividers_ << divider;
    }

    panelRoom_ = new KitAnimationController(kPanelMs, this);
    // sizeHint() depends on this value, so each animation step has to tell the parent layout to
    // ask for the size again.
    connect(panelRoom_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::updateGeometry));

    // Opacity is used instead of hiding because a hidden widget gets no mouse events, and a tap on
    // the faded cluster has to bring the controls back.
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1.0);
    setGraphicsEffect(fade_);
    fadeAnimation_ = new QVariantAnimation(this);
    fadeAnimation_->setDuration(kFadeMs);
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { fade_->setOpacity(v.toDouble()); });

    // The connection is bound to the context handed over with the engine, so it ends when that
    // object is destroyed.
    watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
        connect(&engine.volume, &ValueNotifierBase::changed, context, [this] {
            syncIcons();
            // A slider being dragged is left alone, or the engine's report could pull the thumb
            // away from the pointer. Otherwise the volume is rounded to a tick for display only:
            // 0.52 shows as tick 10 of 20 while the engine keeps 0.52.
            if (sliderPanel_ == Panel::volume && slider_ && !slider_->dragging())
                slider_->setValue(int(std::lround(std::clamp(watch_->engine()->volume.value(), 0.0, 1.0) * kVolumeDivisions)));
        });
    });
    if (holders_.ui)
        connect(holders_.ui, &ChangeNotifier::changed, this, [this] { refresh(); });
    if (holders_.player)
        connect(holders_.player, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

bool MuteButton::controlsShown() const
{
    // Without a ui holder this is false, so single taps end in showControls(), which then does
    // nothing.
    return holders_.ui && holders_.ui->showPlayerInterface;
}

void MuteButton::showControls()
{
    if (holders_.ui)
        holders_.ui->togglePlayerInterface(true);
}

bool MuteButton::wide() const
{
    return PlayerControlSizes::isWide(this);
}

bool MuteButton::isFadedOut() const
{
    // Both conditions count. While fading in, the opacity may still be low but the controls are
    // already wanted, so this is false; while fading out it turns true once the opacity drops
    // below half.
    return fade_->opacity() < 0.5 && !(controlsShown() || isPlaceholder_);
}

MuteButton::VolumeIcon MuteButton::volumeIcon() const
{
    const double v = watch_ && watch_->engine() ? watch_->engine()->volume.value() : 1.0;
    return volumeIconFor(v, isPlaceholder_);
}

MuteButton::Panel MuteButton::openPanel() const
{
    if (!holders_.ui)
        return Panel::none;
    // Volume wins if both flags are set, so there is one panel at most.
    if (holders_.ui->showVolumeSlider)
        return Panel::volume;
    return holders_.ui->showSpeedSlider ? Panel::speed : Panel::none;
}

QString MuteButton::panelTitle() const
{
    switch (sliderPanel_) {
    case Panel::volume:
        return QStringLiteral("Громкость");
    case Panel::speed:
        return QStringLiteral("Скорость");
    case Panel::none:
        break;
    }
    return {};
}

// Brings the whole cluster in line with the holders, and runs on every change either of them
// reports. It must therefore be cheap to repeat: the panel and the fade are touched only when
// their target differs from the last one.
void MuteButton::refresh()
{
    const bool fullscreen = holders_.player && holders_.player->isFullscreen();
    // Exactly one of the two is shown. This has to be settled before layoutChildren(), which picks
    // the segments of the row by it.
    stretch_->setVisible(fullscreen);
    pip_->setVisible(!fullscreen);

    const Panel panel = openPanel();
    if (panel != sliderPanel_) {
        const bool hadPanel = slider_ != nullptr;
        if (slider_) {
            // Deferred: the panel may close from inside one of the slider's callbacks.
            slider_->hide();
            slider_->deleteLater();
        }
        slider_ = nullptr;
        sliderPanel_ = panel;
        if (panel == Panel::volume) {
            // 20 divisions make steps of 5%, so tick 7 is labelled 35% and sets a volume of 0.35.
            slider_ = new PlayerPanelSlider(kVolumeDivisions, kVolumeDivisions, this);
            const double v = watch_ && watch_->engine() ? watch_->engine()->volume.value() : 1.0;
            slider_->setValue(int(std::lround(std::clamp(v, 0.0, 1.0) * kVolumeDivisions)));
            slider_->label = [](int i) { return QString::number(std::lround(i * 100.0 / kVolumeDivisions)) + u'%'; };
            slider_->onChanged = [this](int i) {
                if (holders_.player)
                    holders_.player->setVolume(double(i) / kVolumeDivisions);
            };
        } else if (panel == Panel::speed) {
            // Slider values are indexes into kSpeedStops, so six stops need five divisions. Index
            // 3, for example, stands for 1.5.
            slider_ = new PlayerPanelSlider(int(kSpeedStops.size()) - 1, kSpeedHighlightIndex, this);
            slider_->setValue(nearestSpeedIndex(holders_.player ? holders_.player->playbackSpeed : 1.0));
            slider_->label = [](int i) { return fmt(kSpeedStops[size_t(std::clamp(i, 0, 5))]); };
            slider_->onChanged = [this](int i) {
                VideoPlayerProvider* player = holders_.player;
                if (!player)
                    return;
                const double stop = kSpeedStops[size_t(std::clamp(i, 0, int(kSpeedStops.size()) - 1))];
                // If setting the exact speed throws a std::exception, the speed toggle is used
                // instead, so the exception does not travel up into Qt's event handling.
                try {
                    player->setPlaybackSpeed(stop);
                } catch (const std::exception&) {
                    player->togglePlaybackSpeed();
                }
            };
        }
        if (slider_) {
            // The hide timer is stopped for the length of a drag, so the controls do not disappear
            // under the pointer, and is started afresh when the drag ends.
            slider_->onChangeStart = [this] {
                if (holders_.ui)
                    holders_.ui->cancelHideTimer();
            };
            slider_->onChangeEnd = [this] {
                if (holders_.ui)
                    holders_.ui->resetHideTimer();
            };
            slider_->show();
        }
        // Between two panels the room stays; only opening and closing change it.
        if (hadPanel != (slider_ != nullptr))
            KitMotion::animateWhileVisible(panelRoom_, this, slider_ ? 1.0 : 0.0, kPanelMs);
    } else if (sliderPanel_ == Panel::speed && slider_ && !slider_->dragging() && holders_.player) {
        // The panel stays open while the speed changes elsewhere, for instance by a double tap
        // that resets it, so the thumb has to follow.
        slider_->setValue(nearestSpeedIndex(holders_.player->playbackSpeed));
    }

    const bool shown = controlsShown() || isPlaceholder_;
    // shownLast_ starts true to match the initial opacity of 1. Without this check every
    // notification during a fade would restart it.
    if (shown != shownLast_) {
        shownLast_ = shown;
        fadeAnimation_->stop();
        // Starting from the current opacity lets a fade be reversed halfway without a jump. The
        // new fade still takes the full kFadeMs.
        fadeAnimation_->setStartValue(fade_->opacity());
        fadeAnimation_->setEndValue(shown ? 1.0 : 0.0);
        fadeAnimation_->start();
    }
    // Layout comes before the icons because it sets each segment's iconSize, which setStateIcon()
    // uses when it first creates an icon.
    layoutChildren();
    syncIcons();
    // The stretch segment has no state icon; its paint function reads stretchMode directly and
    // needs a repaint to show a new mode.
    stretch_->update();
    update();
}

void MuteButton::syncIcons()
{
    const VolumeIcon icon = volumeIcon();
    const int level = icon == VolumeIcon::muted ? 0 : icon == VolumeIcon::quiet ? 1 : 2;
    // The key changes only with the level, so moving the volume from 0.6 to 0.8 keeps "volume2"
    // and starts no icon transition.
    volume_->setStateIcon([level](QPainter& p, const QRectF& box, const QColor& c) { PlayerGlyphs::paintVolume(p, box, c, level); },
                          QStringLiteral("volume%1").arg(level));
    if (holders_.ui && holders_.ui->showSpeedSlider)
        speed_->setStateIcon([](QPainter& p, const QRectF& box, const QColor& c) { AppIcons::paint(p, box, AppIcons::close(), c); },
                             QStringLiteral("close"));
    else
        speed_->setStateIcon([](QPainter& p, const QRectF& box, const QColor& c) { PlayerGlyphs::paintSpeed(p, box, c); },
                             QStringLiteral("speed"));
}

QSize MuteButton::sizeHint() const
{
    const bool isWide = wide();
    const int h = isWide ? kSegmentWide : kSegmentSmall;
    // Asks for the three-segment width whatever is shown. With a segment height of 48 the open
    // panel adds 4 + 48 + 8 = 60, so the height goes from 48 to 108 and passes 78 halfway.
    const int w = clusterWidth(isWide, true);
    const int panel = kPanelGap + h + kPanelExtra;
    return {w, h + int(std::lround(panelRoom_->value() * panel))};
}

void MuteButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Once hidden, the animation has nothing to show, so the room jumps to its final value and the
    // cluster reappears at the right height.
    if (panelRoom_->isAnimating())
        panelRoom_->setValue(slider_ ? 1.0 : 0.0);
}

void MuteButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MuteButton::layoutChildren()
{
    const bool isWide = wide();
    const int h = isWide ? kSegmentWide : kSegmentSmall;
    const int icon = isWide ? kIconWide : kIconSmall;
    QList<PlayerClusterSegment*> shown{volume_, speed_};
    // isHidden() reflects only the segment's own setting. isVisible() would also be false while a
    // parent is not yet shown, and the first layout, run from the constructor, would miss the
    // segment.
    if (!stretch_->isHidden())
        shown << stretch_;
    else if (!pip_->isHidden())
        shown << pip_;
    const int rowWidth = clusterWidth(isWide, shown.size() == 3);
    // The divider pixels are taken off before sharing the width. In the wide row segments start at
    // 0, 57 and 114, with dividers at 56 and 113.
    const double segWidth = double(rowWidth - (shown.size() - 1)) / shown.size();
    double x = 0;
    for (int i = 0; i < shown.size(); ++i) {
        shown[i]->iconSize = icon;
        shown[i]->setGeometry(int(std::lround(x)), 0, int(std::lround(segWidth)), h);
        shown[i]->placeStateIcon();
        x += segWidth;
        if (i < dividers_.size()) {
            QWidget* divider = dividers_[i];
            divider->setVisible(i < shown.size() - 1);
            divider->setFixedHeight(h);
            divider->move(int(std::lround(x)), 0);
            x += 1;
        }
    }
    if (slider_)
        slider_->setGeometry(8, h + 8 + 18, rowWidth - 16, h + kPanelExtra - 26);
}

void MuteButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(panelColor());
    const bool isWide = wide();
    const int h = isWide ? kSegmentWide : kSegmentSmall;
    // Counts segments by the same test as layoutChildren(), so the background is as wide as the
    // row.
    const bool three = !stretch_->isHidden() || !pip_->isHidden();
    const int rowWidth = clusterWidth(isWide, three);
    p.drawRoundedRect(QRectF(0, 0, rowWidth, h), kPanelRadius, kPanelRadius);
    if (!slider_)
        return;
    // The panel is drawn at full height from the first frame. Qt clips painting to the widget, so
    // it is uncovered gradually as the cluster grows.
    const QRectF panel(0, h + kPanelGap, rowWidth, h + kPanelExtra);
    p.drawRoundedRect(panel, kPanelRadius, kPanelRadius);
    QFont font = this->font();
    font.setPixelSize(isWide ? 18 : 14);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(panel.left() + 10, panel.top() + 4, panel.width() - 20, 20), Qt::AlignLeft | Qt::AlignVCenter,
               panelTitle());
}
