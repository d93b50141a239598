#pragma once
// ShadowGradient: a box `height` high with square corners, filled with a vertical gradient from
// black at `opacity` (top) to transparent (bottom).
#include <QWidget>

class ShadowGradient : public QWidget {
    Q_OBJECT
public:
    ShadowGradient(double opacity, double height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_;
};
