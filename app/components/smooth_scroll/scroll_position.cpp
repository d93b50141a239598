/*
 * Holds one scroll offset and runs the motions that change it: jumps, timed animations, drags,
 * flings and the spring back from past an end. Only one motion runs at a time, because starting
 * another first removes the frame callback of the previous one. Each frame computes the offset
 * from the motion's start values and the elapsed time, so irregular frames do not change its path.
 * The extents come from the view's layout, and until they are known no range is enforced on jumps.
 * Signals are emitted synchronously in the middle of these steps, so a listener may move the
 * position again before the caller continues.
 */
#include "components/smooth_scroll/scroll_position.h"

#include <cmath>

namespace scroll_position_detail {

// Bouncing physics: friction of a drag past an end, by how far past it is (share of the viewport).
double frictionFactor(double overscrollFraction)
{
    // Gives 0.52 right at the end, 0.13 half a viewport past it and 0 a full viewport past it.
    return 0.52 * std::pow(1 - overscrollFraction, 2);
}

// Scales the part of the drag that covers extentOutside by gamma and passes the rest on unchanged.
// With 26 px outside and gamma 0.52 the limit is 50 px of drag: 30 px gives 15.6, while 70 px
// gives 26 + 20 = 46. Gamma must be above 0.
double applyFriction(double extentOutside, double absDelta, double gamma)
{
    double total = 0;
    if (extentOutside > 0) {
        const double deltaToLimit = extentOutside / gamma;
        if (absDelta < deltaToLimit)
            return absDelta * gamma;
        total += extentOutside;
        absDelta -= deltaToLimit;
    }
    return total + absDelta;
}

// Spring of the bounce back: mass 0.5, stiffness 100, damping ratio 1.1 (over-damped).
struct SpringRoots {
    double r1;
    double r2;
};

// Solves mass·r² + damping·r + stiffness = 0, giving about -9.08 and -22.04. The ratio has to stay
// above 1: at 1 the roots coincide and goBallistic would divide by zero, and below 1 the square
// root has no real value.
SpringRoots springRoots()
{
    constexpr double mass = 0.5, stiffness = 100, ratio = 1.1;
    const double damping = ratio * 2 * std::sqrt(mass * stiffness);
    const double disc = std::sqrt(damping * damping - 4 * mass * stiffness);
    return {(-damping + disc) / (2 * mass), (-damping - disc) / (2 * mass)};
}

constexpr double kMinFlingVelocity = 50;   // px/s: slower releases just stop
constexpr double kRestVelocity = 20;       // px/s: a motion slower than this has ended
constexpr double kRestDistance = 0.5;      // px

} // namespace scroll_position_detail

using namespace scroll_position_detail;

ScrollPosition::ScrollPosition(double initialPixels, QObject* parent) : QObject(parent), pixels_(initialPixels) {}

ScrollPosition::~ScrollPosition()
{
    // The frame callback captures this, so it must not outlive the position.
    stopTicker();
}

bool ScrollPosition::outOfRange() const
{
    if (!hasPixels() || !hasContentDimensions())
        return false;
    return pixels() < minScrollExtent() || pixels() > maxScrollExtent();
}

bool ScrollPosition::atEdge() const
{
    return pixels() == minScrollExtent() || pixels() == maxScrollExtent();
}

void ScrollPosition::applyViewportDimension(double dimension)
{
    if (viewport_ && *viewport_ == dimension)
        return;
    viewport_ = dimension;
    emit metricsChanged();
}

void ScrollPosition::applyContentDimensions(double minExtent, double maxExtent)
{
    // Emits metricsChanged before the clamp below, so a listener such as ScrollOffsetHold can move
    // the position first; the range is then tested against the result.
    updateContentDimensions(minExtent, maxExtent);
    // A drag or running motion is left alone and settles its own range when it ends.
    if (activity_ == ScrollActivity::Idle && outOfRange())
        setPixelsInternal(std::clamp(pixels(), minScrollExtent(), maxScrollExtent()));
}

void ScrollPosition::updateContentDimensions(double minExtent, double maxExtent)
{
    maxExtent = std::max(minExtent, maxExtent);
    const bool changed = !minExtent_ || !maxExtent_ || *minExtent_ != minExtent || *maxExtent_ != maxExtent;
    minExtent_ = minExtent;
    maxExtent_ = maxExtent;
    if (changed)
        emit metricsChanged();
}

// Shifts the offset and the running motion by the same amount. An animation from 100 to 500 that
// is corrected by 40 continues from 140 to 540, so its next frame does not undo the correction.
void ScrollPosition::correctBy(double delta)
{
    if (delta == 0 || !pixels_)
        return;
    animFrom_ += delta;
    animTo_ += delta;
    // Spring frames are computed from springTarget_ and the two coefficients, not from balX0_.
    if (!spring_)
        balX0_ += delta;
    setPixelsInternal(pixels() + delta);
}

// Does not clamp, because bouncing motions need offsets past the ends.
void ScrollPosition::setPixelsInternal(double value)
{
    if (pixels_ && *pixels_ == value)
        return;
    pixels_ = value;
    emit pixelsChanged();
}

void ScrollPosition::beginActivity(ScrollActivity activity)
{
    // Runs even when the activity stays the same; otherwise an animation replacing another would
    // leave two callbacks registered.
    stopTicker();
    if (activity_ == activity)
        return;
    activity_ = activity;
    emit activityChanged();
}

void ScrollPosition::stopTicker()
{
    if (tickerId_) {
        FrameTicker::instance().remove(tickerId_);
        tickerId_ = 0;
    }
}

void ScrollPosition::goIdle()
{
    beginActivity(ScrollActivity::Idle);
    if (outOfRange()) {
        if (physics_.bounces())
            goBallistic(0);
        else
            setPixelsInternal(std::clamp(pixels(), minScrollExtent(), maxScrollExtent()));
    }
}

void ScrollPosition::jumpTo(double value)
{
    beginActivity(ScrollActivity::Idle);
    setPixelsInternal(value);
    // Settles a value outside the range: bouncing physics springs back from it, other physics
    // clamps it. Before the extents are known the value is kept as it is, and
    // applyContentDimensions clamps it later.
    goIdle();
}

quint64 ScrollPosition::animateTo(double target, qint64 durationMs, KitCurve curve)
{
    if (durationMs <= 0 || !hasPixels()) {
        jumpTo(target);
        return 0;
    }
    beginActivity(ScrollActivity::DrivenAnimation);
    // A new id lets code waiting on the previous animation see that it was replaced.
    ++animationId_;
    animFrom_ = pixels();
    animTo_ = target;
    animDurationMs_ = durationMs;
    animCurve_ = std::move(curve);
    animStartMs_ = Clock::instance().monotonicMs();
    tickerId_ = FrameTicker::instance().add([this](qint64 now) { onAnimationFrame(now); });
    return animationId_;
}

void ScrollPosition::onAnimationFrame(qint64 nowMs)
{
    const double t = std::clamp(double(nowMs - animStartMs_) / double(animDurationMs_), 0.0, 1.0);
    const double eased = animCurve_ ? animCurve_(t) : t;
    // The last frame uses the target itself, so the end is exact whatever the curve returns at 1.
    setPixelsInternal(t >= 1.0 ? animTo_ : animFrom_ + (animTo_ - animFrom_) * eased);
    if (t >= 1.0)
        goIdle();
}

void ScrollPosition::pointerScroll(double delta)
{
    if (!hasPixels() || !hasContentDimensions() || delta == 0)
        return;
    const double target = std::clamp(pixels() + delta, minScrollExtent(), maxScrollExtent());
    // At an end a further step returns here without interrupting a motion in progress.
    if (target == pixels())
        return;
    beginActivity(ScrollActivity::Idle);
    setPixelsInternal(target);
}

void ScrollPosition::beginDrag()
{
    beginActivity(ScrollActivity::Drag);
}

void ScrollPosition::dragUpdate(double delta)
{
    if (activity_ != ScrollActivity::Drag || delta == 0)
        return;
    double offset = delta;
    if (physics_.bounces()) {
        // The update that first crosses an end still moves by its full delta; resistance begins
        // with the next one.
        if (outOfRange()) {
            const double pastStart = std::max(minScrollExtent() - pixels(), 0.0);
            const double pastEnd = std::max(pixels() - maxScrollExtent(), 0.0);
            const double past = std::max(pastStart, pastEnd);
            const bool easing = (pastStart > 0 && offset < 0) || (pastEnd > 0 && offset > 0);
            const double extent = std::max(1.0, viewportDimension());
            // Easing back takes the friction of where the drag is heading, pushing outward that of
            // where it is. With a viewport of 500 and 100 px past the end, 50 px back uses 0.4212
            // and moves 21.06 px; 50 px outward uses 0.3328 and moves 16.64 px.
            const double friction = easing ? frictionFactor(std::clamp((past - std::abs(offset)) / extent, 0.0, 1.0))
                                           : frictionFactor(std::clamp(past / extent, 0.0, 1.0));
            const double direction = offset < 0 ? -1.0 : 1.0;
            offset = direction * applyFriction(past, std::abs(offset), std::max(friction, 1e-6));
        }
        setPixelsInternal(pixels() - offset);
    } else {
        setPixelsInternal(std::clamp(pixels() - offset, minScrollExtent(), maxScrollExtent()));
    }
}

void ScrollPosition::endDrag(double velocity)
{
    if (activity_ != ScrollActivity::Drag)
        return;
    // Dragging by a positive delta lowers the offset, so the velocity changes sign too.
    goBallistic(-velocity);
}

void ScrollPosition::goBallistic(double velocity)
{
    stopTicker();
    const bool out = outOfRange();
    if (!out && std::abs(velocity) < kMinFlingVelocity) {
        if (activity_ != ScrollActivity::Idle) {
            activity_ = ScrollActivity::Idle;
            emit activityChanged();
        }
        return;
    }
    // Reached for instance when the content shrank during a drag.
    if (out && !physics_.bounces()) {
        beginActivity(ScrollActivity::Idle);
        setPixelsInternal(std::clamp(pixels(), minScrollExtent(), maxScrollExtent()));
        return;
    }
    if (activity_ != ScrollActivity::Ballistic) {
        activity_ = ScrollActivity::Ballistic;
        emit activityChanged();
    }
    balStartMs_ = Clock::instance().monotonicMs();
    balX0_ = pixels();
    balV0_ = velocity;
    spring_ = out;
    if (spring_) {
        springTarget_ = pixels() < minScrollExtent() ? minScrollExtent() : maxScrollExtent();
        const auto [r1, r2] = springRoots();
        const double d = balX0_ - springTarget_;
        // Solves C1 + C2 = d and r1·C1 + r2·C2 = velocity, the state at time 0. Released at rest
        // 100 px past the end, C2 is about -70 and C1 about 170.
        springC2_ = (velocity - r1 * d) / (r2 - r1);
        springC1_ = d - springC2_;
    }
    tickerId_ = FrameTicker::instance().add([this](qint64 now) { onBallisticFrame(now); });
}

void ScrollPosition::onBallisticFrame(qint64 nowMs)
{
    const double t = std::max(0.0, double(nowMs - balStartMs_) / 1000.0);
    if (spring_) {
        const auto [r1, r2] = springRoots();
        const double x = springTarget_ + springC1_ * std::exp(r1 * t) + springC2_ * std::exp(r2 * t);
        const double v = springC1_ * r1 * std::exp(r1 * t) + springC2_ * r2 * std::exp(r2 * t);
        // Both tests are needed: a spring released at rest starts slow but far away, and a fast
        // one can be near the target while still moving.
        if (std::abs(x - springTarget_) < kRestDistance && std::abs(v) < kRestVelocity) {
            setPixelsInternal(springTarget_);
            beginActivity(ScrollActivity::Idle);
            return;
        }
        setPixelsInternal(x);
        return;
    }
    const double drag = physics_.drag;
    const double logDrag = std::log(drag);
    // This is the integral of the velocity, which is multiplied by drag every second. If drag were
    // 0.1, a fling of 1000 px/s would be down to 100 px/s after one second, having covered about
    // 391 px.
    const double x = balX0_ + balV0_ * (std::pow(drag, t) - 1) / logDrag;
    const double v = balV0_ * std::pow(drag, t);
    const bool pastStart = x < minScrollExtent();
    const bool pastEnd = x > maxScrollExtent();
    if (pastStart || pastEnd) {
        const double edge = pastStart ? minScrollExtent() : maxScrollExtent();
        if (!physics_.bounces()) {
            setPixelsInternal(edge);
            beginActivity(ScrollActivity::Idle);
            return;
        }
        // Hit an end: carry on past it and spring back from there.
        setPixelsInternal(x);
        // The offset must already be past the end here, since goBallistic chooses the spring by
        // testing outOfRange.
        goBallistic(v);
        return;
    }
    setPixelsInternal(x);
    if (std::abs(v) < kRestVelocity)
        beginActivity(ScrollActivity::Idle);
}
