/*
 * Turns left-button presses and releases into tap, double-tap and hold callbacks. A press goes
 * through the recognizer when holds are possible, and its tap, like a plain release, ends in
 * tapped(), which acts at once or schedules a single tap. A second press before that timer fires
 * cancels it and marks the next tap as a double.
 */
#include "anime_description_page/widgets/player/player_tap_zone.h"

#include <QMouseEvent>

#include "utils/combined_tap_and_long_press_gesture_recognizer.h"

PlayerTapZone::PlayerTapZone(QWidget* parent)
    : QWidget(parent), recognizer_(std::make_unique<CombinedTapAndLongPressGestureRecognizer>())
{
    setMouseTracking(true);
    recognizer_->onTap = [this] { tapped(); };
    recognizer_->onLongPress = [this] {
        holding_ = true;
        secondPress_ = false;
        // The callback is copied before the call, so it may replace or clear the member while it
        // runs.
        const auto start = onHoldStart;
        if (start)
            start();
    };
}

PlayerTapZone::~PlayerTapZone()
{
    cancelPendingTap();
}

bool PlayerTapZone::allowed() const
{
    return !gesturesAllowed || gesturesAllowed();
}

void PlayerTapZone::cancelPendingTap()
{
    if (singleTap_) {
        singleTap_->cancel();
        singleTap_.reset();
    }
}

void PlayerTapZone::tapped()
{
    if (secondPress_) {
        secondPress_ = false;
        const auto action = onDoubleTap;
        if (action && allowed())
            action();
        return;
    }
    if (!onDoubleTap || !allowed()) {
        const auto action = onTap;
        if (action)
            action();
        return;
    }
    singleTap_ = Clock::instance().schedule(kDoubleTapMs, this, [this] {
        singleTap_.reset();
        const auto action = onTap;
        if (action)
            action();
    });
}

void PlayerTapZone::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    secondPress_ = false;
    if (hasPendingTap()) {
        // The waiting single tap must go first, or both actions would run.
        cancelPendingTap();
        secondPress_ = true;
    }
    pressed_ = true;
    // Decided once per press, so the release takes the same route even if permission changes in
    // between.
    viaRecognizer_ = onHoldStart && allowed();
    if (viaRecognizer_)
        recognizer_->pointerDown();
}

void PlayerTapZone::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (holding_) {
        // Once the hold has fired, the release ends it and must not count as a tap.
        recognizer_->cancel();
        endHold();
        return;
    }
    if (viaRecognizer_) {
        recognizer_->pointerUp(); // taps (the hold has not fired)
        return;
    }
    tapped();
}

void PlayerTapZone::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's double click is our second press.
    mousePressEvent(event);
}

void PlayerTapZone::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const auto hover = onHover;
    if (hover)
        hover();
}

void PlayerTapZone::endHold()
{
    holding_ = false;
    const auto end = onHoldEnd;
    if (end)
        end();
}

void PlayerTapZone::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    recognizer_->cancel();
    cancelPendingTap();
    secondPress_ = false;
    pressed_ = false;
    // No release may arrive after hiding, so onHoldEnd is sent from here to pair with onHoldStart.
    if (holding_)
        endHold();
}
