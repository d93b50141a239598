/*
 * Bends the flat plane onto the front of a sphere and answers questions in screen pixels. A
 * point's zoomed distance from the view centre is taken as arc length on the sphere, which gives a
 * position, an angle and its cosine; size, card box and fade are worked out from that result
 * without projecting again. The route hit test sends its points through the same projection, so
 * hits follow the bent lines.
 */
#include "anime_description_page/franchise/layout/globe_lens.h"

#include <QSizeF>
#include <math.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace globe_lens_detail {
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kHitThreshold = 18;
constexpr double kHitTie = 0.5;
} // namespace globe_lens_detail

GlobeLens::GlobeLens(QPointF c, double z, double r, QPointF sc)
    : center(c)
    , zoom(z)
    , radius(r)
    , screenCenter(sc)
{
}

GlobeLens GlobeLens::forView(QPointF c, double z, QSizeF size)
{
    return GlobeLens(c, z, kRadiusShare * std::min(size.width(), size.height()),
                     QPointF(size.width() / 2, size.height() / 2));
}

// Arc length over radius is the angle, and its sine gives the distance on screen. With radius 475,
// a point 475 pixels out has angle 1 and lands about 400 pixels from the centre, facing about
// 0.54.
GlobePoint GlobeLens::project(QPointF planePoint) const
{
    const QPointF d = (planePoint - center) * zoom;
    const double length = std::sqrt(d.x() * d.x() + d.y() * d.y()); // plane offsets never come near overflow
    // The offset is divided by its length below, so the centre itself has to return early.
    if (length < 0.000000001)
        return GlobePoint{screenCenter, 1, 0};
    const double t = length / radius;
    // Past a quarter turn the sine shrinks again and would pull the point back inward, so it is
    // held on the rim while the angle keeps growing.
    if (t >= globe_lens_detail::kHalfPi)
        return GlobePoint{screenCenter + d * (radius / length), std::cos(t), t}; // on the rim
    // Sine and cosine of one angle in one call: this runs for every route point of every frame.
    double sine = 0;
    double cosine = 1;
#if defined(__GLIBC__)
    ::sincos(t, &sine, &cosine);
#else
    sine = std::sin(t);
    cosine = std::cos(t);
#endif
    return GlobePoint{screenCenter + d * (radius * sine / length), cosine, t};
}

double GlobeLens::sizeAt(const GlobePoint& p) const
{
    return std::clamp(zoom * p.facing, kMinSize, kMaxSize);
}

QRectF GlobeLens::cardBox(const GlobePoint& p) const
{
    const double w = zoom * 110 * p.facing;
    const double h = w / kGridCardAspect;
    return QRectF(p.pos.x() - w / 2, p.pos.y() - h / 2, w, h);
}

bool GlobeLens::visible(double angle)
{
    return angle < globe_lens_detail::kHalfPi;
}

double globeRimFade(double angle)
{
    using globe_lens_detail::kHalfPi;
    return std::clamp((kHalfPi - angle) / (kHalfPi - GlobeLens::kFullFadeAngle), 0.0, 1.0);
}

double franchiseDistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF v = b - a;
    const double len2 = v.x() * v.x() + v.y() * v.y();
    if (len2 == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    const QPointF w = p - a;
    // Clamping keeps the nearest point on the segment: from (0,0) to (10,0), the point (13,4)
    // gives 1.3, cut to 1, and a distance of 5.
    const double t = std::clamp((w.x() * v.x() + w.y() * v.y()) / len2, 0.0, 1.0);
    const QPointF q = a + v * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

std::optional<int> franchiseRouteAt(const QList<FranchiseRoute>& routes, const GlobeLens& lens, QPointF screenPoint)
{
    using namespace globe_lens_detail;
    std::optional<int> result;
    double best = kHitThreshold;
    double bestEnd = std::numeric_limits<double>::infinity();
    for (int i = 0; i < routes.size(); ++i) {
        // The lens bends straight lines, so the dense points are preferred: short chords stay
        // close to the curve.
        const QList<QPointF>& pts = routes.at(i).resampledAll.isEmpty() ? routes.at(i).points : routes.at(i).resampledAll;
        if (pts.isEmpty())
            continue;
        double distance = std::numeric_limits<double>::infinity();
        GlobePoint prev = lens.project(pts.first());
        for (qsizetype k = 1; k < pts.size(); ++k) {
            const GlobePoint next = lens.project(pts.at(k));
            if (GlobeLens::visible(prev.angle) && GlobeLens::visible(next.angle))
                distance = std::min(distance, franchiseDistanceToSegment(screenPoint, prev.pos, next.pos));
            prev = next;
        }
        if (distance >= kHitThreshold)
            continue;
        // After the loop prev is the projected last point, the route's target end.
        const double endDistance = std::hypot(screenPoint.x() - prev.pos.x(), screenPoint.y() - prev.pos.y());
        // The infinite starting bestEnd lets a first route between 17.5 and 18 pixels in through
        // the tie branch.
        if (distance < best - kHitTie || (std::fabs(distance - best) <= kHitTie && endDistance < bestEnd)) {
            result = i;
            best = distance;
            bestEnd = endDistance;
        }
    }
    return result;
}
