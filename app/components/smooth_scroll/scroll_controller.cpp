/*
 * Passes scroll commands from one handle to the positions attached to it and reports their
 * movement back through signals. Positions are held as guarded pointers because their lifetime
 * belongs to the context object they are created with, not to the controller. The auto-scroll
 * variant adds a registry from index to built widget. Its scrollToIndex coroutine jumps a viewport
 * at a time until the wanted index appears in that registry, then measures the widget and animates
 * to it. That only works while list views register items as they build them and exactly one
 * position is attached.
 */
#include "components/smooth_scroll/scroll_controller.h"

#include <QCoroTimer>
#include <QTimer>

#include "utils/async.h"

ScrollController::ScrollController(double initialScrollOffset, QObject* parent)
    : QObject(parent), initialScrollOffset_(initialScrollOffset)
{
}

ScrollController::~ScrollController()
{
    // QObject would cut these connections only after positions_ has been destroyed, and the
    // destroyed handler set up in attach writes to that list.
    for (const auto& p : positions_)
        if (p)
            disconnect(p, nullptr, this, nullptr);
}

// The new position is not attached here; the caller does that with attach. An old position without
// pixels counts as none, so the initial offset is used.
ScrollPosition* ScrollController::createScrollPosition(ScrollPhysics physics, QObject* context, ScrollPosition* oldPosition)
{
    auto* position = new ScrollPosition(oldPosition && oldPosition->hasPixels() ? oldPosition->pixels() : initialScrollOffset_,
                                        context);
    position->setPhysics(physics);
    return position;
}

void ScrollController::attach(ScrollPosition* position)
{
    if (!position || positions_.contains(position))
        return;
    positions_.append(position);
    connect(position, &ScrollPosition::pixelsChanged, this, &ScrollController::changed);
    // Guarded pointers already read null when destroyed is emitted, so it is the removal of null
    // entries that drops this position from the list.
    connect(position, &QObject::destroyed, this, [this, position] {
        positions_.removeAll(QPointer<ScrollPosition>());
        positions_.removeAll(position);
        emit positionsChanged();
    });
    emit positionsChanged();
}

void ScrollController::detach(ScrollPosition* position)
{
    if (!position || !positions_.contains(position))
        return;
    // The entry goes before the signal, so listeners that call positions() no longer see it.
    positions_.removeAll(position);
    disconnect(position, nullptr, this, nullptr);
    emit positionsChanged();
}

QList<ScrollPosition*> ScrollController::positions() const
{
    QList<ScrollPosition*> out;
    for (const auto& p : positions_)
        if (p)
            out.append(p);
    return out;
}

ScrollPosition* ScrollController::position() const
{
    const auto list = positions();
    return list.size() == 1 ? list.first() : nullptr;
}

double ScrollController::offset() const
{
    const ScrollPosition* p = position();
    // With two views attached position() is null, so this gives the initial offset rather than
    // either view's pixels.
    return p ? p->pixels() : initialScrollOffset_;
}

void ScrollController::jumpTo(double value)
{
    // positions() returns a copy, so a handler that attaches or detaches during the jump does not
    // disturb this loop.
    for (ScrollPosition* p : positions())
        p->jumpTo(value);
}

void ScrollController::animateTo(double value, qint64 durationMs, KitCurve curve)
{
    for (ScrollPosition* p : positions())
        p->animateTo(value, durationMs, curve);
}

ScrollPosition* SmoothScrollController::createScrollPosition(ScrollPhysics physics, QObject* context,
                                                             ScrollPosition* oldPosition)
{
    auto* position = new SmoothScrollPosition(
        oldPosition && oldPosition->hasPixels() ? oldPosition->pixels() : initialScrollOffset(), tuning_, context);
    position->setPhysics(physics);
    return position;
}

// ---- SmoothAutoScrollController ------------------------------------------------------------------

SmoothAutoScrollController::SmoothAutoScrollController(ViewportBoundary viewportBoundary, QObject* parent)
    : SmoothScrollController(0.0, parent), viewportBoundary_(std::move(viewportBoundary))
{
}

void SmoothAutoScrollController::registerItem(int index, QWidget* item)
{
    for (auto& [i, w] : items_)
        if (i == index) {
            w = item; // keeps its place in the registration order
            return;
        }
    items_.emplace_back(index, item);
}

void SmoothAutoScrollController::unregisterItem(int index, QWidget* item)
{
    // Matching the widget as well as the index keeps a newer registration alive: if index 7 went
    // from widget A to widget B, a late unregister of A leaves B in place.
    std::erase_if(items_, [&](const auto& e) { return e.first == index && (e.second == item || !e.second); });
}

std::vector<std::pair<int, QWidget*>> SmoothAutoScrollController::registeredItems() const
{
    std::vector<std::pair<int, QWidget*>> out;
    out.reserve(items_.size());
    for (const auto& [i, w] : items_)
        if (w)
            out.emplace_back(i, w.data());
    return out;
}

bool SmoothAutoScrollController::isIndexRegistered(int index) const
{
    return itemAt(index) != nullptr;
}

QWidget* SmoothAutoScrollController::itemAt(int index) const
{
    for (const auto& [i, w] : items_)
        if (i == index && w)
            return w;
    return nullptr;
}

std::optional<double> SmoothAutoScrollController::leadingOffsetOf(QWidget* item) const
{
    const ScrollPosition* pos = position();
    if (!pos || !item || !pos->hasPixels())
        return std::nullopt;
    QWidget* viewport = pos->viewportWidget();
    // mapTo needs a real ancestor, hence the check before it.
    if (!viewport || !viewport->isAncestorOf(item) || item->isHidden())
        return std::nullopt;
    const QPoint at = item->mapTo(viewport, QPoint(0, 0));
    // Adding the pixels turns a viewport coordinate into a scroll offset: at 300 pixels, an item
    // 120 below the viewport's top gives 420, and one 40 above it gives 260.
    return pos->pixels() + (pos->axis() == Qt::Vertical ? at.y() : at.x());
}

std::optional<double> SmoothAutoScrollController::trailingOffsetOf(QWidget* item) const
{
    const auto leading = leadingOffsetOf(item);
    if (!leading)
        return std::nullopt;
    const ScrollPosition* pos = position();
    return *leading + (pos->axis() == Qt::Vertical ? item->height() : item->width());
}

QRectF SmoothAutoScrollController::boundary(const ScrollPosition* position) const
{
    // Without a viewport widget only the extent along the axis is known, so the cross size stays
    // 0.
    QRectF viewport(0, 0, 0, position->viewportDimension());
    if (position->axis() == Qt::Horizontal)
        viewport = QRectF(0, 0, position->viewportDimension(), 0);
    if (QWidget* w = position->viewportWidget())
        viewport = QRectF(0, 0, w->width(), w->height());
    return viewportBoundary_ ? viewportBoundary_(viewport) : viewport;
}

QCoro::Task<void> SmoothAutoScrollController::scrollToIndex(int index, qint64 durationMs,
                                                            AutoScrollPosition preferPosition)
{
    // The controller may be destroyed while the coroutine is suspended, so it is reached through
    // this guarded pointer, checked again after each wait.
    QPointer<SmoothAutoScrollController> self = this;
    // Approach an index that is not built yet, one viewport per frame, in its direction.
    for (int pass = 0; pass < 100; ++pass) {
        if (!self)
            co_return;
        ScrollPosition* pos = self->position();
        if (!pos || !pos->hasPixels() || !pos->hasContentDimensions())
            co_return;
        if (self->isIndexRegistered(index))
            break;
        const auto built = self->registeredItems();
        if (built.empty())
            co_return;
        int lowest = built.front().first, highest = built.front().first;
        for (const auto& [i, w] : built) {
            lowest = std::min(lowest, i);
            highest = std::max(highest, i);
        }
        const double direction = index > highest ? 1.0 : (index < lowest ? -1.0 : 0.0);
        if (direction == 0.0)
            co_return; // inside the built range but not built: nothing will build it
        // Extents are read afresh on each pass, since they can change as items get built. At an
        // end of the content the clamped step shrinks below a pixel and the search stops.
        const double next = std::clamp(pos->pixels() + direction * pos->viewportDimension(), pos->minScrollExtent(),
                                       pos->maxScrollExtent());
        if (std::abs(next - pos->pixels()) < 1)
            co_return;
        pos->jumpTo(next);
        // The jump alone builds nothing; layout has to run before the registry is looked at again.
        co_await scroll_frames::endOfFrame();
    }
    if (!self)
        co_return;
    QPointer<ScrollPosition> pos = self->position();
    // Still null when the passes ran out before the index was built.
    QWidget* item = self->itemAt(index);
    if (!pos || !item)
        co_return;
    const auto leading = self->leadingOffsetOf(item);
    const auto trailing = self->trailingOffsetOf(item);
    if (!leading || !trailing)
        co_return;
    const QRectF b = self->boundary(pos);
    const bool vertical = pos->axis() == Qt::Vertical;
    const double bStart = vertical ? b.top() : b.left();
    const double bEnd = vertical ? b.bottom() : b.right();
    // With a boundary of 50 to 550 and an item from 1000 to 1100, begin gives 950, end gives 550
    // and middle gives 750.
    double target = *leading - bStart;
    if (preferPosition == AutoScrollPosition::end)
        target = *trailing - bEnd;
    else if (preferPosition == AutoScrollPosition::middle)
        target = (*leading + *trailing) / 2 - (bStart + bEnd) / 2;
    // Near the ends of the content the item therefore lands as close to the preferred place as the
    // range allows.
    target = std::clamp(target, pos->minScrollExtent(), pos->maxScrollExtent());
    if (std::abs(target - pos->pixels()) < 0.5)
        co_return;
    const quint64 id = pos->animateTo(target, durationMs, &KitCurves::ease);
    // An id of 0 means the position jumped straight to the target, which leaves nothing to wait
    // for.
    if (id != 0)
        co_await scroll_frames::animationEnd(pos, id);
}

namespace scroll_frames {

QCoro::Task<void> endOfFrame()
{
    // The timer lives in the coroutine frame, so it survives the suspension; its zero interval
    // hands control to the event loop once.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QCoro::Task<void> animationEnd(QPointer<ScrollPosition> position, quint64 id)
{
    // Polls once per frame interval, so the end may be noticed up to about a frame late. The
    // guarded pointer is taken by value, so it stays valid across the waits and ends the loop if
    // the position is destroyed.
    while (position && position->animationId() == id)
        co_await sleepFor(FrameTicker::frameIntervalMs());
}

} // namespace scroll_frames
