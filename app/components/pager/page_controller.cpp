/*
 * Keeps a page position and moves it by direct setting, by jumps or by an animation that schedules
 * one clock timer per frame. Each view must pair attach with detach, because the count of views
 * decides when the position starts and when it is saved. Every new move first ends the running
 * animation, and pageChanged tells the followers.
 */
#include "components/pager/page_controller.h"

#include <QPointF>
#include <QPointer>
#include <cmath>

PageController::PageController(int initialPage, QObject* parent)
    : QObject(parent), initialPage_(initialPage), page_(initialPage)
{
}

PageController::~PageController()
{
    stopAnimation();
}

std::optional<double> PageController::page() const
{
    if (!attached_)
        return std::nullopt;
    return page_;
}

void PageController::attach()
{
    // A view built while the old one still exists (a layout rebuilt for a new window size) joins
    // at the current position; the first view starts at the initial page.
    if (views_++ == 0) {
        attached_ = true;
        page_ = initialPage_;
    }
    // Sent for a joining view too, even if the position is unchanged.
    emit pageChanged();
}

void PageController::detach()
{
    if (views_ == 0)
        return;
    if (--views_ > 0)
        return; // another view still follows the controller
    stopAnimation();
    // The position outlives the last view as a whole page: leaving at 2.6 makes the next first
    // view start on 3.
    initialPage_ = int(std::lround(page_));
    attached_ = false;
}

void PageController::setPage(double page)
{
    stopAnimation();
    if (!attached_ || page == page_)
        return;
    page_ = page;
    emit pageChanged();
}

void PageController::jumpToPage(int page)
{
    stopAnimation();
    if (!attached_) {
        // Without a view the jump only sets where the next one starts, and no signal is sent.
        initialPage_ = page;
        page_ = page;
        return;
    }
    if (page_ == page)
        return;
    page_ = page;
    emit pageChanged();
}

void PageController::animateToPage(int page, int durationMs, const QEasingCurve& curve)
{
    // Refusing durations of zero or less also keeps frame() from dividing by zero.
    if (!attached_ || durationMs <= 0) {
        jumpToPage(page);
        return;
    }
    stopAnimation();
    from_ = page_;
    to_ = page;
    startMs_ = Clock::instance().monotonicMs();
    durationMs_ = durationMs;
    curve_ = curve;
    QPointer<PageController> self(this);
    frame_ = Clock::instance().schedule(kFrameMs, this, [self] {
        if (self)
            self->frame();
    });
}

QEasingCurve PageController::easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The last point is the curve's end and must be (1, 1) for the progress to finish complete.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve PageController::ease()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

void PageController::stopAnimation()
{
    // The new id lets a frame() that is still running notice that its animation was stopped or
    // replaced by a listener.
    ++animationId_;
    if (frame_) {
        frame_->cancel();
        frame_.reset();
    }
}

void PageController::frame()
{
    const quint64 id = animationId_;
    // Progress comes from elapsed time, not from counted frames, so late frames do not stretch the
    // move: 150 ms into 300 gives 0.5. The last frame takes to_ itself, which ends the move on an
    // exact whole page.
    const double t = std::min(1.0, double(Clock::instance().monotonicMs() - startMs_) / durationMs_);
    const bool last = t >= 1.0;
    const double next = last ? to_ : from_ + (to_ - from_) * curve_.valueForProgress(t);
    // Listeners see isAnimating() on every frame but the last.
    if (last)
        frame_.reset();
    QPointer<PageController> self(this);
    if (next != page_) {
        page_ = next;
        emit pageChanged();
    }
    // The listener may also have deleted the controller, so self is tested before any member is
    // read. Scheduling after a changed id would overwrite the timer of a newer animation.
    if (!self || last || animationId_ != id) // a listener may have moved the page meanwhile
        return;
    frame_ = Clock::instance().schedule(kFrameMs, this, [self] {
        if (self)
            self->frame();
    });
}
