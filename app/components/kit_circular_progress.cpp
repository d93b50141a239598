/*
 * Draws a spinning arc whose start and length both follow one repeating animation value. The
 * animation is started on show and stopped on hide, and its value changes request the repaints.
 */
#include "components/kit_circular_progress.h"

#include <QPainter>
#include <numbers>

#include "components/animation/kit_animation.h"
#include "utils/my_theme.h"

KitCircularProgress::KitCircularProgress(double diameter, QWidget* parent)
    : QWidget(parent), spin_(new KitAnimationController(1333, this))
{
    // Rounded up, so a fractional diameter such as 36.5 gets 37 pixels.
    const int d = int(std::ceil(diameter));
    setFixedSize(d, d);
    connect(spin_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void KitCircularProgress::setOpacity(double opacity)
{
    if (opacity_ == opacity)
        return;
    opacity_ = opacity;
    update();
}

void KitCircularProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    spin_->repeat(false);
}

void KitCircularProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    spin_->stop();
}

void KitCircularProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    QPen pen(MyTheme::current().accentColor, 4);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    const double t = spin_->value();
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Qt counts arcs in sixteenths of a degree, negative being clockwise. At t = 0.5 the start has
    // turned 360° and the span is 270°; at t = 1 it has turned 720° and the span is 30° again, so
    // the loop has no jump.
    const int start = int(-t * 360 * 2 * 16);
    const int span = int((30 + 240 * std::sin(t * std::numbers::pi)) * 16);
    p.drawArc(r, start, span);
}
