#pragma once
// Drawing shared by the shells' navigation entries: the bottom bar's icon buttons and tab
// indicator, and the side bar's entries and selection marker.
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace NavEntryPainter {

// `color` at `alpha` opacity.
QColor withAlpha(QColor color, qreal alpha);

// The hover and focus wash: the theme's `foregroundColor` at `opacity`, over the whole `area`, or
// over a circle of `circleRadius` centred in it.
void paintWash(QPainter& painter, const QRectF& area, qreal opacity, std::optional<qreal> circleRadius = std::nullopt);

// Top-left corner of an icon of `size` centred in `area`.
QPointF iconOrigin(const QRectF& area, qreal size);

// The shell icon `name` at `size` in `color`, centred in `area` (device pixel ratio `dpr`).
void paintIcon(QPainter& painter, const QRectF& area, const QString& name, qreal size, const QColor& color,
               qreal dpr);

// Outline of `bar` with the two corners on `edge` rounded with `radius` (quadratic corners) and
// the other two square.
QPainterPath edgeRoundedBar(const QRectF& bar, Qt::Edge edge, qreal radius);

} // namespace NavEntryPainter
