/*
 * Paints a vertical fade over whatever lies beneath and lets mouse events through to it.
 */
#include "components/gradient_shadow.h"

#include <QLinearGradient>
#include <QPainter>

#include "components/animation/kit_animation.h"

GradientShadow::GradientShadow(double height, const QColor& color, QWidget* parent)
    : QWidget(parent), height_(height), color_(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(int(std::ceil(height)));
}

void GradientShadow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The widget's height is rounded up, so a height of 10.5 gives 11 pixels and a box starting at
    // 0.5.
    const QRectF box(0, height() - height_, width(), height_);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, KitColors::withOpacity(color_, 0.01));
    g.setColorAt(1, color_);
    p.fillRect(box, g);
}
