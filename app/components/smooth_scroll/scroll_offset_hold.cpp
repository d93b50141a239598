#include "components/smooth_scroll/scroll_offset_hold.h"

#include <algorithm>
#include <cmath>

#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"

namespace {
constexpr double kSamePixels = 0.5;
}

ScrollOffsetHold::ScrollOffsetHold(ScrollController* controller, QObject* parent)
    : QObject(parent), controller_(controller)
{
    if (!controller)
        return;
    for (ScrollPosition* p : controller->positions())
        watch(p);
    // A view built anew (another size class) starts where the hold is, not at the top.
    connect(controller, &ScrollController::positionsChanged, this, [this] {
        if (!controller_)
            return;
        for (ScrollPosition* p : controller_->positions())
            watch(p);
    });
}

void ScrollOffsetHold::hold()
{
    covered_ = true;
    if (!offset_ && controller_)
        offset_ = controller_->offset();
}

void ScrollOffsetHold::setCovered(bool covered)
{
    covered_ = covered;
    if (!covered && offset_ && controller_)
        for (ScrollPosition* p : controller_->positions())
            apply(p);
}

void ScrollOffsetHold::watch(ScrollPosition* position)
{
    watched_.removeAll(QPointer<ScrollPosition>());
    if (!position || watched_.contains(position))
        return;
    watched_.append(position);
    QPointer<ScrollPosition> p = position;
    connect(position, &ScrollPosition::metricsChanged, this, [this, p] { apply(p); });
    connect(position, &ScrollPosition::pixelsChanged, this, [this, p] { onPixels(p); });
    // A new view's position is put in place at its first layout (its view is still being made).
}

double ScrollOffsetHold::targetFor(const ScrollPosition* position) const
{
    const double offset = offset_.value_or(0.0);
    if (!position->hasContentDimensions())
        return offset;
    return std::clamp(offset, position->minScrollExtent(), position->maxScrollExtent());
}

void ScrollOffsetHold::apply(ScrollPosition* position)
{
    if (!offset_ || !position || position->activity() != ScrollActivity::Idle)
        return;
    const double target = targetFor(position);
    if (std::abs(position->pixels() - target) < kSamePixels)
        return;
    applying_ = true;
    position->jumpTo(target);
    applying_ = false;
}

void ScrollOffsetHold::onPixels(ScrollPosition* position)
{
    if (!offset_ || !position || applying_ || covered_)
        return;
    // A clamp to a shorter content keeps the hold; anything else that moves the view ends it.
    if (std::abs(position->pixels() - targetFor(position)) >= kSamePixels)
        offset_.reset();
}
