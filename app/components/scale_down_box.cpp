/*
 * Shows a child either as an ordinary widget or as a scaled picture of it. placeChild computes the
 * fit from the natural size and the box, positions the child and lets setScaled switch between the
 * two modes. While scaled, the event filter swallows the child's paint events and marks the cached
 * picture stale, and paintEvent renders it again when needed. Mouse events on the box then go
 * through forward, which uses the same fit to map them back into the child.
 */
#include "components/scale_down_box.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>
#include <algorithm>

#include "components/widget_render.h"

// The tighter axis decides the scale. A natural size of 200 × 100 in a box of 100 × 100 gives
// min(1, 0.5, 1) = 0.5, so it is drawn 100 × 50 at (0, 25). An empty natural size skips the
// divisions and keeps scale 1.
ScaleDownBox::Fit ScaleDownBox::fit(QSize natural, QSize box)
{
    Fit f;
    const QSizeF outer(std::max(0, box.width()), std::max(0, box.height()));
    QSizeF drawn(std::max(0, natural.width()), std::max(0, natural.height()));
    if (!drawn.isEmpty()) {
        f.scale = std::max(0.0, std::min({1.0, outer.width() / drawn.width(), outer.height() / drawn.height()}));
        drawn *= f.scale;
    }
    f.rect = QRectF(QPointF((outer.width() - drawn.width()) / 2, (outer.height() - drawn.height()) / 2), drawn);
    return f;
}

ScaleDownBox::ScaleDownBox(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setChild(child);
}

void ScaleDownBox::setChild(QWidget* child)
{
    if (child == child_)
        return;
    if (child_) {
        child_->removeEventFilter(this);
        child_->hide();
        child_->deleteLater();
    }
    // Cleared directly, not through setScaled: placeChild below then sees a fresh transition and
    // saves the new child's own mouse attributes before overriding them.
    scaled_ = false;
    cacheValid_ = false;
    cache_ = QPixmap();
    grabber_ = nullptr;
    child_ = child;
    if (child) {
        child->setParent(this);
        watchTree(child);
        child->show();
    }
    updateGeometry();
    placeChild();
}

QSize ScaleDownBox::naturalSize() const
{
    if (!child_)
        return QSize(0, 0);
    QSize hint = child_->sizeHint();
    if (!hint.isValid())
        hint = child_->size();
    // The maximum is applied last, so it wins where a minimum exceeds it.
    QSize natural = hint.expandedTo(child_->minimumSize()).boundedTo(child_->maximumSize());
    // A child narrower than it wants to be may need more height at that width.
    if (child_->hasHeightForWidth() && natural.width() != hint.width())
        natural.setHeight(std::clamp(child_->heightForWidth(natural.width()), child_->minimumHeight(),
                                     child_->maximumHeight()));
    return natural;
}

QPointF ScaleDownBox::mapFromContent(QPointF childPos) const
{
    return fit_.rect.topLeft() + childPos * fit_.scale;
}

QRectF ScaleDownBox::mapFromContent(const QRectF& childRect) const
{
    return QRectF(mapFromContent(childRect.topLeft()), childRect.size() * fit_.scale);
}

QSize ScaleDownBox::sizeHint() const
{
    return naturalSize();
}

QSize ScaleDownBox::minimumSizeHint() const
{
    return QSize(0, 0);
}

// Paint and state events go to the individual descendants, so the filter has to sit on the whole
// subtree. Installing it again on a widget does not make it run twice.
void ScaleDownBox::watchTree(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QObject* o : widget->children())
        if (o->isWidgetType())
            watchTree(static_cast<QWidget*>(o));
}

void ScaleDownBox::placeChild()
{
    if (!child_) {
        fit_ = Fit();
        update();
        return;
    }
    const QSize natural = naturalSize();
    fit_ = fit(natural, size());
    const bool scaled = fit_.scale < 1.0;
    if (scaled) {
        // Kept at its natural size, centred on the box, so that its updates still reach the box.
        child_->setGeometry(QRect(QPoint((width() - natural.width()) / 2, (height() - natural.height()) / 2), natural));
    } else {
        // Widget geometry is whole pixels, so the fit's rectangle is moved to the same rounded
        // corner and contentRect agrees with where the child really is.
        const QPoint at(qRound(fit_.rect.x()), qRound(fit_.rect.y()));
        fit_.rect.moveTopLeft(at);
        child_->setGeometry(QRect(at, natural));
    }
    // The mode has to be set before invalidate, which does nothing unless the box is scaled.
    setScaled(scaled);
    invalidate();
}

void ScaleDownBox::setScaled(bool scaled)
{
    // Acting on transitions alone matters: a second pass while scaled would save the overridden
    // attributes as if they were the child's own.
    if (scaled == scaled_ || !child_)
        return;
    scaled_ = scaled;
    if (scaled) {
        // The box takes the child's mouse events and hands them on itself.
        childWasTransparent_ = child_->testAttribute(Qt::WA_TransparentForMouseEvents);
        childHeldPropagation_ = child_->testAttribute(Qt::WA_NoMousePropagation);
        child_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Stops a forwarded event the child ignores from climbing to the box, which would forward
        // it again without end.
        child_->setAttribute(Qt::WA_NoMousePropagation, true);
    } else {
        child_->setAttribute(Qt::WA_TransparentForMouseEvents, childWasTransparent_);
        child_->setAttribute(Qt::WA_NoMousePropagation, childHeldPropagation_);
        cache_ = QPixmap();
        cacheValid_ = false;
        grabber_ = nullptr;
    }
    update();
}

void ScaleDownBox::invalidate()
{
    // Events caused by the rendering itself must not mark its result stale.
    if (!scaled_ || rendering_)
        return;
    cacheValid_ = false;
    update();
}

void ScaleDownBox::renderCache()
{
    cacheValid_ = true;
    const qreal dpr = devicePixelRatioF();
    // Rounded up so that the picture covers a fractional rectangle: 50.3 wide at a pixel ratio of
    // 1.5 is 75.45, giving 76 pixels.
    const QSize pixels(qCeil(fit_.rect.width() * dpr), qCeil(fit_.rect.height() * dpr));
    if (!child_ || pixels.isEmpty()) {
        cache_ = QPixmap();
        return;
    }
    cache_ = QPixmap(pixels);
    cache_.setDevicePixelRatio(dpr);
    cache_.fill(Qt::transparent);
    {
        QPainter p(&cache_);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.scale(fit_.scale, fit_.scale);
        // Lets the child's paint events through eventFilter, which otherwise swallows them while
        // scaled.
        rendering_ = true;
        WidgetRender::render(child_, &p, QPoint(), QRegion(), QWidget::DrawChildren);
        rendering_ = false;
    }
    ++renderCount_;
    // The child repaints in this same pass because the box under it does: that says nothing new.
    renderedThisPass_ = true;
    // The zero timer fires once control is back in the event loop; from then on a child's repaint
    // counts as a change again.
    QTimer::singleShot(0, this, [this] { renderedThisPass_ = false; });
}

void ScaleDownBox::paintEvent(QPaintEvent*)
{
    if (!scaled_ || !child_ || child_->isHidden() || fit_.rect.isEmpty())
        return;
    if (!cacheValid_)
        renderCache();
    if (cache_.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(fit_.rect.topLeft(), cache_);
}

void ScaleDownBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

bool ScaleDownBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: // the child's natural size changed
        updateGeometry();
        placeChild();
        break;
    case QEvent::Show:
        placeChild();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool ScaleDownBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (scaled_ && !rendering_) {
            // Without this check the child's paint event after a rendering would invalidate the
            // cache and schedule another rendering, over and over.
            if (!renderedThisPass_)
                invalidate();
            return true; // the box draws it
        }
        break;
    case QEvent::ChildAdded:
        // Widgets added later need the filter too, or their repaints would leave the cached
        // picture outdated.
        if (QObject* added = static_cast<QChildEvent*>(event)->child(); added && added->isWidgetType())
            watchTree(static_cast<QWidget*>(added));
        invalidate();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // A forwarded event can climb from its target through parents that ignore it; the last
        // widget seen here is the one where it stopped.
        if (forwarding_ && watched->isWidgetType())
            lastReceiver_ = static_cast<QWidget*>(watched);
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildRemoved:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        invalidate();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Delivers a copy of the event in the target's own coordinates. A press looks up the widget under
// it; moves and releases go to the widget that accepted the press, and are looked up by position
// if there is none or it has been deleted.
void ScaleDownBox::forward(QMouseEvent* event)
{
    if (!scaled_ || !child_ || fit_.scale <= 0) {
        event->ignore();
        return;
    }
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // The inverse of mapFromContent: with scale 0.5 and the rectangle at (0, 25), a box position
    // of (40, 45) becomes (80, 40) in the child.
    const QPointF childPos = (event->position() - fit_.rect.topLeft()) / fit_.scale;
    QWidget* target = press ? nullptr : grabber_.data();
    if (!target) {
        // childAt finds descendants but not the child itself, hence the second test.
        target = child_->childAt(childPos.toPoint());
        if (!target && child_->rect().contains(childPos.toPoint()))
            target = child_;
    }
    if (!target) {
        if (press)
            grabber_ = nullptr;
        event->ignore();
        return;
    }
    if (press) {
        // A click gives focus as it would to the child itself.
        for (QWidget* w = target; w; w = w == child_ ? nullptr : w->parentWidget())
            if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                w->setFocus(Qt::MouseFocusReason);
                break;
            }
    }
    const QPointF local = target->mapFrom(child_.data(), childPos);
    const QPointF scenePos = target->mapTo(target->window(), local);
    QMouseEvent copy(event->type(), local, scenePos, event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers(), event->pointingDevice());
    forwarding_ = true;
    lastReceiver_ = nullptr;
    QCoreApplication::sendEvent(target, &copy);
    forwarding_ = false;
    // An event the child refused stays ignored, so it can go on to the box's parents.
    event->setAccepted(copy.isAccepted());
    // The grab starts with an accepted press and lasts until the release that leaves no button
    // down.
    if (press)
        grabber_ = copy.isAccepted() ? lastReceiver_.data() : nullptr;
    else if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
        grabber_ = nullptr;
}

void ScaleDownBox::mousePressEvent(QMouseEvent* event)
{
    forward(event);
}

void ScaleDownBox::mouseMoveEvent(QMouseEvent* event)
{
    forward(event);
}

void ScaleDownBox::mouseReleaseEvent(QMouseEvent* event)
{
    forward(event);
}

void ScaleDownBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    forward(event);
}
