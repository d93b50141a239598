#pragma once
// SmoothScroll: the wrapper long screens build their scroll view through. It makes the scroll view
// with the builder (given the controller and the bouncing physics every list uses) and catches the
// wheel events the view inside does not take itself (it takes those it can move for): when the
// controller has exactly one attached position and it smooths wheels, such an event starts or
// extends a glide with the event's vertical distance, without the 50-pixel gate.
#include <QWidget>
#include <functional>

#include "components/smooth_scroll/scroll_controller.h"

class SmoothScroll : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context, ScrollController* controller, ScrollPhysics physics)>;

    SmoothScroll(ScrollController* controller, const Builder& builder, QWidget* parent = nullptr);

    ScrollController* controller() const { return controller_; }
    QWidget* scrollView() const { return view_; }
    // What the builder receives: bouncing with normal deceleration.
    static ScrollPhysics physics() { return ScrollPhysics::bouncing(); }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<ScrollController> controller_;
    QWidget* view_ = nullptr;
};
