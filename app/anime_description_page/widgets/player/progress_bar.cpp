/*
 * Shows playback and buffering on a thin track and lets the user seek by mouse or arrow keys.
 * Engine and interface changes all end in engineChanged(), which sets the loading bar, the thumb
 * and its focus from the current state. A scrub stores its fraction in preview_, which overrides
 * the engine's position in played() until the button is released, while each step also asks the
 * player to scrub. A placeholder bar has neither thumb nor engine watch and only reports that
 * links are loading.
 */
#include "anime_description_page/widgets/player/progress_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "components/kit_linear_progress.h"
#include "utils/async.h"

// The focusable thumb: a 13-pixel circle (19.5 with a ring and glow while focused) in a 33-pixel
// hit box. Arrow left and right seek by ten seconds; other keys are left to the window.
class ProgressBarThumb : public QWidget {
public:
    explicit ProgressBarThumb(ProgressBar* bar) : QWidget(bar), bar_(bar)
    {
        setObjectName(QStringLiteral("ProgressThumbFocus"));
        setFixedSize(ProgressBar::kThumbHitBox, ProgressBar::kThumbHitBox);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        if (hasFocus()) {
            const double r = ProgressBar::kThumbFocusedSize / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 60));
            // The glow lies one pixel lower and reaches 3 pixels past the circle: 9.75 + 3 =
            // 12.75, which fits the 16.5 available from the centre of the hit box.
            p.drawEllipse(c + QPointF(0, 1), r + 3, r + 3);
            p.setBrush(Qt::white);
            p.drawEllipse(c, r, r);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, r + 1, r + 1);
        } else {
            const double r = ProgressBar::kThumbSize / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(c, r, r);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // setFocus() works regardless of the focus policy, so the check is needed to keep focus
        // away while the controls are hidden.
        if (focusPolicy() != Qt::NoFocus)
            setFocus(Qt::MouseFocusReason);
        // The press also starts a scrub on the bar below.
        event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // A held arrow key seeks once. Its repeats are accepted, not ignored, so they don't reach
        // the window as separate key presses.
        if (event->isAutoRepeat() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Left) {
            bar_->seekRelative(-ProgressBar::kKeySeekSeconds);
            event->accept();
        } else if (event->key() == Qt::Key_Right) {
            bar_->seekRelative(ProgressBar::kKeySeekSeconds);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // Gaining or losing focus counts as activity and restarts the timer that hides the
        // controls.
        if (bar_->holders_.ui)
            bar_->holders_.ui->resetHideTimer();
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        if (bar_->holders_.ui)
            bar_->holders_.ui->resetHideTimer();
        update();
    }

private:
    ProgressBar* bar_;
};

ProgressBar::ProgressBar(PlayerHolders holders, bool isPlaceholder, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPlaceholder_(isPlaceholder)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    indeterminate_ = new KitLinearProgress(this);
    indeterminate_->hide();
    if (!isPlaceholder_) {
        thumb_ = new ProgressBarThumb(this);
        // The connections have context as their receiver, so they end when it is destroyed. The
        // closing engineChanged() picks up values the engine already holds, for which no change
        // signal would come.
        watch_ = new PlayerEngineWatch(holders_.player, this, [this](PlayerEngine& engine, QObject* context) {
            for (ValueNotifierBase* n : {static_cast<ValueNotifierBase*>(&engine.initialized),
                                         static_cast<ValueNotifierBase*>(&engine.duration),
                                         static_cast<ValueNotifierBase*>(&engine.position),
                                         static_cast<ValueNotifierBase*>(&engine.bufferedFraction)})
                connect(n, &ValueNotifierBase::changed, context, [this] { engineChanged(); });
            engineChanged();
        });
    }
    if (holders_.ui) {
        // The thumb takes keyboard focus only while the controls are shown.
        connect(holders_.ui, &ChangeNotifier::changed, this, [this] { engineChanged(); });
    }
    // A placeholder has no engine to follow, so its loading state comes from the player provider
    // itself.
    if (holders_.player && isPlaceholder_)
        connect(holders_.player, &ChangeNotifier::changed, this, [this] { engineChanged(); });
    engineChanged();
}

// A preview wins over the position, even when the duration is unknown. Without either the result
// is 0; 30000 ms of 120000 gives 0.25. The finite check is needed because std::clamp lets NaN
// through.
double ProgressBar::playedFraction(Ms position, std::optional<Ms> duration, std::optional<double> preview)
{
    double f = 0;
    if (duration && duration->count() >= 1)
        f = std::clamp(double(position.count()) / double(duration->count()), 0.0, 1.0);
    if (preview)
        f = *preview;
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

double ProgressBar::bufferedFraction(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// Centres the thumb on the fraction but keeps it inside the track. For a width of 200 and a
// 13-pixel thumb, 0.5 gives 93.5, 0 gives 0 instead of -6.5, and 1 gives 187. The inner max()
// keeps the upper bound from going below 0 on a track narrower than the thumb, which std::clamp
// does not allow.
double ProgressBar::thumbLeft(double fraction, double width)
{
    const double w = std::max(width, 0.0);
    return std::clamp(fraction * w - kThumbSize / 2, 0.0, std::max(w - kThumbSize, 0.0));
}

double ProgressBar::fractionAt(double x, double width)
{
    // Written as a negation so that NaN is caught along with zero and negative widths.
    if (!(width > 0))
        return 0.0;
    return std::clamp(x / width, 0.0, 1.0);
}

// Returns nothing when the duration is unknown or under 1 ms, which tells the caller not to seek.
// Fractions of a millisecond are cut off: half of 100001 ms is 50000.
std::optional<ProgressBar::Ms> ProgressBar::seekTarget(std::optional<Ms> duration, double fraction)
{
    if (!duration || duration->count() < 1)
        return std::nullopt;
    return Ms(qint64(double(duration->count()) * std::clamp(fraction, 0.0, 1.0)));
}

// Stops at both ends: 4 s minus 10 gives 0, and 115 s plus 10 in a 120 s video gives 120 s. With
// no known duration there is no upper limit.
ProgressBar::Ms ProgressBar::relativeTarget(Ms position, std::optional<Ms> duration, int seconds)
{
    Ms target = position + std::chrono::seconds(seconds);
    if (target.count() < 0)
        target = Ms(0);
    if (duration && duration->count() > 0 && target > *duration)
        target = *duration;
    return target;
}

// Also guards the pointers: played() and buffered() dereference the watch and its engine only
// after this has returned true.
bool ProgressBar::isInitialized() const
{
    return !isPlaceholder_ && watch_ && watch_->engine() && watch_->engine()->initialized.value();
}

double ProgressBar::played() const
{
    if (!isInitialized())
        return 0.0;
    const PlayerEngine& e = *watch_->engine();
    return playedFraction(e.position.value(), e.duration.value(), preview_);
}

double ProgressBar::buffered() const
{
    return isInitialized() ? bufferedFraction(watch_->engine()->bufferedFraction.value()) : 0.0;
}

QRectF ProgressBar::trackRect() const
{
    return QRectF(0, (height() - kTrackHeight) / 2.0, std::max(0, width()), kTrackHeight);
}

QSize ProgressBar::sizeHint() const
{
    return {200, kMinHeight};
}

QSize ProgressBar::minimumSizeHint() const
{
    return {40, kMinHeight};
}

void ProgressBar::engineChanged()
{
    // A placeholder shows the moving bar while links load; a real bar shows it until the engine is
    // initialized.
    const bool moving = isPlaceholder_ ? holders_.player && holders_.player->isLoadingKodikLinks : !isInitialized();
    // isVisibleTo() ignores whether the bar itself is on screen, so the comparison also holds
    // while the whole player is hidden.
    if (indeterminate_->isVisibleTo(this) != moving)
        indeterminate_->setVisible(moving);
    if (thumb_) {
        const bool focusable = isInitialized() && holders_.ui && holders_.ui->showPlayerInterface;
        thumb_->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
        // A new policy does not take away focus the thumb already has, so it is cleared
        // explicitly.
        if (!focusable && thumb_->hasFocus())
            thumb_->clearFocus();
        thumb_->setVisible(isInitialized());
        placeThumb();
    }
    update();
}

void ProgressBar::placeThumb()
{
    if (!thumb_)
        return;
    const QRectF track = trackRect();
    const double left = track.left() + thumbLeft(played(), track.width());
    // The circle is drawn in the middle of a larger widget: (33 - 13) / 2 = 10, so the widget
    // starts 10 pixels left of the circle.
    const double offset = (kThumbHitBox - kThumbSize) / 2;
    thumb_->move(int(std::lround(left - offset)), int(std::lround(track.center().y() - kThumbHitBox / 2.0)));
}

void ProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRectF track = trackRect();
    indeterminate_->setGeometry(track.toAlignedRect());
    placeThumb();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = trackRect();
    const double radius = track.height() / 2;
    p.setBrush(QColor(20, 20, 24, 128));
    // The layers go from back to front: track, buffered part, played part. Before the engine is
    // ready only the track is drawn.
    p.drawRoundedRect(track, radius, radius);
    if (!isInitialized())
        return;
    const double b = buffered();
    if (b > 0) {
        p.setBrush(QColor(255, 255, 255, 102));
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * b, track.height()), radius, radius);
    }
    const double f = played();
    if (f > 0) {
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * f, track.height()), radius, radius);
    }
}

void ProgressBar::mousePressEvent(QMouseEvent* event)
{
    // Ignored presses go on to the parent. Presses on the thumb arrive here too, because the thumb
    // ignores them after taking focus.
    if (event->button() != Qt::LeftButton || !isInitialized()) {
        event->ignore();
        return;
    }
    event->accept();
    scrubbing_ = true;
    seekToPosition(event->position().x());
}

void ProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!scrubbing_) {
        event->ignore();
        return;
    }
    event->accept();
    seekToPosition(event->position().x());
}

void ProgressBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!scrubbing_) {
        event->ignore();
        return;
    }
    event->accept();
    scrubbing_ = false;
    finishScrub();
}

void ProgressBar::seekToPosition(double x)
{
    PlayerInterfaceProvider* ui = holders_.ui;
    VideoPlayerProvider* player = holders_.player;
    if (!ui || !player)
        return;
    // With the controls hidden, the press only brings them up and nothing is sought. scrubbing_
    // stays set, so moving on with the button down does seek once they are shown.
    if (!ui->showPlayerInterface) {
        ui->togglePlayerInterface(true);
        return;
    }
    const QRectF track = trackRect();
    const double f = fractionAt(x - track.left(), track.width());
    // An empty preview differs from every number, so the first step of a scrub always gets
    // through.
    if (preview_ != f) {
        preview_ = f;
        placeThumb();
        update();
    }
    // With no usable duration the thumb still follows the pointer, but no seek is requested.
    const auto target = seekTarget(watch_->engine() ? watch_->engine()->duration.value() : std::nullopt, f);
    if (!target)
        return;
    ui->updateScrubPreview(*target);
    spawn(player->scrubTo(*target));
    ui->togglePlayerInterface(true);
}

void ProgressBar::finishScrub()
{
    if (holders_.ui)
        holders_.ui->clearScrubPreview();
    // With the preview gone, thumb and played part go back to the position the engine reports.
    if (preview_) {
        preview_.reset();
        placeThumb();
        update();
    }
}

void ProgressBar::seekRelative(int seconds)
{
    VideoPlayerProvider* player = holders_.player;
    // Done before the checks below, so an arrow key keeps the controls up even when there is no
    // engine to seek in.
    if (holders_.ui)
        holders_.ui->resetHideTimer();
    if (!player || !watch_ || !watch_->engine())
        return;
    const PlayerEngine& e = *watch_->engine();
    spawn(player->seekTo(relativeTarget(e.position.value(), e.duration.value(), seconds)));
}
