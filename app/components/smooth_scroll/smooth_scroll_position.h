#pragma once
// The wheel-smoothing scroll position: each wheel step sets a target 1.9 times the wheel distance
// away and glides there over 400 ms (ease-out quart); steps in the same direction within 400 ms of
// the previous one, while its glide still runs, extend that glide's target instead of starting
// from where the list is now.
//
// Wheel distances: Qt reports wheels in eighths of a degree, 120 units per notch. A notch is taken
// as 100 logical pixels (three lines of 100/3 pixels, scaled by the desktop's lines-per-notch
// setting over its default of 3), so one notch glides 190 pixels. Smaller reports (high-resolution
// wheels, trackpads, which also send pixel deltas) fall under the 50-pixel gate and move the list
// directly.
#include <QDateTime>

#include "components/smooth_scroll/scroll_position.h"

class QWheelEvent;

struct SmoothScrollTuning {
    double wheelMultiplier = 1.9;
    qint64 animationDurationMs = 400;
    double minWheelDelta = 50.0;
    qint64 chainingWindowMs = 400;

    // The animation curve: ease-out quart.
    static double curve(double t);
    static const SmoothScrollTuning& standard();
};

namespace SmoothScrollWheel {
// Logical pixels of one 120-unit wheel notch.
double pixelsPerNotch();
// The scroll distance of `event` along the vertical (or, with `horizontal`, horizontal) axis in
// logical pixels, positive towards the end of the content; 0 when it has none on that axis.
double delta(const QWheelEvent* event, bool horizontal = false);
} // namespace SmoothScrollWheel

class SmoothScrollPosition : public ScrollPosition {
    Q_OBJECT
public:
    explicit SmoothScrollPosition(double initialPixels = 0.0, const SmoothScrollTuning& tuning = SmoothScrollTuning::standard(),
                                  QObject* parent = nullptr);

    const SmoothScrollTuning& tuning() const { return tuning_; }
    double lastTarget() const { return lastTarget_; }
    QDateTime lastWheelTime() const { return lastWheelTime_; }
    bool lastDirectionDown() const { return lastDirectionDown_; }
    // True while this position's own wheel glide drives it.
    bool isGliding() const;

    // Starts or extends the glide by `delta` (positive towards the end).
    void smoothScrollBy(double delta);
    // Wheel entry: deltas of at least the minimum glide, others jump at once.
    void pointerScroll(double delta) override;
    void correctBy(double delta) override;

private:
    SmoothScrollTuning tuning_;
    double lastTarget_ = 0;
    QDateTime lastWheelTime_;
    bool lastDirectionDown_ = false;
    quint64 glideId_ = 0;
};
