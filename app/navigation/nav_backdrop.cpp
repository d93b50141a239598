/*
 * Paints bar surfaces by rendering the widget beneath into a pixmap, shrinking it and drawing it
 * enlarged. paintBarSurface() lays this blur down first and covers it with a tint and a fade, so
 * the order of the three fills matters.
 */
#include "navigation/nav_backdrop.h"

#include <QImage>
#include <QLinearGradient>
#include <QPixmap>

#include "components/widget_render.h"
#include "utils/my_theme.h"

namespace NavBackdrop {

void paintBlurred(QPainter& painter, const QWidget* target, QWidget* source, qreal blur)
{
    // A source containing the target would render the target again from within its own painting.
    if (!source || !target || !source->isVisible() || source == target || source->isAncestorOf(target))
        return;
    const QPoint topLeft = target->mapTo(target->window(), QPoint(0, 0));
    const QPoint sourceTopLeft = source->mapTo(source->window(), QPoint(0, 0));
    if (target->window() != source->window())
        return;
    // The target's rectangle in source coordinates, cut to what the source covers.
    const QRect inSource = QRect(topLeft - sourceTopLeft, target->size()).intersected(source->rect());
    if (inSource.isEmpty())
        return;
    const qreal dpr = target->devicePixelRatioF();
    QPixmap shot(inSource.size() * dpr);
    shot.setDevicePixelRatio(dpr);
    shot.fill(Qt::transparent);
    WidgetRender::render(source, &shot, QPoint(), QRegion(inSource), QWidget::DrawChildren);
    // Down-scale and scale back up with smoothing: a cheap approximation of a Gaussian blur. The
    // way up is drawn straight from the small picture (bilinear), with no full-size copy: bars are
    // repainted on every frame of a scroll beneath them.
    const qreal factor = std::max<qreal>(1.0, blur / 1.5);
    // With blur 7 the factor is about 4.67, so a shot of 800 by 112 device pixels shrinks to 171
    // by 24. The minimum of one pixel keeps a very thin strip from becoming an empty image.
    const QSize small((shot.size().toSizeF() / factor).toSize().expandedTo(QSize(1, 1)));
    const QImage blurred = shot.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint at = inSource.topLeft() + sourceTopLeft - topLeft;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at, inSource.size()), blurred);
    painter.restore();
}

void paintBarSurface(QPainter& painter, const QWidget* target, QWidget* source, Qt::Edge solidEdge)
{
    const MyTheme& theme = MyTheme::current();
    paintBlurred(painter, target, source, 7);
    QColor material = theme.backgroundColor;
    material.setAlphaF(0.75);
    painter.fillRect(target->rect(), material);
    const qreal solid = solidEdge == Qt::BottomEdge ? target->height() : 0;
    // Runs from the solid edge: at height 56, from y 56 to 0 for the bottom edge, otherwise from 0
    // to 56.
    QLinearGradient gradient(0, solid, 0, target->height() - solid);
    QColor faded = theme.backgroundColor;
    faded.setAlphaF(0.01);
    gradient.setColorAt(0, theme.backgroundColor);
    gradient.setColorAt(1, faded);
    painter.fillRect(target->rect(), gradient);
}

} // namespace NavBackdrop
