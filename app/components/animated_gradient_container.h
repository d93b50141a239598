#pragma once
// AnimatedGradientContainer: the loading placeholder bar: a box (corner radius 10) whose three-stop
// gradient swaps the theme's two placeholder colours back and forth every 2 seconds (A, B, A → B,
// A, B and back). The colours are taken at creation. LinearGradientTween interpolates gradients.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "utils/my_theme.h"

class KitAnimationController;

// A linear gradient from `begin` to `end` alignment (−1 … 1 on both axes of the box) with evenly
// spaced colours.
struct KitLinearGradient {
    QPointF begin{-1, 0};
    QPointF end{1, 0};
    QList<QColor> colors;
    QLinearGradient toQGradient(const QRectF& box) const;
};

class LinearGradientTween {
public:
    LinearGradientTween(KitLinearGradient begin, KitLinearGradient end) : begin_(std::move(begin)), end_(std::move(end)) {}
    KitLinearGradient lerp(double t) const;

private:
    KitLinearGradient begin_;
    KitLinearGradient end_;
};

class AnimatedGradientContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPeriodMs = 2000;
    // `width` none fills the width the parent allows.
    AnimatedGradientContainer(const MyTheme& theme, double height, std::optional<double> width = std::nullopt,
                              QWidget* parent = nullptr);

    KitLinearGradient currentGradient() const;
    KitAnimationController* controller() const { return controller_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitAnimationController* controller_;
    LinearGradientTween tween_;
};
