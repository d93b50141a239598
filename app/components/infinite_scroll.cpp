/*
 * Turns changes of the list's scroll controller into page requests: setScroll() reduces the
 * attached position to plain metrics, and onScrollChanged() tests them, moves `skip` and starts
 * the load.
 */
#include "components/infinite_scroll.h"

#include "components/smooth_scroll/scroll_controller.h"
#include "utils/async.h"

InfiniteScroll::InfiniteScroll() : scrollController_(std::make_unique<SmoothScrollController>(0.0)) {}

InfiniteScroll::~InfiniteScroll() = default;

void InfiniteScroll::setScroll()
{
    if (listening_)
        return;
    listening_ = true;
    SmoothScrollController* controller = scrollController_.get();
    QObject::connect(controller, &ScrollController::changed, controller, [this, controller] {
        const auto positions = controller->positions();
        ScrollPositionMetrics metrics;
        if (positions.size() == 1) {
            const ScrollPosition* p = positions.first();
            if (!p->hasPixels() || !p->hasContentDimensions())
                return;
            metrics = {p->pixels(), p->minScrollExtent(), p->maxScrollExtent()};
        }
        // With no position or several, the metrics stay zero and the count alone makes the rule
        // refuse.
        onScrollChanged(int(positions.size()), metrics);
    });
}

double InfiniteScroll::threshold(double maxScrollExtent, int n) const
{
    // With 100 items, `take` 100 and a range of 1200: 1200 / (0.2 / 1 + 1) = 1000.
    return maxScrollExtent / (0.2 / (double(n) / double(take)) + 1.0);
}

bool InfiniteScroll::onScrollChanged(int attachedPositions, const ScrollPositionMetrics& position)
{
    if (attachedPositions != 1)
        return false;
    const int n = length();
    if (n <= 0)
        return false;
    if (position.pixels < threshold(position.maxScrollExtent, n) || position.outOfRange())
        return false;
    // Only when the last page came back full and the next one has not been asked for yet.
    if (skip != n - take)
        return false;
    // Moved before the call because loadMore() reads it: with 100 items it goes from 0 to 100, the
    // new page's first index.
    skip += take;
    spawn(loadMore());
    return true;
}
