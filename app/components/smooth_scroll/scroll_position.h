#pragma once
// The scroll state of one scroll view: where it is (pixels), how far it can go (minimum and
// maximum scroll extent), how large its viewport is, and what is moving it now (a drag, a fling or
// spring-back, a driven animation). Scroll views own one position each, created by their
// ScrollController and attached to it while the view lives.
//
// Pixels grow towards the end of the content. With bouncing physics a drag may pull the position
// past either end (out of range); letting go springs it back. Time comes from the process Clock and
// frames from the FrameTicker, so every motion can be replayed in tests with a ManualClock.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <optional>

#include "components/animation/kit_animation.h"

#include <QWidget>

// How a scroll view reacts at its ends. Every list of the application bounces.
struct ScrollPhysics {
    enum class Kind { Bouncing, Clamping };
    Kind kind = Kind::Bouncing;
    // Friction of a fling: the share of speed left after one second (normal deceleration).
    double drag = 0.135;

    static ScrollPhysics bouncing() { return {}; }
    static ScrollPhysics clamping() { return {Kind::Clamping, 0.135}; }
    bool bounces() const { return kind == Kind::Bouncing; }
};

enum class ScrollActivity { Idle, Drag, Ballistic, DrivenAnimation };

class ScrollPosition : public QObject {
    Q_OBJECT
public:
    explicit ScrollPosition(double initialPixels = 0.0, QObject* parent = nullptr);
    ~ScrollPosition() override;

    // ---- metrics (unknown until the view has laid out once) ----
    bool hasPixels() const { return pixels_.has_value(); }
    bool hasContentDimensions() const { return minExtent_.has_value() && maxExtent_.has_value(); }
    bool hasViewportDimension() const { return viewport_.has_value(); }
    double pixels() const { return pixels_.value_or(0.0); }
    double minScrollExtent() const { return minExtent_.value_or(0.0); }
    double maxScrollExtent() const { return maxExtent_.value_or(0.0); }
    double viewportDimension() const { return viewport_.value_or(0.0); }
    bool outOfRange() const;
    bool atEdge() const;

    ScrollPhysics physics() const { return physics_; }
    void setPhysics(ScrollPhysics physics) { physics_ = physics; }

    // Direction of travel of the view (vertical unless the view says otherwise).
    Qt::Orientation axis() const { return axis_; }
    void setAxis(Qt::Orientation axis) { axis_ = axis; }

    // The widget the content is shown in (set by the scroll view); items inside it are measured
    // against its top-left corner.
    QWidget* viewportWidget() const { return viewportWidget_; }
    void setViewportWidget(QWidget* widget) { viewportWidget_ = widget; }

    // ---- called by the scroll view while laying out ----
    void applyViewportDimension(double dimension);
    // Sets the scroll range; an idle position left outside it comes back into range.
    void applyContentDimensions(double minExtent, double maxExtent);
    // Sets the scroll range and leaves the pixels alone (a correction that moves them into the
    // new range follows at once).
    void updateContentDimensions(double minExtent, double maxExtent);
    // Moves the content under the viewport without counting as a scroll (an item above the
    // viewport turned out taller or shorter than estimated): pixels, a running animation and the
    // glide target all shift by `delta`.
    virtual void correctBy(double delta);

    // ---- moving ----
    ScrollActivity activity() const { return activity_; }
    // Ends any motion and sets pixels to `value`; a value outside the range springs back (bouncing)
    // or is limited to it (clamping).
    void jumpTo(double value);
    // Animates to `target` over `durationMs` along `curve`; replaces any running motion. Returns the
    // id of the animation (see animationId()).
    quint64 animateTo(double target, qint64 durationMs, KitCurve curve);
    // Id of the animation that drives the position now (0 when none).
    quint64 animationId() const { return activity_ == ScrollActivity::DrivenAnimation ? animationId_ : 0; }
    // The wheel entry: an immediate jump by `delta` within the range.
    virtual void pointerScroll(double delta);
    // Ends any motion where it is (an out-of-range position springs back).
    void goIdle();

    // User drags: `delta` is the pointer's movement along the axis (positive moves the content
    // towards its end, i.e. reduces pixels, as a finger pulling the content down does).
    void beginDrag();
    void dragUpdate(double delta);
    // `velocity` in pixels per second of the pointer (same sign convention as dragUpdate).
    void endDrag(double velocity);
    bool isDragging() const { return activity_ == ScrollActivity::Drag; }

signals:
    // Pixels changed (by any cause).
    void pixelsChanged();
    // Scroll range or viewport size changed.
    void metricsChanged();
    // The activity changed (drag began, an animation ended, …).
    void activityChanged();

protected:
    void setPixelsInternal(double value);
    void beginActivity(ScrollActivity activity);
    // Starts a fling with `velocity` (pixels per second, in the direction of growing pixels), or a
    // spring back when out of range.
    void goBallistic(double velocity);

private:
    void stopTicker();
    void onAnimationFrame(qint64 nowMs);
    void onBallisticFrame(qint64 nowMs);

    std::optional<double> pixels_;
    std::optional<double> minExtent_;
    std::optional<double> maxExtent_;
    std::optional<double> viewport_;
    ScrollPhysics physics_;
    Qt::Orientation axis_ = Qt::Vertical;
    ScrollActivity activity_ = ScrollActivity::Idle;
    QPointer<QWidget> viewportWidget_;
    int tickerId_ = 0;

    // Driven animation.
    quint64 animationId_ = 0;
    double animFrom_ = 0;
    double animTo_ = 0;
    qint64 animStartMs_ = 0;
    qint64 animDurationMs_ = 0;
    KitCurve animCurve_;

    // Ballistic motion: friction from (x0, v0) at t0, then a spring to an edge.
    bool spring_ = false;
    double balX0_ = 0;
    double balV0_ = 0;
    double springTarget_ = 0;
    double springC1_ = 0;
    double springC2_ = 0;
    qint64 balStartMs_ = 0;
};
