// Tree and link routes as point lists: straight and side routes with shared trunks, the dash
// pattern and resampling; link routes on one row, through channels and lanes, the offsets that
// pull parallel links apart, the fan-out at a card side, and corner rounding.
#include <QtTest>
#include <cmath>

#include "anime_description_page/franchise/layout/franchise_routes.h"
#include "franchise_fixture.h"

using namespace franchise_fixture;
using namespace franchise_routes_detail;
using T = FranchiseRelationType;

namespace tst_franchise_routes_detail {

bool near(QPointF a, QPointF b)
{
    return std::fabs(a.x() - b.x()) < 1e-9 && std::fabs(a.y() - b.y()) < 1e-9;
}

#define VERIFY_NEAR(a, b)                                                                                              \
    QVERIFY2(tst_franchise_routes_detail::near((a), (b)),                                                              \
             qPrintable(QStringLiteral("(%1, %2) vs (%3, %4)").arg((a).x()).arg((a).y()).arg((b).x()).arg((b).y())))

// Routes of a parent at (0, 0) with children on the next row at the given x and kinds.
QList<FranchiseRoute> treeRoutesOf(const QList<std::pair<double, T>>& children)
{
    QList<std::tuple<qint64, double, double>> cards{{1, 0, 0}};
    QList<FranchisePlaneEdge> edges;
    qint64 id = 2;
    for (const auto& [x, kind] : children) {
        cards.append({id, x, 280});
        edges.append({1, id, kind});
        ++id;
    }
    return buildFranchiseRoutes(planeOf(cards, edges));
}

} // namespace tst_franchise_routes_detail
using namespace tst_franchise_routes_detail;

class TestFranchiseRoutes : public QObject {
    Q_OBJECT

private slots:
    void straightOrSideByDx()
    {
        const auto straight = treeRoutesOf({{47, T::sequel}});
        QCOMPARE(straight.size(), 1);
        QCOMPARE(straight.first().points, (QList<QPointF>{{47, 98}, {47, 182}}));
        QCOMPARE(straight.first().labelAnchor, std::optional<QPointF>(QPointF(47, 140)));
        const auto side = treeRoutesOf({{47.5, T::sequel}});
        QCOMPARE(side.first().points.size(), 9);
        VERIFY_NEAR(side.first().points.first(), QPointF(65, 35.2));
    }

    void oneKindSharesOneTrunk()
    {
        const auto routes = treeRoutesOf({{300, T::sequel}, {100, T::sequel}, {500, T::sequel}});
        QCOMPARE(routes.size(), 3);
        // Nearest first; every trunk at +35.2; only the farthest paints from the exit point.
        QList<double> targets;
        for (const FranchiseRoute& r : routes) {
            targets.append(r.points.last().x());
            VERIFY_NEAR(r.points.at(0), QPointF(65, 35.2));
            VERIFY_NEAR(r.points.at(1), QPointF(r.points.last().x() - 12, 35.2));
            VERIFY_NEAR(r.points.at(7), QPointF(r.points.last().x(), 47.2));
            VERIFY_NEAR(r.points.at(8), QPointF(r.points.last().x(), 182));
        }
        QCOMPARE(targets, (QList<double>{100, 300, 500}));
        QCOMPARE(routes.at(0).skip, 1);
        QCOMPARE(routes.at(1).skip, 1);
        QCOMPARE(routes.at(2).skip, 0);
        QCOMPARE(routes.at(0).painted().size(), 8);
        // The left side mirrors it.
        const auto left = treeRoutesOf({{-200, T::sequel}});
        VERIFY_NEAR(left.first().points.at(0), QPointF(-65, 35.2));
        VERIFY_NEAR(left.first().points.at(1), QPointF(-188, 35.2));
        VERIFY_NEAR(left.first().points.at(7), QPointF(-200, 47.2));
    }

    void kindsStackTheirTrunks()
    {
        // The group whose farthest child is nearer leaves lowest.
        const auto two = treeRoutesOf({{400, T::sideStory}, {100, T::sequel}});
        QCOMPARE(two.at(0).type, T::sequel);
        QCOMPARE(two.at(0).points.first().y(), 56.32);
        QCOMPARE(two.at(1).points.first().y(), 56.32 - 26);
        const auto five = treeRoutesOf({{100, T::sequel}, {200, T::prequel}, {300, T::other}, {400, T::summary}, {500, T::sideStory}});
        for (int i = 0; i < 5; ++i)
            QVERIFY(std::fabs(five.at(i).points.first().y() - (56.32 - 19.36 * i)) < 1e-9);
        // Order: straight routes, then the left side, then the right side.
        const auto mixed = treeRoutesOf({{300, T::sequel}, {-300, T::prequel}, {0, T::other}});
        QCOMPARE(mixed.at(0).type, T::other);
        QCOMPARE(mixed.at(1).type, T::prequel);
        QCOMPARE(mixed.at(2).type, T::sequel);
    }

    void dashesAndResampling()
    {
        const auto dashes = dashesOf({{3, 5}, {27, 5}});
        QCOMPARE(dashes, (QList<QLineF>{{3, 5, 6, 5}, {10, 5, 16, 5}, {20, 5, 26, 5}}));
        // Anchored to the plane: negative coordinates and the reverse direction.
        QCOMPARE(dashesOf({{0, -3}, {0, -27}}), (QList<QLineF>{{0, -27, 0, -24}, {0, -20, 0, -14}, {0, -10, 0, -4}}));
        QVERIFY(dashesOf({{1, 1}, {1, 1}}).isEmpty());
        QCOMPARE(franchiseResample({{0, 0}, {30, 0}}), (QList<QPointF>{{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
        QCOMPARE(franchiseResample({{0, 0}, {14, 0}}), (QList<QPointF>{{0, 0}, {14, 0}}));
    }

    void linksOnOneRow()
    {
        // Two clear links on one row: straight, 52.8 above the centre line, then 5 higher.
        const auto clear = linkRoutes(planeOf({{1, 0, 0}, {2, 200, 0}, {3, 400, 0}}, {}, {{1, 2, T::other}, {2, 3, T::other}}));
        QCOMPARE(clear.size(), 2);
        QCOMPARE(clear.at(0).points, (QList<QPointF>{{65, -52.8}, {135, -52.8}}));
        QCOMPARE(clear.at(1).points, (QList<QPointF>{{265, -57.8}, {335, -57.8}}));
        QVERIFY(clear.at(0).isLink && !clear.at(0).labelAnchor);
        // A card between the ends: down into the channel 162.88 below, no lane, two corners.
        const auto blocked = linkRoutes(planeOf({{1, 0, 0}, {2, 200, 0}, {3, 400, 0}}, {}, {{1, 3, T::other}}));
        QCOMPARE(blocked.size(), 1);
        const QList<QPointF>& p = blocked.first().points;
        QCOMPARE(p.size(), 16);
        VERIFY_NEAR(p.first(), QPointF(30, 98)); // fanned 30 towards its target
        VERIFY_NEAR(p.last(), QPointF(370, 98));
        double lowest = 0;
        for (const QPointF& q : p)
            lowest = std::max(lowest, q.y());
        QCOMPARE(lowest, 162.88);
    }

    void linksBetweenRows()
    {
        // Adjacent rows, down: one channel 117.12 below the from card, bottom edge to top edge.
        const auto adjacent = linkRoutes(planeOf({{1, 0, 0}, {2, 500, 280}}, {}, {{1, 2, T::sameSetting}}));
        const QList<QPointF>& p = adjacent.first().points;
        QCOMPARE(p.size(), 16);
        VERIFY_NEAR(p.first(), QPointF(30, 98));
        VERIFY_NEAR(p.last(), QPointF(470, 182));
        VERIFY_NEAR(p.at(8), QPointF(p.at(8).x(), 117.12));
        // Two rows down past cards at 0 and 300: the lane at 150.
        const auto lane = linkRoutes(planeOf({{1, 100, 0}, {5, 0, 280}, {6, 300, 280}, {2, 200, 560}}, {}, {{1, 2, T::other}}));
        bool hasLane = false;
        for (const QPointF& q : lane.first().points)
            hasLane = hasLane || (std::fabs(q.x() - 150) < 1e-9 && q.y() > 200 && q.y() < 400);
        QVERIFY(hasLane);
        // Upwards: leaves the top edge, enters from below.
        const auto up = linkRoutes(planeOf({{1, 0, 560}, {5, 300, 280}, {2, 0, 0}}, {}, {{1, 2, T::other}}));
        QCOMPARE(up.first().points.first().y(), 560 - 98.0);
        QCOMPARE(up.first().points.last().y(), 98.0);
    }

    void freeLanes()
    {
        QCOMPARE(freeLane({0, 300}, 100, 200), 150.0);
        QCOMPARE(freeLane({0, 180}, 90, 90), 90.0);
        QCOMPARE(freeLane({180, 0}, 60, 120), 90.0); // the narrow gap's middle, whatever the order
        QCOMPARE(freeLane({0}, 10, 20), 69.0); // the nearer side of the blocked span
    }

    void fanOutAtOneCardSide()
    {
        // Three kinds leaving one bottom edge towards targets on the right: 42, 30, 18, the one
        // heading farthest outermost.
        const auto plane = planeOf({{1, 0, 0}, {2, 200, 280}, {3, 400, 280}, {4, 600, 280}}, {},
                                   {{1, 2, T::other}, {1, 4, T::sequel}, {1, 3, T::summary}});
        const auto three = linkRoutes(plane);
        QCOMPARE(three.at(0).points.first().x(), 18.0);
        QCOMPARE(three.at(1).points.first().x(), 42.0);
        QCOMPARE(three.at(2).points.first().x(), 30.0);
        // One kind heading one way: one end, all attached together at 30.
        const auto shared = linkRoutes(planeOf({{1, 0, 0}, {2, 200, 280}, {3, 400, 280}, {4, 600, 280}}, {},
                                               {{1, 2, T::other}, {1, 4, T::other}, {1, 3, T::other}}));
        for (const FranchiseRoute& r : shared)
            QCOMPARE(r.points.first().x(), 30.0);
        QCOMPARE(shared.at(0).points.at(8).y(), 117.12);
    }

    void cornerRounding()
    {
        QCOMPARE(rounded({{0, 0}, {0, 50}}), (QList<QPointF>{{0, 0}, {0, 50}}));
        // Duplicates and collinear points go; two corners give 2 + 7 × 2 points.
        const auto r = rounded({{0, 0}, {0, 0.3}, {0, 25}, {0, 50}, {100, 50}, {100, 100}});
        QCOMPARE(r.size(), 16);
        VERIFY_NEAR(r.at(1), QPointF(0, 38));
        VERIFY_NEAR(r.at(7), QPointF(12, 50));
        // A short leg halves the radius.
        const auto tight = rounded({{0, 0}, {0, 10}, {100, 10}});
        VERIFY_NEAR(tight.at(1), QPointF(0, 5));
        VERIFY_NEAR(tight.at(7), QPointF(5, 10));
    }

    void routesOfALayoutInOrder()
    {
        const auto plane = planeOf({{1, 0, 0}, {2, 0, 280}, {3, 300, 280}}, {{1, 2, T::sequel}, {1, 3, T::sideStory}},
                                   {{2, 3, T::other}});
        const auto routes = buildFranchiseRoutes(plane);
        QCOMPARE(routes.size(), 3);
        QVERIFY(!routes.at(0).isLink && !routes.at(1).isLink && routes.at(2).isLink);
        QVERIFY(!routes.at(2).dashes.isEmpty());
        QVERIFY(routes.at(0).dashes.isEmpty());
        QCOMPARE(routes.at(1).resampledAll.first(), routes.at(1).points.first());
        QVERIFY(buildFranchiseRoutes(planeOf({})).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFranchiseRoutes)
#include "tst_franchise_routes.moc"
