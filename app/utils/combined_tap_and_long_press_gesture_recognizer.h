#pragma once
// Tells a tap from a long press on one pressable region (the links inside comment texts: a tap
// opens the link, a long press copies it). The owner forwards the pointer of the region: press,
// release and cancel. A press held 300 ms or longer fires the long-press callback at the 300 ms
// mark and never taps; an earlier release taps. Time comes from the process Clock.
#include <functional>

#include "utils/clock.h"

class CombinedTapAndLongPressGestureRecognizer {
public:
    static constexpr qint64 kLongPressMs = 300;

    CombinedTapAndLongPressGestureRecognizer() = default;
    // Cancels a pending long-press timer.
    ~CombinedTapAndLongPressGestureRecognizer();
    CombinedTapAndLongPressGestureRecognizer(const CombinedTapAndLongPressGestureRecognizer&) = delete;
    CombinedTapAndLongPressGestureRecognizer& operator=(const CombinedTapAndLongPressGestureRecognizer&) = delete;

    std::function<void()> onTap;
    std::function<void()> onLongPress;

    // Pointer down on the region: starts a new gesture.
    void pointerDown();
    // Pointer up: taps unless the long press already fired (or the gesture was cancelled).
    void pointerUp();
    // The gesture was taken away (pointer left, widget hidden, another recogniser won): neither
    // callback runs for it.
    void cancel();

    bool longPressFired() const { return longPressFired_; }
    bool tapHandled() const { return tapHandled_; }

private:
    void cancelTimer();

    ClockTimerHandle timer_;
    bool pressed_ = false;
    bool longPressFired_ = false;
    bool tapHandled_ = false;
};
