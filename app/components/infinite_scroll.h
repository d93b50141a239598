#pragma once
// Paging of list state holders: the list's scroll controller, the page size (`take`, 100) and the
// offset of the page asked for last (`skip`), and the rule that asks for the next page when the
// list has been scrolled far enough and the last page came back full.
//
// A holder derives from InfiniteScroll, supplies `length()` and `loadMore()` (which fetches `take`
// items from `skip`, appends them and notifies) and calls setScroll() once in its constructor; its
// screen builds the list with `scrollController()`. The holder's full reload sets `skip` back to 0
// and replaces its items with the first page. The rule (onScrollChanged) runs on every change of
// the controller's scroll position:
//   threshold = maxScrollExtent / (0.2 / (n / take) + 1)   (n = length(); n / (n + 20) of the
//   range for pages of 100: 83.3 % with 100 items, 90.9 % with 200, 98.0 % with 1,000);
//   pages when exactly one position is attached, n > 0, pixels ≥ threshold, the position is not
//   pulled past an end, and skip == n − take (the last page was full and the next one has not been
//   asked for). Then skip += take and loadMore() starts, not awaited.
// That last test is the only guard against asking twice: once skip has moved on, it fails until the
// page has arrived and grown the list by a full page; a short or failed page ends paging until
// the holder reloads from 0.
#include <QCoroTask>
#include <memory>

class SmoothScrollController;

// What the paging rule reads of a scroll view's position, in logical pixels.
struct ScrollPositionMetrics {
    double pixels = 0;
    double minScrollExtent = 0;
    double maxScrollExtent = 0;

    // Pulled past either end (bouncing overscroll).
    bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
};

class InfiniteScroll {
public:
    static constexpr int kPageSize = 100;

    InfiniteScroll();
    InfiniteScroll(const InfiniteScroll&) = delete;
    InfiniteScroll& operator=(const InfiniteScroll&) = delete;
    virtual ~InfiniteScroll();

    // Items per page request.
    int take = kPageSize;
    // Index of the first item of the page asked for last.
    int skip = 0;

    // Number of items the holder has now.
    virtual int length() const = 0;
    // Fetches `take` items from `skip` and appends them; started without awaiting by the rule.
    virtual QCoro::Task<void> loadMore() = 0;

    // The list's controller (initial offset 0), disposed with the holder.
    SmoothScrollController* scrollController() const { return scrollController_.get(); }
    // Attaches the paging rule to the controller; called once by the holder's constructor.
    void setScroll();

    // The scroll position at which the next page is asked for, for `n` items.
    double threshold(double maxScrollExtent, int n) const;

    // The paging rule. `attachedPositions` is the number of scroll positions attached to the list's
    // controller. Returns true when it advanced `skip` and started `loadMore`.
    bool onScrollChanged(int attachedPositions, const ScrollPositionMetrics& position);

private:
    std::unique_ptr<SmoothScrollController> scrollController_;
    bool listening_ = false;
};
