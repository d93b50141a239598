#pragma once
// The geometry and colours of the profile's three statistics charts, as pure functions the painters
// use and the tests check: pie label positions after their de-overlap, radar radii, bar lengths
// and bar colours. Angles run clockwise from +x (screen coordinates, y down).
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include "utils/user_anime_state.h"

namespace ChartGeometry {

constexpr qreal kPieRingWidth = 50;
constexpr qreal kPieLabelReach = 30;
// The status icon of a pie label: its size and its box's top-left corner from the label's outer point.
constexpr qreal kPieIconSize = 18;
inline const QPointF kPieIconOffsetRight{-4, -25};
inline const QPointF kPieIconOffsetLeft{-16, -25};
constexpr qreal kLabelGapY = 35;
constexpr qreal kLabelGapX = 30;
constexpr qreal kLabelMove = 50;
constexpr qreal kRadarDataReach = 0.8;
constexpr qreal kBarRowStep = 25;
constexpr qreal kBarTop = 45.5;

struct PieSlice {
    UserAnimeState status;
    qint64 count = 0;
    qreal start = 0; // radians
    qreal sweep = 0; // radians, the full sweep
    QPointF inner;   // label's inner point (radius R)
    QPointF outer;   // label's outer point (radius R + 30), after the de-overlap
};

// The pie's outer radius on a canvas: (H / 2) / 1.5.
qreal pieRadius(QSizeF canvas);
// The slices of the three counts in order; empty when they add up to 0. Labels are moved apart in
// two passes: a label closer than 35 vertically and 30 horizontally to another goes 50 above or
// below that one (each move seen by the later labels).
QList<PieSlice> pieSlices(QSizeF canvas, const QList<QPair<UserAnimeState, qint64>>& counts);

// The radar's rim radius: 0.96 × W / 2.
qreal radarRadius(QSizeF canvas);
// The data points' radii: weight / largest × R × progress × 0.8; empty when no weight is positive
// (the radar then draws axes, labels and guide only).
QList<qreal> radarRadii(const QList<double>& weights, qreal rimRadius, qreal progress);
// Axis i of n: 2π·i/n clockwise from +x.
qreal radarAngle(int i, int n);
// Labels on the right-hand side run outward along their axis; the others read towards the centre.
bool radarLabelOnRight(int i, int n);

// The full bar length of a count: (W − 60) × count / largest, 0 when the largest is 0.
qreal barLength(qreal canvasWidth, qint64 count, qint64 largest);
// The top of row i: 25·i + 45.5.
inline qreal barRowTop(int i) { return kBarRowStep * i + kBarTop; }
// The two ends of row i's gradient: the highlight colour, resp. amber #FFD54F, with red #F44336
// blended over it at alpha round(i × 0.09 × 255), resp. round(i × 0.05 × 255).
QColor barStartColor(const QColor& highlight, int row);
QColor barEndColor(int row);
// `over` blended over `base` with `over`'s alpha.
QColor blend(const QColor& base, const QColor& over);

} // namespace ChartGeometry
