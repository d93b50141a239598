/*
 * Paints a vertical black fade and lets mouse events pass through it.
 */
#include "components/shadow_gradient.h"

#include <QLinearGradient>
#include <QPainter>

ShadowGradient::ShadowGradient(double opacity, double height, QWidget* parent) : QWidget(parent), opacity_(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounds up: 4.2 becomes 5 pixels.
    setFixedHeight(int(std::ceil(height)));
}

void ShadowGradient::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    QColor top(0, 0, 0);
    // setAlphaF takes values from 0 to 1.
    top.setAlphaF(std::clamp(opacity_, 0.0, 1.0));
    g.setColorAt(0, top);
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), g);
}
