/*
 * Drives a value from its current level to 1 by rescheduling itself on the Clock, frame by frame.
 * Each run is numbered, so a listener may stop, reset or restart the animation from inside
 * changed() without the old run scheduling another frame.
 */
#include "suggester/providers/stack_animation.h"

#include <QPointer>
#include <algorithm>

StackAnimation::StackAnimation(int durationMs, QObject* parent) : QObject(parent), durationMs_(std::max(1, durationMs)) {}

StackAnimation::~StackAnimation()
{
    stop();
}

void StackAnimation::stop()
{
    ++runId_;
    if (frame_) {
        frame_->cancel();
        frame_.reset();
    }
}

void StackAnimation::forward()
{
    stop();
    if (value_ >= 1.0) {
        setValue(1.0);
        return;
    }
    from_ = value_;
    startMs_ = Clock::instance().monotonicMs();
    status_ = Status::forward;
    QPointer<StackAnimation> self(this);
    frame_ = Clock::instance().schedule(kFrameMs, this, [self] {
        if (self)
            self->frame();
    });
    emit changed();
}

void StackAnimation::setValue(double value)
{
    stop();
    value_ = std::clamp(value, 0.0, 1.0);
    // A value strictly between 0 and 1 leaves the status as it was.
    if (value_ >= 1.0)
        status_ = Status::completed;
    else if (value_ <= 0.0)
        status_ = Status::dismissed;
    emit changed();
}

void StackAnimation::frame()
{
    frame_.reset();
    const quint64 run = runId_;
    // The time left shrinks with the start value, so the speed stays the same: from 0.5 with 300
    // ms, 150 ms remain, and 75 ms in the value is 0.75.
    const double remaining = (1.0 - from_) * durationMs_;
    const double t = remaining <= 0 ? 1.0 : double(Clock::instance().monotonicMs() - startMs_) / remaining;
    if (t >= 1.0) {
        value_ = 1.0;
        status_ = Status::completed;
        emit changed();
        return;
    }
    value_ = from_ + (1.0 - from_) * t;
    QPointer<StackAnimation> self(this);
    emit changed();
    if (!self || runId_ != run)
        return; // a listener stopped, reset or restarted it
    frame_ = Clock::instance().schedule(kFrameMs, this, [self] {
        if (self)
            self->frame();
    });
}
