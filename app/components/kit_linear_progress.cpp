/*
 * Paints a faint track and a segment between two eased edges, both computed from one animation
 * value that runs between show and hide.
 */
#include "components/kit_linear_progress.h"

#include <QPainter>

#include "components/animation/kit_animation.h"
#include "utils/my_theme.h"

KitLinearProgress::KitLinearProgress(QWidget* parent) : QWidget(parent), run_(new KitAnimationController(1800, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
    connect(run_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void KitLinearProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    run_->repeat(false);
}

void KitLinearProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    run_->stop();
}

void KitLinearProgress::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.fillRect(rect(), KitColors::withOpacity(theme.accentColor, 0.25));
    const double t = run_->value();
    // The leading edge finishes easing at t = 1 / 1.4, about 0.71, while the trailing one waits
    // until about 0.29. Both start at -0.2 and end at or beyond 1, so after clamping the segment
    // is empty at both ends of a cycle and the restart does not show.
    const double head = KitCurves::fastOutSlowIn(std::min(1.0, t * 1.4)) * 1.4 - 0.2;
    const double tail = KitCurves::fastOutSlowIn(std::max(0.0, t * 1.4 - 0.4)) * 1.2 - 0.2;
    const double x0 = std::clamp(tail, 0.0, 1.0) * width();
    const double x1 = std::clamp(head, 0.0, 1.0) * width();
    if (x1 > x0)
        p.fillRect(QRectF(x0, 0, x1 - x0, height()), theme.accentColor);
}
