#pragma once
// The suggester's card-stack animation: a value running from 0 to 1 over its duration, driven by
// the process Clock (so tests move time instead of waiting). The screen owns it and draws the stack
// from its value; the suggester holder starts, completes and resets it.
#include <QObject>

#include "utils/clock.h"

class StackAnimation : public QObject {
    Q_OBJECT
public:
    enum class Status { dismissed, forward, completed };
    static constexpr int kFrameMs = 16;

    explicit StackAnimation(int durationMs = 300, QObject* parent = nullptr);
    ~StackAnimation() override;

    double value() const { return value_; }
    Status status() const { return status_; }
    int durationMs() const { return durationMs_; }
    bool isAnimating() const { return bool(frame_); }

    // Runs from the current value to 1.
    void forward();
    // Stops and sets the value: 1 completes, 0 dismisses.
    void setValue(double value);
    // Stops where it is.
    void stop();
    // Stops and returns to 0 (dismissed).
    void reset() { setValue(0.0); }

signals:
    // Every change of the value or the status.
    void changed();

private:
    void frame();

    int durationMs_;
    double value_ = 0.0;
    Status status_ = Status::dismissed;
    double from_ = 0.0;
    qint64 startMs_ = 0;
    ClockTimerHandle frame_;
    quint64 runId_ = 0;
};
