#pragma once
// GradientShadow: a box `height` high at the bottom of its place, filled with a vertical gradient
// from `color` at 1 % opacity (top) to `color` (bottom). ShadowGradient (shadow_gradient.h) is the
// darkening band from black at `opacity` (top) to transparent. Both go over images.
#include <QColor>
#include <QWidget>

class GradientShadow : public QWidget {
    Q_OBJECT
public:
    GradientShadow(double height, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    QColor color_;
};
