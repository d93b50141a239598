/*
 * Builds the mini player as a stack of child widgets: the video frame, a fading layer of buttons,
 * the progress bar and the resize handles on top. Pointer entry, movement and exit go through
 * showControls() and hideControls() to setControlsShown(), which fades the layer and tells the bar
 * to change its height. Presses are watched by an application-wide event filter, which feeds
 * onPress() to start a window drag or leave the mini player. Window moves, resizes and the exit
 * are handed to DesktopMiniPlayerService, and playback commands to the shared player provider. The
 * static formulas hold the geometry and seek arithmetic that the handles and the bar use.
 */
#include "anime_description_page/widgets/player/desktop_mini_player.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_engine_watch.h"
#include "anime_description_page/widgets/player/player_frame.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icons.h"
#include "utils/async.h"
#include "utils/desktop/desktop_mini_player_service.h"
#include "utils/my_theme.h"

namespace desktop_mini_player_detail {

// A white icon button with its text as tooltip. Presses are taken; a release inside is a tap.
class IconButton : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRectF& box)>;

    // The icon comes as a callback run on each paint, so a button can draw according to the
    // player's state at that moment.
    IconButton(int iconSize, Paint paint, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), iconSize_(iconSize), paint_(std::move(paint)), onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on pointer entry and exit, which the underMouse() circle in
        // paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        // The splash reaches as far as the icon is wide.
        setFixedSize(iconSize * 2, iconSize * 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawEllipse(QRectF(rect()));
        }
        // The icon fills the middle half of the widget: a 28 icon in a 56 square is drawn from 14
        // to 42.
        QRectF box(0, 0, iconSize_, iconSize_);
        box.moveCenter(QRectF(rect()).center());
        paint_(p, box);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press with another button clears the flag, so its release cannot complete a tap begun
        // with the left one.
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // The flag is cleared before the callback runs, so the button's state is settled whatever
        // onTap_ sets off.
        pressed_ = false;
        event->accept();
        if (tap && onTap_)
            onTap_();
    }
    // QWidget's own version would pass a double click on to mousePressEvent(); here it is taken
    // without arming a tap.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    int iconSize_;
    Paint paint_;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// The gradient behind the controls: translucent black at the top and bottom, clear in the middle.
class ControlsLayer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0.0, QColor(0, 0, 0, 140));
        g.setColorAt(0.5, QColor(0, 0, 0, 0));
        g.setColorAt(1.0, QColor(0, 0, 0, 140));
        p.fillRect(rect(), g);
    }
};

} // namespace desktop_mini_player_detail

using namespace desktop_mini_player_detail;

// ---- formulas -----------------------------------------------------------------------------------

const QList<int>& DesktopMiniPlayer::handleMasks()
{
    // The masks are sums of bits: 1 left, 2 top, 4 right, 8 bottom. A corner adds its two edges,
    // so 3 is top left, 6 top right, 9 bottom left and 12 bottom right.
    static const QList<int> masks{1, 4, 2, 8, 3, 12, 6, 9};
    return masks;
}

// The edge strips stop short of the corners, so no two handles overlap in a window at least two
// thicknesses wide and high. In 480 × 270 the right edge (4) is at x 474, y 6, and measures 6 ×
// 258. The max() calls keep a tiny window from giving negative lengths.
QRect DesktopMiniPlayer::handleRect(int edgeMask, QSize size)
{
    const int k = kHandleThickness;
    const int w = size.width();
    const int h = size.height();
    switch (edgeMask) {
    case 1: return {0, k, k, std::max(0, h - 2 * k)};
    case 4: return {w - k, k, k, std::max(0, h - 2 * k)};
    case 2: return {k, 0, std::max(0, w - 2 * k), k};
    case 8: return {k, h - k, std::max(0, w - 2 * k), k};
    case 3: return {0, 0, k, k};
    case 12: return {w - k, h - k, k, k};
    case 6: return {w - k, 0, k, k};
    case 9: return {0, h - k, k, k};
    default: return {};
    }
}

Qt::CursorShape DesktopMiniPlayer::handleCursor(int edgeMask)
{
    switch (edgeMask) {
    case 1:
    case 4: return Qt::SizeHorCursor;
    case 2:
    case 8: return Qt::SizeVerCursor;
    // Opposite corners share a diagonal: top left and bottom right here, top right and bottom left
    // below.
    case 3:
    case 12: return Qt::SizeFDiagCursor;
    case 6:
    case 9: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

double DesktopMiniPlayer::filledFraction(qint64 positionMs, qint64 durationMs)
{
    // Guards the division while no duration is known. After it, 30 000 of 120 000 ms gives 0.25,
    // and a position past the end gives 1.
    if (durationMs < 1)
        return 0.0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

std::optional<qint64> DesktopMiniPlayer::seekTargetMs(qint64 durationMs, double x, double width)
{
    // Written as a negation so that a width that is not a number is refused too.
    if (durationMs < 1 || !(width > 0))
        return std::nullopt;
    // A press at 120 on a bar 480 wide, with 600 000 ms to play, gives 150 000. Clamping keeps a
    // press beyond either end within the episode.
    return qint64(std::llround(double(durationMs) * std::clamp(x / width, 0.0, 1.0)));
}

// ---- resize handle ------------------------------------------------------------------------------

MiniPlayerResizeHandle::MiniPlayerResizeHandle(int edgeMask, QWidget* parent) : QWidget(parent), mask_(edgeMask)
{
    setObjectName(QStringLiteral("miniPlayerResize%1").arg(edgeMask));
    setCursor(DesktopMiniPlayer::handleCursor(edgeMask));
}

void MiniPlayerResizeHandle::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Starts only when the left button is the sole one held. The press was accepted above
    // whichever button it was, so it does not travel on to the mini player.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton)
        spawn(DesktopMiniPlayerService::beginResize(mask_));
}

void MiniPlayerResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

// Taken here because the default handler would call mousePressEvent() and ask for a resize a
// second time.
void MiniPlayerResizeHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

// ---- progress bar -------------------------------------------------------------------------------

MiniPlayerProgressBar::MiniPlayerProgressBar(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), height_(new KitAnimationController(kAnimationMs, this, kThin))
{
    setObjectName(QStringLiteral("miniPlayerProgressBar"));
    connect(height_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    if (holders_.player) {
        // The engine's notifiers are connected with the context the watch supplies, so these
        // connections end when that context is destroyed.
        watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
            for (ValueNotifierBase* n : {static_cast<ValueNotifierBase*>(&engine.duration),
                                         static_cast<ValueNotifierBase*>(&engine.position)})
                connect(n, &ValueNotifierBase::changed, context, [this] {
                    syncCursor();
                    update();
                });
            // Values set before the connections were made raise no signal, so the cursor and the
            // fill are brought up to date once by hand.
            syncCursor();
            update();
        });
        // The web player's values arrive through the state.
        connect(holders_.player, &ChangeNotifier::changed, this, [this] {
            syncCursor();
            update();
        });
    }
}

qint64 MiniPlayerProgressBar::durationMs() const
{
    return holders_.player ? holders_.player->duration().count() : 0;
}

double MiniPlayerProgressBar::filledFraction() const
{
    const qint64 position = holders_.player ? holders_.player->currentPosition().count() : 0;
    return DesktopMiniPlayer::filledFraction(position, durationMs());
}

double MiniPlayerProgressBar::barHeight() const
{
    return height_->value();
}

// Only a real change starts the height animation. The cursor is refreshed as well, since it
// depends on shown_.
void MiniPlayerProgressBar::setControlsShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    KitMotion::animateWhileVisible(height_, this, shown ? kThick : kThin, kAnimationMs);
    syncCursor();
    update();
}

// If the bar is hidden in mid-animation it jumps to the height that belongs to shown_, as no one
// can see the rest.
void MiniPlayerProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (height_->isAnimating())
        height_->setValue(shown_ ? kThick : kThin);
}

void MiniPlayerProgressBar::syncCursor()
{
    // The hand appears under the same conditions that let a press seek: controls shown and a
    // duration of at least 1 ms.
    if (shown_ && durationMs() >= 1)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void MiniPlayerProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double h = barHeight();
    // The track hugs the bottom of the taller press area: in a height of 16, a 3 pixel bar starts
    // at y 13. The pixels above it stay unpainted but still take presses.
    const QRectF track(0, height() - h, width(), h);
    QColor white(Qt::white);
    white.setAlphaF(0.24f);
    p.fillRect(track, white);
    const double fraction = filledFraction();
    if (fraction > 0)
        p.fillRect(QRectF(track.left(), track.top(), track.width() * fraction, h), MyTheme::current().accentColor);
}

void MiniPlayerProgressBar::mousePressEvent(QMouseEvent* event)
{
    // There is no target while the controls are hidden or the duration is unknown. The press is
    // then ignored and passes to the parent, which accepts it.
    const std::optional<qint64> target =
        shown_ ? DesktopMiniPlayer::seekTargetMs(durationMs(), event->position().x(), width()) : std::nullopt;
    if (!target || !holders_.player) {
        event->ignore();
        return;
    }
    event->accept();
    spawn(holders_.player->seekTo(std::chrono::milliseconds(*target)));
}

// ---- mini player --------------------------------------------------------------------------------

DesktopMiniPlayer::DesktopMiniPlayer(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    setObjectName(QStringLiteral("DesktopMiniPlayer"));
    // The fill uses the palette's Window colour, so it is black only together with the palette set
    // below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // Without tracking, moves arrive only while a button is held, and hovering would not restart
    // the hide timer.
    setMouseTracking(true);

    // 1. The video, or the episode's preview before playback has started.
    frame_ = new PlayerFrame(holders_.controls(), true, this);
    frame_->setMouseTracking(true);

    // 2. The controls.
    controls_ = new ControlsLayer(this);
    controlsEffect_ = new QGraphicsOpacityEffect(controls_);
    // The effect covers the layer together with its child buttons, so one opacity value fades them
    // all.
    controls_->setGraphicsEffect(controlsEffect_);
    controlsFade_ = new QVariantAnimation(this);
    controlsFade_->setDuration(kFadeMs);
    connect(controlsFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { controlsEffect_->setOpacity(v.toDouble()); });
    // The button callbacks copy this guarded pointer; it turns null if the provider is destroyed,
    // which is why each of them tests it.
    QPointer<VideoPlayerProvider> player = holders_.player;
    centre_ = new QWidget(controls_);
    auto* row = new QHBoxLayout(centre_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* back = new IconButton(
        kIconSize, [](QPainter& p, const QRectF& box) { AppIcons::paint(p, box, AppIcons::material(QStringLiteral("replay-10")), Qt::white); },
        [player] {
            if (player)
                player->seekForward(-kSeekSeconds);
        },
        centre_);
    back->setToolTip(QStringLiteral("Назад 10 с"));
    auto* playPause = new IconButton(
        kPlayIconSize,
        [player](QPainter& p, const QRectF& box) {
            // Read at paint time, so the icon changes only on a repaint; syncPlayTooltip asks for
            // one at every provider change.
            const bool playing = player && player->isPlaying;
            AppIcons::paint(p, box, AppIcons::material(playing ? QStringLiteral("pause-rounded") : QStringLiteral("play-rounded")),
                            Qt::white);
        },
        [player] {
            if (player)
                spawn(player->togglePlayPause());
        },
        centre_);
    playPause_ = playPause;
    auto* forward = new IconButton(
        kIconSize, [](QPainter& p, const QRectF& box) { AppIcons::paint(p, box, AppIcons::material(QStringLiteral("forward-10")), Qt::white); },
        [player] {
            if (player)
                player->seekForward(kSeekSeconds);
        },
        centre_);
    forward->setToolTip(QStringLiteral("Вперёд 10 с"));
    row->addWidget(back);
    row->addWidget(playPause);
    row->addWidget(forward);
    // layoutLayers() centres the row by its actual size, so it must be sized first: 56 + 80 + 56
    // for the buttons and two gaps of 8 make 208 wide.
    centre_->adjustSize();
    return_ = new IconButton(
        kCloseIconSize, [](QPainter& p, const QRectF& box) { PlayerGlyphs::paintCorners(p, box, Qt::white, true); },
        [] { spawn(DesktopMiniPlayerService::exit()); }, controls_);
    return_->setToolTip(QStringLiteral("Вернуть в приложение"));
    auto syncPlayTooltip = [this, player] {
        playPause_->setToolTip(player && player->isPlaying ? QStringLiteral("Пауза") : QStringLiteral("Играть"));
        playPause_->update();
    };
    // Sets the first tooltip, also when there is no player; later changes come through the
    // connection below.
    syncPlayTooltip();
    if (player)
        connect(player, &ChangeNotifier::changed, this, syncPlayTooltip);

    // 3. The progress bar.
    bar_ = new MiniPlayerProgressBar(holders_, this);

    // 5. The resize handles, on top of everything.
    for (int mask : handleMasks())
        handles_ << new MiniPlayerResizeHandle(mask, this);

    // 4. Every press anywhere in the window is seen here first, without being taken.
    qApp->installEventFilter(this);

    // hideControls() would do nothing here, as controlsShown_ already starts out false. The direct
    // call is what makes the hidden layer let the pointer through.
    setControlsShown(false);
    controlsEffect_->setOpacity(0.0);
    // Has to come last, because it uses the frame, the layer, the row, the return button, the bar
    // and the handles.
    layoutLayers();
}

DesktopMiniPlayer::~DesktopMiniPlayer()
{
    // The pending callback calls hideControls() on this object, so it must not outlive it.
    if (hideTimer_)
        hideTimer_->cancel();
}

// Returns null for a mask that has no handle.
MiniPlayerResizeHandle* DesktopMiniPlayer::handle(int edgeMask) const
{
    for (auto* h : handles_)
        if (h->edgeMask() == edgeMask)
            return h;
    return nullptr;
}

// Places everything from the current size, and runs again on each resize. In 480 × 270 the return
// button, 40 wide, lands at x 436 and the bar's press area at y 254. The handles are raised so
// that they win wherever they overlap the bar or the buttons.
void DesktopMiniPlayer::layoutLayers()
{
    const QRect all = rect();
    frame_->setGeometry(all);
    controls_->setGeometry(all);
    centre_->move((width() - centre_->width()) / 2, (height() - centre_->height()) / 2);
    return_->move(width() - kCloseInset - return_->width(), kCloseInset);
    bar_->setGeometry(0, height() - MiniPlayerProgressBar::kHitHeight, width(), MiniPlayerProgressBar::kHitHeight);
    for (auto* h : handles_) {
        h->setGeometry(handleRect(h->edgeMask(), size()));
        h->raise();
    }
}

void DesktopMiniPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

// Applies the state without asking whether it changed; showControls() and hideControls() make that
// check. The fade starts from the present opacity, so turning back halfway does not jump.
void DesktopMiniPlayer::setControlsShown(bool shown)
{
    controlsShown_ = shown;
    // Invisible controls take no pointer input.
    controls_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    controlsFade_->stop();
    controlsFade_->setStartValue(controlsEffect_->opacity());
    controlsFade_->setEndValue(shown ? 1.0 : 0.0);
    controlsFade_->start();
    bar_->setControlsShown(shown);
}

// Each call replaces the timer, so the controls hide 2 s after the last one. The check before
// setControlsShown() keeps every small pointer move from restarting the fade.
void DesktopMiniPlayer::showControls()
{
    if (hideTimer_)
        hideTimer_->cancel();
    if (!controlsShown_)
        setControlsShown(true);
    hideTimer_ = Clock::instance().schedule(kHideControlsMs, this, [this] { hideControls(); });
}

// Reached from the timer or from the pointer leaving; in the second case the pending timer has to
// be cancelled.
void DesktopMiniPlayer::hideControls()
{
    if (hideTimer_)
        hideTimer_->cancel();
    if (controlsShown_)
        setControlsShown(false);
}

void DesktopMiniPlayer::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    showControls();
}

void DesktopMiniPlayer::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hideControls();
}

void DesktopMiniPlayer::mouseMoveEvent(QMouseEvent* event)
{
    showControls();
    event->accept();
}

void DesktopMiniPlayer::mousePressEvent(QMouseEvent* event)
{
    // Counted by the event filter already; the press goes no further than the mini player.
    event->accept();
}

bool DesktopMiniPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees events of every object in it, so presses outside
    // this widget's tree are sorted out here. The widget type test is what makes the cast valid.
    // Handles are left out because they start a resize rather than a drag.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if ((w == this || isAncestorOf(w)) && !qobject_cast<MiniPlayerResizeHandle*>(w))
            onPress(*static_cast<QMouseEvent*>(event));
    }
    // The base version returns false, so the press still reaches its button, the bar or the mini
    // player.
    return QWidget::eventFilter(watched, event);
}

void DesktopMiniPlayer::onPress(const QMouseEvent& event)
{
    // One press travels up through the widgets under the pointer (as a new event for each
    // parent): count it once.
    const PressKey key{event.timestamp(), event.globalPosition(), event.button()};
    // A press between two buttons passes through the row, the layer and this widget, so the filter
    // sees it three times. Without this test the second sighting would count as a double press and
    // leave the mini player.
    if (lastPress_ == key)
        return;
    lastPress_ = key;
    if (event.button() != Qt::LeftButton || event.buttons() != Qt::LeftButton)
        return;
    const qint64 now = Clock::instance().monotonicMs();
    // After a press at 1000 ms, one at 1399 leaves the mini player, while one at 1400 starts a
    // drag and becomes the new first press.
    if (lastPrimaryPressMs_ && now - *lastPrimaryPressMs_ < kDoublePressMs) {
        // Forgotten, so that a third quick press opens a new pair instead of asking to leave
        // again.
        lastPrimaryPressMs_.reset();
        spawn(DesktopMiniPlayerService::exit());
        return;
    }
    lastPrimaryPressMs_ = now;
    // The press may have landed on a child, so its global position is converted to this widget's
    // coordinates.
    spawn(DesktopMiniPlayerService::beginDrag(mapFromGlobal(event.globalPosition())));
}
