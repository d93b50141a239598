#pragma once
// One gesture zone over the player: tells a tap, a double tap and a hold apart. Double taps and
// holds exist only while `gesturesAllowed` says so (checked at each press); without a double tap
// a tap acts at once, otherwise it waits 300 ms for a second tap. A hold starts 300 ms into a press
// (CombinedTapAndLongPressGestureRecognizer) and ends on release or when the zone is hidden. Time
// comes from the process Clock. Every pointer move reports hover.
#include <QWidget>
#include <functional>
#include <memory>

#include "utils/clock.h"

class CombinedTapAndLongPressGestureRecognizer;

class PlayerTapZone : public QWidget {
public:
    static constexpr qint64 kDoubleTapMs = 300;

    explicit PlayerTapZone(QWidget* parent = nullptr);
    ~PlayerTapZone() override;

    std::function<void()> onTap;
    std::function<void()> onDoubleTap; // none: the zone has no double tap
    std::function<void()> onHoldStart; // none: the zone has no hold
    std::function<void()> onHoldEnd;
    std::function<void()> onHover;
    std::function<bool()> gesturesAllowed; // none: always allowed

    bool isHolding() const { return holding_; }
    bool hasPendingTap() const { return singleTap_ && singleTap_->isActive(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool allowed() const;
    void tapped();
    void endHold();
    void cancelPendingTap();

    std::unique_ptr<CombinedTapAndLongPressGestureRecognizer> recognizer_;
    ClockTimerHandle singleTap_;
    bool pressed_ = false;
    bool viaRecognizer_ = false;
    bool secondPress_ = false;
    bool holding_ = false;
};
