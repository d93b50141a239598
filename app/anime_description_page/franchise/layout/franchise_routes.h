#pragma once
// The polylines that draw a franchise layout's relations on the plane (world units).
//
// Tree routes leave the parent card's side, turn down with a rounded corner and enter the child
// from above; relations of one kind on one side share a horizontal trunk, painted once by the
// farthest route. Extra links are orthogonal polylines that stay out of the cards: straight across
// a row when nothing stands between the ends, otherwise down (or up) into the free band between
// rows, along a free vertical lane between the cards they pass, and into the target through
// another band; parallel links are pulled apart by cycling small offsets per row, band and lane,
// and several ends on one card side are fanned out. Corners are rounded last.
//
// Everything a frame needs that does not depend on the view (the resampled points and the dashes)
// is made once here, when a layout is routed.
#include <QLineF>
#include <QList>
#include <QPointF>
#include <optional>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"

struct FranchiseRoute {
    QList<QPointF> points;          // source end to target end
    FranchiseRelationType type = FranchiseRelationType::other;
    FranchisePlaneEdge edge;        // its to id is the title the route leads to
    std::optional<QPointF> labelAnchor; // none for extra links
    bool isLink = false;
    int skip = 0;                   // leading points not painted (0 or 1)

    // Derived when routed: the painted points, both point lists resampled, and the plane-anchored
    // dashes of the painted points (links only).
    QList<QPointF> painted() const { return points.mid(skip); }
    QList<QPointF> resampledPainted;
    QList<QPointF> resampledAll;
    QList<QLineF> dashes;
};

namespace FranchiseRouting {
// Tree routes.
inline constexpr double kStraightDx = 47;        // a child this close horizontally gets a straight route
inline constexpr double kCardClearance = 10;     // routes stop this far from a card's edge
inline constexpr double kSideExit = 65;          // half width + clearance
inline constexpr double kLabelBand = 140;        // label anchor below the parent's centre
inline constexpr double kSingleTrunk = 35.2;     // 0.2 of the card height
inline constexpr double kLowestTrunk = 56.32;    // 0.32 of the card height
inline constexpr double kTrunkSpan = 77.44;      // 0.44 of the card height
inline constexpr double kMaxTrunkStep = 26;
inline constexpr double kCornerRadius = 12;
// Link routes.
inline constexpr double kRowLinkRise = 52.8;     // 0.3 of the card height above the centre
inline constexpr double kNearBand = 29.12;
inline constexpr double kFarBand = 74.88;        // kNearBand + kFarBand = 104, the free band
inline constexpr double kLaneClearance = 14;
inline constexpr double kNarrowGap = 56;
inline constexpr double kFanSpacing = 12;
inline constexpr double kFanSpan = 36;
inline constexpr double kFanBase = 30;
// Resampling and dashes.
inline constexpr double kResampleStep = 14;
inline constexpr double kDashPeriod = 10;
inline constexpr double kDashLength = 6;
} // namespace FranchiseRouting

// Every tree route (per parent: straight ones, then the left side, then the right side), then the
// extra link routes.
QList<FranchiseRoute> buildFranchiseRoutes(const FranchisePlaneLayout& layout);

// A denser polyline: no step longer than 14, every original point kept.
QList<QPointF> franchiseResample(const QList<QPointF>& points);

// Routing steps, used by buildFranchiseRoutes and open to tests.
namespace franchise_routes_detail {
// The extra link routes of a layout.
QList<FranchiseRoute> linkRoutes(const FranchisePlaneLayout& layout);
// The x of a vertical lane clear of `obstacleXs` (card centres) between two ends.
double freeLane(const QList<double>& obstacleXs, double fromX, double toX);
// Near-duplicate and collinear points removed, every corner rounded (2 + 7 points per corner).
QList<QPointF> rounded(const QList<QPointF>& points);
// One 6-unit dash every 10 units of each segment's major axis, anchored to the plane.
QList<QLineF> dashesOf(const QList<QPointF>& points);
} // namespace franchise_routes_detail
