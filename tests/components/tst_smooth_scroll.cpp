// Smooth wheel scrolling, the lazy list, paging and the reveal routine, on real widgets offscreen.
// Glides run on an injected clock: sequences of synthetic wheel events are replayed frame by frame
// without sleeping.
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <stdexcept>

#include "components/auto_scroll_reveal.h"
#include "components/default_reload_indicator.h"
#include "components/default_scroll_configuration.h"
#include "components/infinite_scroll.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/smooth_scroll.h"
#include "support/test_env.h"
#include "utils/async.h"

namespace smooth_scroll_test {

QWidget* row(int index)
{
    auto* label = new QLabel(QStringLiteral("Row %1").arg(index));
    return label;
}

// A list of `count` rows `extent` high in a 400 × 500 window.
struct ListFixture {
    explicit ListFixture(ScrollController* controller, int count = 1000, double extent = 50)
    {
        window.resize(400, 500);
        list = new LazyListView(controller, Qt::Vertical, &window);
        list->setGeometry(0, 0, 400, 500);
        list->setItemExtent(extent);
        list->setItemBuilder([](int i) { return row(i); },
                             [](QWidget* w, int i) {
                                 static_cast<QLabel*>(w)->setText(QStringLiteral("Row %1").arg(i));
                                 return true;
                             });
        list->setItemCount(count);
        window.show();
    }
    ScrollPosition* position() const { return list->position(); }
    QWidget window;
    LazyListView* list = nullptr;
};

void wheel(QWidget* target, int angleY, QPoint pixel = {})
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), pixel, QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// A paging holder whose pages arrive when the test says so.
class Pager : public InfiniteScroll {
public:
    int items = 0;
    int requests = 0;
    QList<int> requestedSkips;
    int length() const override { return items; }
    QCoro::Task<void> loadMore() override
    {
        ++requests;
        requestedSkips.append(skip);
        co_return;
    }
};

} // namespace smooth_scroll_test

using namespace smooth_scroll_test;

class TestSmoothScroll : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    void advance(qint64 ms) { clock_->clock().advance(ms); }
    // Past the end of a 400 ms glide, whatever the frame period.
    void settle() { advance(450); }

private slots:
    void init() { clock_ = std::make_unique<ScopedManualClock>(); }
    void cleanup() { clock_.reset(); }

    void notchMapping()
    {
        QCOMPARE(SmoothScrollWheel::pixelsPerNotch(), 100.0 * QApplication::wheelScrollLines() / 3.0);
    }

    void chainedStepsExtendTheTarget()
    {
        SmoothScrollController controller;
        ListFixture f(&controller);
        auto* pos = qobject_cast<SmoothScrollPosition*>(f.position());
        QVERIFY(pos);
        QCOMPARE(pos->maxScrollExtent(), 50000.0 - 500.0);
        pos->pointerScroll(100);
        QVERIFY(pos->isGliding());
        advance(96);
        const double midway = pos->pixels();
        QVERIFY(midway > 0 && midway < 190);
        pos->pointerScroll(100); // same direction, within 400 ms, glide running: from the last target
        QCOMPARE(pos->lastTarget(), 380.0);
        settle();
        QCOMPARE(pos->pixels(), 380.0);
        QCOMPARE(pos->activity(), ScrollActivity::Idle);
        // The ease-out quart curve: most of the way early on.
        pos->smoothScrollBy(100);
        advance(96);
        QVERIFY(pos->pixels() - 380.0 > 0.5 * 190);
        settle();
        QCOMPARE(pos->pixels(), 570.0);
    }

    void oppositeOrLateStepsStartFromPixels()
    {
        SmoothScrollController controller;
        ListFixture f(&controller);
        auto* pos = qobject_cast<SmoothScrollPosition*>(f.position());
        pos->jumpTo(1000);
        pos->smoothScrollBy(100);
        advance(112);
        const double now = pos->pixels();
        pos->smoothScrollBy(-100); // opposite direction: from the current pixels
        QCOMPARE(pos->lastTarget(), now - 190);
        advance(500);
        QCOMPARE(pos->pixels(), now - 190);
        advance(600); // long after: the next step starts where the list is
        pos->smoothScrollBy(100);
        QCOMPARE(pos->lastTarget(), now - 190 + 190);
    }

    void wheelEventsThroughTheView()
    {
        SmoothScrollController controller;
        ListFixture f(&controller);
        ScrollPosition* pos = f.position();
        const double notch = SmoothScrollWheel::pixelsPerNotch();
        wheel(f.list, -120); // one notch down
        settle();
        QCOMPARE(pos->pixels(), notch * 1.9);
        // Three quick notches chain: 3 × 1.9 notches further.
        wheel(f.list, -120);
        advance(48);
        wheel(f.list, -120);
        advance(48);
        wheel(f.list, -120);
        settle();
        QCOMPARE(pos->pixels(), notch * 1.9 * 4);
        // A trackpad's small pixel delta moves the list at once.
        const double before = pos->pixels();
        wheel(f.list, -8, QPoint(0, -12));
        QCOMPARE(pos->pixels(), before + 12);
        QCOMPARE(pos->activity(), ScrollActivity::Idle);
    }

    void gateAndEnds()
    {
        SmoothScrollController controller;
        ListFixture f(&controller);
        auto* pos = qobject_cast<SmoothScrollPosition*>(f.position());
        pos->jumpTo(100);
        pos->pointerScroll(49.9);
        QCOMPARE(pos->pixels(), 149.9); // under the gate: a jump
        QVERIFY(!pos->isGliding());
        pos->pointerScroll(50);
        QVERIFY(pos->isGliding());
        settle();
        QCOMPARE(pos->pixels(), 149.9 + 95);
        // At the end a step stores the maximum as its target and starts nothing.
        pos->jumpTo(pos->maxScrollExtent());
        pos->smoothScrollBy(100);
        QCOMPARE(pos->lastTarget(), pos->maxScrollExtent());
        QVERIFY(!pos->isGliding());
        // A view at its end lets the wheel event through.
        QWheelEvent event(QPointF(10, 10), f.list->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QApplication::sendEvent(f.list, &event);
        QVERIFY(!event.isAccepted());
    }

    void wrapperTakesWhatTheViewLeaves()
    {
        SmoothScrollController controller;
        bool bounces = false;
        SmoothScroll wrapper(&controller, [&bounces](QWidget*, ScrollController*, ScrollPhysics physics) -> QWidget* {
            bounces = physics.bounces();
            return new QWidget;
        });
        QVERIFY(bounces);
        wrapper.resize(300, 300);
        // No attached position: ignored.
        QWheelEvent e1(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -24), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wrapper, &e1);
        QVERIFY(!e1.isAccepted());
        // One smooth position: the wrapper glides, without the 50-pixel gate.
        ListFixture f(&controller);
        auto* pos = qobject_cast<SmoothScrollPosition*>(f.position());
        QWheelEvent e2(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -24), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wrapper, &e2);
        QVERIFY(e2.isAccepted());
        QVERIFY(pos->isGliding());
        QCOMPARE(pos->lastTarget(), 24.0 / 120.0 * SmoothScrollWheel::pixelsPerNotch() * 1.9);
        // Two positions: ignored again.
        ListFixture second(&controller);
        QWheelEvent e3(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -24), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wrapper, &e3);
        QVERIFY(!e3.isAccepted());
    }

    void listBuildsOnlyVisibleRows()
    {
        SmoothScrollController controller;
        ListFixture f(&controller, 10000, 50);
        // 500 visible + 250 cache below: 15 rows, never one widget per item.
        QVERIFY(f.list->builtIndexes().size() <= 16);
        const int created = f.list->createdWidgetCount();
        f.position()->jumpTo(200000);
        QCOMPARE(f.list->builtIndexes().front(), int((200000 - 250) / 50));
        QVERIFY(f.list->createdWidgetCount() <= 25); // recycled: about one screenful in all
        QVERIFY(f.list->createdWidgetCount() >= created);
        auto* item = f.list->builtItem(4000);
        QVERIFY(item);
        QCOMPARE(static_cast<QLabel*>(item)->text(), QStringLiteral("Row 4000"));
        QCOMPARE(item->y(), 0);
    }

    void measuredRowsKeepTheScreenStill()
    {
        SmoothScrollController controller;
        QWidget window;
        window.resize(400, 500);
        auto* list = new LazyListView(&controller, Qt::Vertical, &window);
        list->setGeometry(0, 0, 400, 500);
        list->setEstimatedItemExtent(40);
        list->setItemBuilder([](int i) {
            auto* w = new QLabel(QStringLiteral("Row %1").arg(i));
            w->setFixedHeight(i % 2 ? 80 : 40);
            return w;
        });
        list->setItemCount(2000);
        window.show();
        list->position()->jumpTo(30000);
        QWidget* top = nullptr;
        for (int i : list->visibleIndexes())
            if (!top && list->builtItem(i)->y() <= 0)
                top = list->builtItem(i);
        QVERIFY(top);
        const int y = top->y();
        list->position()->pointerScroll(10);
        QCOMPARE(top->y(), y - 10);
    }

    void pagingAsksOncePerPage()
    {
        Pager pager;
        pager.setScroll();
        pager.items = 100;
        ListFixture f(pager.scrollController(), 100, 17); // 1700 content, range 1200
        ScrollPosition* pos = f.position();
        QCOMPARE(pos->maxScrollExtent(), 1200.0);
        pos->jumpTo(999);
        QCOMPARE(pager.requests, 0);
        pos->jumpTo(1000); // 1200 × 100 / 120
        QCOMPARE(pager.requests, 1);
        QCOMPARE(pager.requestedSkips.last(), 100);
        for (int p = 1001; p <= 1200; p += 13)
            pos->jumpTo(p);
        QCOMPARE(pager.requests, 1); // however many scroll events arrive before the page lands
        // The page lands: 200 items, the next page at 200 / 220 of the longer range.
        pager.items = 200;
        f.list->setItemCount(200); // 3400 content, range 2900
        const double threshold = 2900.0 * 200 / 220;
        pos->jumpTo(threshold - 1);
        QCOMPARE(pager.requests, 1);
        pos->jumpTo(threshold);
        QCOMPARE(pager.requests, 2);
        QCOMPARE(pager.requestedSkips.last(), 200);
        // A failed page (nothing appended) ends paging.
        pos->jumpTo(0);
        pos->jumpTo(2900);
        QCOMPARE(pager.requests, 2);
        // A reload to a short first page never pages.
        pager.skip = 0;
        pager.items = 37;
        f.list->setItemCount(37);
        pos->jumpTo(pos->maxScrollExtent());
        QCOMPARE(pager.requests, 2);
    }

    void pagingThresholdTable_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<double>("fraction");
        QTest::newRow("100") << 100 << 100.0 / 120.0;
        QTest::newRow("200") << 200 << 200.0 / 220.0;
        QTest::newRow("1000") << 1000 << 1000.0 / 1020.0;
    }
    void pagingThresholdTable()
    {
        QFETCH(int, items);
        QFETCH(double, fraction);
        Pager pager;
        QVERIFY(std::abs(pager.threshold(10000, items) - 10000 * fraction) < 1e-9);
    }

    void pagingHoldsWhilePulledPastTheEnd()
    {
        Pager pager;
        pager.setScroll();
        pager.items = 100;
        ListFixture f(pager.scrollController(), 100, 17);
        ScrollPosition* pos = f.position();
        pos->jumpTo(1100);
        QCOMPARE(pager.requests, 1);
        pager.skip = 0; // reload: the first page again
        pos->beginDrag();
        pos->dragUpdate(-300); // past the end
        QVERIFY(pos->outOfRange());
        QCOMPARE(pager.requests, 1);
        pos->endDrag(0); // springs back into range, above the threshold
        advance(2000);
        QVERIFY(!pos->outOfRange());
        QCOMPARE(pager.requests, 2);
    }

    void mouseDragAndPullToRefresh()
    {
        SmoothScrollController controller;
        QWidget window;
        window.resize(400, 500);
        auto* list = new LazyListView(&controller);
        list->setItemExtent(50);
        list->setItemBuilder([](int i) { return row(i); });
        list->setItemCount(1000);
        int refreshes = 0;
        bool failRefresh = false;
        auto* indicator = new DefaultReloadIndicator(list, [&]() -> QCoro::Task<void> {
            ++refreshes;
            if (failRefresh)
                throw std::runtime_error("refresh failed");
            co_return;
        }, 100);
        auto* config = new DefaultScrollConfiguration(indicator, false, &window);
        config->setGeometry(0, 0, 400, 500);
        window.show();
        ScrollPosition* pos = list->position();
        QWidget* target = list->viewport(); // rows come and go under the pointer: the viewport keeps it
        auto drag = [&](int dy) {
            const QPoint start(100, 20);
            QMouseEvent down(QEvent::MouseButtonPress, QPointF(start), target->mapToGlobal(QPointF(start)), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &down);
            for (int step = 1; step <= 20; ++step) {
                advance(8);
                QMouseEvent move(QEvent::MouseMove, QPointF(start), target->mapToGlobal(QPointF(start.x(), start.y() + dy * step / 20.0)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &move);
            }
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(start), target->mapToGlobal(QPointF(start.x(), start.y() + dy)),
                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &up);
        };
        drag(-200); // the mouse drags the list (as configured), content follows the pointer
        QVERIFY2(pos->pixels() >= 190, qPrintable(QString::number(pos->pixels())));
        advance(3000);
        const double rested = pos->pixels();
        QVERIFY(rested > 200); // flung a little further, then stopped
        drag(400); // not at the top: this pull only scrolls
        advance(3000);
        QCOMPARE(refreshes, 0);
        pos->jumpTo(0);
        drag(400); // at the top: pulled past it, armed, released
        QCOMPARE(refreshes, 1);
        advance(3000);
        QCOMPARE(pos->pixels(), 0.0); // sprang back
        QVERIFY(testsupport::waitUntil([&] { return indicator->mode() == DefaultReloadIndicator::Mode::Idle; }));
        // A refresh that fails still takes the indicator away, and its error is reported.
        QStringList reported;
        setSpawnErrorHandler([&](const QString& what, std::exception_ptr) { reported << what; });
        auto restore = qScopeGuard([] { setSpawnErrorHandler({}); });
        failRefresh = true;
        drag(400);
        QCOMPARE(refreshes, 2);
        QVERIFY(testsupport::waitUntil([&] { return indicator->mode() == DefaultReloadIndicator::Mode::Idle; }));
        QCOMPARE(reported, QStringList{QStringLiteral("refresh failed")});
    }

    void revealForecastTable()
    {
        SmoothAutoScrollController controller;
        ListFixture f(&controller, 1000, 100); // range 99500
        // Nothing built yet on a list without registrations.
        SmoothAutoScrollController lonely;
        QVERIFY(!AutoScrollReveal::forecastRevealOffset(&lonely, 5, 1000));
        // Built: 0..7 at 100 each.
        QCOMPARE(*AutoScrollReveal::forecastRevealOffset(&controller, 500, 1000), 50000.0 - 500);
        QCOMPARE(*AutoScrollReveal::forecastRevealOffset(&controller, 3, 1000), 0.0);
        f.position()->jumpTo(20000); // built 197..207
        QCOMPARE(*AutoScrollReveal::forecastRevealOffset(&controller, 100, 1000), 10000.0 + 500);
        QCOMPARE(*AutoScrollReveal::forecastRevealOffset(&controller, 999, 1000), 99900.0 - 500);
        // Indexes at or past the item count are never anchors: 204 is the nearest one.
        QCOMPARE(*AutoScrollReveal::forecastRevealOffset(&controller, 250, 205), 20400 + (250 - 204) * 100.0 - 500);
    }

    void revealJumpsThenScrolls()
    {
        clock_.reset(); // real frames and timers: the routine waits for frame ends
        SmoothAutoScrollController controller;
        ListFixture f(&controller, 1000, 100);
        QList<double> seen;
        connect(f.position(), &ScrollPosition::pixelsChanged, this, [&] { seen.append(f.position()->pixels()); });
        bool done = false;
        spawn([](SmoothAutoScrollController* c, bool* d) -> QCoro::Task<void> {
            co_await AutoScrollReveal::revealIndex(c, 200, 1, 1000, AutoScrollPosition::begin, 0);
            *d = true;
        }(&controller, &done));
        QVERIFY(testsupport::waitUntil([&] { return done; }, 10000));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), 10000.0); // 19,500 away, at most 20 viewports of 500
        QVERIFY(controller.isIndexRegistered(200));
        QCOMPARE(f.position()->pixels(), 20000.0);
        QCOMPARE(f.list->builtItem(200)->y(), 0);
    }

    void revealEndsWhenTheListGoes()
    {
        clock_.reset();
        SmoothAutoScrollController controller;
        auto f = std::make_unique<ListFixture>(&controller, 1000, 100);
        bool done = false;
        spawn([](SmoothAutoScrollController* c, bool* d) -> QCoro::Task<void> {
            co_await AutoScrollReveal::revealIndex(c, 900, 450, 1000, AutoScrollPosition::end, 320);
            *d = true;
        }(&controller, &done));
        f.reset(); // the screen closes during the passes
        QVERIFY(testsupport::waitUntil([&] { return done; }, 5000));
        QVERIFY(!controller.hasClients());
    }
};

QTEST_MAIN(TestSmoothScroll)
#include "tst_smooth_scroll.moc"
