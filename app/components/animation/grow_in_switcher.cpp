/*
 * Holds up to two children, the current one and the one it replaces, and derives its height from
 * both. setChild() moves the current child to leaving_ and runs grow_ from 0 to 1; each step makes
 * the layout ask for the height again. finish() deletes the leaving child at the end of the run,
 * or directly when none was started.
 */
#include "components/animation/grow_in_switcher.h"

#include <QEvent>
#include <QtMath>

#include "components/animation/kit_animation.h"

GrowInSwitcher::GrowInSwitcher(qint64 durationMs, QWidget* parent)
    : QWidget(parent), durationMs_(durationMs), grow_(new KitAnimationController(durationMs, this, 1.0))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(grow_, &KitAnimationController::valueChanged, this, [this] { updateGeometry(); });
    connect(grow_, &KitAnimationController::completed, this, &GrowInSwitcher::finish);
}

bool GrowInSwitcher::isSwitching() const
{
    return grow_->isAnimating();
}

void GrowInSwitcher::setChild(QWidget* child)
{
    if (child == child_)
        return;
    // A switch still running ends here: its leaving child goes at once.
    delete leaving_;
    // Both pointers are QPointers, so a deleted child reads as null without being reset by hand.
    leaving_ = child_;
    child_ = child;
    if (child_) {
        child_->setParent(this);
        child_->show();
        child_->raise();
    }
    place();
    // Back to 0 first: from a finished run's 1 there would be no distance to animate.
    grow_->setValue(0.0);
    KitMotion::animateWhileVisible(grow_, this, 1.0, durationMs_);
    // An unseen switcher gets its value set directly, which does not emit completed(), so the
    // leaving child has to be dropped here.
    if (!grow_->isAnimating())
        finish(); // not seen: switched at once
    updateGeometry();
}

void GrowInSwitcher::clear()
{
    // Stops a running switch without completed(), so finish() is not called.
    grow_->setValue(1.0);
    delete leaving_;
    delete child_;
    updateGeometry();
}

void GrowInSwitcher::finish()
{
    // May be called twice for one switch; the second call finds no leaving child.
    if (grow_->value() < 1.0 || !leaving_)
        return;
    delete leaving_;
    updateGeometry();
}

int GrowInSwitcher::naturalHeight(const QWidget* w, int width)
{
    if (!w)
        return 0;
    int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    if (h < 0)
        h = w->sizeHint().height();
    return qBound(w->minimumHeight(), h, w->maximumHeight());
}

int GrowInSwitcher::heightForWidth(int width) const
{
    // With a leaving child of 120 and a new one of 200, halfway gives max(120, 100) = 120 and
    // three quarters gives 150. Without a new child the leaving height holds until finish(), then
    // falls to 0.
    const int growing = qRound(naturalHeight(child_, width) * grow_->value());
    return qMax(naturalHeight(leaving_, width), growing);
}

QSize GrowInSwitcher::sizeHint() const
{
    const int w = width() > 0 ? width() : (child_ ? child_->sizeHint().width() : 0);
    return {w, heightForWidth(w)};
}

QSize GrowInSwitcher::minimumSizeHint() const
{
    return {0, 0};
}

void GrowInSwitcher::place()
{
    // Both stand at the top edge at their own heights; the switcher cuts off what lies below it.
    for (QWidget* w : {leaving_.data(), child_.data()})
        if (w)
            w->setGeometry(0, 0, width(), naturalHeight(w, width()));
}

void GrowInSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool GrowInSwitcher::event(QEvent* event)
{
    // A child's own height changed.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}
