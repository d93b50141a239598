/*
 * Paints a rounded bar whose gradient is worked out afresh for every frame. The constructor builds
 * a tween between two gradients with their colours swapped and sets a controller repeating. Each
 * change of the controller's value requests a repaint, and the paint maps the tween at that value
 * onto the widget's rectangle.
 */
#include "components/animated_gradient_container.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "components/animation/kit_animation.h"

QLinearGradient KitLinearGradient::toQGradient(const QRectF& box) const
{
    // Alignment 0 is the centre and ±1 the edges: in a box 200 wide at x 0, −1 gives 100 − 100 = 0
    // and 1 gives 200.
    auto at = [&box](const QPointF& a) {
        return QPointF(box.center().x() + a.x() * box.width() / 2, box.center().y() + a.y() * box.height() / 2);
    };
    QLinearGradient g(at(begin), at(end));
    const int n = int(colors.size());
    // Three colours land on 0, 0.5 and 1; a single one goes to 0, since n − 1 would be a zero
    // divisor.
    for (int i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / (n - 1), colors[i]);
    return g;
}

KitLinearGradient LinearGradientTween::lerp(double t) const
{
    KitLinearGradient out;
    out.begin = begin_.begin + (end_.begin - begin_.begin) * t;
    out.end = begin_.end + (end_.end - begin_.end) * t;
    // The result has as many colours as begin_; one without a partner in end_ blends with itself
    // and stays unchanged.
    for (int i = 0; i < begin_.colors.size(); ++i)
        out.colors.append(KitColors::lerp(begin_.colors[i], i < end_.colors.size() ? end_.colors[i] : begin_.colors[i], t));
    return out;
}

namespace animated_gradient_container_detail {
KitLinearGradient gradient(const QColor& x, const QColor& y)
{
    KitLinearGradient g;
    g.colors = {x, y, x};
    return g;
}
} // namespace animated_gradient_container_detail

AnimatedGradientContainer::AnimatedGradientContainer(const MyTheme& theme, double height, std::optional<double> width,
                                                     QWidget* parent)
    : QWidget(parent), controller_(new KitAnimationController(kPeriodMs, this)),
      tween_(animated_gradient_container_detail::gradient(theme.shimmerBaseColor, theme.shimmerHighlightColor),
             animated_gradient_container_detail::gradient(theme.shimmerHighlightColor, theme.shimmerBaseColor))
{
    setFixedHeight(int(std::ceil(height)));
    // An infinite width counts as none, as it cannot be converted to an int.
    if (width && std::isfinite(*width))
        setFixedWidth(int(std::ceil(*width)));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(controller_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    controller_->repeat(true);
}

KitLinearGradient AnimatedGradientContainer::currentGradient() const
{
    return tween_.lerp(controller_->value());
}

void AnimatedGradientContainer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, currentGradient().toQGradient(QRectF(rect())));
}
