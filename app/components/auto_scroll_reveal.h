#pragma once
// Brings an item that may be far away and not built yet (a comment opened from a link, in a list
// of hundreds) into view: first it jumps through the list by estimates taken from the items that
// are built (at most 300 jumps of at most 20 viewports, one frame each, so the items in between
// are never built), then the scroll-to-index controller finishes with an animated scroll.
#include <QCoroTask>
#include <optional>

#include "components/smooth_scroll/scroll_controller.h"

class AutoScrollReveal {
public:
    static constexpr int kMaxPasses = 300;
    static constexpr double kMaxViewportsPerJump = 20;
    static constexpr double kMinMove = 8;
    static constexpr double kFallbackItemExtent = 220;

    // Completes when the item has been brought into view or the attempt has ended (the list went
    // away, or nothing more can be done).
    static QCoro::Task<void> revealIndex(SmoothAutoScrollController* controller, int index, qint64 scrollDurationMs,
                                         int itemCount, AutoScrollPosition preferPosition, qint64 delayMs);

    // A scroll offset estimate for `index` from the registered items: the nearest built item's
    // offset plus the distance in items times the extent per item (from the lowest and highest
    // built items, or the scroll range divided by the item count), one viewport short in the
    // direction of travel, within the scroll range. None when no item is built.
    static std::optional<double> forecastRevealOffset(const SmoothAutoScrollController* controller, int index,
                                                      int itemCount);
};
