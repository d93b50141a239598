#pragma once
// Common part of the kit's scroll views (LazyListView, SmoothScrollArea): one scroll position from
// the view's controller, a clipping viewport the content lives in, wheel input, pointer drags with
// bouncing ends and flings, and an overlay scroll bar.
//
// Wheel: the view takes a wheel event only when it can move in the event's direction (so a list at
// its end lets the event through to what lies behind it, e.g. an outer list or a SmoothScroll
// wrapper) and hands the distance to its position's wheel entry.
// Drags: with a pointer the scroll behaviour allows (ScrollBehavior::of), a press followed by a
// move of more than 8 pixels along the axis drags the content; the pressed child gets its press
// cancelled so it does not also click.
#include <QPointer>
#include <QWidget>

#include "components/animation/velocity_sampler.h"
#include "components/smooth_scroll/scroll_controller.h"

class ScrollbarOverlay;

class ScrollViewBase : public QWidget {
    Q_OBJECT
public:
    // Uses `controller` (not owned; a plain controller of the view's own when null).
    explicit ScrollViewBase(ScrollController* controller = nullptr, Qt::Orientation axis = Qt::Vertical,
                            QWidget* parent = nullptr);
    ~ScrollViewBase() override;

    ScrollController* controller() const { return controller_; }
    // Moves the view to another controller; the new position takes over the pixels.
    void setController(ScrollController* controller);
    ScrollPosition* position() const { return position_; }
    QWidget* viewport() const { return viewport_; }
    Qt::Orientation axis() const { return axis_; }
    void setPhysics(ScrollPhysics physics);

    // Extent of the viewport along the axis.
    double viewportExtent() const;
    double crossExtent() const;

    // Shows the scroll bar (when the behaviour allows it) for `ms` milliseconds.
    void flashScrollbar();

protected:
    // Places the content for the current pixels and reports the content extent through
    // setContentExtent. Called on every change of pixels and on resizes.
    virtual void layoutContent() = 0;
    // Total extent of the content along the axis.
    void setContentExtent(double extent);
    // The same, leaving the pixels where they are even outside the new range (for a layout pass
    // that corrects them right after).
    void setContentExtentUnsettled(double extent);
    double contentExtent() const { return contentExtent_; }
    // Lays out now (outside of the position's own notifications).
    void relayout();

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    // A widget of the content asked for a new layout (its size hint changed).
    virtual void contentLayoutRequested() { relayout(); }

    // Watches `widget` and its descendants for pointer drags (content widgets call this when added).
    void watchForDrags(QWidget* widget);

private:
    void attachPosition(ScrollPosition* position);
    void onPixelsChanged();
    void updateScrollbar();
    bool handleDragEvent(QObject* watched, QEvent* event);
    double pointerAlongAxis(const QPointF& global) const;

    QPointer<ScrollController> controller_;
    ScrollController* ownController_ = nullptr;
    QPointer<ScrollPosition> position_;
    QWidget* viewport_ = nullptr;
    ScrollbarOverlay* scrollbar_ = nullptr;
    Qt::Orientation axis_;
    ScrollPhysics physics_;
    double contentExtent_ = 0;
    bool laying_ = false;
    bool relayoutAgain_ = false;
    bool cancelling_ = false;

    struct Drag {
        bool tracking = false;
        bool dragging = false;
        double pressMain = 0;
        double pressCross = 0;
        double lastMain = 0;
        QPointer<QWidget> pressTarget;
        // The main axis moves, as y.
        VelocitySampler samples;
    } drag_;
};
