// The interactive franchise graph offscreen, driven by real wheel and mouse input and a manual
// clock: wheel zoom at the cursor and its limits, drag and fling thresholds, fling decay and the
// stop at the edge, flights (480 ms, exactly on target, restarted mid-way from where they got to),
// route and card taps, cards (and their smaller pictures) rendered between frames, and a new layout
// keeping the current title where it was on screen.
#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

#include "anime_description_page/franchise/widgets/franchise_graph_view.h"
#include "components/animation/kit_animation.h"
#include "franchise_fixture.h"
#include "support/test_env.h"
#include "utils/clock.h"

using namespace franchise_fixture;
using T = FranchiseRelationType;

namespace tst_franchise_graph_view_detail {

// A parent (focus) with a sequel straight below and 30 side stories in a row.
FranchiseGraph wideGraph()
{
    QList<NodeSpec> specs{{1, 0}, {2, 1, T::sequel, 2001}};
    for (int i = 0; i < 30; ++i)
        specs.append({qint64(100 + i), 2, T::sideStory, 2002 + i});
    return graphOf(specs, 1);
}

std::shared_ptr<const FranchisePlaneLayout> layoutOf(const FranchiseGraph& g, const QSet<T>& hidden = {})
{
    return std::make_shared<const FranchisePlaneLayout>(buildFranchisePlaneLayout(g, {}, franchiseVisibleIds(g, hidden)));
}

bool near(QPointF a, QPointF b, double eps = 1e-6)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y()) < eps;
}

} // namespace tst_franchise_graph_view_detail
using namespace tst_franchise_graph_view_detail;

class TestFranchiseGraphView : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<FranchiseGraphView> view_;
    QList<qint64> opened_;

    FranchiseGraphView* makeView(const std::shared_ptr<const FranchisePlaneLayout>& layout, double zoom = 1)
    {
        view_ = std::make_unique<FranchiseGraphView>(nullptr, zoom, [this](const FranchiseNode& n) { opened_ << n.id; });
        view_->resize(800, 600);
        view_->setPlaneLayout(layout);
        view_->show();
        return view_.get();
    }
    void advance(qint64 ms) { (*clock_)->advance(ms); }
    // One frame of the kit's ticker.
    void frame() { advance(FrameTicker::frameIntervalMs()); }
    void press(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, view_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &e);
    }
    void move(QPointF at)
    {
        QMouseEvent e(QEvent::MouseMove, at, view_->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &e);
    }
    void release(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, at, view_->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &e);
    }
    void click(QPointF at)
    {
        press(at);
        release(at);
    }
    bool wheel(QPointF at, int angleY)
    {
        QWheelEvent e(at, view_->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_.get(), &e);
        return e.isAccepted();
    }
    // A horizontal drag at `speed` logical pixels per second, released without stopping.
    void drag(double speed)
    {
        QPointF at(400, 300);
        press(at);
        advance(16);
        at.rx() -= 20;
        move(at);
        for (int i = 0; i < 10; ++i) {
            advance(16);
            at.rx() -= speed * 0.016;
            move(at);
        }
        release(at);
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        opened_.clear();
    }
    void cleanup()
    {
        view_.reset();
        clock_.reset();
    }

    void wheelZoomsAtTheCursor()
    {
        auto* v = makeView(layoutOf(wideGraph()), 1.0);
        const QPointF cursor(500, 350);
        const QPointF f = cursor - QPointF(400, 300);
        const QPointF under = v->center() + f / v->zoom();
        QVERIFY(wheel(cursor, -120)); // one notch down: taken
        QVERIFY(std::fabs(v->zoom() - std::exp(-0.25)) < 1e-9);
        QVERIFY(near(v->center() + f / v->zoom(), under));
        for (int i = 0; i < 40; ++i)
            wheel(cursor, -120);
        QCOMPARE(v->zoom(), FranchiseGraphView::kMinZoom);
        for (int i = 0; i < 80; ++i)
            wheel(cursor, 120);
        QCOMPARE(v->zoom(), FranchiseGraphView::kMaxZoom);
    }

    void touchPinchZoomsAtItsCentre()
    {
        // Two fingers spreading from 100 to 200 px apart, through the window's touch input and Qt's
        // pinch recogniser: zoom × 2, the plane point under the fingers' centre stays under it.
        auto* v = makeView(layoutOf(wideGraph()), 1.0);
        static QPointingDevice* touch = QTest::createTouchDevice();
        const QPointF centre(500, 350);
        const QPointF under = v->center() + (centre - QPointF(400, 300)) / v->zoom();
        QTest::touchEvent(v, touch).press(0, QPoint(450, 350)).press(1, QPoint(550, 350));
        for (int step = 1; step <= 10; ++step)
            QTest::touchEvent(v, touch).move(0, QPoint(450 - 5 * step, 350)).move(1, QPoint(550 + 5 * step, 350));
        QTest::touchEvent(v, touch).release(0, QPoint(400, 350)).release(1, QPoint(600, 350));
        QVERIFY2(std::fabs(v->zoom() - 2.0) < 1e-6, qPrintable(QString::number(v->zoom())));
        QVERIFY(near(v->center() + (centre - QPointF(400, 300)) / v->zoom(), under, 1e-6));
        QVERIFY(!v->isTicking());
        QVERIFY(opened_.isEmpty());
    }

    void oneFingerDragsLikeTheMouse()
    {
        auto* v = makeView(layoutOf(wideGraph()), 1.0);
        static QPointingDevice* touch = QTest::createTouchDevice();
        const QPointF before = v->center();
        QTest::touchEvent(v, touch).press(0, QPoint(400, 300));
        for (int step = 1; step <= 10; ++step) {
            advance(16);
            QTest::touchEvent(v, touch).move(0, QPoint(400 - 10 * step, 300));
        }
        advance(200);
        QTest::touchEvent(v, touch).release(0, QPoint(300, 300));
        QVERIFY(near(v->center(), before + QPointF(100, 0)));
        QCOMPARE(v->zoom(), 1.0);
        QVERIFY(!v->isTicking());
    }

    void nativeZoomGestureZoomsAtItsPosition()
    {
        // A touchpad pinch as the platform reports it, delivered through the view's window.
        auto* v = makeView(layoutOf(wideGraph()), 1.0);
        static QPointingDevice* pad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
        const QPointF at(300, 250);
        const QPointF under = v->center() + (at - QPointF(400, 300)) / v->zoom();
        const auto send = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent e(type, pad, 2, at, at, v->mapToGlobal(at), value, QPointF());
            QApplication::sendEvent(v->windowHandle(), &e);
        };
        send(Qt::BeginNativeGesture, 0);
        send(Qt::ZoomNativeGesture, 0.25);
        send(Qt::ZoomNativeGesture, 0.2);
        send(Qt::EndNativeGesture, 0);
        QVERIFY(std::fabs(v->zoom() - 1.25 * 1.2) < 1e-9);
        QVERIFY(near(v->center() + (at - QPointF(400, 300)) / v->zoom(), under));
    }

    void slowDragDoesNotFling()
    {
        auto* v = makeView(layoutOf(wideGraph()), 1.0);
        const QPointF before = v->center();
        drag(50);
        QVERIFY(v->center().x() > before.x()); // it panned
        QVERIFY(!v->isTicking());
        QCOMPARE(v->velocity(), QPointF());
    }

    void fastDragFlingsAndDecays()
    {
        auto* v = makeView(layoutOf(wideGraph()), 2.0);
        drag(600);
        QVERIFY(v->isTicking());
        QVERIFY(std::fabs(v->velocity().x() - 300) < 1e-6);
        QVERIFY(std::fabs(v->velocity().y()) < 1e-6);
        const QPointF released = v->center();
        frame(); // the first tick counts 1/60 s
        QVERIFY(std::fabs(v->center().x() - released.x() - 5) < 1e-6);
        QVERIFY(std::fabs(v->velocity().x() - 300 * 0.92) < 1e-6);
        for (int i = 0; i < 300 && v->isTicking(); ++i)
            frame();
        QVERIFY(!v->isTicking());
        QCOMPARE(v->velocity(), QPointF());
    }

    void flingIntoTheEdgeStopsAtOnce()
    {
        auto* v = makeView(layoutOf(graphOf({{1, 0}}, 1)), 2.0);
        drag(6000);
        QVERIFY(v->isTicking());
        frame();
        QCOMPARE(v->velocity(), QPointF());
        frame();
        QVERIFY(!v->isTicking());
    }

    void flightsEndOnTargetAndRestartFromWhereTheyAre()
    {
        const auto layout = layoutOf(wideGraph());
        auto* v = makeView(layout, 1.6);
        const QPointF home = layout->current()->pos();
        wheel(QPointF(100, 100), -240); // zoomed out and off centre
        drag(30);
        QVERIFY(!near(v->center(), home, 1));
        // Tapping the current title's card flies home at the initial zoom.
        click(*v->cardCenterOnScreen(1));
        QVERIFY(v->isFlying());
        frame(); // the first tick fixes the start
        const QPointF start = v->center();
        advance(240);
        const QPointF mid = v->center();
        QVERIFY(!near(mid, start, 1) && !near(mid, home, 1));
        // A second flight mid-way starts where the first had got to.
        click(*v->cardCenterOnScreen(1));
        frame();
        QVERIFY(near(v->center(), mid));
        const qint64 began = Clock::instance().monotonicMs();
        qint64 ended = began;
        while (v->isFlying() && ended - began < 2000) {
            frame();
            ended = Clock::instance().monotonicMs();
        }
        QVERIFY(ended - began >= FranchiseGraphView::kFlightMs);
        QVERIFY(ended - began < FranchiseGraphView::kFlightMs + FrameTicker::frameIntervalMs());
        QCOMPARE(v->center(), home);
        QCOMPARE(v->zoom(), 1.6);
        QVERIFY(opened_.isEmpty());
    }

    void tapsOnRoutesAndCards()
    {
        const auto layout = layoutOf(wideGraph());
        auto* v = makeView(layout, 1.0);
        const QPointF parent = layout->byId(1)->pos();
        const QPointF child = layout->byId(2)->pos();
        // The straight route between the two: tap its middle, between the cards.
        const QPointF middle = v->lens().project(QPointF(child.x(), (parent.y() + child.y()) / 2)).pos;
        click(middle);
        QVERIFY(v->isFlying());
        for (int i = 0; i < 100 && v->isFlying(); ++i)
            frame();
        QCOMPARE(v->center(), child);
        // Another card opens its title.
        click(*v->cardCenterOnScreen(2));
        QCOMPARE(opened_, (QList<qint64>{2}));
        // Empty background: nothing.
        click(QPointF(5, 5));
        QVERIFY(!v->isFlying());
    }

    void titlesPastHalfATurnAreNotShown()
    {
        // Zoomed in on a long row, titles far along it are more than half a turn of the globe away,
        // where the facing comes round positive again: they are behind the globe, not on its rim.
        const auto layout = layoutOf(wideGraph());
        auto* v = makeView(layout, FranchiseGraphView::kMaxZoom);
        int wrapped = 0;
        for (const FranchisePlaneNode& n : layout->nodes) {
            const GlobePoint p = v->lens().project(n.pos());
            const bool behind = p.angle >= M_PI / 2;
            wrapped += behind && p.facing > GlobeLens::kMinCardFacing ? 1 : 0;
            QCOMPARE(v->cardCenterOnScreen(n.node.id).has_value(), !behind && p.facing > GlobeLens::kMinCardFacing);
        }
        QVERIFY(wrapped > 0);
    }

    void cardsAroundTheViewAreRenderedBetweenFrames()
    {
        // Zoomed in on the parent, the row of side stories lies outside the view: its cards are
        // rendered while the view idles, nearest first, so a zoom out finds them ready.
        const auto layout = layoutOf(wideGraph());
        auto* v = makeView(layout, FranchiseGraphView::kMaxZoom);
        v->grab(); // one frame
        QVERIFY(v->isCardReady(1));
        QVERIFY(!v->cardCenterOnScreen(129));
        QVERIFY(testsupport::waitUntil([&] { return v->isCardReady(129); }));
        for (const FranchisePlaneNode& n : layout->nodes)
            QVERIFY(v->isCardReady(n.node.id));
        // Their smaller pictures too: a zoom out to the far limit renders and scales nothing.
        QCoreApplication::processEvents();
        for (int i = 0; i < 12; ++i)
            wheel(QPointF(400, 300), -120);
        QCOMPARE(v->zoom(), FranchiseGraphView::kMinZoom);
        v->grab();
        QVERIFY(v->lastFrameCost().cardsDrawn >= 10);
        QCOMPARE(v->lastFrameCost().cardsRendered, 0);
        QCOMPARE(v->lastFrameCost().picturesScaled, 0);
        // A card whose title changes is rendered again without a frame asking for it.
        v->setPalette(QPalette(Qt::red));
        QVERIFY(!v->isCardReady(129));
        QVERIFY(testsupport::waitUntil([&] { return v->isCardReady(129); }));
    }

    void routesCrossingTheViewAreStrokedWhereTheyShow()
    {
        // Zoomed in, the side stories' trunk runs far past both sides of the view; the part in
        // view is still stroked, clear of the cards.
        const auto layout = layoutOf(wideGraph());
        auto* v = makeView(layout, FranchiseGraphView::kMaxZoom);
        // A slow drag up brings the side stories' trunks (below the sequel) to the middle.
        const double trunkY = layout->byId(2)->pos().y() + FranchiseRouting::kSingleTrunk;
        QPointF at(400, 590);
        press(at);
        while (v->center().y() < trunkY - 2) {
            advance(16);
            at.ry() -= 4;
            move(at);
        }
        advance(300);
        release(at);
        const QImage frame = v->grab().toImage();
        const QRectF view(QPointF(0, 0), QSizeF(v->size()));
        int probed = 0;
        for (const FranchiseRoute& route : v->routes()) {
            const QRectF plane = QPolygonF(route.resampledPainted).boundingRect();
            if (plane.width() * v->zoom() < 2 * v->width())
                continue; // not a long trunk
            for (qsizetype k = 0; k + 1 < route.resampledPainted.size(); ++k) {
                const GlobePoint a = v->lens().project(route.resampledPainted.at(k));
                const GlobePoint b = v->lens().project(route.resampledPainted.at(k + 1));
                const QPointF at = (a.pos + b.pos) / 2;
                if (!view.adjusted(20, 20, -20, -20).contains(at) || std::fabs(a.pos.y() - b.pos.y()) > 0.25 * std::fabs(a.pos.x() - b.pos.x()))
                    continue; // only flattish pieces well inside the view
                bool underCard = false;
                for (const FranchisePlaneNode& n : layout->nodes) {
                    const GlobePoint c = v->lens().project(n.pos());
                    underCard = underCard || (c.angle < M_PI / 2 && v->lens().cardBox(c).adjusted(-4, -4, 4, 4).contains(at));
                }
                if (underCard)
                    continue;
                const QColor line = frame.pixelColor(at.toPoint());
                const QColor beside = frame.pixelColor((at + QPointF(0, 10)).toPoint());
                QVERIFY2(std::abs(line.red() - beside.red()) + std::abs(line.green() - beside.green())
                                 + std::abs(line.blue() - beside.blue()) > 60,
                         qPrintable(QStringLiteral("no line at %1,%2").arg(at.x()).arg(at.y())));
                ++probed;
            }
        }
        QVERIFY(probed > 10);
    }

    void newLayoutKeepsTheCurrentCardInPlace()
    {
        const FranchiseGraph g = graphOf({{1, 0}, {2, 1, T::prequel, 2000}, {3, 1, T::sequel, 2003}, {4, 3, T::sequel, 2004},
                                          {5, 1, T::sideStory, 1990}},
                                         3);
        auto* v = makeView(layoutOf(g), 1.0);
        drag(30); // the current card off the centre
        const QPointF before = *v->cardCenterOnScreen(3);
        QVERIFY(!near(before, QPointF(400, 300), 5));
        v->setPlaneLayout(layoutOf(g, {T::sideStory}));
        const QPointF after = *v->cardCenterOnScreen(3);
        QVERIFY2(near(before, after, 0.5), qPrintable(QStringLiteral("%1,%2 → %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
        QVERIFY(!v->isTicking());
    }
};

QTEST_MAIN(TestFranchiseGraphView)
#include "tst_franchise_graph_view.moc"
