/*
 * Reports a height to the surrounding layout that moves from the child's old height to its new
 * one. Layout requests, showing and width changes lead to follow(), which either takes the child's
 * height at once or starts a run. Each step of the run calls updateGeometry(), so the layout asks
 * heightForWidth() again and resizes the box.
 */
#include "components/animation/animated_size_box.h"

#include <QEvent>
#include <QResizeEvent>
#include <QtMath>

#include "components/animation/kit_animation.h"

AnimatedSizeBox::AnimatedSizeBox(QWidget* child, qint64 durationMs, QWidget* parent)
    : QWidget(parent), child_(child), durationMs_(durationMs), run_(new KitAnimationController(durationMs, this, 1.0))
{
    // As tall as it shows, never stretched by the layout around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (child_)
        child_->setParent(this);
    connect(run_, &KitAnimationController::valueChanged, this, [this] { updateGeometry(); });
}

bool AnimatedSizeBox::isAnimating() const
{
    return run_->isAnimating();
}

int AnimatedSizeBox::shownHeight() const
{
    if (to_ < 0)
        return childHeight(width());
    return qRound(from_ + (to_ - from_) * run_->value());
}

int AnimatedSizeBox::childHeight(int width) const
{
    // A missing or hidden child needs no room, so the box closes to 0.
    if (!child_ || child_->isHidden())
        return 0;
    int h = child_->hasHeightForWidth() ? child_->heightForWidth(width) : -1;
    if (h < 0)
        h = child_->sizeHint().height();
    return qBound(child_->minimumHeight(), h, child_->maximumHeight());
}

int AnimatedSizeBox::heightForWidth(int width) const
{
    // While a run lasts the asked width is ignored: the answer is the height between from_ and
    // to_.
    if (isAnimating())
        return shownHeight();
    return childHeight(width);
}

QSize AnimatedSizeBox::sizeHint() const
{
    const int w = width() > 0 ? width() : (child_ ? child_->sizeHint().width() : 0);
    return {w, heightForWidth(w)};
}

QSize AnimatedSizeBox::minimumSizeHint() const
{
    return {0, 0};
}

void AnimatedSizeBox::follow()
{
    const int w = width();
    const int next = childHeight(w);
    if (to_ < 0 || w != measuredWidth_ || !isVisible() || !painted_) {
        // setValue also stops a run under way; with from_ equal to to_ the box shows exactly the
        // new height.
        run_->setValue(1.0);
        from_ = to_ = next;
        measuredWidth_ = w;
    } else if (next != to_) {
        // Read before to_ and the run's value change, so a change in mid-run goes on from what is
        // seen: halfway from 100 to 200, a new height of 80 runs from 150 to 80. The value then
        // returns to 0, or there would be nothing left to animate.
        from_ = shownHeight();
        to_ = next;
        run_->setValue(0.0);
        KitMotion::animateWhileVisible(run_, this, 1.0, durationMs_);
    }
    placeChild();
    updateGeometry();
}

void AnimatedSizeBox::placeChild()
{
    // The child keeps its own full height at the top; the box cuts off what lies below its edge.
    if (child_)
        child_->setGeometry(0, 0, width(), childHeight(width()));
}

void AnimatedSizeBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A change of height alone, as each step of a run causes, only places the child; follow()
    // would request another layout.
    if (event->size().width() != measuredWidth_)
        follow();
    else
        placeChild();
}

bool AnimatedSizeBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutRequest: // the child's height may have changed
        follow();
        break;
    case QEvent::Show:
        painted_ = false;
        follow();
        break;
    case QEvent::Paint:
        painted_ = true;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
