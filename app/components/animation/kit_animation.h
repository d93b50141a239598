#pragma once
// Frame-driven animations of the interface kit.
//
// Every animated component (scroll glides and flings, slider growth, tooltips, colour changes,
// placeholders) reads time from the injectable Clock (utils/clock.h) and advances on the shared
// FrameTicker, so tests move a ManualClock forward instead of sleeping and get exact values.
#include <QColor>
#include <QObject>
#include <functional>
#include <map>

#include "utils/clock.h"

class QWidget;

using KitCurve = std::function<double(double)>;

namespace KitCurves {
// A cubic Bézier easing through (0, 0), (x1, y1), (x2, y2), (1, 1).
double cubic(double x1, double y1, double x2, double y2, double t);
double linear(double t);
double easeIn(double t);        // cubic (0.42, 0, 1, 1)
double easeInOut(double t);     // cubic (0.42, 0, 0.58, 1)
double ease(double t);          // cubic (0.25, 0.1, 0.25, 1)
double easeOutQuart(double t);  // cubic (0.25, 1, 0.5, 1)
double fastOutSlowIn(double t); // cubic (0.4, 0, 0.2, 1)
double easeOut(double t);       // cubic (0, 0, 0.58, 1)
double easeOutBack(double t);
double easeOutCubic(double t);  // 1 − (1 − t)³   // cubic (0.175, 0.885, 0.32, 1.275): overshoots, then settles on 1
// Elastic ease-out with period 0.4: overshoots and settles on 1.
double elasticOut(double t);
} // namespace KitCurves

namespace KitColors {
// Channel-by-channel interpolation (alpha included).
QColor lerp(const QColor& a, const QColor& b, double t);
// `color` at `opacity` laid over `background`: an opaque colour.
QColor over(const QColor& color, double opacity, const QColor& background);
// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(const QColor& color, double opacity);
} // namespace KitColors

// The frame clock of the kit: callbacks registered here run once per frame (every
// frameIntervalMs() of the process Clock) while at least one is registered.
class FrameTicker {
public:
    using Callback = std::function<void(qint64 nowMs)>;

    static FrameTicker& instance();
    // Milliseconds between frames: the primary screen's refresh period (16 when unknown).
    static qint64 frameIntervalMs();

    int add(Callback callback);
    void remove(int id);
    int activeCount() const { return int(callbacks_.size()); }

private:
    FrameTicker() = default;
    void scheduleNext();
    void tick();

    std::map<int, Callback> callbacks_;
    int nextId_ = 1;
    ClockTimerHandle timer_;
    Clock* timerClock_ = nullptr;
};

// A value that moves between 0 and 1 (or any target) over a duration along a curve, one step per
// frame. forward()/reverse() scale the duration by the distance left, like a toolkit animation
// controller; repeat(true) runs back and forth for ever.
class KitAnimationController : public QObject {
    Q_OBJECT
public:
    explicit KitAnimationController(qint64 durationMs, QObject* parent = nullptr, double initialValue = 0.0);
    ~KitAnimationController() override;

    double value() const { return value_; }
    qint64 durationMs() const { return durationMs_; }
    void setDurationMs(qint64 ms) { durationMs_ = ms; }
    bool isAnimating() const { return tickerId_ != 0; }
    // The direction of the last forward/reverse/animateTo (true towards 1).
    bool isForward() const { return forward_; }

    // Jumps to `value` (stops any run) and reports it.
    void setValue(double value);
    // Runs to 1 / to 0 over the part of the duration that the distance left needs.
    void forward();
    void reverse();
    // Runs to `target` over `durationMs` (the controller's duration scaled by distance when < 0)
    // along `curve` (linear when empty).
    void animateTo(double target, qint64 durationMs = -1, KitCurve curve = {});
    // Runs 0 → 1 (→ 0 when `reverse`) for ever, starting from the current value.
    void repeat(bool reverse);
    void stop();

signals:
    void valueChanged(double value);
    // A run reached its target (not sent when stopped).
    void completed();

private:
    void start(double target, qint64 durationMs, KitCurve curve);
    void onTick(qint64 nowMs);

    qint64 durationMs_;
    double value_;
    double from_ = 0;
    double to_ = 0;
    qint64 startMs_ = 0;
    qint64 runMs_ = 0;
    KitCurve curve_;
    bool repeat_ = false;
    bool repeatReverse_ = false;
    bool forward_ = true;
    int tickerId_ = 0;
};

namespace KitMotion {
// Moves `controller` to `target` over `durationMs` along `curve` while `widget` can be seen; a hidden
// widget jumps there at once, so nothing ticks for it.
void animateWhileVisible(KitAnimationController* controller, const QWidget* widget, double target, qint64 durationMs,
                         KitCurve curve = {});
} // namespace KitMotion
