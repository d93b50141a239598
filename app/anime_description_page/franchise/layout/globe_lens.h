#pragma once
// The globe lens: the franchise plane wrapped onto a sphere seen from the front, so the area round
// the view centre shows nearly undistorted and the rest bends away to the rim and fades. Plane
// points are world units; the lens multiplies by the zoom into logical screen pixels. Also the
// fade and size factors, the card box on screen and the route hit test.
//
// Projection allocates nothing; a point at π/2 from the axis or beyond sits on the rim with facing
// 0 or less and counts as hidden.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "anime_description_page/franchise/layout/franchise_routes.h"

struct GlobePoint {
    QPointF pos;       // logical pixels
    double facing = 1; // cosine of the angle from the view axis
    double angle = 0;  // radians from the view axis, not capped
};

class GlobeLens {
public:
    static constexpr double kRadiusShare = 0.95;    // R = 0.95 × the view's shorter side
    static constexpr double kFullFadeAngle = 1.1;   // full strength up to here
    static constexpr double kMinCardFacing = 0.12;  // cards at or below are not shown
    static constexpr double kCardInputFade = 0.5;   // cards below take no taps
    static constexpr double kMinSize = 0.45;
    static constexpr double kMaxSize = 1.1;
    static constexpr double kGridCardAspect = 0.625; // 160 by 256

    GlobeLens() = default;
    GlobeLens(QPointF center, double zoom, double radius, QPointF screenCenter);
    // A lens for a view of `size` logical pixels.
    static GlobeLens forView(QPointF center, double zoom, QSizeF size);

    QPointF center;
    double zoom = 1;
    double radius = 1;
    QPointF screenCenter;

    GlobePoint project(QPointF planePoint) const;
    // clamp(zoom × facing, 0.45, 1.1).
    double sizeAt(const GlobePoint& p) const;
    // The card's box on screen: zoom × 110 × facing wide, in the grid card's proportion.
    QRectF cardBox(const GlobePoint& p) const;
    // Whether an angle is in front (below π/2).
    static bool visible(double angle);
};

// 1 up to 1.1 radians from the axis, falling linearly to 0 at the rim.
double globeRimFade(double angle);

// The distance from a point to the segment a–b.
double franchiseDistanceToSegment(QPointF p, QPointF a, QPointF b);

// The index of the route under a screen point (18 logical pixels at most; among lines within 0.5
// of each other the one whose end is nearest wins), or nothing.
std::optional<int> franchiseRouteAt(const QList<FranchiseRoute>& routes, const GlobeLens& lens, QPointF screenPoint);
