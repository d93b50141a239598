/*
 * Implements the tappable controls and passive indicators that make up the player's interface.
 * Mouse input goes through PlayerTapControl, which turns a press and release into onTap(), and
 * several subclasses spend a tap on revealing hidden controls before they act on the player.
 * Readouts are recomputed on holder and engine signals, cached, and repainted when their text
 * changes. The buffering indicator reduces player, engine, dubs and ui state to one yes or no, and
 * runs a chained dot animation while that is yes and the widget is shown. Sizes depend on the
 * width of the enclosing window, so hints are requested again when a tap control is reparented or
 * shown.
 */
#include "anime_description_page/widgets/player/player_control_buttons.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/player/player_glyphs.h"
#include "components/animation/kit_animation.h"
#include "components/animation/shown_watcher.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace player_control_buttons_detail {

// Size hints and painting both take their font from here, so the measured width matches what is
// drawn.
QFont readoutFont(const QWidget* w, int pixelSize)
{
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    return f;
}

// Width of `text` with every digit as wide as the widest digit (tabular figures).
double tabularWidth(const QFontMetricsF& fm, const QString& text)
{
    // With a widest digit of 8 and a colon of 3, any text of the form 12:34 measures 4 * 8 + 3 =
    // 35, so a running clock doesn't change width.
    double digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, fm.horizontalAdvance(c));
    double w = 0;
    for (QChar c : text)
        w += c.isDigit() ? digit : fm.horizontalAdvance(c);
    return w;
}

// Draws `text` with tabular figures, right-aligned in `rect` and vertically centred.
void paintTabular(QPainter& p, const QRectF& rect, const QString& text)
{
    const QFontMetricsF fm(p.font());
    double digit = 0;
    for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
        digit = std::max(digit, fm.horizontalAdvance(c));
    double x = rect.right() - tabularWidth(fm, text);
    // Centres the ascent plus descent box. With ascent 12, descent 4 and centre 10 the baseline is
    // 14, and the text spans 2 to 18.
    const double baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2;
    for (QChar c : text) {
        const double cell = c.isDigit() ? digit : fm.horizontalAdvance(c);
        // A narrow digit is centred in its cell, so the neighbours stay put when it changes.
        p.drawText(QPointF(x + (cell - fm.horizontalAdvance(c)) / 2, baseline), QString(c));
        x += cell;
    }
}

// True while that player type is selected and its links are neither ready nor on their way. The
// last test keeps repeated taps from starting a second load.
bool kodikPreloaderWaits(const VideoPlayerProvider& player)
{
    return player.playerType() == PlayerType::internalKodik && !player.kodikLinksReady
        && !player.isLoadingKodikLinks;
}

// The hop's rise: the toolkit's ease-out quad, cubic (0.25, 0.46, 0.45, 0.94).
double easeOutQuad(double t)
{
    return KitCurves::cubic(0.25, 0.46, 0.45, 0.94, t);
}

// The bounce that settles on 1 (three shrinking bounces).
double bounceOut(double t)
{
    // The pieces are parabolas that meet at 1. For t = 0.5 the second applies: t becomes 0.5 -
    // 0.5455 = -0.0455, and 7.5625 * t * t + 0.75 is about 0.7656. The last piece ends at 0.015625
    // + 0.984375 = 1.
    t = std::clamp(t, 0.0, 1.0);
    if (t < 1 / 2.75)
        return 7.5625 * t * t;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

} // namespace player_control_buttons_detail

using namespace player_control_buttons_detail;

bool PlayerControlSizes::isWide(const QWidget* widget)
{
    // Uses the top-level window's width, not the widget's own. A widget without a parent is its
    // own window, so the answer can change once it is inserted into one. Null counts as not wide.
    const QWidget* top = widget ? widget->window() : nullptr;
    return top && !SizeExtensions::isSm(qreal(top->width()));
}

// ---- PlayerTapControl ---------------------------------------------------------------------------

bool PlayerTapControl::event(QEvent* event)
{
    // Subclass size hints depend on isWide(), which may differ in the new window. Without this a
    // layout would keep the hint it cached earlier.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        updateGeometry();
    return QWidget::event(event);
}

PlayerTapControl::PlayerTapControl(PlayerHolders holders, QWidget* parent) : QWidget(parent), holders_(std::move(holders))
{
    setCursor(Qt::PointingHandCursor);
}

bool PlayerTapControl::controlsShown() const
{
    // False without a ui holder. Controls that test this first then ignore taps, since
    // showControls() has nothing to act on either.
    return holders_.ui && holders_.ui->showPlayerInterface;
}

void PlayerTapControl::showControls()
{
    if (holders_.ui)
        holders_.ui->togglePlayerInterface(true);
}

void PlayerTapControl::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press stops it from reaching the parent widget. Pressing another button clears
    // the flag, so a mixed sequence doesn't count as a tap.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void PlayerTapControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the control cancels the tap, so a user can press, drag away and let go
    // without effect.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Runs last, after the state is reset and the event accepted, so nothing in this object is
    // touched after the subclass has acted.
    if (tap)
        onTap();
}

// ---- PlayPauseButton ----------------------------------------------------------------------------

PlayPauseButton::PlayPauseButton(PlayerHolders holders, bool isPlaceholder, QWidget* parent)
    : PlayerTapControl(std::move(holders), parent), isPlaceholder_(isPlaceholder), animation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("PlayButtonFocus"));
    setFocusPolicy(Qt::StrongFocus);
    animation_->setDuration(kAnimationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (holders_.player) {
        // Already playing when built: the pause glyph shows without animating.
        lastPlaying_ = holders_.player->isPlaying;
        connect(holders_.player, &ChangeNotifier::changed, this, [this] { syncPlaying(); });
    }
}

double PlayPauseButton::glyphProgress() const
{
    // At rest the glyph follows the stored state, as the animation's own value is meaningful only
    // during a run.
    if (animation_->state() != QAbstractAnimation::Running)
        return lastPlaying_ ? 1.0 : 0.0;
    return animation_->currentValue().toDouble();
}

void PlayPauseButton::syncPlaying()
{
    if (!holders_.player || holders_.player->isPlaying == lastPlaying_)
        return;
    lastPlaying_ = holders_.player->isPlaying;
    // The stopped animation restarts from the end that matches its direction, so a toggle in
    // mid-run plays the whole change back from the opposite glyph.
    animation_->stop();
    animation_->setDirection(lastPlaying_ ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    animation_->start();
    update();
}

QSize PlayPauseButton::sizeHint() const
{
    const int icon = PlayerControlSizes::isWide(this) ? kIconWide : kIconSmall;
    // Leaves 4 pixels around the icon on each side.
    return {icon + 8, icon + 8};
}

void PlayPauseButton::onTap()
{
    if (!controlsShown()) {
        showControls();
        return;
    }
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    // In placeholder mode the tap starts loading the links and passes on the pending start
    // position. In the remaining cases the toggle requires an initialized player.
    if (isPlaceholder_ && kodikPreloaderWaits(*player)) {
        spawn(player->initKodikInternal(std::nullopt, player->pendingKodikStartPosition));
        return;
    }
    if (player->isInitialized())
        spawn(player->togglePlayPause());
}

void PlayPauseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double icon = PlayerControlSizes::isWide(this) ? kIconWide : kIconSmall;
    const QRectF box(rect().center().x() - icon / 2 + 0.5, rect().center().y() - icon / 2 + 0.5, icon, icon);
    // The muted colour marks keyboard focus, which is why both focus handlers request a repaint.
    const QColor color = hasFocus() ? MyTheme::current().mutedTextColor : QColor(Qt::white);
    PlayerGlyphs::paintPlayPause(p, box, color, glyphProgress());
}

void PlayPauseButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (holders_.ui)
        holders_.ui->resetHideTimer();
    update();
}

void PlayPauseButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (holders_.ui)
        holders_.ui->resetHideTimer();
    update();
}

void PlayPauseButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat is excluded so that holding Enter doesn't flip playback over and over. Other
    // keys go to the base class, which leaves them for the parent.
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- PositionWidget -----------------------------------------------------------------------------

PositionWidget::PositionWidget(PlayerHolders holders, bool isPlaceholder, QWidget* parent)
    : PlayerTapControl(std::move(holders), parent), isPlaceholder_(isPlaceholder)
{
    // The connections use the supplied context as receiver, so they end when it is destroyed. If
    // the callback runs during construction, watch_ is not assigned yet; the refresh() closing
    // this constructor makes up for that.
    watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
        connect(&engine.position, &ValueNotifierBase::changed, context, [this] { refresh(); });
        connect(&engine.duration, &ValueNotifierBase::changed, context, [this] { refresh(); });
        refresh();
    });
    if (holders_.ui)
        connect(holders_.ui, &ChangeNotifier::changed, this, [this] { refresh(); });
    if (holders_.player)
        connect(holders_.player, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

QString PositionWidget::widthTemplate(std::chrono::milliseconds displayDuration)
{
    // The duration picks the form, not the position: 59:59 reserves five characters, exactly one
    // hour reserves seven. The readout therefore doesn't widen when playback passes the hour.
    return displayDuration < std::chrono::hours(1) ? QStringLiteral("00:00") : QStringLiteral("0:00:00");
}

QString PositionWidget::text() const
{
    return text_;
}

void PositionWidget::refresh()
{
    // Without a player or an engine the readout falls back to zero and the short template.
    QString text = DurationExtension::formatDuration(std::chrono::milliseconds(0));
    QString tmpl = widthTemplate(std::chrono::milliseconds(0));
    if (VideoPlayerProvider* player = holders_.player; player && watch_ && watch_->engine()) {
        // While scrubbing, the previewed position replaces the playing one; both go through the
        // player's display conversion.
        const auto preview = holders_.ui ? holders_.ui->scrubPreviewPosition : std::nullopt;
        text = DurationExtension::formatDuration(preview ? player->displayPosition(*preview)
                                                         : player->displayCurrentPosition());
        tmpl = widthTemplate(player->displayDuration());
    }
    // Only a new template asks the layout for space. The text changes far more often and gets by
    // with a repaint.
    if (tmpl != template_) {
        template_ = tmpl;
        updateGeometry();
    }
    if (text != text_) {
        text_ = text;
        update();
    }
}

QSize PositionWidget::sizeHint() const
{
    const QFontMetricsF fm(readoutFont(this, PlayerControlSizes::isWide(this) ? kTextWide : kTextSmall));
    // Taking the larger of the two widths keeps room for a text longer than its template. Rounding
    // up plus 2 spare pixels avoids clipping: 34.2 becomes 35 + 2 = 37.
    return {int(std::ceil(std::max(tabularWidth(fm, template_), tabularWidth(fm, text_)))) + 2,
            int(std::ceil(fm.height()))};
}

void PositionWidget::onTap()
{
    if (!controlsShown()) {
        showControls();
        return;
    }
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    if (isPlaceholder_ && kodikPreloaderWaits(*player)) {
        spawn(player->initKodikInternal());
        return;
    }
    spawn(player->togglePlayPause());
}

void PositionWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(readoutFont(this, PlayerControlSizes::isWide(this) ? kTextWide : kTextSmall));
    p.setPen(Qt::white);
    paintTabular(p, QRectF(rect()), text_);
}

// ---- DurationWidget -----------------------------------------------------------------------------

DurationWidget::DurationWidget(PlayerHolders holders, QWidget* parent) : PlayerTapControl(std::move(holders), parent)
{
    watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
        connect(&engine.duration, &ValueNotifierBase::changed, context, [this] { refresh(); });
        refresh();
    });
    if (holders_.player)
        connect(holders_.player, &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

void DurationWidget::refresh()
{
    // Shows zero until both the player and its engine exist.
    const auto d = holders_.player && watch_ && watch_->engine() ? holders_.player->displayDuration() : std::chrono::milliseconds(0);
    const QString text = DurationExtension::formatDuration(d);
    if (text == text_)
        return;
    // Digits share one width, so going from 24:00 to 24:10 needs no new layout, while 59:59 to
    // 1:00:00 does.
    const bool grew = text.size() != text_.size();
    text_ = text;
    if (grew)
        updateGeometry();
    update();
}

QSize DurationWidget::sizeHint() const
{
    const QFontMetricsF fm(
        readoutFont(this, PlayerControlSizes::isWide(this) ? PositionWidget::kTextWide : PositionWidget::kTextSmall));
    return {int(std::ceil(tabularWidth(fm, text_))) + 2, int(std::ceil(fm.height()))};
}

void DurationWidget::onTap()
{
    if (!controlsShown()) {
        showControls();
        return;
    }
    // The copy keeps the callable alive during the call, even if the handler replaces the callback
    // or destroys this widget.
    const auto toggle = onToggleFullscreen;
    if (toggle)
        toggle();
}

void DurationWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(readoutFont(this, PlayerControlSizes::isWide(this) ? PositionWidget::kTextWide : PositionWidget::kTextSmall));
    p.setPen(Qt::white);
    paintTabular(p, QRectF(rect()), text_);
}

// ---- ChangeSourceButton -------------------------------------------------------------------------

ChangeSourceButton::ChangeSourceButton(PlayerHolders holders, QWidget* parent) : PlayerTapControl(std::move(holders), parent)
{
    // The tooltip carries the whole label, since paintEvent() shortens it when the widget is
    // narrow.
    setToolTip(QString::fromUtf8(kText));
}

QSize ChangeSourceButton::sizeHint() const
{
    const QFontMetricsF fm(readoutFont(this, PlayerControlSizes::isWide(this) ? 16 : 14));
    return {int(std::ceil(fm.horizontalAdvance(QString::fromUtf8(kText)))) + 4, int(std::ceil(fm.height())) + 4};
}

void ChangeSourceButton::onTap()
{
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    // Any type other than internal leads back to internal, so repeated taps alternate between the
    // two. Unlike the readouts, this control acts without first checking that the controls are
    // shown.
    const PlayerType next = player->playerType() == PlayerType::internal ? PlayerType::internalKodik : PlayerType::internal;
    spawn(player->setPlayerType(next));
}

void ChangeSourceButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFont f = readoutFont(this, PlayerControlSizes::isWide(this) ? 16 : 14);
    p.setFont(f);
    p.setPen(Qt::white);
    const QString text = QFontMetricsF(f).elidedText(QString::fromUtf8(kText), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignCenter, text);
}

// ---- PlayerButtonsDivider -----------------------------------------------------------------------

PlayerButtonsDivider::PlayerButtonsDivider(double height, QWidget* parent) : QWidget(parent), height_(height)
{
    // Clicks on the line reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(1, int(std::lround(height_)));
}

QSize PlayerButtonsDivider::sizeHint() const
{
    return {1, int(std::lround(height_))};
}

void PlayerButtonsDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The line is shorter or taller than the widget as kLineHeight dictates, and stays vertically
    // centred: height 40 with a line of 20 would start at 10.
    const double top = (height() - kLineHeight) / 2.0;
    p.fillRect(QRectF(0, top, 1, kLineHeight), QColor(255, 255, 255, 60));
}

// ---- PlaybackSpeedWidget ------------------------------------------------------------------------

PlaybackSpeedWidget::PlaybackSpeedWidget(QString label, bool isLarge, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), isLarge_(isLarge)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PlaybackSpeedWidget::sizeHint() const
{
    const int icon = isLarge_ ? kIconLarge : kIconSmall;
    const QFontMetricsF fm(readoutFont(this, isLarge_ ? kTextLarge : kTextSmall));
    // The 6 is the gap between icon and label, and paintEvent() uses the same offset. Change them
    // together or the label gets clipped.
    return {icon + 6 + int(std::ceil(fm.horizontalAdvance(label_))), std::max(icon, int(std::ceil(fm.height())))};
}

void PlaybackSpeedWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int icon = isLarge_ ? kIconLarge : kIconSmall;
    PlayerGlyphs::paintSpeed(p, QRectF(0, (height() - icon) / 2.0, icon, icon), Qt::white);
    p.setFont(readoutFont(this, isLarge_ ? kTextLarge : kTextSmall));
    p.setPen(Qt::white);
    p.drawText(QRectF(icon + 6, 0, width() - icon - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- PlayerBufferingAnimation -------------------------------------------------------------------

bool PlayerBufferingAnimation::isDue(const Inputs& in)
{
    // Loading dubs or links decides the matter regardless of the engine's state.
    if (in.dubsLoading || in.loadingKodikLinks)
        return true;
    const bool durationUnknown = !in.duration || in.duration->count() < 1;
    // Buffering counts when playback is on or has begun and the end is not reached; an unknown or
    // zero duration can't rule it out. While playing with the controls hidden this rule stays
    // quiet, but a started, paused player is reported even then. At position equal to duration it
    // gives no reason to show the dots.
    if (in.engineBuffering && (in.playing || in.hasStarted) && (durationUnknown || in.position < *in.duration)
        && (in.controlsShown || !in.playing))
        return true;
    // An uninitialized engine is reported except for the internalKodik type, which may be waiting
    // for a tap to load its links.
    return !in.initialized && !in.internalKodik;
}

PlayerBufferingAnimation::PlayerBufferingAnimation(PlayerHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), controller_(new KitAnimationController(kDurationMs, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(controller_, &KitAnimationController::valueChanged, this, &PlayerBufferingAnimation::onHopStep);
    connect(controller_, &KitAnimationController::completed, this, [this] {
        // Each completed run starts the next: up to 1, back down to 0, then up with the next dot.
        // The flag ends this chain once the animation has been stopped.
        if (!running_)
            return;
        if (controller_->value() >= 1.0) {
            // Falling back: the bounce-in curve played backwards, as a reversed run would.
            controller_->animateTo(0.0, kDurationMs, &player_control_buttons_detail::bounceOut);
            return;
        }
        // Wraps from dot 2 to dot 0, since (2 + 1) % 3 = 0.
        activeDot_ = (activeDot_ + 1) % 3;
        controller_->animateTo(1.0, kDurationMs, &player_control_buttons_detail::easeOutQuad);
    });
    // Must exist before the watch and the first recompute(), because startAnimationIfNeeded() uses
    // shown_ without a null check.
    shown_ = new ShownWatcher(this, [this](bool) { startAnimationIfNeeded(); });
    watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
        for (ValueNotifierBase* n : {static_cast<ValueNotifierBase*>(&engine.initialized),
                                     static_cast<ValueNotifierBase*>(&engine.position),
                                     static_cast<ValueNotifierBase*>(&engine.duration),
                                     static_cast<ValueNotifierBase*>(&engine.bufferedFraction)})
            connect(n, &ValueNotifierBase::changed, context, [this] { recompute(); });
        recompute();
    });
    // The three holders differ in type, so they are gathered as QObject pointers and cast back to
    // their common notifier base. Missing ones are skipped.
    for (QObject* holder : {static_cast<QObject*>(holders_.ui.data()), static_cast<QObject*>(holders_.player.data()),
                            static_cast<QObject*>(holders_.dubs.data())})
        if (holder)
            connect(static_cast<ChangeNotifier*>(holder), &ChangeNotifier::changed, this, [this] { recompute(); });
    recompute();
}

PlayerBufferingAnimation::Inputs PlayerBufferingAnimation::currentInputs() const
{
    Inputs in;
    in.dubsLoading = holders_.dubs && holders_.dubs->isLoading;
    // No ui holder counts as shown here, the reverse of PlayerTapControl::controlsShown(), so the
    // indicator also works without an interface.
    in.controlsShown = !holders_.ui || holders_.ui->showPlayerInterface;
    VideoPlayerProvider* player = holders_.player;
    // Without an engine the remaining fields keep their defaults; the dubs and ui states are
    // already filled in.
    if (!player || !watch_ || !watch_->engine())
        return in;
    PlayerEngine& engine = *watch_->engine();
    in.loadingKodikLinks = player->isLoadingKodikLinks;
    in.engineBuffering = player->isBuffering();
    in.playing = player->isPlaying;
    in.hasStarted = player->hasStarted();
    if (const auto d = engine.duration.value())
        in.duration = std::chrono::duration_cast<std::chrono::microseconds>(*d);
    in.position = std::chrono::duration_cast<std::chrono::microseconds>(engine.position.value());
    in.initialized = player->isInitialized();
    in.internalKodik = player->playerType() == PlayerType::internalKodik;
    return in;
}

void PlayerBufferingAnimation::onHopStep()
{
    // A stopped animation repaints at once, so the return to rest isn't swallowed by the limit
    // below.
    if (!running_) {
        update();
        return;
    }
    const qint64 now = Clock::instance().monotonicMs();
    // Caps repaints during a run at one per kRepaintIntervalMs. A negative lastRepaintMs_ means
    // nothing has been repainted yet.
    if (lastRepaintMs_ >= 0 && now - lastRepaintMs_ < kRepaintIntervalMs)
        return;
    lastRepaintMs_ = now;
    update();
}

void PlayerBufferingAnimation::setAlwaysDue(bool always)
{
    // Overrides the inputs but not visibility: the dots still move only while the widget is shown.
    alwaysDue_ = always;
    recompute();
}

void PlayerBufferingAnimation::recompute()
{
    const bool due = alwaysDue_ || isDue(currentInputs());
    // Position signals arrive constantly during playback; acting on changes alone keeps them from
    // causing repaints.
    if (due == due_)
        return;
    due_ = due;
    startAnimationIfNeeded();
    update();
}

void PlayerBufferingAnimation::startAnimationIfNeeded()
{
    // Being due while hidden doesn't run the animation. ShownWatcher calls back here when that
    // changes.
    const bool wanted = due_ && shown_->isShown();
    if (wanted && !running_) {
        running_ = true;
        controller_->animateTo(1.0, kDurationMs, &player_control_buttons_detail::easeOutQuad);
    } else if (!wanted && running_) {
        // Cleared before the value is reset, so signals raised by the reset find the run over:
        // onHopStep() repaints without delay and the completion handler starts no further hop.
        running_ = false;
        controller_->setValue(0.0);
    }
}

double PlayerBufferingAnimation::hopOffset() const
{
    return running_ ? controller_->value() * kHop : 0.0;
}

QSize PlayerBufferingAnimation::sizeHint() const
{
    // The extra kHop is headroom for the raised dot.
    return {3 * kDotSize + 2 * kSpacing, kDotSize + kHop};
}

void PlayerBufferingAnimation::paintEvent(QPaintEvent*)
{
    if (!due_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double left = (width() - sizeHint().width()) / 2.0;
    // Centres the dot together with its headroom. At the hinted height base equals kHop, so a dot
    // at full rise touches y = 0.
    const double base = (height() + kHop - kDotSize) / 2.0;
    const double hop = hopOffset();
    for (int i = 0; i < 3; ++i) {
        // y grows downwards, so subtracting lifts the active dot while the other two rest on the
        // base line.
        const double y = base - (i == activeDot_ ? hop : 0.0);
        p.drawEllipse(QRectF(left + i * (kDotSize + kSpacing), y, kDotSize, kDotSize));
    }
}
