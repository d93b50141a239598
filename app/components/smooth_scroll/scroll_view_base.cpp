/*
 * Wraps one scroll position in a widget that turns input into motion and motion into layout. The
 * wheel, content drags and the overlay bar change only the position; its pixelsChanged signal then
 * leads to onPixelsChanged, which lays the content out again and reveals the bar. The subclass's
 * layoutContent reports the content extent, which becomes the scroll range and may move the pixels
 * once more, so relayout has to cope with being re-entered. Pointer events are seen through an
 * event filter on the viewport and its content, which lets a drag start on a child and be taken
 * over from it.
 */
#include "components/smooth_scroll/scroll_view_base.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QWheelEvent>

#include "components/default_scroll_configuration.h"
#include "utils/my_theme.h"

// The thin scroll bar laid over the edge of a scroll view: shown while the view scrolls or the
// pointer is over it, fading out 800 ms after; its thumb can be dragged and a press on the track
// pages towards the press.
class ScrollbarOverlay : public QWidget {
public:
    // Width of the strip that takes the pointer. The thumb is inset by 2 on both sides, so it is
    // drawn 6 wide.
    static constexpr int kThickness = 10;
    static constexpr double kMinThumb = 32;
    static constexpr qint64 kFadeDelayMs = 800;

    explicit ScrollbarOverlay(ScrollViewBase* view)
        : QWidget(view), view_(view), fade_(new KitAnimationController(200, this))
    {
        // Without tracking, move events would arrive only while a button is down and the hover
        // shade would not follow the pointer.
        setMouseTracking(true);
        connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }

    bool enabledByBehavior = true;

    // Fades the bar in and restarts the countdown to its fade-out. A fade-in already under way is
    // left to run, while a fade-out is turned round.
    void reveal()
    {
        if (!hasRange() || !enabledByBehavior)
            return;
        if (fade_->value() < 1.0 && !(fade_->isAnimating() && fade_->isForward()))
            fade_->forward();
        scheduleFade();
        update();
    }

    // False until the first layout has given the position its extents, and when the content fits.
    // thumbRect divides by the range and relies on this check.
    bool hasRange() const
    {
        const ScrollPosition* p = view_->position();
        return p && p->hasContentDimensions() && p->maxScrollExtent() > p->minScrollExtent();
    }

    // Maps the position to the thumb. With a track and viewport of 400 and a range of 1200, the
    // thumb is 400 * 400 / 1600 = 100 long; at pixels 600 the fraction is 0.5, so it starts at
    // (400 - 100) * 0.5 = 150.
    QRectF thumbRect() const
    {
        const ScrollPosition* p = view_->position();
        if (!p || !hasRange())
            return {};
        const bool vertical = view_->axis() == Qt::Vertical;
        const double track = vertical ? height() : width();
        const double range = p->maxScrollExtent() - p->minScrollExtent();
        const double viewportExtent = std::max(1.0, p->viewportDimension());
        // The lower bound gives way to a track shorter than kMinThumb, because std::clamp needs
        // its low bound not to exceed the high one.
        const double thumb = std::clamp(track * viewportExtent / (viewportExtent + range), std::min(kMinThumb, track), track);
        // Pixels pulled past an end leave the thumb resting at that end of the track.
        const double fraction = std::clamp((p->pixels() - p->minScrollExtent()) / range, 0.0, 1.0);
        const double start = (track - thumb) * fraction;
        return vertical ? QRectF(2, start, kThickness - 4, thumb) : QRectF(start, 2, thumb, kThickness - 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A dragged thumb is painted at full strength whatever the fade has reached.
        const double opacity = std::max(fade_->value(), dragging_ ? 1.0 : 0.0);
        if (opacity <= 0 || !hasRange() || !enabledByBehavior)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF thumb = thumbRect();
        QColor c = MyTheme::current().foregroundColor;
        c.setAlphaF((hovered_ || dragging_ ? 0.6 : 0.4) * opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const double r = (view_->axis() == Qt::Vertical ? thumb.width() : thumb.height()) / 2;
        p.drawRoundedRect(thumb, r, r);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        ScrollPosition* p = view_->position();
        if (!p || !hasRange() || !enabledByBehavior || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        const QRectF thumb = thumbRect();
        const bool vertical = view_->axis() == Qt::Vertical;
        const double at = vertical ? event->position().y() : event->position().x();
        if (thumb.contains(event->position())) {
            dragging_ = true;
            // Remembers where inside the thumb the press landed, so the thumb does not jump to put
            // its start under the pointer on the first move.
            grabOffset_ = at - (vertical ? thumb.top() : thumb.left());
            // Stops a running fling or animation, which would otherwise keep moving the pixels
            // against the thumb.
            p->goIdle();
        } else {
            // Page towards the press.
            const double page = p->viewportDimension() * 0.8;
            // A page is 80% of the viewport, so a fifth of the old content stays in sight: 320
            // pixels for a viewport of 400.
            const double towards = at < (vertical ? thumb.top() : thumb.left()) ? -page : page;
            p->animateTo(std::clamp(p->pixels() + towards, p->minScrollExtent(), p->maxScrollExtent()), 200,
                         &KitCurves::easeInOut);
        }
        reveal();
        event->accept();
    }
    // Updates the hover shade and, during a thumb drag, applies the inverse of thumbRect. With the
    // thumb 100 long on a track of 400, grabbed 20 in, a pointer at 200 gives (200 - 20) / 300 =
    // 0.6, which is pixels 720 in a range of 1200.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const bool wasHovered = hovered_;
        hovered_ = thumbRect().contains(event->position());
        if (wasHovered != hovered_)
            update();
        ScrollPosition* p = view_->position();
        if (!dragging_ || !p)
            return;
        const bool vertical = view_->axis() == Qt::Vertical;
        const double track = vertical ? height() : width();
        const QRectF thumb = thumbRect();
        const double thumbExtent = vertical ? thumb.height() : thumb.width();
        const double at = (vertical ? event->position().y() : event->position().x()) - grabOffset_;
        // A thumb that fills the track has no room to travel; the fraction is then 0 instead of a
        // division by zero.
        const double fraction = track > thumbExtent ? std::clamp(at / (track - thumbExtent), 0.0, 1.0) : 0.0;
        p->jumpTo(p->minScrollExtent() + fraction * (p->maxScrollExtent() - p->minScrollExtent()));
        reveal();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        dragging_ = false;
        scheduleFade();
        update();
    }
    void enterEvent(QEnterEvent*) override { reveal(); }
    void leaveEvent(QEvent*) override
    {
        hovered_ = false;
        update();
    }

private:
    // Replaces the pending timer, so the delay counts from the latest activity. If the bar is
    // being dragged or is under the pointer when the time is up, it waits another full delay
    // instead of fading.
    void scheduleFade()
    {
        if (fadeTimer_)
            fadeTimer_->cancel();
        fadeTimer_ = Clock::instance().schedule(kFadeDelayMs, this, [this] {
            if (dragging_ || underMouse()) {
                scheduleFade();
                return;
            }
            fade_->reverse();
        });
    }

    ScrollViewBase* view_;
    KitAnimationController* fade_;
    ClockTimerHandle fadeTimer_;
    bool dragging_ = false;
    bool hovered_ = false;
    double grabOffset_ = 0;
};

namespace scroll_view_base_detail {

// Pixels the pointer must exceed along the axis before a press becomes a drag.
constexpr double kDragSlop = 8;
// Pixels per second; a faster release is cut to this in either direction.
constexpr double kMaxFlingVelocity = 8000;

// Mouse events synthesized from another source count as touch, and this is tested before the
// device type. A device with no case of its own counts as a mouse.
ScrollDragDevice deviceOf(const QMouseEvent* event)
{
    if (event->source() != Qt::MouseEventNotSynthesized)
        return ScrollDragDevice::touch;
    if (const QPointingDevice* device = event->pointingDevice()) {
        switch (device->type()) {
        case QInputDevice::DeviceType::TouchPad: return ScrollDragDevice::trackpad;
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
        case QInputDevice::DeviceType::Puck: return ScrollDragDevice::stylus;
        case QInputDevice::DeviceType::TouchScreen: return ScrollDragDevice::touch;
        default: break;
        }
    }
    return ScrollDragDevice::mouse;
}

} // namespace scroll_view_base_detail

// The viewport and the bar are created before the position is attached, because attachPosition
// hands over the viewport and connects handlers that use the bar.
ScrollViewBase::ScrollViewBase(ScrollController* controller, Qt::Orientation axis, QWidget* parent)
    : QWidget(parent), axis_(axis)
{
    viewport_ = new QWidget(this);
    viewport_->setObjectName(QStringLiteral("scrollViewport"));
    viewport_->installEventFilter(this);
    scrollbar_ = new ScrollbarOverlay(this);
    if (!controller) {
        ownController_ = new ScrollController(0.0, this);
        controller = ownController_;
    }
    controller_ = controller;
    attachPosition(controller_->createScrollPosition(physics_, this, nullptr));
}

// Both pointers are QPointers and may already be null here, as the controller can be destroyed
// before the view.
ScrollViewBase::~ScrollViewBase()
{
    if (controller_ && position_)
        controller_->detach(position_);
}

// Sets up the axis, viewport and connections first, so the position is ready for use when the
// controller gets it.
void ScrollViewBase::attachPosition(ScrollPosition* position)
{
    position_ = position;
    position->setAxis(axis_);
    position->setViewportWidget(viewport_);
    connect(position, &ScrollPosition::pixelsChanged, this, &ScrollViewBase::onPixelsChanged);
    connect(position, &ScrollPosition::metricsChanged, this, &ScrollViewBase::updateScrollbar);
    controller_->attach(position);
}

// Null switches back to the view's own controller, which is created at most once and then reused.
void ScrollViewBase::setController(ScrollController* controller)
{
    if (!controller) {
        if (!ownController_)
            ownController_ = new ScrollController(0.0, this);
        controller = ownController_;
    }
    if (controller == controller_)
        return;
    ScrollPosition* old = position_;
    // The old position is still attached and intact here, so the new one can be created from it.
    ScrollPosition* next = controller->createScrollPosition(physics_, this, old);
    if (old) {
        controller_->detach(old);
        // From here on the old position can no longer trigger a layout of this view.
        disconnect(old, nullptr, this, nullptr);
    }
    controller_ = controller;
    attachPosition(next);
    if (old) {
        if (old->hasContentDimensions())
            next->applyContentDimensions(old->minScrollExtent(), old->maxScrollExtent());
        if (old->hasViewportDimension())
            next->applyViewportDimension(old->viewportDimension());
        // Deferred, so a call still running inside the old position can return before it is
        // destroyed.
        old->deleteLater();
    }
    relayout();
}

void ScrollViewBase::setPhysics(ScrollPhysics physics)
{
    // Kept as well as passed on, because positions created later by setController start from it.
    physics_ = physics;
    if (position_)
        position_->setPhysics(physics);
}

double ScrollViewBase::viewportExtent() const
{
    return axis_ == Qt::Vertical ? viewport_->height() : viewport_->width();
}

double ScrollViewBase::crossExtent() const
{
    return axis_ == Qt::Vertical ? viewport_->width() : viewport_->height();
}

void ScrollViewBase::flashScrollbar()
{
    scrollbar_->reveal();
}

// Derives the range from the extent: content of 1000 in a viewport of 400 scrolls from 0 to 600,
// and content of 300 gives 0 to 0. An idle position outside the new range is brought back, which
// can ask for another layout pass.
void ScrollViewBase::setContentExtent(double extent)
{
    contentExtent_ = extent;
    if (!position_)
        return;
    position_->applyViewportDimension(viewportExtent());
    position_->applyContentDimensions(0.0, std::max(0.0, extent - viewportExtent()));
}

void ScrollViewBase::setContentExtentUnsettled(double extent)
{
    contentExtent_ = extent;
    if (!position_)
        return;
    position_->applyViewportDimension(viewportExtent());
    position_->updateContentDimensions(0.0, std::max(0.0, extent - viewportExtent()));
}

// Runs layoutContent until it settles. If a pass moves the pixels, the nested call only sets
// relayoutAgain_ and returns, and the loop here makes the next pass. Four passes are the limit, so
// content whose extent keeps changing cannot loop for ever.
void ScrollViewBase::relayout()
{
    if (laying_) {
        relayoutAgain_ = true;
        return;
    }
    laying_ = true;
    for (int pass = 0; pass < 4; ++pass) {
        relayoutAgain_ = false;
        layoutContent();
        if (!relayoutAgain_)
            break;
    }
    laying_ = false;
    scrollbar_->update();
}

void ScrollViewBase::onPixelsChanged()
{
    relayout();
    scrollbar_->reveal();
}

void ScrollViewBase::updateScrollbar()
{
    scrollbar_->setVisible(scrollbar_->enabledByBehavior && scrollbar_->hasRange());
    scrollbar_->update();
}

void ScrollViewBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    viewport_->setGeometry(rect());
    if (axis_ == Qt::Vertical)
        scrollbar_->setGeometry(width() - ScrollbarOverlay::kThickness, 0, ScrollbarOverlay::kThickness, height());
    else
        scrollbar_->setGeometry(0, height() - ScrollbarOverlay::kThickness, width(), ScrollbarOverlay::kThickness);
    // The viewport fills the whole widget, bar strip included, so the bar has to be above it to be
    // seen and pressed.
    scrollbar_->raise();
    // Comes before relayout so that the position already knows the new size when the content is
    // placed.
    if (position_)
        position_->applyViewportDimension(viewportExtent());
    relayout();
}

void ScrollViewBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scrollbar_->enabledByBehavior = ScrollBehavior::of(this).scrollbars;
    updateScrollbar();
    relayout();
}

bool ScrollViewBase::event(QEvent* event)
{
    // The scroll behaviour is looked up for this widget, so a new parent may change whether bars
    // are shown.
    if (event->type() == QEvent::ParentChange) {
        scrollbar_->enabledByBehavior = ScrollBehavior::of(this).scrollbars;
        updateScrollbar();
    }
    return QWidget::event(event);
}

void ScrollViewBase::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    scrollbar_->reveal();
}

void ScrollViewBase::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
}

void ScrollViewBase::wheelEvent(QWheelEvent* event)
{
    ScrollPosition* p = position_;
    const double delta = SmoothScrollWheel::delta(event, axis_ == Qt::Horizontal);
    if (!p || delta == 0 || !p->hasPixels() || !p->hasContentDimensions()) {
        event->ignore();
        return;
    }
    // Serves only to decide whether the event is taken; the position gets the full delta. At
    // pixels 580 of 600 a delta of 100 gives 600 and is accepted, while at 600 the target equals
    // the pixels and the event passes on.
    const double target = std::clamp(p->pixels() + delta, p->minScrollExtent(), p->maxScrollExtent());
    if (target == p->pixels()) {
        event->ignore(); // cannot move that way: let the event through
        return;
    }
    p->pointerScroll(delta);
    event->accept();
}

// Installing the same filter twice is harmless: Qt moves it to the front instead of calling it
// twice.
void ScrollViewBase::watchForDrags(QWidget* widget)
{
    if (!widget)
        return;
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Global coordinates are used because content widgets move during a drag, which would shift
// positions local to them.
double ScrollViewBase::pointerAlongAxis(const QPointF& global) const
{
    return axis_ == Qt::Vertical ? global.y() : global.x();
}

bool ScrollViewBase::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Extends the watch to widgets added later to the viewport or to a watched content widget.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()); child && watched != this)
            if (child != scrollbar_)
                child->installEventFilter(this);
        break;
    case QEvent::LayoutRequest:
        if (watched == viewport_)
            contentLayoutRequested();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleDragEvent(watched, event);
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Follows one press through tracking (button down, may still be a click) to dragging (the content
// moves). Returning true keeps the event from the watched widget; until a drag begins, a child
// gets its events as usual.
bool ScrollViewBase::handleDragEvent(QObject* watched, QEvent* event)
{
    using namespace scroll_view_base_detail;
    auto* me = static_cast<QMouseEvent*>(event);
    ScrollPosition* p = position_;
    if (!p || cancelling_)
        return false; // (the cancel this view sends to a pressed child passes untouched)
    const double main = pointerAlongAxis(me->globalPosition());
    const double cross = axis_ == Qt::Vertical ? me->globalPosition().x() : me->globalPosition().y();
    const qint64 now = Clock::instance().monotonicMs();

    if (event->type() == QEvent::MouseButtonPress) {
        if (me->button() != Qt::LeftButton)
            return false;
        if (drag_.tracking && drag_.pressMain == main && drag_.pressCross == cross)
            return false; // the same press seen again on its way up the parents
        if (!ScrollBehavior::of(this).allowsDrag(deviceOf(me)))
            return false;
        drag_ = Drag{};
        drag_.tracking = true;
        drag_.pressMain = drag_.lastMain = main;
        drag_.pressCross = cross;
        drag_.pressTarget = qobject_cast<QWidget*>(watched);
        // Here dragging starts without the slop, and the child never sees the press, so stopping a
        // fling does not click a row.
        if (p->activity() == ScrollActivity::Ballistic || p->activity() == ScrollActivity::DrivenAnimation) {
            // A press holds a moving list where it is.
            p->beginDrag();
            drag_.dragging = true;
            drag_.samples.add(now, QPointF(0, main));
            return true;
        }
        if (watched == viewport_) {
            event->accept();
            return true;
        }
        return false;
    }
    if (!drag_.tracking)
        return false;
    if (event->type() == QEvent::MouseMove) {
        if (!(me->buttons() & Qt::LeftButton))
            return false;
        if (!drag_.dragging) {
            const double along = main - drag_.pressMain;
            const double across = cross - drag_.pressCross;
            // Movement of 12 along and 5 across starts a drag; 12 along and 15 across does not.
            // Tracking goes on, so a later move can still start one.
            if (std::abs(along) <= kDragSlop || std::abs(along) < std::abs(across))
                return false;
            drag_.dragging = true;
            // Drops the distance used up by the slop, so the content starts from rest instead of
            // jumping by it.
            drag_.lastMain = main;
            p->beginDrag();
            // Cancel the press of the child that took it: a release away from it never clicks.
            if (QWidget* target = drag_.pressTarget; target && target != viewport_) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-100000, -100000), QPointF(-100000, -100000),
                                   Qt::LeftButton, Qt::NoButton, me->modifiers());
                // The release goes through this same filter; without the flag it would be taken
                // for the real one and end the drag just begun.
                cancelling_ = true;
                QApplication::sendEvent(target, &cancel);
                cancelling_ = false;
            }
            // The rows under the pointer come and go while the content moves: the viewport takes
            // the pointer for the rest of the drag.
            if (viewport_->isVisible())
                viewport_->grabMouse();
        }
        if (drag_.lastMain != main) {
            p->dragUpdate(main - drag_.lastMain);
            drag_.lastMain = main;
        }
        drag_.samples.add(now, QPointF(0, main));
        return true;
    }
    // Release.
    const bool wasDragging = drag_.dragging;
    drag_.tracking = false;
    drag_.dragging = false;
    if (QWidget::mouseGrabber() == viewport_)
        viewport_->releaseMouse();
    // The press never became a drag, so the release goes on to the child, which can click.
    if (!wasDragging)
        return false;
    // Samples hold the main axis as y for both orientations, so y is the speed along the axis.
    const double velocity = std::clamp(drag_.samples.velocity(now).y(), -kMaxFlingVelocity, kMaxFlingVelocity);
    p->endDrag(velocity);
    return true;
}
