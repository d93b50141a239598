#pragma once
// Scroll controllers: the handle a screen or state holder keeps on its scroll view. A controller
// creates the scroll position of each view built with it and keeps it attached while the view
// lives; changed() fires whenever an attached position's pixels change (the paging rule of list
// holders listens to it).
//
//  - ScrollController: plain positions (wheel steps jump).
//  - SmoothScrollController: wheel-smoothing positions (SmoothScrollPosition).
//  - SmoothAutoScrollController: a smooth controller that also knows which list items are built,
//    by index, and can scroll an index into view (AutoScrollReveal builds on it).
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "components/smooth_scroll/smooth_scroll_position.h"

class ScrollController : public QObject {
    Q_OBJECT
public:
    explicit ScrollController(double initialScrollOffset = 0.0, QObject* parent = nullptr);
    ~ScrollController() override;

    double initialScrollOffset() const { return initialScrollOffset_; }

    // Makes the position of a new scroll view, starting at the initial offset and taking over the
    // pixels of `oldPosition` when given.
    virtual ScrollPosition* createScrollPosition(ScrollPhysics physics, QObject* context, ScrollPosition* oldPosition);
    void attach(ScrollPosition* position);
    void detach(ScrollPosition* position);

    QList<ScrollPosition*> positions() const;
    bool hasClients() const { return !positions().isEmpty(); }
    // The only attached position (null when there is none or more than one).
    ScrollPosition* position() const;
    double offset() const;
    void jumpTo(double value);
    void animateTo(double value, qint64 durationMs, KitCurve curve = &KitCurves::ease);

signals:
    // Pixels of an attached position changed.
    void changed();
    // A position was attached or detached.
    void positionsChanged();

private:
    double initialScrollOffset_;
    QList<QPointer<ScrollPosition>> positions_;
};

class SmoothScrollController : public ScrollController {
    Q_OBJECT
public:
    explicit SmoothScrollController(double initialScrollOffset = 0.0, QObject* parent = nullptr)
        : ScrollController(initialScrollOffset, parent) {}
    const SmoothScrollTuning& tuning() const { return tuning_; }
    ScrollPosition* createScrollPosition(ScrollPhysics physics, QObject* context, ScrollPosition* oldPosition) override;

private:
    SmoothScrollTuning tuning_ = SmoothScrollTuning::standard();
};

// Where scrollToIndex puts the item in the viewport.
enum class AutoScrollPosition { begin, middle, end };

class SmoothAutoScrollController : public SmoothScrollController {
    Q_OBJECT
public:
    // `viewportBoundary` gives the part of the viewport items should be revealed in (in viewport
    // coordinates); the whole viewport when empty.
    using ViewportBoundary = std::function<QRectF(const QRectF& viewport)>;

    explicit SmoothAutoScrollController(ViewportBoundary viewportBoundary = {}, QObject* parent = nullptr);

    // ---- item registry (list views register the items they have built) ----
    void registerItem(int index, QWidget* item);
    void unregisterItem(int index, QWidget* item);
    // Registered items in registration order (items that went away are skipped).
    std::vector<std::pair<int, QWidget*>> registeredItems() const;
    bool isIndexRegistered(int index) const;
    QWidget* itemAt(int index) const;

    // The scroll offset at which `item`'s leading (top) edge meets the viewport's leading edge, or
    // nothing when it is not shown inside this controller's viewport.
    std::optional<double> leadingOffsetOf(QWidget* item) const;
    std::optional<double> trailingOffsetOf(QWidget* item) const;

    // Scrolls `index` into view at `preferPosition`, animated over `durationMs`. An index that is
    // not built yet is approached by jumps (one frame each) until it is; completes when the final
    // animation ends (or nothing more can be done).
    QCoro::Task<void> scrollToIndex(int index, qint64 durationMs, AutoScrollPosition preferPosition);

private:
    QRectF boundary(const ScrollPosition* position) const;
    ViewportBoundary viewportBoundary_;
    std::vector<std::pair<int, QPointer<QWidget>>> items_;
};

namespace scroll_frames {
// Completes after the pending layout and paint work of this turn of the event loop (the end of the
// current frame: laid-out items have been built and registered).
QCoro::Task<void> endOfFrame();
// Completes when animation `id` of `position` is no longer the one driving it (or the position
// went away).
QCoro::Task<void> animationEnd(QPointer<ScrollPosition> position, quint64 id);
} // namespace scroll_frames
