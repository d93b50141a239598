// The globe lens: projection values and their analytic inverse, the rim fade and card limits, the
// card box, and the route hit test (nearest line, tie by nearer end, nothing past 18 pixels).
#include <QtTest>
#include <cmath>
#include <numbers>

#include "anime_description_page/franchise/layout/globe_lens.h"

namespace tst_globe_lens_detail {

// The plane point that projects to a screen point at an angle below π/2.
QPointF inverse(const GlobeLens& lens, QPointF screen)
{
    const QPointF s = screen - lens.screenCenter;
    const double r = std::hypot(s.x(), s.y());
    if (r == 0)
        return lens.center;
    const double t = std::asin(std::min(1.0, r / lens.radius));
    return lens.center + s * (t * lens.radius / (r * lens.zoom));
}

FranchiseRoute routeThrough(const QList<QPointF>& points)
{
    FranchiseRoute r;
    r.points = points;
    r.resampledAll = franchiseResample(points);
    return r;
}

} // namespace tst_globe_lens_detail
using namespace tst_globe_lens_detail;

class TestGlobeLens : public QObject {
    Q_OBJECT

private slots:
    void projectionValues()
    {
        const GlobeLens lens = GlobeLens::forView(QPointF(100, 50), 2, QSizeF(800, 400));
        QCOMPARE(lens.radius, 380.0);
        QCOMPARE(lens.screenCenter, QPointF(400, 200));
        const GlobePoint c = lens.project(QPointF(100, 50));
        QCOMPARE(c.pos, QPointF(400, 200));
        QCOMPARE(c.facing, 1.0);
        QCOMPARE(c.angle, 0.0);
        // Plane distance R / zoom: sin 1 of R from the centre, facing cos 1.
        const GlobePoint one = lens.project(QPointF(100 + 380 / 2.0, 50));
        QVERIFY(std::fabs(one.pos.x() - 400 - 0.841 * 380) < 0.2);
        QVERIFY(std::fabs(one.facing - 0.540) < 0.001);
        // 2R / zoom: on the rim, facing cos 2.
        const GlobePoint two = lens.project(QPointF(100, 50 + 380));
        QCOMPARE(two.pos, QPointF(400, 200 + 380));
        QVERIFY(std::fabs(two.facing + 0.416) < 0.001);
        QVERIFY(!GlobeLens::visible(two.angle));
    }

    void projectionAgainstItsInverse()
    {
        const GlobeLens lens(QPointF(-30, 12), 1.3, 400, QPointF(640, 360));
        for (double angle : {0.0, 0.2, 0.9, 1.3, 1.5, 1.57}) {
            for (double dir : {0.0, 1.0, 2.5, 4.0}) {
                const double d = angle * lens.radius / lens.zoom;
                const QPointF plane = lens.center + QPointF(std::cos(dir), std::sin(dir)) * d;
                const GlobePoint p = lens.project(plane);
                QVERIFY(std::fabs(p.angle - angle) < 1e-9);
                const QPointF back = inverse(lens, p.pos);
                QVERIFY2(std::hypot(back.x() - plane.x(), back.y() - plane.y()) < 1e-6,
                         qPrintable(QStringLiteral("angle %1 dir %2").arg(angle).arg(dir)));
            }
        }
        // Farther points stay on the rim in their direction.
        const GlobePoint far = lens.project(lens.center + QPointF(10000, 0));
        QCOMPARE(far.pos, QPointF(1040, 360));
    }

    void fadesAndCards()
    {
        QCOMPARE(globeRimFade(0), 1.0);
        QCOMPARE(globeRimFade(1.1), 1.0);
        QVERIFY(std::fabs(globeRimFade(1.335) - 0.5) < 0.001);
        QCOMPARE(globeRimFade(std::numbers::pi / 2), 0.0);
        QCOMPARE(globeRimFade(2.0), 0.0);
        QVERIFY(std::fabs(std::acos(GlobeLens::kMinCardFacing) - 1.451) < 0.001);
        const GlobeLens lens(QPointF(), 2, 100, QPointF(50, 50));
        const GlobePoint p{QPointF(50, 50), 0.5, 0};
        QCOMPARE(lens.cardBox(p), QRectF(50 - 55, 50 - 88, 110, 176));
        QCOMPARE(lens.sizeAt(p), 1.0);
        QCOMPARE(lens.sizeAt(GlobePoint{QPointF(), 0.1, 0}), 0.45);
        QCOMPARE(lens.sizeAt(GlobePoint{QPointF(), 1, 0}), 1.1);
    }

    void segmentDistance()
    {
        QCOMPARE(franchiseDistanceToSegment({0, 5}, {-10, 0}, {10, 0}), 5.0);
        QCOMPARE(franchiseDistanceToSegment({13, 4}, {-10, 0}, {10, 0}), 5.0);
        QCOMPARE(franchiseDistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5.0);
    }

    void routeHitTest()
    {
        // Zoom 1, a huge radius: the lens is nearly flat round the centre.
        const GlobeLens lens(QPointF(0, 0), 1, 100000, QPointF(0, 0));
        const QList<FranchiseRoute> nearest{routeThrough({{-100, 17}, {100, 17}}), routeThrough({{-100, -10}, {100, -10}})};
        QCOMPARE(franchiseRouteAt(nearest, lens, QPointF(0, 0)), std::optional<int>(1));
        // 6 and 6.3 away count as equally near: the one whose end is nearer the tap.
        const QList<FranchiseRoute> tie{routeThrough({{-100, 6}, {300, 6}}), routeThrough({{100, -6.3}, {-50, -6.3}})};
        QCOMPARE(franchiseRouteAt(tie, lens, QPointF(0, 0)), std::optional<int>(1));
        // Farther than 18 from every line: nothing.
        QCOMPARE(franchiseRouteAt(nearest, lens, QPointF(0, 40)), std::nullopt);
        // Segments behind the rim do not count.
        const GlobeLens small(QPointF(0, 0), 1, 50, QPointF(0, 0));
        QCOMPARE(franchiseRouteAt({routeThrough({{200, 0}, {400, 0}})}, small, QPointF(50, 0)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestGlobeLens)
#include "tst_globe_lens.moc"
