/*
 * Supplies the drawing pieces of navigation entries: a translucent wash, a centred icon and a bar
 * with two rounded corners. The functions keep no state and take their geometry from the caller;
 * the wash reads its colour from the current theme.
 */
#include "navigation/nav_entry_painter.h"

#include <QPainter>

#include "components/icons/nav_icons.h"
#include "utils/my_theme.h"

namespace NavEntryPainter {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

void paintWash(QPainter& painter, const QRectF& area, qreal opacity, std::optional<qreal> circleRadius)
{
    const QColor wash = withAlpha(MyTheme::current().foregroundColor, opacity);
    if (!circleRadius) {
        painter.fillRect(area, wash);
        return;
    }
    // The brush and pen changes are undone afterwards. The circle depends only on the area's
    // centre, so it may reach past the area.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawEllipse(area.center(), *circleRadius, *circleRadius);
    painter.restore();
}

QPointF iconOrigin(const QRectF& area, qreal size)
{
    // A 24 pixel icon in a 48 pixel wide area starts 12 from the left; a larger icon overhangs
    // equally on both sides.
    return {area.left() + (area.width() - size) / 2.0, area.top() + (area.height() - size) / 2.0};
}

void paintIcon(QPainter& painter, const QRectF& area, const QString& name, qreal size, const QColor& color,
               qreal dpr)
{
    painter.drawPixmap(iconOrigin(area, size), NavIcons::pixmap(name, size, color, dpr));
}

QPainterPath edgeRoundedBar(const QRectF& bar, Qt::Edge edge, qreal radius)
{
    // Corners clockwise from the top left; a corner is rounded when it lies on `edge`.
    const QPointF corners[4] = {bar.topLeft(), bar.topRight(), bar.bottomRight(), bar.bottomLeft()};
    auto onEdge = [edge](int i) {
        switch (edge) {
        case Qt::TopEdge:
            return i == 0 || i == 1;
        case Qt::RightEdge:
            return i == 1 || i == 2;
        case Qt::BottomEdge:
            return i == 2 || i == 3;
        case Qt::LeftEdge:
            return i == 3 || i == 0;
        }
        return false;
    };
    // Unit step from `from` towards `to` along the side between two corners.
    auto towards = [](const QPointF& from, const QPointF& to) {
        const QPointF d = to - from;
        // Neighbouring corners differ along one axis, so one component is 0 and the other 1 or -1.
        return QPointF((d.x() > 0) - (d.x() < 0), (d.y() > 0) - (d.y() < 0));
    };
    QPainterPath path;
    for (int i = 0; i < 4; ++i) {
        const QPointF c = corners[i];
        if (!onEdge(i)) {
            i == 0 ? path.moveTo(c) : path.lineTo(c);
            continue;
        }
        // The outline leaves the side `radius` before the corner and curves to `radius` after it.
        // For a 10 by 20 bar at the origin with LeftEdge and radius 4, the path starts at (0,4)
        // and curves around (0,0) to (4,0).
        const QPointF in = c + towards(c, corners[(i + 3) % 4]) * radius;
        const QPointF out = c + towards(c, corners[(i + 1) % 4]) * radius;
        i == 0 ? path.moveTo(in) : path.lineTo(in);
        path.quadTo(c, out);
    }
    path.closeSubpath();
    return path;
}

} // namespace NavEntryPainter
