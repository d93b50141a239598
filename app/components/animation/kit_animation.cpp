/*
 * Drives time-based values for widgets: easing curves, colour mixing, a shared frame timer and
 * controllers. A running controller registers a callback with FrameTicker, which calls all
 * registered callbacks from one clock timer and stops when none are left. On each tick the
 * controller turns elapsed time into an eased value and emits it, then at the end either completes
 * or begins the next leg of a repeat. Connect to completed() before starting, as a run with
 * nothing to do emits it at once.
 */
#include "components/animation/kit_animation.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <numbers>
#include <vector>

namespace kit_animation_detail {

// One coordinate of a cubic Bézier curve from 0 to 1 with control values a and b, at curve
// parameter m.
double bezier(double a, double b, double m)
{
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}

} // namespace kit_animation_detail

namespace KitCurves {

// Time is the curve's x, not its parameter, so the parameter is found by halving the interval
// until x matches t, and y there is the result. This needs x1 and x2 within 0 … 1, where x never
// falls. easeInOut at 0.5 matches at the first midpoint and gives 0.5. A y2 above 1 lets the
// result pass 1 on the way.
double cubic(double x1, double y1, double x2, double y2, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    double start = 0, end = 1;
    for (int i = 0; i < 64; ++i) {
        const double mid = (start + end) / 2;
        const double estimate = kit_animation_detail::bezier(x1, x2, mid);
        if (std::abs(t - estimate) < 1e-6)
            return kit_animation_detail::bezier(y1, y2, mid);
        if (estimate < t)
            start = mid;
        else
            end = mid;
    }
    return kit_animation_detail::bezier(y1, y2, (start + end) / 2);
}

double linear(double t) { return std::clamp(t, 0.0, 1.0); }
double easeIn(double t) { return cubic(0.42, 0, 1, 1, t); }
double easeInOut(double t) { return cubic(0.42, 0, 0.58, 1, t); }
double ease(double t) { return cubic(0.25, 0.1, 0.25, 1, t); }
double easeOutQuart(double t) { return cubic(0.25, 1, 0.5, 1, t); }
double fastOutSlowIn(double t) { return cubic(0.4, 0, 0.2, 1, t); }
double easeOutBack(double t) { return cubic(0.175, 0.885, 0.32, 1.275, t); }
double easeOut(double t) { return cubic(0, 0, 0.58, 1, t); }
double easeOutCubic(double t) { return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3); }

double elasticOut(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    constexpr double period = 0.4;
    constexpr double s = period / 4;
    // A sine around 1 that dies away: at 0.2 it gives 0.25 · 1 + 1 = 1.25. At 1 the formula would
    // still be about 0.001 too high, hence the exact return above.
    return std::pow(2.0, -10 * t) * std::sin((t - s) * (std::numbers::pi * 2) / period) + 1;
}

} // namespace KitCurves

namespace KitColors {

QColor lerp(const QColor& a, const QColor& b, double t)
{
    // Clamped because overshooting curves pass t above 1: from 0 to 255 at 1.2 would give 306.
    const auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor over(const QColor& color, double opacity, const QColor& background)
{
    // The result is opaque and the background's own alpha is ignored: black at 0.5 over white
    // gives 128 per channel.
    const double a = std::clamp(opacity * color.alphaF(), 0.0, 1.0);
    const auto mix = [a](int fg, int bg) { return std::clamp(int(std::lround(fg * a + bg * (1 - a))), 0, 255); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

QColor withOpacity(const QColor& color, double opacity)
{
    QColor c = color;
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 becomes 0.25.
    c.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return c;
}

} // namespace KitColors

// ---- FrameTicker ---------------------------------------------------------------------------------

FrameTicker& FrameTicker::instance()
{
    // Never deleted, so a controller destroyed late during shutdown can still unregister.
    static FrameTicker* ticker = new FrameTicker;
    return *ticker;
}

qint64 FrameTicker::frameIntervalMs()
{
    // Worked out once, at the first call, and kept even if the screen changes later. 60 Hz gives
    // 17 ms and 240 Hz gives 4; without an application, a screen or a plausible rate it is 16.
    static qint64 interval = [] {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            if (QScreen* screen = app->primaryScreen()) {
                const double rate = screen->refreshRate();
                if (rate >= 30 && rate <= 250)
                    return qint64(std::max(4L, std::lround(1000.0 / rate)));
            }
        return qint64(16);
    }();
    return interval;
}

int FrameTicker::add(Callback callback)
{
    const int id = nextId_++;
    callbacks_.emplace(id, std::move(callback));
    scheduleNext();
    return id;
}

void FrameTicker::remove(int id)
{
    callbacks_.erase(id);
    if (callbacks_.empty() && timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

void FrameTicker::scheduleNext()
{
    Clock& clock = Clock::instance();
    // A pending timer counts only if it belongs to the current clock; after the clock instance is
    // exchanged it is cancelled and scheduled anew.
    if (timer_ && timer_->isActive() && timerClock_ == &clock)
        return;
    if (timer_)
        timer_->cancel();
    timerClock_ = &clock;
    timer_ = clock.schedule(frameIntervalMs(), nullptr, [this] { tick(); });
}

void FrameTicker::tick()
{
    // Cleared first, so that a callback adding another one schedules the next frame instead of
    // finding this spent timer.
    timer_.reset();
    const qint64 now = Clock::instance().monotonicMs();
    // Callbacks may add or remove entries, so the loop walks a copy of the ids: removed ones are
    // skipped, and ones added now wait for the next frame.
    std::vector<int> ids;
    ids.reserve(callbacks_.size());
    for (const auto& [id, cb] : callbacks_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = callbacks_.find(id);
        if (it == callbacks_.end())
            continue;
        Callback cb = it->second; // the callback may remove itself
        cb(now);
    }
    if (!callbacks_.empty())
        scheduleNext();
}

// ---- KitAnimationController ----------------------------------------------------------------------

KitAnimationController::KitAnimationController(qint64 durationMs, QObject* parent, double initialValue)
    : QObject(parent), durationMs_(durationMs), value_(initialValue)
{
}

KitAnimationController::~KitAnimationController()
{
    // Id 0 means no run. The registered callback holds a bare pointer to this controller, so it
    // must not outlive it.
    if (tickerId_)
        FrameTicker::instance().remove(tickerId_);
}

// Ends a run without completed(), even when the value is already the given one; valueChanged is
// emitted only for a real change.
void KitAnimationController::setValue(double value)
{
    stop();
    if (value_ == value)
        return;
    value_ = value;
    emit valueChanged(value_);
}

void KitAnimationController::forward()
{
    repeat_ = false;
    forward_ = true;
    start(1.0, -1, {});
}

void KitAnimationController::reverse()
{
    repeat_ = false;
    forward_ = false;
    start(0.0, -1, {});
}

void KitAnimationController::animateTo(double target, qint64 durationMs, KitCurve curve)
{
    repeat_ = false;
    forward_ = target >= value_;
    start(target, durationMs, std::move(curve));
}

void KitAnimationController::repeat(bool reverse)
{
    repeat_ = true;
    repeatReverse_ = reverse;
    forward_ = true;
    start(1.0, -1, {});
}

void KitAnimationController::stop()
{
    if (tickerId_) {
        FrameTicker::instance().remove(tickerId_);
        tickerId_ = 0;
    }
}

void KitAnimationController::start(double target, qint64 durationMs, KitCurve curve)
{
    stop();
    from_ = value_;
    to_ = target;
    curve_ = std::move(curve);
    // Without an explicit duration the time shrinks with the distance: a 300 ms controller going
    // from 0.25 to 1 takes 225 ms. An explicit one is used in full.
    runMs_ = durationMs >= 0 ? durationMs : qint64(std::llround(double(durationMs_) * std::abs(target - value_)));
    startMs_ = Clock::instance().monotonicMs();
    // Nothing to travel or no time: the value jumps, and completed() is emitted before the
    // starting call returns.
    if (runMs_ <= 0 || from_ == to_) {
        const bool changed = value_ != to_;
        value_ = to_;
        if (changed)
            emit valueChanged(value_);
        if (!repeat_) {
            emit completed();
            return;
        }
        if (runMs_ <= 0)
            return; // a zero-length repeat would spin
    }
    tickerId_ = FrameTicker::instance().add([this](qint64 now) { onTick(now); });
}

void KitAnimationController::onTick(qint64 nowMs)
{
    // Taken from the clock, not from counted frames, so late frames do not lengthen a run.
    const double t = runMs_ > 0 ? std::clamp(double(nowMs - startMs_) / double(runMs_), 0.0, 1.0) : 1.0;
    const double eased = curve_ ? curve_(t) : t;
    value_ = from_ + (to_ - from_) * eased;
    // Lands exactly on the target, whatever the curve or rounding gave.
    if (t >= 1.0)
        value_ = to_;
    emit valueChanged(value_);
    if (t < 1.0)
        return;
    if (repeat_) {
        // Next leg starts where this one was due to end, so legs stay on the clock's grid.
        const qint64 legEnd = startMs_ + runMs_;
        // Back and forth, a leg ending at 1 is followed by one to 0 and the reverse; otherwise
        // each leg starts again from 0.
        const double next = repeatReverse_ ? (to_ >= 1.0 ? 0.0 : 1.0) : 1.0;
        if (!repeatReverse_) {
            value_ = 0.0;
            from_ = 0.0;
        } else {
            from_ = to_;
        }
        forward_ = next >= from_;
        to_ = next;
        // Later legs take the full duration, though the first may have been shorter by starting
        // part way.
        runMs_ = durationMs_;
        startMs_ = legEnd;
        // With 2000 ms legs and a tick at 2010, the next leg counts from 2000 and already stands
        // at 0.995. Each call moves one leg on, so it ends at the leg containing nowMs; start()
        // lets no zero-length repeat get here.
        onTick(nowMs); // catch up when a frame came late
        return;
    }
    // Stopped before the signal, so a run started by a handler is not cancelled here.
    stop();
    emit completed();
}

// ---- KitMotion -----------------------------------------------------------------------------------

void KitMotion::animateWhileVisible(KitAnimationController* controller, const QWidget* widget, double target,
                                    qint64 durationMs, KitCurve curve)
{
    if (!controller)
        return;
    if (!widget || !widget->isVisible()) {
        // Emits valueChanged but not completed(), so a caller that cleans up on completion must
        // check afterwards whether a run started.
        controller->setValue(target);
        return;
    }
    controller->animateTo(target, durationMs, std::move(curve));
}
