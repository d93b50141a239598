/*
 * Turns wheel distances into animated glides. SmoothScrollWheel::delta converts a Qt event into
 * signed pixels, pointerScroll chooses by size between a glide and the base class's handling, and
 * smoothScrollBy works out a clamped target and hands it to animateTo. The last target, time and
 * direction are kept between calls so that quick steps add up, and correctBy shifts the target of
 * a running glide along with the position.
 */
#include "components/smooth_scroll/smooth_scroll_position.h"

#include <QApplication>
#include <QWheelEvent>
#include <cmath>

double SmoothScrollTuning::curve(double t)
{
    return KitCurves::easeOutQuart(t);
}

const SmoothScrollTuning& SmoothScrollTuning::standard()
{
    static const SmoothScrollTuning tuning;
    return tuning;
}

namespace SmoothScrollWheel {

double pixelsPerNotch()
{
    int lines = 3;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        lines = QApplication::wheelScrollLines();
    // A setting of zero or less would stop or reverse the wheel, so it counts as the default. With
    // 6 lines a notch is 200 pixels.
    if (lines <= 0)
        lines = 3;
    return 100.0 * double(lines) / 3.0;
}

double delta(const QWheelEvent* event, bool horizontal)
{
    if (!event)
        return 0;
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int p = horizontal ? pixels.x() : pixels.y();
    const int a = horizontal ? angle.x() : angle.y();
    // Trackpads report exact pixels; wheels report angles only.
    if (p != 0)
        return event->inverted() ? double(p) : -double(p);
    if (a == 0)
        return 0;
    // Qt's angles are positive towards the start of the content, hence the minus: with 3 lines,
    // -120 units give +100 and -30 units give +25.
    double d = -double(a) / 120.0 * pixelsPerNotch();
    if (event->inverted())
        d = -d;
    return d;
}

} // namespace SmoothScrollWheel

SmoothScrollPosition::SmoothScrollPosition(double initialPixels, const SmoothScrollTuning& tuning, QObject* parent)
    : ScrollPosition(initialPixels, parent), tuning_(tuning), lastWheelTime_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

bool SmoothScrollPosition::isGliding() const
{
    return glideId_ != 0 && animationId() == glideId_;
}

void SmoothScrollPosition::smoothScrollBy(double delta)
{
    if (!hasPixels() || !hasContentDimensions() || delta == 0)
        return;
    const QDateTime now = Clock::instance().now();
    const bool down = delta > 0;
    const bool chaining = isGliding() && down == lastDirectionDown_
                          && lastWheelTime_.msecsTo(now) <= tuning_.chainingWindowMs;
    // Two steps of 100 from position 0 in long content: the first aims at 190. If the second comes
    // 100 ms later with the list at 80, it aims at 190 + 190 = 380, not at 80 + 190 = 270.
    const double base = chaining ? lastTarget_ : pixels();
    double target = base + delta * tuning_.wheelMultiplier;
    // NaN fails both range comparisons, so it is tested by name and ends at the maximum extent.
    if (std::isnan(target) || target > maxScrollExtent())
        target = maxScrollExtent();
    else if (target < minScrollExtent())
        target = minScrollExtent();
    lastTarget_ = target;
    lastWheelTime_ = now;
    lastDirectionDown_ = down;
    // A step against an end that is already reached starts no animation, though its time and
    // direction are still recorded above.
    if (std::abs(target - pixels()) >= 1e-10)
        glideId_ = animateTo(target, tuning_.animationDurationMs, &SmoothScrollTuning::curve);
}

void SmoothScrollPosition::pointerScroll(double delta)
{
    if (delta != 0 && std::abs(delta) >= tuning_.minWheelDelta && hasPixels() && hasContentDimensions()) {
        smoothScrollBy(delta);
        return;
    }
    ScrollPosition::pointerScroll(delta);
}

void SmoothScrollPosition::correctBy(double delta)
{
    if (isGliding())
        lastTarget_ += delta;
    ScrollPosition::correctBy(delta);
}
