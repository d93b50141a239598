/*
 * Scrolls to an item that a lazily built list may not have registered yet. forecastRevealOffset()
 * estimates where the item lies from those that are registered; revealIndex() jumps towards the
 * estimate, waits a frame and estimates again, until the item registers, movement stalls or the
 * passes run out. The controller's own animated scroll then finishes the move.
 */
#include "components/auto_scroll_reveal.h"

#include <cmath>

#include "utils/async.h"

namespace auto_scroll_reveal_detail {

struct RevealAnchor {
    int index = 0;
    double offset = 0;
};

bool metricsKnown(const ScrollPosition* p)
{
    return p && p->hasPixels() && p->hasContentDimensions() && p->hasViewportDimension();
}

} // namespace auto_scroll_reveal_detail

std::optional<double> AutoScrollReveal::forecastRevealOffset(const SmoothAutoScrollController* controller, int index,
                                                             int itemCount)
{
    using auto_scroll_reveal_detail::RevealAnchor;
    if (!controller)
        return std::nullopt;
    const ScrollPosition* pos = controller->position();
    if (!auto_scroll_reveal_detail::metricsKnown(pos))
        return std::nullopt;
    std::optional<RevealAnchor> lowest, highest, nearest;
    int anchors = 0;
    for (const auto& [i, item] : controller->registeredItems()) {
        // Items registered under an index outside the current count would distort the estimate.
        if (i < 0 || i >= itemCount)
            continue;
        const auto offset = controller->leadingOffsetOf(item);
        if (!offset)
            continue;
        const RevealAnchor anchor{i, *offset};
        ++anchors;
        if (!lowest || anchor.index < lowest->index)
            lowest = anchor;
        if (!highest || anchor.index > highest->index)
            highest = anchor;
        if (!nearest || std::abs(anchor.index - index) < std::abs(nearest->index - index))
            nearest = anchor;
    }
    if (!nearest)
        return std::nullopt;
    double extent;
    // Average spacing between the outermost anchors: index 10 at 1000 and index 14 at 1200 give
    // 200 / 4 = 50 per item.
    if (anchors >= 2 && highest->index != lowest->index) {
        extent = (highest->offset - lowest->offset) / double(highest->index - lowest->index);
        // Written as a negation so that NaN also takes the fallback.
        if (!(extent > 0))
            extent = kFallbackItemExtent;
    } else if (itemCount >= 1 && pos->maxScrollExtent() > 0) {
        extent = pos->maxScrollExtent() / double(itemCount);
    } else {
        extent = kFallbackItemExtent;
    }
    double estimate = nearest->offset + double(index - nearest->index) * extent;
    // The estimate stops one viewport short when going forward. With 50 per item, index 30 from
    // index 14 at 1200 gives 1200 + 16 * 50 = 2000, less a viewport of 600 = 1400.
    estimate += index >= nearest->index ? -pos->viewportDimension() : pos->viewportDimension();
    return std::clamp(estimate, pos->minScrollExtent(), pos->maxScrollExtent());
}

QCoro::Task<void> AutoScrollReveal::revealIndex(SmoothAutoScrollController* controller, int index,
                                                qint64 scrollDurationMs, int itemCount,
                                                AutoScrollPosition preferPosition, qint64 delayMs)
{
    using auto_scroll_reveal_detail::metricsKnown;
    // The controller can be destroyed during any co_await, so the pointer is tested again after
    // each one before use.
    QPointer<SmoothAutoScrollController> c = controller;
    co_await scroll_frames::endOfFrame();
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (!c)
            co_return;
        ScrollPosition* pos = c->position();
        if (!metricsKnown(pos))
            co_return;
        if (c->isIndexRegistered(index))
            break;
        double target;
        if (const auto forecast = forecastRevealOffset(c, index, itemCount)) {
            target = *forecast;
        } else if (itemCount > 0 && pos->maxScrollExtent() > 0) {
            // With no anchors, position is taken as proportional: item 50 of 200 with a maximum
            // extent of 8000 aims at 2000.
            target = pos->maxScrollExtent() * std::clamp(double(index) / double(itemCount), 0.0, 1.0);
        } else {
            break;
        }
        const double limit = kMaxViewportsPerJump * pos->viewportDimension();
        // Limits one jump in either direction, so a poor estimate is corrected by the next pass
        // from newly registered items.
        const double step = std::clamp(target - pos->pixels(), -limit, limit);
        const double before = pos->pixels();
        const double next = std::clamp(before + step, pos->minScrollExtent(), pos->maxScrollExtent());
        // Already at the target or at an end of the range: another pass would not move, so control
        // goes on to the final scroll.
        if (std::abs(next - before) < kMinMove)
            break;
        pos->jumpTo(next);
        // Gives the list a frame to build and register items around the new offset, which the next
        // pass relies on.
        co_await scroll_frames::endOfFrame();
        if (!c)
            co_return;
        pos = c->position();
        if (!metricsKnown(pos))
            co_return;
        if (std::abs(pos->pixels() - before) < kMinMove)
            break;
    }
    if (delayMs > 0)
        co_await sleepFor(delayMs);
    // Reached after a break or the last pass, so the index may still be unregistered; missing
    // metrics or a lost controller returned earlier without scrolling.
    if (c && c->position())
        co_await c->scrollToIndex(index, scrollDurationMs, preferPosition);
}
