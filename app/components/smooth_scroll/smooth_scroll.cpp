/*
 * Builds a scroll view inside a layout without margins and turns wheel events that reach the
 * wrapper into glide requests. An event that leads to no request is ignored, so Qt offers it to
 * the parent widget.
 */
#include "components/smooth_scroll/smooth_scroll.h"

#include <QVBoxLayout>
#include <QWheelEvent>

SmoothScroll::SmoothScroll(ScrollController* controller, const Builder& builder, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (builder)
        view_ = builder(this, controller, physics());
    if (view_)
        layout->addWidget(view_);
}

void SmoothScroll::wheelEvent(QWheelEvent* event)
{
    if (!controller_) {
        event->ignore();
        return;
    }
    const auto positions = controller_->positions();
    // first() is read only when the list holds exactly one position, so an empty list is harmless.
    auto* smooth = positions.size() == 1 ? qobject_cast<SmoothScrollPosition*>(positions.first()) : nullptr;
    const double delta = SmoothScrollWheel::delta(event);
    if (!smooth || delta == 0) {
        event->ignore();
        return;
    }
    smooth->smoothScrollBy(delta);
    event->accept();
}
