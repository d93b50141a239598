// The plane layout of a franchise graph, as node positions: a single title, date order of
// siblings, the main sequel under its parent, the root under hidden kinds, dropped links, a cyclic
// graph made by hand; then the bounds and the view clamp.
#include <QtTest>

#include "franchise_fixture.h"

using namespace franchise_fixture;
using T = FranchiseRelationType;

namespace tst_franchise_layout_detail {

QPointF at(const FranchisePlaneLayout& l, qint64 id)
{
    const FranchisePlaneNode* n = l.byId(id);
    return n ? n->pos() : QPointF(-1e9, -1e9);
}

FranchisePlaneLayout layoutOf(const FranchiseGraph& g, const QSet<T>& hidden = {}, const QList<FranchisePlaneEdge>& links = {})
{
    return buildFranchisePlaneLayout(g, links, franchiseVisibleIds(g, hidden));
}

} // namespace tst_franchise_layout_detail
using namespace tst_franchise_layout_detail;

class TestFranchiseLayout : public QObject {
    Q_OBJECT

private slots:
    void singleTitle()
    {
        const auto l = layoutOf(graphOf({{7, 0}}, 7));
        QCOMPARE(l.nodes.size(), 1);
        QCOMPARE(at(l, 7), QPointF(55, 0));
        QVERIFY(l.current() && l.current()->isCurrent);
        QVERIFY(l.edges.isEmpty());
    }

    void siblingsByDateParentCentred()
    {
        // A (2001), B (no date), C (1999), none a sequel: C, A, B, the parent over the middle.
        const auto g = graphOf({{1, 0}, {2, 1, T::sideStory, 2001}, {3, 1, T::sideStory}, {4, 1, T::sideStory, 1999}}, 1);
        const auto l = layoutOf(g);
        QCOMPARE(at(l, 4), QPointF(55, 280));
        QCOMPARE(at(l, 2), QPointF(55 + 166, 280));
        QCOMPARE(at(l, 3), QPointF(55 + 332, 280));
        QCOMPARE(at(l, 1), QPointF(221, 0)); // (3 × 110 + 2 × 56) / 2
        QCOMPARE(l.edges, (QList<FranchisePlaneEdge>{{1, 2, T::sideStory}, {1, 3, T::sideStory}, {1, 4, T::sideStory}}));
        // Equal dates fall back to the id.
        const auto same = layoutOf(graphOf({{1, 0}, {9, 1, T::other, 2000}, {8, 1, T::other, 2000}}, 1));
        QVERIFY(at(same, 8).x() < at(same, 9).x());
    }

    void mainSequelRunsStraightDown()
    {
        // Two sequels; the second has the longer chain: the parent stands over it, and it sits
        // first of two children.
        const auto g = graphOf({{1, 0}, {2, 1, T::sequel, 2000}, {3, 1, T::sequel, 2001}, {4, 3, T::sequel, 2002}}, 1);
        const auto l = layoutOf(g);
        QCOMPARE(at(l, 1).x(), at(l, 3).x());
        QCOMPARE(at(l, 3).x(), at(l, 4).x());
        QVERIFY(at(l, 3).x() < at(l, 2).x());
        // Equal chains: the first in creation order wins.
        const auto tie = layoutOf(graphOf({{1, 0}, {2, 1, T::sequel, 2005}, {3, 1, T::sequel, 2001}}, 1));
        QCOMPARE(at(tie, 1).x(), at(tie, 2).x());
        // Three children: the main one in the middle whatever its date.
        const auto three = layoutOf(graphOf({{1, 0}, {2, 1, T::sequel, 2010}, {3, 1, T::other, 2001}, {4, 1, T::other, 2002}}, 1));
        QVERIFY(at(three, 3).x() < at(three, 2).x() && at(three, 2).x() < at(three, 4).x());
        QCOMPARE(at(three, 1).x(), at(three, 2).x());
    }

    void hiddenKindsMoveTheRoot()
    {
        // 1 ─sequel→ 2 ─sideStory→ 3 ─sequel→ 4.
        const auto g = graphOf({{1, 0}, {2, 1, T::sequel}, {3, 2, T::sideStory}, {4, 3, T::sequel}}, 4);
        // Focus inside the hidden subtree: everything above the hidden edge goes, 3 is the root.
        auto l = layoutOf(g, {T::sideStory});
        QCOMPARE(l.nodes.size(), 2);
        QCOMPARE(at(l, 3), QPointF(55, 0));
        QCOMPARE(at(l, 4), QPointF(55, 280));
        // Hiding the focus's own edge kind makes it the root, alone.
        l = layoutOf(g, {T::sequel});
        QCOMPARE(l.nodes.size(), 1);
        QCOMPARE(at(l, 4), QPointF(55, 0));
        // Focus outside: the hidden branch goes whole.
        FranchiseGraph top = g;
        top.focusId = 1;
        l = layoutOf(top, {T::sideStory});
        QCOMPARE(l.nodes.size(), 2);
        QVERIFY(!l.byId(3) && !l.byId(4));
    }

    void linksNeedBothEndsPlaced()
    {
        const auto g = graphOf({{1, 0}, {2, 1, T::sequel}, {3, 1, T::sideStory}}, 1);
        const QList<FranchisePlaneEdge> links{{2, 3, T::other}, {3, 2, T::summary}, {2, 99, T::other}};
        QCOMPARE(layoutOf(g, {}, links).links, (QList<FranchisePlaneEdge>{{2, 3, T::other}, {3, 2, T::summary}}));
        QVERIFY(layoutOf(g, {T::sideStory}, links).links.isEmpty());
        // Nothing visible: an empty layout that keeps the focus id.
        FranchiseGraph lost = g;
        lost.focusId = 50;
        const auto empty = layoutOf(lost);
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.focusId, 50);
        QVERIFY(!empty.current());
    }

    void cyclicGraphMadeByHandEnds()
    {
        auto g = graphOf({{1, 0}, {2, 1, T::sequel}, {3, 2, T::sequel}}, 3);
        g.nodes[1].parentId = 3; // 1 → 2 → 3 → 1
        g.nodes[1].relation = T::sequel;
        g.nodes[3].children.append(1);
        const auto l = layoutOf(g);
        QCOMPARE(l.nodes.size(), 3);
    }

    void boundsAndClamp()
    {
        const auto l = planeOf({{1, 0, 0}, {2, 1000, 0}});
        const QRectF b = franchisePlaneBounds(l);
        // Cards span −55…1055 by −88…88; widened by 10 %.
        QCOMPARE(b, QRectF(QPointF(-55 - 111, -88 - 17.6), QPointF(1055 + 111, 88 + 17.6)));
        QCOMPARE(franchisePlaneBounds(planeOf({})), QRectF(0, 0, 0, 0));
        const QSizeF half(100, 100); // reach 67 across, 47.2 down
        // Inside a widened card box: unchanged.
        QCOMPARE(clampFranchiseView(l, b, QPointF(120, 100), half), QPointF(120, 100));
        // Between the two cards, beyond both reaches: the nearest edge of the nearest box.
        QCOMPARE(clampFranchiseView(l, b, QPointF(300, 0), half), QPointF(122, 0));
        QCOMPARE(clampFranchiseView(l, b, QPointF(800, 0), half), QPointF(1000 - 122, 0));
        // Outside the bounds: into them first, then to the nearest box.
        const QPointF far = clampFranchiseView(l, b, QPointF(-5000, -5000), half);
        QCOMPARE(far, QPointF(-122, -105.6));
        // Empty plane: the centre as given.
        QCOMPARE(clampFranchiseView(planeOf({}), QRectF(), QPointF(3, 4), half), QPointF(3, 4));
    }
};

QTEST_GUILESS_MAIN(TestFranchiseLayout)
#include "tst_franchise_layout.moc"
