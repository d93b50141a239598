#pragma once
// Keeps the scroll offset of a controller's view while something covers the view and its size is
// not its own: a full-window player over a page whose window has gone full screen, for one. The
// view below lays out (or is built anew, in another size class) against the monitor's size, which
// clamps its offset or starts it from the top; the hold puts the offset back on every new layout
// and every new view of the controller until the view is moved by anything else (a wheel, a drag,
// a scroll to a comment) while it is not covered.
//
//   hold_ = new ScrollOffsetHold(controller, this);
//   hold_->hold();             // when the cover comes: the offset of this moment is kept
//   hold_->setCovered(false);  // when it goes: kept until the view is moved by something else
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class ScrollController;
class ScrollPosition;

class ScrollOffsetHold : public QObject {
public:
    explicit ScrollOffsetHold(ScrollController* controller, QObject* parent = nullptr);

    // Starts keeping the current offset (a hold already running keeps its offset) and marks the
    // view covered.
    void hold();
    // While covered, no movement releases the hold.
    void setCovered(bool covered);
    // Stops keeping the offset.
    void release() { offset_.reset(); }

    std::optional<double> heldOffset() const { return offset_; }

private:
    void watch(ScrollPosition* position);
    void apply(ScrollPosition* position);
    void onPixels(ScrollPosition* position);
    double targetFor(const ScrollPosition* position) const;

    QPointer<ScrollController> controller_;
    QList<QPointer<ScrollPosition>> watched_;
    std::optional<double> offset_;
    bool covered_ = false;
    bool applying_ = false;
};
