/*
 * Each press restarts one timer; whether it fires or the pointer is released first decides between
 * long press and tap, and cancel() rules out both.
 */
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"

CombinedTapAndLongPressGestureRecognizer::~CombinedTapAndLongPressGestureRecognizer()
{
    cancelTimer();
}

void CombinedTapAndLongPressGestureRecognizer::cancelTimer()
{
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

void CombinedTapAndLongPressGestureRecognizer::pointerDown()
{
    longPressFired_ = false;
    tapHandled_ = false;
    pressed_ = true;
    cancelTimer();
    // No context is given, so only cancelTimer() stops this callback; the destructor calls it
    // because the lambda holds this.
    timer_ = Clock::instance().schedule(kLongPressMs, nullptr, [this] {
        timer_.reset();
        longPressFired_ = true;
        // The gesture is over for this pointer: no tap follows its release.
        pressed_ = false;
        if (onLongPress)
            onLongPress();
    });
}

void CombinedTapAndLongPressGestureRecognizer::pointerUp()
{
    cancelTimer();
    const bool wasPressed = pressed_;
    pressed_ = false;
    // A release without a press, or after cancel(), does nothing.
    if (!wasPressed || longPressFired_ || tapHandled_)
        return;
    if (onTap) {
        tapHandled_ = true;
        onTap();
    }
}

void CombinedTapAndLongPressGestureRecognizer::cancel()
{
    cancelTimer();
    tapHandled_ = false;
    pressed_ = false;
}
